// The folder pane and the message list in the real window, on the demo
// account: clicking folders, opening a message, dragging one onto a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_text;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::message_rows;
using ui::testing::press;
using ui::testing::row_message;
using ui::testing::wait_for;

// The list's rows once at least n are drawn; fewer when they weren't within
// the demo's first pass.
std::vector<ui::testing::Control> rows_drawn(const GuiApp& app, size_t n) {
  std::vector<ui::testing::Control> rows;
  wait_for([&] { return (rows = message_rows(app)).size() >= n; }, ui::testing::kDemoReady);
  return rows;
}

// The row of that message as the last frame drew it: the demo keeps
// delivering, so a row found earlier may have moved down since.
std::optional<ui::testing::Control> row_of(const GuiApp& app, const std::string& id) {
  for (auto& row : message_rows(app))
    if (row_message(row) == id) return row;
  return std::nullopt;
}

TEST(MailViews, FoldersOpenInTheListAndRowsOpenAndMove) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // A loaded machine takes many seconds to show the first folder.
  std::string title = app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                                     ui::testing::kDemoReady);
  ASSERT_TRUE(has(title, "All Inboxes")) << title;

  ASSERT_TRUE(ui::testing::click_folder(app, "flagged")) << app.describe_controls();
  title = app.wait_title([](const std::string& t) { return has(t, "Flagged"); }, 60s);
  EXPECT_TRUE(has(title, "Flagged")) << title;

  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();

  const std::string primary = "(SELECT MIN(id) FROM mailboxes)";
  const std::string inbox = cache_text(
      app, "SELECT id FROM folders WHERE well_known = 'inbox' AND mailbox_id = " + primary);
  const std::string archive = cache_text(
      app, "SELECT id FROM folders WHERE well_known = 'archive' AND mailbox_id = " + primary);
  ASSERT_FALSE(inbox.empty() || archive.empty());

  // The Inbox opens before its mail is stored, page by page.
  const auto rows = rows_drawn(app, 2);
  ASSERT_GE(rows.size(), 2u) << app.describe_controls();

  // Clicking a row opens it, and an opened message is read a second later.
  const std::string opened = row_message(rows[1]);
  // Clicked again while it stays unread, as a busy machine can lose the
  // click or draw the row elsewhere between the frame read and the click.
  auto is_read = [&] {
    return cache_text(app, "SELECT CAST(is_read AS TEXT) FROM messages WHERE id = ?1", opened) ==
           "1";
  };
  bool read = false;
  for (int attempt = 0; attempt < 3 && !read; ++attempt) {
    ASSERT_TRUE(app.click_on({rows[1].label, "main"})) << app.describe_controls();
    read = wait_for(is_read, 10s);
  }
  EXPECT_TRUE(read) << opened;
  if (!read) ui::testing::keep_picture(app, "FoldersOpenInTheListAndRowsOpenAndMove");

  // A row dragged onto Archive moves there; dragged again while it stays,
  // as a loaded machine can drop the drag's first moves.
  const auto now = rows_drawn(app, 2);
  ASSERT_GE(now.size(), 2u);
  const std::string second = row_message(now[1]);
  auto moved = [&] {
    return cache_text(app, "SELECT folder_id FROM messages WHERE id = ?1", second) == archive;
  };
  for (int attempt = 0; attempt < 3 && !moved(); ++attempt) {
    std::optional<ui::testing::Control> dragged;
    for (const auto& row : ui::testing::message_rows(app))
      if (row_message(row) == second) dragged = row;
    const auto target = ui::testing::folder_control(app, archive);
    ASSERT_TRUE(dragged && target) << app.describe_controls();
    app.drag(dragged->x(), dragged->y(), target->x(), target->y());
    wait_for(moved, 10s);
  }
  EXPECT_TRUE(moved()) << second;
}

TEST(MailViews, CtrlETypingSearchesAndEscBringsTheFolderBack) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  press(app, "ctrl+e");
  ui::testing::type_text(app, "audit");
  std::string title = app.wait_title([](const std::string& t) { return has(t, "Search results"); });
  EXPECT_TRUE(has(title, "Search results")) << title;
  press(app, "Escape");
  title = app.wait_title([](const std::string& t) { return !has(t, "Search results"); });
  EXPECT_TRUE(has(title, "Inbox") && !has(title, "All Inboxes")) << title;
}

