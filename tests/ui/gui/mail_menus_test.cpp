// The folder pane's row menus and the message windows in the real window,
// on the demo account, checked in the cache the window writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::blank_strip;
using ui::testing::cache_text;
using ui::testing::cached_among;
using ui::testing::dimmed;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::hold_until;
using ui::testing::open_inbox;
using ui::testing::press;
using ui::testing::primary_folder;
using ui::testing::Rgb;
using ui::testing::wait_for;

// Window coordinates of the default layout: the folder pane's rows 29
// pixels apart, the list beside it. A menu opens with its top-left corner
// at the pointer, its entries 14 (folder pane) or 19 (message list) apart.
using ui::testing::kFolderX;
constexpr int kNewslettersY = 662 + ui::testing::kRibbonBand, kRowHeight = 29;
constexpr int kNewFolderEntry = 57;  // the folder menu's fourth entry
using ui::testing::kListX;
using ui::testing::kSecondRowY;
constexpr int kMoveEntryX = 68, kMoveEntryY = 173;  // "Move to folder…"

// New folder (420 wide) and Move Items (380 × 460), centred.
bool dialog_shown(const GuiApp& app) { return blank_strip(app, 534, 260, 640); }
// Keyboard Shortcuts: 560 × 520, centred, its rows starting 15 pixels in.
bool shortcuts_shown(const GuiApp& app) { return blank_strip(app, 446, 240, 690); }

// Opens a row's menu and picks the entry at an offset from the pointer. A
// loaded machine may draw the menu late, so a click that missed it is tried
// again until the entry's window shows.
bool pick_from_menu(const GuiApp& app, int x, int y, int dx, int dy) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    ui::testing::right_click(app, x, y);
    GuiApp::pause(600);
    app.click(x + dx, y + dy);
    if (wait_for([&] { return dialog_shown(app); }, 5s)) return true;
  }
  return false;
}

TEST(FolderMenus, NewFolderFromAFoldersMenuLandsInTheCacheAndThePane) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  wait_for([&] { return !primary_folder(app, "Newsletters").empty(); }, ui::testing::kDemoReady);
  ASSERT_TRUE(ui::testing::fold_tags_section(app));
  app.stable_picture();
  const std::string newsletters = primary_folder(app, "Newsletters");
  ASSERT_FALSE(newsletters.empty());

  auto made = [&] {
    return cache_text(app, "SELECT parent_id FROM folders WHERE name = 'quarterly'") == newsletters;
  };
  // Typed again only while no such folder came: a loaded machine can drop
  // the first letters typed into a field that just took the keyboard.
  for (int attempt = 0; attempt < 3 && !made(); ++attempt) {
    ASSERT_TRUE(pick_from_menu(app, kFolderX, kNewslettersY, 40, kNewFolderEntry))
        << "no New folder window";
    // The field takes the keyboard a frame or two after its window shows;
    // letters typed before are lost, and a loaded machine's frames are long.
    GuiApp::pause(1500);
    ui::testing::type_text(app, "quarterly");
    EXPECT_TRUE(hold_until(app, "Return", [&] { return !dialog_shown(app); })) << "Enter ignored";
    wait_for(made, 20s);
  }
  EXPECT_TRUE(made()) << "no folder under Newsletters";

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
  const auto inbox = open_inbox(app);
  ASSERT_FALSE(inbox.empty());
  ASSERT_FALSE(ui::testing::select_second_row(app).empty()) << "no row selected";

  ASSERT_TRUE(ui::testing::press_until_dimmed(app, "shift+Delete")) << "no confirmation";
  EXPECT_TRUE(hold_until(app, "Escape", [&] { return !dimmed(app); })) << "Escape left it open";
  EXPECT_EQ(cached_among(app, inbox), inbox.size());

  ASSERT_TRUE(ui::testing::press_until_dimmed(app, "shift+Delete"))
      << "no confirmation the second time";
  EXPECT_TRUE(hold_until(app, "Return", [&] { return !dimmed(app); })) << "Enter ignored";
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox) == inbox.size() - 1; }, 20s));
}

