// The Upcoming pane in the real window under Xvfb, over the demo account's
// events and mail. The window is the Calendar tests' program; the pane's
// rows and buttons are found by what the window drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>

#include "ui/gui/demo_cache.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::wait_for;

const Find kCollapse{"Collapse", "main"};
const Find kStrip{"agenda-collapsed", "main"};
const Find kNotAnEvent{"Not an event: don't show this again", "main"};

// A row of the pane: its hover text starts with what it shows, then the
// time or where it was found, a line each.
bool pane_row(const Control& c) { return !c.shown.empty() && c.hover.rfind(c.shown + "|", 0) == 0; }
// A likely event found in mail, rather than one of the calendar's.
bool mail_row(const Control& c) {
  static const std::string kOpens = "|Click to open the message.";
  return pane_row(c) && c.hover.size() > kOpens.size() &&
         c.hover.compare(c.hover.size() - kOpens.size(), kOpens.size(), kOpens) == 0;
}

class UpcomingWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(ui::testing::ensure_display());
    // One start brings the demo's mail and events; each test copies it. A
    // folder made here: the harness's own start with the pane hidden.
    seed_dir_ = ui::testing::scratch_dir("upcoming-seed");
    seed_ = new GuiApp(seed_dir_);
    ASSERT_TRUE(seed_->find_window());
    ASSERT_TRUE(
        wait_for([] { return !cache_text(*seed_, "SELECT id FROM events LIMIT 1").empty(); },
                 ui::testing::kDemoReady));
    ASSERT_TRUE(seed_->click_on({"Close##window", "main"}));
    ASSERT_TRUE(seed_->wait_exit(20s));
  }
  static void TearDownTestSuite() {
    delete seed_;
    seed_ = nullptr;
    std::error_code ec;
    fs::remove_all(seed_dir_, ec);
  }

  void SetUp() override {
    ASSERT_TRUE(seed_);
    dir_ = ui::testing::scratch_dir("upcoming");
    fs::copy(seed_->data_dir(), dir_, fs::copy_options::recursive);
    start();
    const auto size = app_->geometry();
    width_ = size.width;
    height_ = size.height;
  }
  void TearDown() override {
    if (app_)
      ui::testing::keep_picture(*app_,
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    app_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void start() {
    // What an earlier window drew, under an X window id the server may hand
    // out again.
    fs::remove_all(dir_ / "drawn");
    app_ = std::make_unique<GuiApp>(dir_);
    ASSERT_TRUE(app_->find_window());
  }

  // Waits for a control the predicate accepts.
  template <class Pred>
  std::optional<Control> wait_control(const Find& f, Pred pred,
                                      std::chrono::milliseconds timeout = 60s) const {
    std::optional<Control> found;
    wait_for(
        [&] {
          for (const auto& c : app_->find_all(f))
            if (pred(c)) {
              found = c;
              return true;
            }
          return false;
        },
        timeout);
    return found;
  }
  std::optional<Control> wait_control(const std::string& text, auto pred) const {
    return wait_control(Find{text, "main"}, pred);
  }
  std::string layout() const {
    return cache_text(*app_, "SELECT v FROM settings WHERE k = 'agenda'");
  }
  // The first demo event that starts in the coming six days, after today:
  // the top of its day's list, where no event of today, earlier or under
  // way, can push it past a short pane's edge at some hour of the day.
  std::string coming_subject() const {
    const std::time_t now = std::time(nullptr);
    std::tm day = *std::localtime(&now);
    day.tm_mday += 1;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const auto tomorrow = static_cast<long long>(std::mktime(&day));
    return cache_text(
        *app_, "SELECT subject FROM events WHERE start >= " + std::to_string(tomorrow) +
                   " AND start < " + std::to_string(static_cast<long long>(now) + 6 * 86'400) +
                   " AND all_day = 0 ORDER BY start LIMIT 1");
  }
  // The palette's command on the row that shows `row`, until the layout
  // stored is `want`.
  bool run_command(const std::string& words, const std::string& row, const std::string& want) {
    for (int attempt = 0; attempt < 3 && layout() != want; ++attempt)
      if (ui::testing::run_command(*app_, words, row))
        wait_for([&] { return layout() == want; }, 15s);
    return layout() == want;
  }
  // Where the ribbon ends: the folder pane's first header is drawn 7 pixels
  // under it.
  int below_ribbon() const {
    const auto favorites = app_->find({"Favorites##section", "main"});
    return favorites ? favorites->y0 - 7 : -1;
  }

  static inline GuiApp* seed_ = nullptr;
  static inline fs::path seed_dir_;
  fs::path dir_;
  std::unique_ptr<GuiApp> app_;
  int width_ = 0, height_ = 0;
};

TEST_F(UpcomingWindow, ListsTheComingEventsAtTheRightThenDocksOnEachSide) {
  const std::string subject = coming_subject();
  ASSERT_FALSE(subject.empty());
  const int w = width_, h = height_;
  ASSERT_TRUE(wait_control(kCollapse, [&](const Control& c) { return c.x1 > w - 20; }));
  EXPECT_TRUE(wait_control(subject, [&](const Control& c) { return c.x0 > w - 300; }))
      << subject << " isn't listed at the right";

  ASSERT_TRUE(run_command("dock bottom", "Upcoming: dock bottom",
                          R"({"show":true,"dock":"Bottom","collapsed":false,"days":7})"))
      << layout();
  EXPECT_TRUE(wait_control(kCollapse, [&](const Control& c) { return c.y0 > h - 26 - 200; }))
      << "the header isn't at the bottom";
  EXPECT_TRUE(wait_control(subject, [&](const Control& c) { return c.y0 > h - 26 - 190; }));

  ASSERT_TRUE(run_command("dock left", "Upcoming: dock left",
                          R"({"show":true,"dock":"Left","collapsed":false,"days":7})"))
      << layout();
  EXPECT_TRUE(wait_control(subject, [](const Control& c) { return c.x1 < 56 + 250 + 300; }));
  ASSERT_TRUE(run_command("dock top", "Upcoming: dock top",
                          R"({"show":true,"dock":"Top","collapsed":false,"days":7})"))
      << layout();
  const int top = below_ribbon();
  ASSERT_GT(top, 0) << app_->describe_controls();
  EXPECT_TRUE(wait_control(kCollapse, [&](const Control& c) { return c.y1 < top + 40; }))
      << "the header isn't at the top";
  EXPECT_TRUE(wait_control(subject, [&](const Control& c) {
    return c.y0 > top && c.y1 < top + 220;
  })) << app_->describe_controls();
}

// Docked at the bottom, the days stand side by side: three or more day
// headers a column apart on one line, each showing its text there on the
// screen, not only in what the window says it drew.
TEST_F(UpcomingWindow, DockedAtTheBottomShowsDayColumnsSideBySide) {
  ASSERT_TRUE(app_->find(kCollapse, 60s));
  ASSERT_TRUE(run_command("dock bottom", "Upcoming: dock bottom",
                          R"({"show":true,"dock":"Bottom","collapsed":false,"days":7})"))
      << layout();
  // Whole headers only: one cut at the pane's right edge is narrower.
  const int w = width_, h = height_;
  std::vector<Control> headers;
  const bool found = wait_for(
      [&] {
        headers.clear();
        for (const auto& c : app_->controls())
          if (c.label.find("##day:") != std::string::npos && c.x1 - c.x0 >= 240 && c.x1 <= w &&
              c.y0 > h - 220)
            headers.push_back(c);
        std::stable_sort(headers.begin(), headers.end(),
                         [](const Control& a, const Control& b) { return a.x0 < b.x0; });
        return headers.size() >= 3;
      },
      60s);
  ASSERT_TRUE(found) << app_->describe_controls();
  const int column = headers[1].x0 - headers[0].x0;
  EXPECT_NEAR(column, 260, 12) << "a column is 250 wide and 10 apart";
  for (size_t i = 1; i < headers.size(); ++i) {
    EXPECT_EQ(headers[i].y0, headers[0].y0) << headers[i].label;
    EXPECT_NEAR(headers[i].x0 - headers[i - 1].x0, column, 2) << headers[i].label;
  }

  // The pane's background is the commonest colour of a header's box; the
  // day's name, drawn at its left, differs from it.
  const auto picture = app_->stable_picture();
  for (size_t i = 0; i < 3; ++i) {
    const Control& c = headers[i];
    std::map<std::tuple<int, int, int>, int> colours;
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x) {
        const auto px = app_->pixel(picture, x, y);
        ++colours[{px.r, px.g, px.b}];
      }
    const auto background =
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    const ui::testing::Rgb bg{static_cast<uint8_t>(std::get<0>(background)),
                              static_cast<uint8_t>(std::get<1>(background)),
                              static_cast<uint8_t>(std::get<2>(background))};
    int ink = 0;
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x0 + 40; ++x)
        if (!ui::testing::near(app_->pixel(picture, x, y), bg, 60)) ++ink;
    EXPECT_GE(ink, 10) << c.shown << " shows no text over " << ui::testing::to_string(bg);
  }
}

