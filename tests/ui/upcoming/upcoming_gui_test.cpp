// The Upcoming pane in the real window under Xvfb, over the demo account's
// events and mail. The window is the Calendar tests' program, which writes
// the clickable items of each frame to "items.txt" in the data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "ui/calendar_view/window_items.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::press;
using ui::testing::type_text;
using ui::testing::wait_for;

constexpr int kWidth = 1440, kHeight = 900;
constexpr const char* kCollapse = "Collapse";
// Where the window's title bar and ribbon end.
constexpr int kBelowRibbon = 84;
constexpr const char* kNotAnEvent = "Not an event: don't show this again";

using Item = ui::testing::WindowItem;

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
    seed_->click(kWidth - 23, 23);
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
    fs::remove(dir_ / "items.txt");
    app_ = std::make_unique<GuiApp>(dir_);
    ASSERT_TRUE(app_->find_window());
  }

  std::vector<Item> items() const { return ui::testing::read_window_items(dir_ / "items.txt"); }
  std::optional<Item> item(const std::string& text) const {
    for (const auto& i : items())
      if (i.text == text) return i;
    return std::nullopt;
  }
  // Waits for an item the predicate accepts.
  template <class Pred>
  std::optional<Item> wait_item(const std::string& text, Pred pred,
                                std::chrono::milliseconds timeout = 60s) {
    std::optional<Item> found;
    wait_for(
        [&] {
          found = item(text);
          if (found && !pred(*found)) found.reset();
          // A frame now and then, so that the file follows.
          app_->move_to(700 + (nudge_++ % 2), 500);
          return found.has_value();
        },
        timeout);
    return found;
  }
  std::string layout() const {
    return cache_text(*app_, "SELECT v FROM settings WHERE k = 'agenda'");
  }
  // The first demo event that starts in the coming six days.
  std::string coming_subject() const {
    const auto now = static_cast<long long>(std::time(nullptr));
    return cache_text(*app_, "SELECT subject FROM events WHERE start > " + std::to_string(now) +
                                 " AND start < " + std::to_string(now + 6 * 86'400) +
                                 " AND all_day = 0 ORDER BY start LIMIT 1");
  }
  void run_command(const std::string& words, const std::string& want) {
    for (int attempt = 0; attempt < 3 && layout() != want; ++attempt) {
      app_->stable_picture();
      press(*app_, "ctrl+k");
      GuiApp::pause(800);
      type_text(*app_, words);
      GuiApp::pause(500);
      press(*app_, "Return");
      wait_for([&] { return layout() == want; }, 15s);
    }
  }

  static inline GuiApp* seed_ = nullptr;
  static inline fs::path seed_dir_;
  fs::path dir_;
  std::unique_ptr<GuiApp> app_;
  int nudge_ = 0;
};

TEST_F(UpcomingWindow, ListsTheComingEventsAtTheRightThenDocksOnEachSide) {
  const std::string subject = coming_subject();
  ASSERT_FALSE(subject.empty());
  ASSERT_TRUE(wait_item(kCollapse, [](const Item& i) { return i.x1 > kWidth - 20; }));
  EXPECT_TRUE(wait_item(subject, [](const Item& i) { return i.x0 > kWidth - 300; }))
      << subject << " isn't listed at the right";

  run_command("dock bottom", R"({"show":true,"dock":"Bottom","collapsed":false,"days":7})");
  EXPECT_EQ(layout(), R"({"show":true,"dock":"Bottom","collapsed":false,"days":7})");
  EXPECT_TRUE(wait_item(kCollapse, [](const Item& i) { return i.y0 > kHeight - 26 - 200; }))
      << "the header isn't at the bottom";
  EXPECT_TRUE(wait_item(subject, [](const Item& i) { return i.y0 > kHeight - 26 - 190; }));

  run_command("dock left", R"({"show":true,"dock":"Left","collapsed":false,"days":7})");
  EXPECT_TRUE(wait_item(subject, [](const Item& i) { return i.x1 < 56 + 250 + 300; }));
  run_command("dock top", R"({"show":true,"dock":"Top","collapsed":false,"days":7})");
  EXPECT_TRUE(wait_item(kCollapse, [](const Item& i) { return i.y1 < kBelowRibbon + 40; }))
      << "the header isn't at the top";
  // The row's top inside the pane: events earlier today (all day, under
  // way) can push the first coming one to the pane's lower edge, cut off as
  // at the bottom.
  EXPECT_TRUE(wait_item(subject, [](const Item& i) { return i.y0 < kBelowRibbon + 190; }));
}

