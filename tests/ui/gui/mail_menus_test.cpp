// The folder pane's row menus and the message windows in the real window,
// on the demo account, checked in the cache the window writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::asked_to_delete;
using ui::testing::cache_text;
using ui::testing::cached_among;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::hold_until;
using ui::testing::in_window;
using ui::testing::message_rows;
using ui::testing::open_inbox;
using ui::testing::press;
using ui::testing::primary_folder;
using ui::testing::wait_for;

bool shown(const GuiApp& app, const std::string& window) {
  return !app.find_all(in_window(window)).empty();
}

// Opens a control's menu with a right click and picks an entry, until the
// window that entry opens shows: a loaded machine may draw the menu late,
// so a pick that missed it is tried again.
bool pick_from_menu(const GuiApp& app, const Find& target, const std::string& entry,
                    const std::string& window) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on(target, 30s, 1, 3)) continue;
    if (!ui::testing::click_menu_entry(app, entry)) continue;
    if (app.find(in_window(window), 10s)) return true;
  }
  return false;
}

// The list's second row, once two are drawn.
std::optional<ui::testing::Control> second_row(const GuiApp& app) {
  std::vector<ui::testing::Control> rows;
  if (!wait_for([&] { return (rows = message_rows(app)).size() >= 2; }, ui::testing::kDemoReady))
    return std::nullopt;
  return rows[1];
}

TEST(FolderMenus, NewFolderFromAFoldersMenuLandsInTheCacheAndThePane) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  wait_for([&] { return !primary_folder(app, "Newsletters").empty(); }, ui::testing::kDemoReady);
  ASSERT_TRUE(ui::testing::fold_tags_section(app));
  const std::string newsletters = primary_folder(app, "Newsletters");
  ASSERT_FALSE(newsletters.empty());
  const auto parent = ui::testing::folder_control(app, newsletters);
  ASSERT_TRUE(parent) << app.describe_controls();

  auto made = [&] {
    return cache_text(app, "SELECT parent_id FROM folders WHERE name = 'quarterly'") == newsletters;
  };
  // Typed again only while no such folder came: a loaded machine can drop
  // the first letters typed into a field that just took the keyboard.
  for (int attempt = 0; attempt < 3 && !made(); ++attempt) {
    ASSERT_TRUE(
        pick_from_menu(app, {parent->label, "main"}, "New Folder\xe2\x80\xa6", "New folder"))
        << "no New folder window";
    ui::testing::type_text(app, "quarterly");
    EXPECT_TRUE(hold_until(app, "Return", [&] { return !shown(app, "New folder"); }))
        << "Enter ignored";
    wait_for(made, 20s);
  }
  EXPECT_TRUE(made()) << "no folder under Newsletters";

  // Its row sits under Newsletters and opens it.
  const std::string quarterly = cache_text(app, "SELECT id FROM folders WHERE name = 'quarterly'");
  const auto row = ui::testing::folder_control(app, quarterly);
  ASSERT_TRUE(row) << app.describe_controls();
  std::vector<ui::testing::Control> pane;
  for (const auto& c : app.controls())
    if (c.window == "main" && has(c.label, "##folder:")) pane.push_back(c);
  std::stable_sort(pane.begin(), pane.end(),
                   [](const auto& a, const auto& b) { return a.y0 < b.y0; });
  const auto at =
      std::find_if(pane.begin(), pane.end(), [&](const auto& c) { return c.label == row->label; });
  ASSERT_TRUE(at != pane.begin() && at != pane.end()) << app.describe_controls();
  EXPECT_EQ(std::prev(at)->label, parent->label) << "not right under Newsletters";
  ASSERT_TRUE(app.click_on({row->label, "main"}));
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

  ASSERT_TRUE(ui::testing::press_until_asked(app, "shift+Delete")) << "no confirmation";
  EXPECT_TRUE(hold_until(app, "Escape", [&] { return !asked_to_delete(app); }))
      << "Escape left it open";
  EXPECT_EQ(cached_among(app, inbox), inbox.size());

  ASSERT_TRUE(ui::testing::press_until_asked(app, "shift+Delete"))
      << "no confirmation the second time";
  EXPECT_TRUE(hold_until(app, "Return", [&] { return !asked_to_delete(app); })) << "Enter ignored";
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox) == inbox.size() - 1; }, 20s));
}

