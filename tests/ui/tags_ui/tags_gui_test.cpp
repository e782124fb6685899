// The tag picker in the real window under Xvfb, on the demo account,
// checked in the change queue and the tag list the window writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::press;
using ui::testing::type_text;
using ui::testing::wait_for;

// The list's second row in All Inboxes, opened once its mail is there.
bool open_second_row(GuiApp& app) {
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  return !ui::testing::select_second_row(app).empty();
}

// The folder pane's rows of tags, top to bottom.
std::vector<ui::testing::Control> tag_rows(const GuiApp& app) {
  std::vector<ui::testing::Control> rows;
  for (auto& c : app.controls())
    if (c.window == "main" && has(c.label, "##folder:tag-")) rows.push_back(std::move(c));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.y0 < b.y0; });
  return rows;
}

// Whether a pixel of a folder pane row's left half, where its glyph sits
// before its name, is coloured (the folders' glyphs and the names are grey).
bool coloured_glyph(const GuiApp& app, const ui::testing::Picture& p,
                    const ui::testing::Control& row) {
  for (int y = row.y0; y < row.y1; ++y)
    for (int x = row.x0; x < row.x() && x < row.x1; ++x) {
      const auto c = app.pixel(p, x, y);
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (hi - lo > 60) return true;
    }
  return false;
}

// The picker's row showing that tag (not the tick beside a tag it holds,
// which has the tag's name for its hover text).
std::optional<ui::testing::Control> picker_row(const GuiApp& app, const std::string& name) {
  for (auto& c : app.find_all({name, "tag-picker"}))
    if (ui::testing::shown_text(c.shown) == name) return c;
  return std::nullopt;
}

// Whether the picker shows a row highlighted: its fill, right of its name,
// differs from that of a row plainly drawn.
bool highlighted(const GuiApp& app, const std::string& name, const std::string& plain) {
  const auto row = picker_row(app, name), other = picker_row(app, plain);
  if (!row || !other) return false;
  const auto p = app.stable_picture(300ms);
  const int x = row->x0 + (row->x1 - row->x0) * 3 / 4;
  return !ui::testing::near(app.pixel(p, x, row->y()), app.pixel(p, x, other->y()), 4);
}

TEST(TagPicker, CreatesAndAppliesThenTogglesWhileItStaysOpen) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(open_second_row(app)) << app.title();
  // The demo's six tags in the folder pane, each glyph in its colour; the
  // Inbox's below them in grey.
  ASSERT_TRUE(
      wait_for([&] { return !cache_text(app, "SELECT v FROM settings WHERE k = 'tags'").empty(); },
               ui::testing::kDemoReady));
  std::vector<ui::testing::Control> tags;
  ASSERT_TRUE(wait_for([&] { return (tags = tag_rows(app)).size() >= 6; }))
      << app.describe_controls();
  const std::string inbox = ui::testing::primary_folder(app, "Inbox");
  const auto inbox_row = ui::testing::folder_control(app, inbox);
  ASSERT_TRUE(inbox_row) << app.describe_controls();
  const auto shown = app.stable_picture();
  for (size_t row = 0; row < 6; ++row)
    EXPECT_TRUE(coloured_glyph(app, shown, tags[row])) << tags[row].label;
  EXPECT_FALSE(coloured_glyph(app, shown, *inbox_row));

  // A new name and Enter: made and applied to the open message (the demo
  // replays the queued change at once), and the card closed. Typed again
  // only while no message has it: a loaded machine can drop the first
  // letters typed into a field that just took the keyboard.
  const std::string carrying = "SELECT id FROM messages WHERE categories LIKE '%Zebra%'";
  const ui::testing::Find field{"##tag-query", "tag-picker"};
  for (int attempt = 0; attempt < 3 && cache_text(app, carrying).empty(); ++attempt) {
    if (attempt > 0 && app.find(field, 0ms)) {
      press(app, "Escape");  // the card of the attempt before, if it stayed
      app.gone(field, 10s);
    }
    press(app, "ctrl+t");
    if (!app.find(field, 20s)) continue;
    type_text(app, "Zebra");
    press(app, "Return");
    wait_for([&] { return !cache_text(app, carrying).empty(); }, 20s);
  }
  ASSERT_FALSE(cache_text(app, carrying).empty()) << "the new tag isn't on a message";
  const std::string id = cache_text(app, carrying);
  EXPECT_TRUE(has(cache_text(app, "SELECT v FROM settings WHERE k = 'tags'"), "\"Zebra\""));
  auto categories = [&] {
    return cache_text(app, "SELECT categories FROM messages WHERE id = ?1", id);
  };
  const bool had_green = has(categories(), "Green category");

  // A fresh card (a card left open would still hold "Zebra"): Arrow Down
  // and Enter toggle the second tag, Green, and the card stays open for a
  // name typed next.
  ASSERT_TRUE(app.gone(field, 20s)) << "the card stayed open after Enter";
  press(app, "ctrl+t");
  ASSERT_TRUE(app.find(field, 20s)) << "no card";
  // The pointer off the card, whose rows it would fill.
  ui::testing::pointer_off_list(app);
  ASSERT_TRUE(wait_for([&] { return highlighted(app, "Blue", "Orange"); }, 20s))
      << "the first tag isn't highlighted";
  press(app, "Down");
  ASSERT_TRUE(wait_for([&] { return highlighted(app, "Green", "Orange"); }, 20s))
      << "Down didn't move to Green";
  press(app, "Return");
  EXPECT_TRUE(wait_for([&] { return has(categories(), "Green category") != had_green; }, 30s))
      << categories();
  EXPECT_TRUE(has(categories(), "Zebra")) << categories();
  EXPECT_TRUE(app.find(field, 0ms)) << "the card closed after the toggle";
  type_text(app, "Yak");
  press(app, "Return");
  EXPECT_TRUE(wait_for([&] { return has(categories(), "Yak"); }, 30s))
      << "the card closed after the toggle: " << categories();
}

}  // namespace
