// Compose windows in the real program: each opens as a window of its own,
// takes its keys from its own input, sends through the undo hold to the
// demo account, and asks before a changed one closes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;

// Keys reach a window only while it holds the keyboard focus, which no
// window manager hands it here.
void press(const GuiApp& app, const std::string& keys) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(150);
  app.key(keys);
  GuiApp::pause(150);
}

void type(const GuiApp& app, const std::string& text) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  ui::testing::run({"xdotool", "type", "--delay", "30", "--window", app.window(), text});
  GuiApp::pause(200);
}

int64_t sent_count(const GuiApp& app, const std::string& subject) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return -1;
  auto stmt = s->db().prepare(
      "SELECT count(*) FROM messages m JOIN folders f ON f.id = m.folder_id "
      "WHERE m.subject = ?1 AND f.well_known = 'sentitems'");
  if (!stmt.ok() || !stmt->bind(1, subject).ok()) return -1;
  auto row = stmt->step();
  if (!row.ok() || !*row) return -1;
  auto n = stmt->int64(0);
  return n.ok() ? *n : -1;
}

// SELECT count(*) over the demo cache; -1 when it can't be read.
int64_t cache_count(const GuiApp& app, const std::string& sql) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return -1;
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok()) return -1;
  auto row = stmt->step();
  if (!row.ok() || !*row) return -1;
  auto n = stmt->int64(0);
  return n.ok() ? *n : -1;
}

bool set_cache_setting(const GuiApp& app, const std::string& key, const std::string& value) {
  const auto by = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    if (auto s = store::open((app.data_dir() / "cache-demo.db").string()); s.ok())
      if (store::set_setting(*s, key, value).ok()) return true;
    if (std::chrono::steady_clock::now() > by) return false;
    GuiApp::pause(200);
  }
}

// Two letters the demo's address book completes, and the address it offers
// first for them; empty until the demo has filled the book.
std::pair<std::string, std::string> completion(const GuiApp& app) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  auto stmt = s->db().prepare("SELECT address FROM addr_book ORDER BY hits DESC LIMIT 1");
  if (!stmt.ok()) return {};
  auto row = stmt->step();
  if (!row.ok() || !*row) return {};
  auto address = stmt->text(0);
  if (!address.ok() || address->size() < 2) return {};
  const std::string typed = address->substr(0, 2);
  auto found = store::complete_address(*s, typed, 7);
  if (!found.ok() || found->empty()) return {};
  return {typed, found->front().second};
}

// A column of the sent copy with the subject ("m.to_json", "b.content"), as
// stored; empty until it is there.
std::string sent_field(const GuiApp& app, const std::string& subject, const std::string& column) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return "";
  auto stmt = s->db().prepare("SELECT " + column +
                              " FROM messages m JOIN folders f ON f.id = m.folder_id "
                              "JOIN bodies b ON b.message_id = m.id "
                              "WHERE m.subject = ?1 AND f.well_known = 'sentitems'");
  if (!stmt.ok() || !stmt->bind(1, subject).ok()) return "";
  auto row = stmt->step();
  if (!row.ok() || !*row) return "";
  auto text = stmt->text(0);
  return text.ok() ? *text : "";
}

std::string wait_sent(const GuiApp& app, const std::string& subject, const std::string& column) {
  std::string got;
  const auto by = std::chrono::steady_clock::now() + 20s;
  while ((got = sent_field(app, subject, column)).empty() && std::chrono::steady_clock::now() < by)
    GuiApp::pause(250);
  return got;
}

bool window_gone(const GuiApp& app, const std::string& title) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!app.find_named(title, 200ms).empty())
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

// Ctrl+N in the main window; the new window is the one acted on. Empty when
// none opened.
std::string new_message(GuiApp& app) {
  press(app, "ctrl+n");
  const std::string compose = app.find_named("Untitled - Message");
  if (!compose.empty()) app.use_window(compose);
  return compose;
}

// From To, Tab twice to Subject and type it; true once the title shows it.
bool to_subject(const GuiApp& app, const std::string& subject) {
  press(app, "Tab");
  press(app, "Tab");
  type(app, subject);
  const std::string title = subject + " - Message";
  return app.wait_title([&title](const std::string& t) { return t == title; }) == title;
}

TEST(ComposeWindow, TestSwitchOpensTheAttachmentWindow) {
  setenv("TAMSIVANE_COMPOSE_TEST", "1", 1);
  GuiApp app;
  unsetenv("TAMSIVANE_COMPOSE_TEST");
  ASSERT_TRUE(app.find_window());
  const std::string compose = app.find_named("Attachment row test - Message", 15s);
  ASSERT_FALSE(compose.empty());
  app.use_window(compose);
  const auto g = app.geometry();
  EXPECT_EQ(g.width, 760);
  EXPECT_EQ(g.height, 640);
}

TEST(ComposeWindow, NewMessageTypedAndSentReachesSentItems) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty()) << "Ctrl+N opened no compose window";
  // The focus starts in To; Tab goes on to Cc, then Subject, then the body.
  type(app, "someone@example.com");
  EXPECT_TRUE(to_subject(app, "Lunch plans"));
  press(app, "Tab");
  type(app, "Shall we meet at **noon**?");
  press(app, "ctrl+Return");
  // Sent: the window goes; the message waits out the undo delay.
  EXPECT_TRUE(window_gone(app, "Lunch plans - Message")) << "the window stayed";
  int64_t n = 0;
  const auto sent_by = std::chrono::steady_clock::now() + 20s;
  while ((n = sent_count(app, "Lunch plans")) < 1 && std::chrono::steady_clock::now() < sent_by)
    GuiApp::pause(250);
  EXPECT_EQ(n, 1) << "the demo account didn't file the message in Sent Items";
  app.use_window(main_id);
}