// The pane's menu, opened from its button at the window's right edge, keeps
// its items inside the window with room to the edge: the pane's own
// padding of nothing doesn't carry into it.
TEST_F(UpcomingWindow, ItsMenuStaysInsideTheWindow) {
  const int w = width_;
  ASSERT_TRUE(wait_control(kCollapse, [&](const Control& c) { return c.x1 > w - 20; }));
  const Find more{"Move, change the range or hide", "main"};
  const Find hide{"Hide this pane"};
  for (int attempt = 0; attempt < 3 && !app_->find(hide, 0ms); ++attempt)
    if (app_->click_on(more, 30s)) app_->find(hide, 10s);
  ASSERT_TRUE(app_->find(hide, 0ms)) << app_->describe_controls();
  for (const char* item :
       {"Right", "Bottom", "Next 30 days", "Look through mail again", "Hide this pane"}) {
    const auto c = app_->find({item}, 0s);
    ASSERT_TRUE(c) << item << "\n" << app_->describe_controls();
    EXPECT_GE(c->x0, 0) << item;
    EXPECT_LE(c->x1, w - 8) << item << " runs to the window's edge";
  }
}

TEST_F(UpcomingWindow, CollapsesToItsStripAndKeepsItsLayoutAfterARestart) {
  const int w = width_;
  const auto strip = [&] {
    return wait_control(kStrip,
                        [&](const Control& c) { return c.x1 - c.x0 == 34 && c.x1 > w - 5; });
  };
  for (int attempt = 0; attempt < 3 && !app_->find(kStrip, 0ms); ++attempt) {
    if (!app_->click_on(kCollapse, 60s)) continue;
    app_->find(kStrip, 10s);
  }
  ASSERT_TRUE(strip()) << app_->describe_controls();
  EXPECT_EQ(layout(), R"({"show":true,"dock":"Right","collapsed":true,"days":7})");

  ASSERT_TRUE(app_->click_on({"Close##window", "main"}));
  ASSERT_TRUE(app_->wait_exit(20s));
  start();
  EXPECT_TRUE(strip()) << "not collapsed after the restart";
  EXPECT_FALSE(app_->find(kCollapse, 0ms));
}