TEST_F(UpcomingWindow, CollapsesToItsStripAndKeepsItsLayoutAfterARestart) {
  const auto collapse = wait_item(kCollapse, [](const Item&) { return true; });
  ASSERT_TRUE(collapse);
  const auto strip = [&] {
    return wait_item("agenda-collapsed",
                     [](const Item& i) { return i.x1 - i.x0 == 34 && i.x1 > kWidth - 5; });
  };
  for (int attempt = 0; attempt < 3 && !item("agenda-collapsed"); ++attempt) {
    app_->click(collapse->cx(), collapse->cy());
    wait_for([&] { return item("agenda-collapsed").has_value(); }, 10s);
  }
  ASSERT_TRUE(strip());
  EXPECT_EQ(layout(), R"({"show":true,"dock":"Right","collapsed":true,"days":7})");

  app_->click(kWidth - 23, 23);
  ASSERT_TRUE(app_->wait_exit(20s));
  start();
  EXPECT_TRUE(strip()) << "not collapsed after the restart";
  EXPECT_FALSE(item(kCollapse));
}

TEST_F(UpcomingWindow, NotAnEventTakesAFoundItemAwayForGood) {
  ASSERT_TRUE(wait_item(kCollapse, [](const Item&) { return true; }));
  // A mail item shows its buttons while the pointer is over it.
  std::optional<Item> row, button;
  const auto is_row = [](const Item& i) {
    return i.x0 >= kWidth - 300 && i.y0 >= 120 && i.y1 - i.y0 == 36;
  };
  // A week full of events can push the mail items, listed after the
  // events of their day and under "Later", below the pane's edge: the pane
  // is scrolled to its end and its rows tried from the bottom up.
  ASSERT_TRUE(wait_for(
      [&] {
        app_->move_to(kWidth - 150, kHeight - 200);
        GuiApp::pause(200);
        app_->click(kWidth - 150, kHeight - 200, 10, 5);
        GuiApp::pause(500);
        auto rows = items();
        std::reverse(rows.begin(), rows.end());
        for (const auto& i : rows) {
          if (!is_row(i)) continue;
          app_->move_to(i.cx() - 60, i.cy());
          if (wait_for([&] { return item(kNotAnEvent).has_value(); }, 2s)) {
            // The row is the one the button lies on: a hover is drawn a
            // frame late, so the button may still be the last row's.
            button = item(kNotAnEvent);
            for (const auto& r : items())
              if (is_row(r) && r.y0 <= button->cy() && button->cy() <= r.y1) row = r;
            return row.has_value();
          }
        }
        return false;
      },
      90s))
      << "no likely event from mail";
  // Other mail may hold the same words: the item counts as gone once its
  // text is listed fewer times.
  const auto listed = [&] {
    const auto now = items();
    return std::count_if(now.begin(), now.end(), [&](const Item& i) { return i.text == row->text; });
  };
  const auto listed_before = listed();
  app_->click(button->cx(), button->cy());
  ASSERT_TRUE(wait_for(
      [&] {
        return !cache_text(*app_, "SELECT v FROM settings WHERE k = 'agenda_dismissed'").empty();
      },
      20s));
  const std::string stored =
      cache_text(*app_, "SELECT v FROM settings WHERE k = 'agenda_dismissed'");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '|'), 1) << stored;
  app_->move_to(700, 500);
  EXPECT_TRUE(wait_for(
      [&] {
        app_->move_to(700 + (nudge_++ % 2), 500);
        return listed() < listed_before;
      },
      20s))
      << row->text << " is still listed " << listed() << " times, " << listed_before << " before";
  // The message was not opened in a tab.
  EXPECT_TRUE(app_->title().find(row->text) == std::string::npos);
}

TEST_F(UpcomingWindow, ThePalettesUpcomingCommandHidesItAndBringsItBack) {
  ASSERT_TRUE(wait_item(kCollapse, [](const Item&) { return true; }));
  run_command("show or hide", R"({"show":false,"dock":"Right","collapsed":false,"days":7})");
  EXPECT_EQ(layout(), R"({"show":false,"dock":"Right","collapsed":false,"days":7})");
  EXPECT_TRUE(wait_for(
      [&] {
        app_->move_to(700 + (nudge_++ % 2), 500);
        return !item(kCollapse);
      },
      20s));
  run_command("show or hide", R"({"show":true,"dock":"Right","collapsed":false,"days":7})");
  EXPECT_TRUE(wait_item(kCollapse, [](const Item& i) { return i.x1 > kWidth - 20; }));
}

}  // namespace
