// The Settings window in the real window under Xvfb, on the demo account.
#include <gtest/gtest.h>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::Rgb;
using ui::testing::wait_for;

// The window is 1440 x 900; the rail's gear sits at its foot, and the
// Settings window (820 x 520) opens centred: 310..1130 by 190..710.
constexpr int kGearX = 28, kGearY = 846;
constexpr int kLeft = 310, kRight = 1130, kTop = 190;
constexpr int kCloseX = kRight - 12, kCloseY = kTop + 10;
// The title bar's "File", and on the Productivity page the split-Inbox box
// (its first control).
constexpr int kFileX = 130, kFileY = 23;
constexpr int kSplitBoxX = 337, kSplitBoxY = 323;
// The tab labels' middles: "Background & AI agents" and "Productivity".
constexpr int kBackgroundTabX = 571, kProductivityTabX = 893, kTabY = 236;

// How many of a grid of the page area's pixels differ between two pictures.
int page_difference(const GuiApp& app, const ui::testing::Picture& a,
                    const ui::testing::Picture& b) {
  int differ = 0;
  for (int y = kTop + 70; y < kTop + 480; y += 4)
    for (int x = kLeft + 10; x < kRight - 30; x += 4)
      if (!ui::testing::near(app.pixel(a, x, y), app.pixel(b, x, y), 6)) ++differ;
  return differ;
}

std::string setting(const GuiApp& app, const std::string& key) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return store::get_setting(*s, key).value_or("(unset)");
}

// An empty page leaves an 8-pixel column of one colour where the list has
// rows.
bool empty_page_shown(const GuiApp& app) {
  const auto p = app.stable_picture(300ms);
  const Rgb first = app.pixel(p, 534, 300);
  for (int y = 300; y < 640; y += 3)
    for (int dx = 0; dx < 8; ++dx)
      if (!(app.pixel(p, 534 + dx, y) == first)) return false;
  return true;
}

// The selected tab's label has a fill behind it: in the tab row (36 to 58
// pixels below the window's top), the longest run of pixels unlike the
// window's background that is narrower than the window. Answers where that run starts, or -1.
int selected_tab_x(const GuiApp& app) {
  const auto p = app.stable_picture(300ms);
  const Rgb bg = app.pixel(p, kLeft + 3, 300);
  int best = 0, best_x = -1;
  for (int y = kTop + 36; y < kTop + 58; ++y) {
    int run = 0;
    for (int x = kLeft + 2; x < kRight - 2; ++x) {
      if (!ui::testing::near(app.pixel(p, x, y), bg, 6)) {
        ++run;
        if (run > best && run < 300) {
          best = run;
          best_x = x - run + 1;
        }
      } else {
        run = 0;
      }
    }
  }
  return best >= 60 ? best_x : -1;
}

TEST(SettingsWindow, TheRailOpensItOnMailboxesAndTheCloseButtonClosesIt) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  ASSERT_TRUE(wait_for([&] { return !empty_page_shown(app); }, ui::testing::kDemoReady))
      << "the list never drew";

  const auto before = app.stable_picture(500ms);
  app.click(kGearX, kGearY);
  // The Mailboxes & Cache page covers the list with its table.
  ASSERT_TRUE(
      wait_for([&] { return page_difference(app, before, app.stable_picture(300ms)) > 500; }, 20s))
      << "no Settings window";
  // "Connection" is the first label, about 80 pixels wide; the second one
  // starts after it.
  const int x = selected_tab_x(app);
  EXPECT_GT(x, kLeft + 60) << "the selected tab isn't the second";
  EXPECT_LT(x, kLeft + 200) << "the selected tab isn't the second";

  // Closed: the list is back as it was, or (new demo mail meanwhile) most
  // of the page area no longer shows the window.
  const auto open = app.stable_picture(300ms);
  app.click(kCloseX, kCloseY);
  EXPECT_TRUE(wait_for(
      [&] {
        const auto now = app.stable_picture(300ms);
        return page_difference(app, before, now) < 100 || page_difference(app, open, now) > 500;
      },
      20s))
      << "still open";
}

TEST(SettingsWindow, FileOpensProductivityWhoseSplitInboxBoxTurnsTheSplitsOff) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return !empty_page_shown(app); }, ui::testing::kDemoReady))
      << "the list never drew";
  EXPECT_EQ(setting(app, "split_inbox"), "(unset)");

  app.click(kFileX, kFileY);
  ASSERT_TRUE(wait_for([&] { return selected_tab_x(app) > kLeft + 400; }, 20s))
      << "Productivity, the last tab, isn't selected";
  app.click(kSplitBoxX, kSplitBoxY);
  EXPECT_TRUE(wait_for([&] { return setting(app, "split_inbox") == "0"; }, 20s))
      << setting(app, "split_inbox");
  app.click(kSplitBoxX, kSplitBoxY);
  EXPECT_TRUE(wait_for([&] { return setting(app, "split_inbox") == "1"; }, 20s))
      << setting(app, "split_inbox");
}

// Each tab keeps its own scroll offset: Productivity scrolled, another tab
// shown, Productivity again shows the same part of its page.
TEST(SettingsWindow, ATabKeepsItsScrollOffsetAcrossOtherTabs) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return !empty_page_shown(app); }, ui::testing::kDemoReady));
  app.click(kFileX, kFileY);
  ASSERT_TRUE(wait_for([&] { return selected_tab_x(app) > kLeft + 400; }, 20s));
  const auto top = app.stable_picture(300ms);
  app.click(700, 500, 4, 5);  // four wheel steps down
  ASSERT_TRUE(
      wait_for([&] { return page_difference(app, top, app.stable_picture(300ms)) > 50; }, 20s))
      << "the page didn't scroll";
  const auto scrolled = app.stable_picture(500ms);

  app.click(kBackgroundTabX, kTabY);
  ASSERT_TRUE(
      wait_for([&] { return page_difference(app, scrolled, app.stable_picture(300ms)) > 50; }, 20s))
      << "the other tab didn't show";
  app.click(kProductivityTabX, kTabY);
  EXPECT_TRUE(
      wait_for([&] { return page_difference(app, scrolled, app.stable_picture(500ms)) < 10; }, 20s))
      << "Productivity came back at another offset";
}

}  // namespace
