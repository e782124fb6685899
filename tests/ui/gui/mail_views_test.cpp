// The folder pane and the message list in the real window, on the demo
// account: clicking folders, opening a message, dragging one onto a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::kFolderX;
using ui::testing::kInboxY;
using ui::testing::press;
using ui::testing::wait_for;

// Window coordinates of the default layout: the folder pane right of the
// rail, its rows 29 pixels apart; the list beside it, the reading pane right.
constexpr int kFlaggedY = 124 + ui::testing::kRibbonBand;
constexpr int kArchiveY = 576 + ui::testing::kRibbonBand;
// The second row starts 265 under the first in the same day and 295 under a
// date heading; 308 lies inside it either way.
constexpr int kListX = 480, kSecondRowY = 308 + ui::testing::kRibbonBand;
// The first message row, under the title, the split bar and the first
// date heading of an Inbox list; the bar of its unread mark at kUnreadX.
constexpr int kFirstRowY = 225 + ui::testing::kRibbonBand;
constexpr int kUnreadX = 314;
// Inside a row's card, right of its texts: only the selection's fill.
constexpr int kCardEdgeX = 716;

TEST(MailViews, FoldersOpenInTheListAndRowsOpenAndMove) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // A loaded machine takes many seconds to show the first folder.
  std::string title = app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                                     ui::testing::kDemoReady);
  ASSERT_TRUE(has(title, "All Inboxes")) << title;
  app.stable_picture();

  app.click(kFolderX, kFlaggedY);
  title = app.wait_title([](const std::string& t) { return has(t, "Flagged"); }, 60s);
  EXPECT_TRUE(has(title, "Flagged")) << title;

  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();

  const std::string primary = "(SELECT MIN(id) FROM mailboxes)";
  const std::string inbox = cache_text(
      app, "SELECT id FROM folders WHERE well_known = 'inbox' AND mailbox_id = " + primary);
  const std::string archive = cache_text(
      app, "SELECT id FROM folders WHERE well_known = 'archive' AND mailbox_id = " + primary);
  ASSERT_FALSE(inbox.empty() || archive.empty());
  // The demo keeps delivering, so a row is named just before it is used.
  auto second_row = [&] {
    return cache_text(
        app, "SELECT id FROM messages WHERE folder_id = ?1 ORDER BY received DESC LIMIT 1 OFFSET 1",
        inbox);
  };

  // The Inbox opens before its mail is stored, page by page: a second row
  // named before it is there is no row of the list.
  ASSERT_TRUE(wait_for([&] { return !second_row().empty(); }, ui::testing::kDemoReady));
  app.stable_picture();

  // Clicking a row opens it, and an opened message is read a second later.
  const std::string opened = second_row();
  app.click(kListX, kSecondRowY);
  const bool read = wait_for([&] {
    return cache_text(app, "SELECT CAST(is_read AS TEXT) FROM messages WHERE id = ?1", opened) ==
           "1";
  });
  EXPECT_TRUE(read) << opened;
  if (!read) ui::testing::keep_picture(app, "FoldersOpenInTheListAndRowsOpenAndMove");

  // A row dragged onto Archive moves there.
  app.stable_picture();
  const std::string second = second_row();
  app.drag(kListX, kSecondRowY, kFolderX, kArchiveY);
  EXPECT_TRUE(wait_for([&] {
    return cache_text(app, "SELECT folder_id FROM messages WHERE id = ?1", second) == archive;
  })) << second;
}

TEST(MailViews, CtrlETypingSearchesAndEscBringsTheFolderBack) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  press(app, "ctrl+e");
  GuiApp::pause(300);
  for (const char* k : {"a", "u", "d", "i", "t"}) app.key(k);
  std::string title = app.wait_title([](const std::string& t) { return has(t, "Search results"); });
  EXPECT_TRUE(has(title, "Search results")) << title;
  press(app, "Escape");
  title = app.wait_title([](const std::string& t) { return !has(t, "Search results"); });
  EXPECT_TRUE(has(title, "Inbox") && !has(title, "All Inboxes")) << title;
}

