// The folder pane and the message list in the real window, on the demo
// account: clicking folders, opening a message, dragging one onto a folder.
#include <gtest/gtest.h>

#include <string>

#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;

// Window coordinates of the default layout: the folder pane right of the
// rail, its rows 29 pixels apart; the list beside it, the reading pane right.
constexpr int kFolderX = 140;
constexpr int kFlaggedY = 124;
constexpr int kInboxY = 436, kArchiveY = 552;
constexpr int kListX = 480, kSecondRowY = 300;

int64_t number(const GuiApp& app, const std::string& sql) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return -1;
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok()) return -1;
  auto row = stmt->step();
  if (!row.ok() || !*row) return -1;
  auto n = stmt->int64(0);
  return n.ok() ? *n : -1;
}

// The first column of the first row, with ?1 bound to `param`.
std::string text(const GuiApp& app, const std::string& sql, const std::string& param = {}) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok() || (!param.empty() && !stmt->bind(1, param).ok())) return {};
  auto row = stmt->step();
  if (!row.ok() || !*row) return {};
  auto t = stmt->text(0);
  return t.ok() ? *t : std::string{};
}

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    GuiApp::pause(100);
  }
  return true;
}

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The rows stand where the constants say once the demo has seeded the first
// mailbox's folders and the pane has drawn them; before that a click can land
// on a "Loading folders…" line. So wait for the folders, then click until the
// title answers.
template <class Pred>
std::string click_folder(const GuiApp& app, int y, Pred pred) {
  wait_for([&] {
    return number(app, "SELECT COUNT(*) FROM folders WHERE mailbox_id = "
                       "(SELECT MIN(id) FROM mailboxes)") >= 12;
  });
  std::string title;
  for (int attempt = 0; attempt < 4; ++attempt) {
    app.stable_picture();
    app.click(kFolderX, y);
    title = app.wait_title(pred, 5s);
    if (pred(title)) break;
  }
  return title;
}

TEST(MailViews, FoldersOpenInTheListAndRowsOpenAndMove) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  std::string title = app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  ASSERT_TRUE(has(title, "All Inboxes")) << title;
  app.stable_picture();

  app.click(kFolderX, kFlaggedY);
  title = app.wait_title([](const std::string& t) { return has(t, "Flagged"); });
  EXPECT_TRUE(has(title, "Flagged")) << title;

  title = click_folder(app, kInboxY, [](const std::string& t) { return has(t, "Inbox"); });
  ASSERT_TRUE(has(title, "Inbox")) << title;
  app.stable_picture();

  const std::string primary = "(SELECT MIN(id) FROM mailboxes)";
  const std::string inbox =
      text(app, "SELECT id FROM folders WHERE well_known = 'inbox' AND mailbox_id = " + primary);
  const std::string archive =
      text(app, "SELECT id FROM folders WHERE well_known = 'archive' AND mailbox_id = " + primary);
  ASSERT_FALSE(inbox.empty() || archive.empty());
  // The demo keeps delivering, so a row is named just before it is used.
  auto second_row = [&] {
    return text(
        app, "SELECT id FROM messages WHERE folder_id = ?1 ORDER BY received DESC LIMIT 1 OFFSET 1",
        inbox);
  };

  // Clicking a row opens it, and an opened message is read a second later.
  const std::string opened = second_row();
  app.click(kListX, kSecondRowY);
  EXPECT_TRUE(wait_for([&] {
    return text(app, "SELECT CAST(is_read AS TEXT) FROM messages WHERE id = ?1", opened) == "1";
  })) << opened;

  // A row dragged onto Archive moves there.
  app.stable_picture();
  const std::string second = second_row();
  app.drag(kListX, kSecondRowY, kFolderX, kArchiveY);
  EXPECT_TRUE(wait_for([&] {
    return text(app, "SELECT folder_id FROM messages WHERE id = ?1", second) == archive;
  })) << second;
}

// Keys reach the window only while it holds the keyboard focus, which no
// window manager hands it here.
void press(const GuiApp& app, const std::string& keys) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  app.key(keys);
}

TEST(MailViews, CtrlETypingSearchesAndEscBringsTheFolderBack) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); });
  app.stable_picture();
  std::string title = click_folder(
      app, kInboxY, [](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });
  ASSERT_FALSE(has(title, "All Inboxes")) << title;
  press(app, "ctrl+e");
  GuiApp::pause(300);
  for (const char* k : {"a", "u", "d", "i", "t"}) app.key(k);
  title = app.wait_title([](const std::string& t) { return has(t, "Search results"); });
  EXPECT_TRUE(has(title, "Search results")) << title;
  press(app, "Escape");
  title = app.wait_title([](const std::string& t) { return !has(t, "Search results"); });
  EXPECT_TRUE(has(title, "Inbox") && !has(title, "All Inboxes")) << title;
}

}  // namespace