// Whether a notice card shows with its stripe down its left edge running
// from the accent into the second accent colour (an error's is red).
bool notice_shown(const GuiApp& app) {
  const auto cards = ui::testing::notices(app);
  if (cards.empty()) return false;
  const auto p = app.stable_picture(150ms);
  auto tinted = [](ui::testing::Rgb c) { return c.b >= 180 && c.r <= 150 && c.b - c.r >= 80; };
  for (const auto& card : cards)
    for (int x = card.x0; x < card.x0 + 8; ++x) {
      int run = 0;
      for (int y = card.y0; y < card.y1; ++y) {
        const ui::testing::Rgb c = app.pixel(p, x, y);
        if (!tinted(c)) {
          run = 0;
          continue;
        }
        if (++run == 1 && c.r < 90) run = 0;       // it starts in the accent
        if (run >= 16 && c.g >= 120) return true;  // and ends in the second one
      }
    }
  return false;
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
  const auto rows = rows_drawn(app, 1);
  ASSERT_FALSE(rows.empty()) << app.describe_controls();
  const std::string first = row_message(rows[0]);
  const std::string subject = cache_text(app, "SELECT subject FROM messages WHERE id = ?1", first);
  ASSERT_FALSE(subject.empty());
  // The window as it shows with that message open, before the pop-out
  // covers part of it.
  ASSERT_TRUE(app.click_on({rows[0].label, "main"}));
  app.settle();
  const ui::testing::Picture before = app.stable_picture();
  // Two clicks far enough apart that a slow frame sees each, close enough
  // for a double-click. A loaded machine can still see two single clicks:
  // tried again only while no pop-out has come.
  std::string popout;
  for (int attempt = 0; attempt < 3 && popout.empty(); ++attempt) {
    ui::testing::run({"xdotool", "windowfocus", main});
    GuiApp::pause(100);
    const auto row = row_of(app, first);
    if (!row) break;
    ui::testing::run({"xdotool", "keydown", "shift"});
    GuiApp::pause(150);
    app.move_to(row->x(), row->y());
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
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    if (!app.click_on({"Close##window"})) continue;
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
  ASSERT_TRUE(seed.click_on({"Close##window"}));
  ASSERT_TRUE(seed.wait_exit(10s));
  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });

  // Each unread row's bar: its top and length down the bars' column, 8 in
  // from the rows' left edge. A compact card is 43 high and its bar 10
  // short of each end; unread rows side by side are one row apart.
  struct Bar {
    int top, length;
  };
  ui::testing::Picture p;
  std::vector<ui::testing::Control> rows;
  auto bars = [&] {
    std::vector<Bar> out;
    rows = message_rows(app);
    if (rows.empty()) return out;
    p = app.stable_picture();
    const int column = rows.front().x0 + 8;
    int run = 0;
    for (int y = rows.front().y0; y < rows.back().y1; ++y) {
      if (ui::testing::near(app.pixel(p, column, y), ui::testing::hex(0x06B6D4), 24)) {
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
  int full = 0;
  for (const auto& row : rows) full = std::max(full, row.y1 - row.y0);
  for (const Bar& b : found) {
    const bool cut = std::any_of(rows.begin(), rows.end(), [&](const ui::testing::Control& r) {
      return r.y0 <= b.top && b.top < r.y1 && r.y1 - r.y0 < full;
    });
    if (cut) continue;
    EXPECT_NEAR(b.length, 23, 1) << "at " << b.top;
  }
  // A preview line would run on past its card into the top of the next
  // one, above that row's first line (its card starts 10 above its bar),
  // between the bars' column and the card's right end.
  const int left = rows.front().x0 + 28, right = rows.front().x1 - 28;
  for (size_t i = 1; i < found.size(); ++i) {
    if (found[i].top - found[i - 1].top != 46) continue;
    int ink = 0;
    for (int y = found[i].top - 10; y <= found[i].top - 5; ++y)
      for (int x = left; x < right; ++x) {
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
  const auto drawn = rows_drawn(app, 3);
  ASSERT_GE(drawn.size(), 3u) << app.describe_controls();
  // The second and third rows selected, then the first right-clicked.
  std::vector<std::string> rows;
  for (size_t i = 0; i < 3; ++i) rows.push_back(row_message(drawn[i]));
  const std::string inbox = folder_of(app, rows[0]);
  const std::string archive =
      cache_text(app,
                 "SELECT id FROM folders WHERE well_known = 'archive' AND mailbox_id = "
                 "(SELECT MIN(id) FROM mailboxes)");
  ASSERT_FALSE(inbox.empty() || archive.empty());
  ASSERT_TRUE(app.click_on({drawn[0].label, "main"}));
  press(app, "Down");
  press(app, "shift+Down");
  // A selected card takes the selection's fill right of its texts; the
  // pointer, moved off the list, leaves no row its hover fill.
  ui::testing::pointer_off_list(app);
  ui::testing::Picture before;
  auto selected = [&](const std::string& id) {
    const auto row = row_of(app, id);
    return row && ui::testing::near(app.pixel(before, row->x1 - 12, row->y()),
                                    ui::testing::hex(0xEEE8FB), 6);
  };
  auto selected_rows = [&] {
    before = app.stable_picture(1500ms);
    int n = 0;
    for (const auto& row : message_rows(app)) n += selected(row_message(row));
    return n;
  };
  ASSERT_TRUE(wait_for([&] {
    return selected_rows() == 2 && selected(rows[1]) && selected(rows[2]);
  })) << selected_rows()
      << " selected";
  EXPECT_TRUE(ui::testing::notices(app).empty()) << "a notice before";
  // Right-clicked again only while no menu came: a loaded machine can draw
  // it late.
  bool picked = false;
  for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
    const auto first = row_of(app, rows[0]);
    ASSERT_TRUE(first) << app.describe_controls();
    app.click(first->x(), first->y(), 1, 3);
    picked = ui::testing::click_menu_entry(app, "Archive");
  }
  ASSERT_TRUE(picked) << app.describe_controls();
  EXPECT_TRUE(wait_for([&] { return folder_of(app, rows[0]) == archive; })) << rows[0];
  EXPECT_EQ(folder_of(app, rows[1]), inbox);
  EXPECT_EQ(folder_of(app, rows[2]), inbox);
  EXPECT_TRUE(wait_for([&] { return notice_shown(app); })) << "no notice";
}

}  // namespace
