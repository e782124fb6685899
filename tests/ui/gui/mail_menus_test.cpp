// The folder pane's row menus and the message windows in the real window,
// on the demo account, checked in the cache the window writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::cache_texts;
using ui::testing::GuiApp;
using ui::testing::hold;
using ui::testing::press;
using ui::testing::Rgb;
using ui::testing::wait_for;

// Window coordinates of the default layout: the folder pane's rows 29
// pixels apart, the list beside it. A menu opens with its top-left corner
// at the pointer, its entries 14 (folder pane) or 19 (message list) apart.
constexpr int kFolderX = 140;
constexpr int kInboxY = 436, kNewslettersY = 638, kRowHeight = 29;
constexpr int kNewFolderEntry = 57;  // the folder menu's fourth entry
constexpr int kListX = 480, kSecondRowY = 300;
constexpr int kMoveEntryX = 68, kMoveEntryY = 173;  // "Move to folder…"

const std::string kPrimary = "(SELECT MIN(id) FROM mailboxes)";

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

std::string primary_folder(const GuiApp& app, const std::string& name) {
  return cache_text(app, "SELECT id FROM folders WHERE name = ?1 AND mailbox_id = " + kPrimary,
                    name);
}

// The primary Inbox shown, and its three newest messages: the second row
// clicked is one of them even when the demo delivers a message meanwhile.
std::vector<std::string> open_inbox(GuiApp& app) {
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  app.stable_picture();
  app.click(kFolderX, kInboxY);
  app.wait_title([](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });
  app.stable_picture();
  return cache_texts(app,
                     "SELECT id FROM messages WHERE folder_id = ?1 ORDER BY received DESC LIMIT 3",
                     primary_folder(app, "Inbox"));
}

size_t still_cached(const GuiApp& app, const std::vector<std::string>& ids) {
  return static_cast<size_t>(std::count_if(ids.begin(), ids.end(), [&](const std::string& id) {
    return !cache_text(app, "SELECT id FROM messages WHERE id = ?1", id).empty();
  }));
}

// A blocking confirmation dims the whole window behind it: the rail's and
// the status bar's plain backgrounds turn darker.
bool dimmed(const GuiApp& app) {
  const auto p = app.stable_picture(300ms);
  auto dark = [&](int x, int y) {
    const Rgb c = app.pixel(p, x, y);
    return c.r < 235 && c.g < 235 && c.b < 235;
  };
  return dark(20, 560) && dark(1300, 850);
}

TEST(FolderMenus, NewFolderFromAFoldersMenuLandsInTheCacheAndThePane) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  app.stable_picture();
  const std::string newsletters = primary_folder(app, "Newsletters");
  ASSERT_FALSE(newsletters.empty());

  ui::testing::right_click(app, kFolderX, kNewslettersY);
  GuiApp::pause(400);
  app.click(kFolderX + 40, kNewslettersY + kNewFolderEntry);
  GuiApp::pause(500);
  ui::testing::type_text(app, "quarterly");
  hold(app, "Return");
  EXPECT_TRUE(wait_for([&] {
    return cache_text(app, "SELECT parent_id FROM folders WHERE name = 'quarterly'") == newsletters;
  })) << "no folder under Newsletters";

  // Its row sits under Newsletters and opens it.
  app.stable_picture();
  app.click(kFolderX, kNewslettersY + kRowHeight);
  const std::string title =
      app.wait_title([](const std::string& t) { return has(t, "quarterly"); });
  EXPECT_TRUE(has(title, "quarterly")) << title;
}

TEST(MessageWindows, ShiftDeleteAsksEscapeKeepsEnterDeletes) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const auto newest = open_inbox(app);
  ASSERT_EQ(newest.size(), 3u);
  app.click(kListX, kSecondRowY);
  GuiApp::pause(500);

  press(app, "shift+Delete");
  ASSERT_TRUE(wait_for([&] { return dimmed(app); }, 5s)) << "no confirmation";
  hold(app, "Escape");
  EXPECT_TRUE(wait_for([&] { return !dimmed(app); }, 5s)) << "Escape left it open";
  EXPECT_EQ(still_cached(app, newest), 3u);

  press(app, "shift+Delete");
  ASSERT_TRUE(wait_for([&] { return dimmed(app); }, 5s)) << "no confirmation the second time";
  hold(app, "Return");
  EXPECT_TRUE(wait_for([&] { return still_cached(app, newest) == 2; }));
  EXPECT_TRUE(wait_for([&] { return !dimmed(app); }, 5s));
}

TEST(MessageWindows, MoveToFolderTypingThreeLettersAndEnterMoves) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const auto newest = open_inbox(app);
  ASSERT_EQ(newest.size(), 3u);
  const std::string newsletters = primary_folder(app, "Newsletters");

  ui::testing::right_click(app, kListX, kSecondRowY);
  GuiApp::pause(400);
  app.click(kListX + kMoveEntryX, kSecondRowY + kMoveEntryY);
  GuiApp::pause(500);
  ui::testing::type_text(app, "new");
  hold(app, "Return");
  EXPECT_TRUE(wait_for([&] {
    return std::any_of(newest.begin(), newest.end(), [&](const std::string& id) {
      return cache_text(app, "SELECT folder_id FROM messages WHERE id = ?1", id) == newsletters;
    });
  })) << "nothing moved to Newsletters";
}

// The Keyboard Shortcuts window covers the list with its plain margin: a
// strip left of its rows holds one colour only while it is open.
bool shortcuts_shown(const GuiApp& app) {
  const auto p = app.stable_picture(300ms);
  const Rgb first = app.pixel(p, 446, 240);
  for (int y = 240; y < 690; y += 3)
    for (int x = 446; x < 454; ++x)
      if (!(app.pixel(p, x, y) == first)) return false;
  return true;
}

TEST(MessageWindows, F1OpensAndClosesKeyboardShortcuts) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  // The list's rows fill the strip once they are drawn.
  ASSERT_TRUE(wait_for([&] { return !shortcuts_shown(app); })) << "the list never drew";
  press(app, "F1");
  EXPECT_TRUE(wait_for([&] { return shortcuts_shown(app); }, 5s)) << "F1 didn't open it";
  press(app, "F1");
  EXPECT_TRUE(wait_for([&] { return !shortcuts_shown(app); }, 5s)) << "F1 didn't close it";
}

}  // namespace