TEST(MessageWindows, MoveToFolderTypingThreeLettersAndEnterMoves) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const auto inbox = open_inbox(app);
  ASSERT_FALSE(inbox.empty());
  const std::string newsletters = primary_folder(app, "Newsletters");

  ASSERT_TRUE(pick_from_menu(app, kListX, kSecondRowY, kMoveEntryX, kMoveEntryY))
      << "no Move Items window";
  GuiApp::pause(1500);  // as above: the filter box takes the keyboard late
  ui::testing::type_text(app, "new");
  EXPECT_TRUE(hold_until(app, "Return", [&] { return !dialog_shown(app); })) << "Enter ignored";
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox, newsletters) == 1; }, 20s))
      << "nothing moved to Newsletters";
}

// Where a hovered row's rightmost hover button (Archive) sits: its card
// takes the hover fill, and the button's middle lies 20 left of the fill's
// last column and 14 under its top as seen a pixel inside that column (the
// corner rounds it). None when no hovered card shows around the point.
std::optional<std::pair<int, int>> archive_button(const GuiApp& app, int x, int y) {
  app.move_to(x, y);
  GuiApp::pause(500);
  const auto p = app.stable_picture();
  const Rgb fill = ui::testing::hex(0xF0F0F6);
  auto hovered = [&](int px, int py) { return ui::testing::near(app.pixel(p, px, py), fill, 1); };
  // Along each line the card ends where the list's lighter ground starts
  // (text in the card is darker than the fill).
  auto lighter = [&](int px, int py) {
    const Rgb c = app.pixel(p, px, py);
    return c.r + c.g + c.b > fill.r + fill.g + fill.b + 2;
  };
  int right = -1;
  for (int row = y - 20; row <= y + 20; row += 4)
    for (int px = x; px < x + 600 && !lighter(px, row); ++px)
      if (hovered(px, row)) right = std::max(right, px);
  if (right < 0) return std::nullopt;
  int top = y;
  while (top > 0 && hovered(right - 1, top - 1)) --top;
  return std::pair{right - 20, top + 14};
}

TEST(MessageWindows, RowHoverButtonArchivesAndMoveItemsTakesAClickedFolder) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const auto inbox = open_inbox(app);
  ASSERT_FALSE(inbox.empty());
  const std::string archive = primary_folder(app, "Archive");
  const std::string newsletters = primary_folder(app, "Newsletters");

  const auto button = archive_button(app, kListX, kSecondRowY);
  ASSERT_TRUE(button) << "no hovered row";
  app.move_to(button->first, button->second);
  GuiApp::pause(500);
  app.click(button->first, button->second);
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox, archive) == 1; }, 20s))
      << "the Archive button moved nothing";

  ASSERT_TRUE(pick_from_menu(app, kListX, kSecondRowY, kMoveEntryX, kMoveEntryY))
      << "no Move Items window";
  GuiApp::pause(1500);
  ui::testing::type_text(app, "newsl");
  GuiApp::pause(500);
  // The one folder left is the line under its mailbox's heading, under the
  // filter box: clicked from above until a click takes it.
  for (int y = 296; y < 420 && dialog_shown(app); y += 5) {
    app.click(620, y);
    wait_for([&] { return !dialog_shown(app); }, 1s);
  }
  EXPECT_FALSE(dialog_shown(app)) << "no click took the folder";
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox, newsletters) == 1; }, 20s))
      << "nothing moved to Newsletters";
}

TEST(MessageWindows, F1OpensAndClosesKeyboardShortcuts) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  // The list's rows fill the strip once they are drawn.
  ASSERT_TRUE(wait_for([&] { return !shortcuts_shown(app); }, 60s)) << "the list never drew";
  press(app, "F1");
  EXPECT_TRUE(wait_for([&] { return shortcuts_shown(app); }, 20s)) << "F1 didn't open it";
  press(app, "F1");
  EXPECT_TRUE(wait_for([&] { return !shortcuts_shown(app); }, 20s)) << "F1 didn't close it";
}

}  // namespace