// The newest messages of the primary mailbox's Inbox, as its list shows them.
std::vector<std::string> newest_in_inbox(const GuiApp& app, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.push_back(
        cache_text(app,
                   "SELECT id FROM messages WHERE folder_id = (SELECT id FROM folders WHERE "
                   "well_known = 'inbox' AND mailbox_id = (SELECT MIN(id) FROM mailboxes)) "
                   "ORDER BY received DESC LIMIT 1 OFFSET " +
                       std::to_string(i)));
  return out;
}

std::string folder_of(const GuiApp& app, const std::string& id) {
  return cache_text(app, "SELECT folder_id FROM messages WHERE id = ?1", id);
}

// The window's name as an xdotool pattern: the subject's own characters.
std::string name_pattern(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST(MailViews, ShiftDoubleClickPopsTheMessageOutUntilItsWindowCloses) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main = app.window();
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  const std::string first = newest_in_inbox(app, 1)[0];
  const std::string subject = cache_text(app, "SELECT subject FROM messages WHERE id = ?1", first);
  ASSERT_FALSE(subject.empty());
  // The window as it shows with that message open, before the pop-out
  // covers part of it.
  app.click(kListX, kFirstRowY);
  app.settle();
  const ui::testing::Picture before = app.stable_picture();
  // Two clicks far enough apart that a slow frame sees each, close enough
  // for a double-click. A loaded machine can still see two single clicks:
  // tried again only while no pop-out has come.
  std::string popout;
  for (int attempt = 0; attempt < 3 && popout.empty(); ++attempt) {
    ui::testing::run({"xdotool", "windowfocus", main});
    GuiApp::pause(100);
    ui::testing::run({"xdotool", "keydown", "shift"});
    GuiApp::pause(150);
    app.move_to(kListX, kFirstRowY);
    GuiApp::pause(80);
    ui::testing::run({"xdotool", "click", "--repeat", "2", "--delay", "150", "1"});
    GuiApp::pause(150);
    ui::testing::run({"xdotool", "keyup", "shift"});
    popout = app.find_named(name_pattern(subject + " - Message"), 15s);
  }
  ASSERT_FALSE(popout.empty()) << subject;
  EXPECT_NE(popout, main);

  // Its own close button, at the right of its title bar.
  // A window just mapped on a loaded machine may not take its first click:
  // clicked again only while it is still there.
  app.use_window(popout);
  const ui::testing::Geometry over = app.geometry();
  app.stable_picture();
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    app.click(820 - 23, 23);
    closed = wait_for([&] { return app.find_named(" - Message", 200ms).empty(); }, 20s);
  }
  EXPECT_TRUE(closed);
  app.use_window(main);
  EXPECT_TRUE(has(app.title(), "Inbox")) << app.title();
  // What the pop-out covered shows the main window again, as before it.
  const ui::testing::Geometry below = app.geometry();
  const int x0 = std::max(over.x, below.x),
            x1 = std::min(over.x + over.width, below.x + below.width);
  const int y0 = std::max(over.y, below.y),
            y1 = std::min(over.y + over.height, below.y + below.height);
  ASSERT_GT((x1 - x0) * (y1 - y0), 100'000) << "the pop-out hardly covers the main window";
  auto differing = [&](const ui::testing::Picture& after) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !ui::testing::near(after.at(x, y), before.at(x, y), 8);
    return n;
  };
  int left = 0;
  EXPECT_TRUE(wait_for(
      [&] { return (left = differing(app.stable_picture())) < (x1 - x0) * (y1 - y0) / 50; }, 10s))
      << left << " pixels of " << (x1 - x0) * (y1 - y0) << " differ";
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

