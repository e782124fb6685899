// The light theme (the window's default here) as a person sees it: an
// unticked box stands out from the window behind it, and the Calendar
// ribbon's current view is drawn unlike the other views. Checked in pixels
// of the screen at the places the window reported.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ui/gui/demo_cache.hpp"
#include "ui/theme/palette.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::Rgb;
using ui::testing::wait_for;

constexpr const char* kSettings = "Account Settings";

Rgb rgb_of(ui::theme::Color c) { return Rgb{c.r, c.g, c.b}; }

void ready(GuiApp& app) {
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(
      wait_for([&] { return !ui::testing::message_rows(app).empty(); }, ui::testing::kDemoReady))
      << "the list never drew";
}

// The pointer away from every control, over the window's foot.
void pointer_away(const GuiApp& app) {
  const auto g = app.geometry();
  app.move_to(g.width / 2, g.height - 4);
}

TEST(LightTheme, AnUntickedBoxShowsOnTheWindowBehindIt) {
  GuiApp app;
  ready(app);
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    opened = app.click_on({"Account Settings", "main"}) &&
             app.find({"Connection", kSettings}, 20s).has_value();
  ASSERT_TRUE(opened) << app.describe_controls();
  ASSERT_TRUE(app.click_on({"Auto labels", kSettings}));
  const Find box_find{"Label new Inbox mail automatically", kSettings};
  const auto box = app.find(box_find);
  ASSERT_TRUE(box) << app.describe_controls();
  ASSERT_FALSE(box->checked) << "the demo starts with auto labels off";

  pointer_away(app);
  const auto pic = app.stable_picture();
  // The square is the control's left end, as tall as the control; its
  // rounded corners are left out.
  const int side = box->y1 - box->y0;
  const Rgb window = rgb_of(ui::theme::light_palette().window);
  int inside = 0, unlike = 0;
  for (int y = box->y0 + 3; y < box->y1 - 3; ++y)
    for (int x = box->x0 + 3; x < box->x0 + side - 3; ++x) {
      ++inside;
      if (!ui::testing::near(app.pixel(pic, x, y), window, 6)) ++unlike;
    }
  ASSERT_GT(inside, 50);
  EXPECT_GT(unlike, inside * 9 / 10) << unlike << " of " << inside << " pixels unlike "
                                     << ui::testing::to_string(window);
}

// The Calendar's view buttons, left to right; empty until all four drew.
std::vector<Control> view_buttons(const GuiApp& app) {
  std::vector<Control> out;
  for (const char* label : {"Day", "Work Week", "Week", "Month"}) {
    const auto all = app.find_all({label, "main"});
    if (all.empty()) return {};
    out.push_back(all.front());
  }
  return out;
}

// A control's fill: the colour most of its pixels have, its text aside.
Rgb fill_of(const GuiApp& app, const ui::testing::Picture& pic, const Control& c) {
  std::map<std::tuple<int, int, int>, int> seen;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      const Rgb p = app.pixel(pic, x, y);
      ++seen[{p.r, p.g, p.b}];
    }
  std::tuple<int, int, int> most{};
  int most_n = 0;
  for (const auto& [colour, n] : seen)
    if (n > most_n) most = colour, most_n = n;
  return Rgb{static_cast<uint8_t>(std::get<0>(most)), static_cast<uint8_t>(std::get<1>(most)),
             static_cast<uint8_t>(std::get<2>(most))};
}

// The one view button whose fill differs from the other three, which are
// all alike; empty when there isn't just one.
std::string marked_view(const GuiApp& app) {
  const auto row = view_buttons(app);
  if (row.size() != 4) return {};
  const auto pic = app.stable_picture(300ms);
  std::vector<Rgb> fill;
  for (const auto& b : row) fill.push_back(fill_of(app, pic, b));
  std::string marked;
  for (size_t i = 0; i < row.size(); ++i) {
    size_t alike = 0;
    for (size_t j = 0; j < row.size(); ++j)
      if (j != i && ui::testing::near(fill[i], fill[j], 6)) ++alike;
    if (alike == 0) {
      if (!marked.empty()) return {};
      marked = row[i].shown;
    } else if (alike != 2) {
      return {};
    }
  }
  return marked;
}

TEST(LightTheme, TheCalendarRibbonMarksTheViewShown) {
  GuiApp app;
  ready(app);
  ASSERT_TRUE(wait_for(
      [&] {
        if (!view_buttons(app).empty()) return true;
        ui::testing::press(app, "ctrl+2");
        return wait_for([&] { return !view_buttons(app).empty(); }, 6s);
      },
      60s))
      << app.describe_controls();
  for (const char* view : {"Month", "Day", "Work Week"}) {
    SCOPED_TRACE(view);
    ASSERT_TRUE(app.click_on({view, "main"}));
    pointer_away(app);
    std::string marked;
    EXPECT_TRUE(wait_for([&] { return (marked = marked_view(app)) == view; }, 20s))
        << "marked: \"" << marked << "\"";
  }
}

}  // namespace