TEST(MessageWindows, MoveToFolderTypingThreeLettersAndEnterMoves) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const auto inbox = open_inbox(app);
  ASSERT_FALSE(inbox.empty());
  const std::string newsletters = primary_folder(app, "Newsletters");

  const auto row = second_row(app);
  ASSERT_TRUE(row) << app.describe_controls();
  ASSERT_TRUE(pick_from_menu(app, {row->label, "main"}, "Move to folder\xe2\x80\xa6", "Move Items"))
      << "no Move Items window";
  ui::testing::type_text(app, "new");
  EXPECT_TRUE(hold_until(app, "Return", [&] { return !shown(app, "Move Items"); }))
      << "Enter ignored";
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox, newsletters) == 1; }, 20s))
      << "nothing moved to Newsletters";
}

TEST(MessageWindows, RowHoverButtonArchivesAndMoveItemsTakesAClickedFolder) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const auto inbox = open_inbox(app);
  ASSERT_FALSE(inbox.empty());
  const std::string archive = primary_folder(app, "Archive");
  const std::string newsletters = primary_folder(app, "Newsletters");

  // A row shows its hover buttons while the pointer is over it, Archive the
  // rightmost.
  // Tried again while nothing moved: mail the demo delivers meanwhile moves
  // the rows under the pointer between the look and the click.
  bool archived = false;
  for (int attempt = 0; attempt < 3 && !archived; ++attempt) {
    const auto row = second_row(app);
    ASSERT_TRUE(row) << app.describe_controls();
    app.move_to(row->x(), row->y());
    const auto button = app.find({"Archive  (Backspace)", "main"}, 20s);
    ASSERT_TRUE(button) << "no hovered row: " << app.describe_controls();
    app.click(button->x(), button->y());
    archived = wait_for([&] { return cached_among(app, inbox, archive) == 1; }, 10s);
  }
  EXPECT_TRUE(archived) << "the Archive button moved nothing";

  const auto next = second_row(app);
  ASSERT_TRUE(next) << app.describe_controls();
  ASSERT_TRUE(
      pick_from_menu(app, {next->label, "main"}, "Move to folder\xe2\x80\xa6", "Move Items"))
      << "no Move Items window";
  ui::testing::type_text(app, "newsl");
  // The filter leaves the one folder, under its mailbox's heading.
  const Find folder{"Newsletters", "Move Items"};
  EXPECT_TRUE(wait_for(
      [&] {
        return app.find_all({"Inbox", "Move Items"}).empty() && !app.find_all(folder).empty();
      },
      20s))
      << app.describe_controls();
  ASSERT_TRUE(app.click_on(folder));
  EXPECT_TRUE(wait_for([&] { return !shown(app, "Move Items"); }, 20s))
      << "the click took no folder";
  EXPECT_TRUE(wait_for([&] { return cached_among(app, inbox, newsletters) == 1; }, 20s))
      << "nothing moved to Newsletters";
}

TEST(MessageWindows, F1OpensAndClosesKeyboardShortcuts) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  ASSERT_TRUE(wait_for([&] { return !message_rows(app).empty(); }, 60s)) << "the list never drew";
  EXPECT_FALSE(shown(app, "Keyboard Shortcuts"));
  press(app, "F1");
  EXPECT_TRUE(wait_for([&] { return shown(app, "Keyboard Shortcuts"); }, 20s))
      << "F1 didn't open it";
  press(app, "F1");
  EXPECT_TRUE(wait_for([&] { return !shown(app, "Keyboard Shortcuts"); }, 20s))
      << "F1 didn't close it";
}

}  // namespace