TEST_F(UpcomingWindow, NotAnEventTakesAFoundItemAwayForGood) {
  ASSERT_TRUE(app_->find(kCollapse, 60s));
  // A mail item shows its buttons while the pointer is over it.
  std::optional<Control> row, button;
  const auto rows = [&](auto keep) {
    std::vector<Control> out;
    for (auto& c : app_->controls())
      if (c.window == "main" && keep(c)) out.push_back(std::move(c));
    std::stable_sort(out.begin(), out.end(),
                     [](const Control& a, const Control& b) { return a.y0 < b.y0; });
    return out;
  };
  // A week full of events can push the mail items, listed after the
  // events of their day and under "Later", below the pane's edge: the pane
  // is scrolled to its end and its rows tried from the bottom up.
  ASSERT_TRUE(wait_for(
      [&] {
        const auto listed = rows(pane_row);
        if (listed.empty()) return false;
        const Control& last = listed.back();
        app_->click(last.x(), last.y(), 10, 5);
        auto found = rows(mail_row);
        std::reverse(found.begin(), found.end());
        for (const auto& r : found) {
          app_->move_to(r.x() - 60, r.y());
          if (const auto b = app_->find(kNotAnEvent, 2s)) {
            // The row is the one the button lies on, should the pointer's
            // row have moved under it meanwhile.
            button = b;
            for (const auto& now : rows(mail_row))
              if (now.y0 <= b->y() && b->y() <= now.y1) row = now;
            return row.has_value();
          }
        }
        return false;
      },
      90s))
      << "no likely event from mail; drawn:\n"
      << app_->describe_controls();
  // Other mail may hold the same words: the item counts as gone once its
  // title is listed fewer times.
  const auto listed = [&] {
    const auto now = rows(mail_row);
    return std::count_if(now.begin(), now.end(),
                         [&](const Control& c) { return c.shown == row->shown; });
  };
  const auto listed_before = listed();
  app_->click(button->x(), button->y());
  ASSERT_TRUE(wait_for(
      [&] {
        return !cache_text(*app_, "SELECT v FROM settings WHERE k = 'agenda_dismissed'").empty();
      },
      20s));
  const std::string stored =
      cache_text(*app_, "SELECT v FROM settings WHERE k = 'agenda_dismissed'");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '|'), 1) << stored;
  EXPECT_TRUE(wait_for([&] { return listed() < listed_before; }, 20s))
      << row->shown << " is still listed " << listed() << " times, " << listed_before << " before";
  // The message was not opened in a tab.
  EXPECT_TRUE(app_->title().find(row->shown) == std::string::npos);
}

TEST_F(UpcomingWindow, ThePalettesUpcomingCommandHidesItAndBringsItBack) {
  ASSERT_TRUE(app_->find(kCollapse, 60s));
  ASSERT_TRUE(run_command("show or hide", "Upcoming: show or hide the pane",
                          R"({"show":false,"dock":"Right","collapsed":false,"days":7})"))
      << layout();
  EXPECT_TRUE(app_->gone(kCollapse, 20s));
  ASSERT_TRUE(run_command("show or hide", "Upcoming: show or hide the pane",
                          R"({"show":true,"dock":"Right","collapsed":false,"days":7})"))
      << layout();
  const int w = width_;
  EXPECT_TRUE(wait_control(kCollapse, [&](const Control& c) { return c.x1 > w - 20; }));
}

}  // namespace