TEST(ComposeWindow, CompletedAddressAndAnUndoneSendThatIsSentAgain) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  std::pair<std::string, std::string> offer;
  const auto filled_by = std::chrono::steady_clock::now() + 10s;
  while ((offer = completion(app)).first.empty() && std::chrono::steady_clock::now() < filled_by)
    GuiApp::pause(250);
  const auto& [typed, offered] = offer;
  ASSERT_FALSE(offered.empty()) << "the demo's address book stayed empty";
  ASSERT_FALSE(new_message(app).empty());
  type(app, typed);
  press(app, "Return");
  ASSERT_TRUE(to_subject(app, "Undo me"));
  press(app, "ctrl+Return");
  ASSERT_TRUE(window_gone(app, "Undo me - Message"));
  // Within the undo delay Ctrl+Z in the main window brings the message back.
  app.use_window(main_id);
  press(app, "ctrl+z");
  const std::string again = app.find_named("Undo me - Message");
  ASSERT_FALSE(again.empty()) << "the undone send didn't reopen its window";
  app.use_window(again);
  press(app, "ctrl+Return");
  ASSERT_TRUE(window_gone(app, "Undo me - Message"));
  const std::string to = wait_sent(app, "Undo me", "m.to_json");
  EXPECT_NE(to.find(offered), std::string::npos) << to;
  app.use_window(main_id);
}

// A message inside its undo delay when the session ends (a logout's
// SIGTERM) or the window is killed outright goes out once the program runs
// again, and only once.
TEST(ComposeWindow, AHeldMessageOutlivesTheWindowAndGoesOutOnce) {
  struct Case {
    int signal;
    std::string subject;
  };
  for (const Case& c : {Case{SIGTERM, "Held at logout"}, Case{SIGKILL, "Held at a crash"}}) {
    SCOPED_TRACE(c.subject);
    GuiApp first;
    ASSERT_TRUE(first.find_window());
    ASSERT_TRUE(set_cache_setting(first, "undo_send_secs", "10"));
    ASSERT_FALSE(new_message(first).empty());
    type(first, "someone@example.com");
    ASSERT_TRUE(to_subject(first, c.subject));
    press(first, "ctrl+Return");
    ASSERT_TRUE(window_gone(first, c.subject + " - Message"));
    GuiApp::pause(1000);  // one second into the ten
    ASSERT_EQ(::kill(first.pid(), c.signal), 0);
    const auto status = first.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the window didn't end";
    if (c.signal == SIGTERM) {
      EXPECT_EQ(*status, 0) << "SIGTERM didn't close the window";
    }

    GuiApp again(first.data_dir());
    ASSERT_TRUE(again.find_window());
    // Sent, and nothing of it left to send a second time.
    auto settled = [&] {
      return sent_count(again, c.subject) >= 1 &&
             cache_count(again, "SELECT count(*) FROM scheduled_sends") == 0 &&
             cache_count(again, "SELECT count(*) FROM pending_ops") == 0;
    };
    const auto by = std::chrono::steady_clock::now() + 90s;
    while (!settled() && std::chrono::steady_clock::now() < by) GuiApp::pause(250);
    EXPECT_EQ(sent_count(again, c.subject), 1);
    EXPECT_EQ(cache_count(again, "SELECT count(*) FROM scheduled_sends"), 0);
  }
}

// The toolbar's Heading menu and table picker, by their places in a new
// message's window.
TEST(ComposeWindow, HeadingMenuAndTablePickerShapeTheSentBody) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  type(app, "someone@example.com");
  ASSERT_TRUE(to_subject(app, "Toolbar test"));
  press(app, "Tab");
  type(app, "Title");
  app.click(123, 278);  // the Heading menu
  GuiApp::pause(800);
  app.click(135, 301);  // "Heading 1"
  GuiApp::pause(500);
  app.click(340, 278);  // the table picker
  GuiApp::pause(800);
  app.move_to(365, 325);  // two columns, two rows
  GuiApp::pause(300);
  app.click(365, 325);
  GuiApp::pause(500);
  // The Send button, not Ctrl+Enter: the new table's first cell is selected,
  // and a loaded machine can hand the editor the Enter without its Ctrl.
  app.click(45, 73);
  ASSERT_TRUE(window_gone(app, "Toolbar test - Message"));
  const std::string body = wait_sent(app, "Toolbar test", "b.content");
  EXPECT_NE(body.find("<h1"), std::string::npos) << body;
  EXPECT_NE(body.find("<table"), std::string::npos) << body;
  EXPECT_NE(body.find("Column 2"), std::string::npos) << body;
  app.use_window(main_id);
}

TEST(ComposeWindow, ClosingAChangedWindowAsksFirst) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  press(app, "ctrl+n");
  const std::string compose = app.find_named("Untitled - Message");
  ASSERT_FALSE(compose.empty());
  app.use_window(compose);
  press(app, "Tab");
  press(app, "Tab");
  type(app, "Half written");
  ASSERT_EQ(app.wait_title([](const std::string& t) { return t == "Half written - Message"; }),
            "Half written - Message");
  // The window's own close button, at the right end of its title bar.
  const auto g = app.geometry();
  app.click(g.width - 23, 23);
  GuiApp::pause(800);
  EXPECT_FALSE(app.find_named("Half written - Message", 1s).empty())
      << "a changed window closed without asking";
}

}  // namespace