TEST(MailViews, CompactDensityGivesShortRowsWithoutPreviews) {
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "density", "compact").ok());
    // Every Inbox row unread, so neighbours in a date group show their bars
    // one row apart whatever the demo's mail looks like today.
    auto unread = s->db().prepare(
        "UPDATE messages SET is_read = 0 WHERE folder_id IN "
        "(SELECT id FROM folders WHERE well_known = 'inbox')");
    ASSERT_TRUE(unread.ok());
    ASSERT_TRUE(unread->step().ok());
  }
  seed.click(1440 - 23, 23);
  ASSERT_TRUE(seed.wait_exit(10s));
  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });

  // Each unread row's bar: its top and length down the bars' column. A
  // compact card is 43 high and its bar 10 short of each end; unread rows
  // side by side are one row apart.
  struct Bar {
    int top, length;
  };
  ui::testing::Picture p;
  auto bars = [&] {
    p = app.stable_picture();
    std::vector<Bar> out;
    int run = 0;
    for (int y = 120; y < 880; ++y) {
      if (ui::testing::near(app.pixel(p, kUnreadX, y), ui::testing::hex(0x06B6D4), 24)) {
        ++run;
        continue;
      }
      if (run > 0) out.push_back({y - run, run});
      run = 0;
    }
    return out;
  };
  std::vector<Bar> found;
  int pitch = 0;
  ASSERT_TRUE(wait_for([&] {
    found = bars();
    pitch = 0;
    for (size_t i = 1; i < found.size(); ++i) {
      const int gap = found[i].top - found[i - 1].top;
      if (pitch == 0 || gap < pitch) pitch = gap;
    }
    return found.size() >= 3 && pitch == 46;
  })) << found.size()
      << " bars, the closest " << pitch << " apart";
  // (The list's bottom edge cuts the last row short.)
  for (const Bar& b : found) {
    if (b.top >= 840) continue;
    EXPECT_NEAR(b.length, 23, 1) << "at " << b.top;
  }
  // A preview line would run on past its card into the top of the next
  // one, above that row's first line (its card starts 10 above its bar).
  for (size_t i = 1; i < found.size(); ++i) {
    if (found[i].top - found[i - 1].top != 46) continue;
    int ink = 0;
    for (int y = found[i].top - 10; y <= found[i].top - 5; ++y)
      for (int x = kUnreadX + 20; x < kCardEdgeX - 16; ++x) {
        const ui::testing::Rgb c = app.pixel(p, x, y);
        if (c.r + c.g + c.b < 3 * 150) ++ink;
      }
    EXPECT_EQ(ink, 0) << "text between the rows above " << found[i].top;
  }
}

TEST(MailViews, RightClickOutsideTheSelectionArchivesThatRowAlone) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  const std::string inbox = folder_of(app, newest_in_inbox(app, 1)[0]);
  const std::string archive =
      cache_text(app,
                 "SELECT id FROM folders WHERE well_known = 'archive' AND mailbox_id = "
                 "(SELECT MIN(id) FROM mailboxes)");
  ASSERT_FALSE(inbox.empty() || archive.empty());
  // The second and third rows selected, then the first right-clicked.
  const auto rows = newest_in_inbox(app, 3);
  // The sync spinner keeps the window from looking settled for long: each
  // step gets a short wait for its frame.
  const auto settle = [&] { return app.stable_picture(1500ms); };
  app.click(kListX, kFirstRowY);
  settle();
  press(app, "Down");
  settle();
  press(app, "shift+Down");
  // Two selected cards down the column beside the texts.
  auto selected_cards = [&](const ui::testing::Picture& p) {
    int cards = 0, run = 0;
    for (int y = 120; y < 880; ++y) {
      if (ui::testing::near(app.pixel(p, kCardEdgeX, y), ui::testing::hex(0xEEE8FB), 6)) {
        if (++run == 50) ++cards;
      } else {
        run = 0;
      }
    }
    return cards;
  };
  ui::testing::Picture before;
  ASSERT_TRUE(wait_for([&] { return selected_cards(before = settle()) == 2; }))
      << selected_cards(before) << " selected";
  EXPECT_EQ(ui::testing::notice_stripes(app, before), 0) << "a notice before";
  app.click(kListX, kFirstRowY, 1, 3);
  settle();
  // "Archive" is the menu's eleventh entry, below the pointer.
  app.click(kListX + 50, kFirstRowY + 193);
  EXPECT_TRUE(wait_for([&] { return folder_of(app, rows[0]) == archive; })) << rows[0];
  EXPECT_EQ(folder_of(app, rows[1]), inbox);
  EXPECT_EQ(folder_of(app, rows[2]), inbox);
  int stripes = 0;
  for (int i = 0; i < 20 && stripes == 0; ++i)
    stripes = ui::testing::notice_stripes(app, app.stable_picture(150ms));
  EXPECT_GT(stripes, 0) << "no notice";
}

}  // namespace
