// Compose windows in the real program: each opens as a window of its own,
// takes its keys from its own input, sends through the undo hold to the
// demo account, and asks before a changed one closes. Controls are found by
// what the window reports it drew.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/compose_ui/compose_keys.hpp"
#include "ui/hosted/private_bus.hpp"
#include "ui/support/gui_harness.hpp"
#include "xdnd_source.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_count;
using ui::testing::click_send;
using ui::testing::Control;
using ui::testing::GuiApp;
using ui::testing::new_message;
using ui::testing::Picture;
using ui::testing::press;
using ui::testing::set_cache_setting;
using ui::testing::to_subject;
using ui::testing::type;
using ui::testing::wait_for;
using ui::testing::window_gone;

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

// Where a sent message is on its way, for a failure's message: the held
// sends, the queue and the stored copies with the subject.
std::string send_state(const GuiApp& app, const std::string& subject) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return "cache unreadable: " + s.error().full();
  std::string out;
  for (const std::string sql :
       {"SELECT 'scheduled ' || count(*) FROM scheduled_sends",
        "SELECT 'queued ' || substr(op, 1, 60) || ' attempts ' || attempts || ' error ' || "
        "ifnull(last_error, '-') || ' waiting ' || ifnull(waiting_reason, '-') FROM pending_ops",
        "SELECT 'copy in ' || m.folder_id || ' body ' || (SELECT count(*) FROM bodies b WHERE "
        "b.message_id = m.id) FROM messages m WHERE m.subject = ?1"}) {
    auto stmt = s->db().prepare(sql);
    if (!stmt.ok()) continue;
    if (sql.find("?1") != std::string::npos) (void)stmt->bind(1, subject);
    while (true) {
      auto row = stmt->step();
      if (!row.ok() || !*row) break;
      auto t = stmt->text(0);
      out += (t.ok() ? *t : std::string("?")) + "\n";
    }
  }
  return out;
}

std::string wait_sent(const GuiApp& app, const std::string& subject, const std::string& column) {
  std::string got;
  const auto by = std::chrono::steady_clock::now() + 20s;
  while ((got = sent_field(app, subject, column)).empty() && std::chrono::steady_clock::now() < by)
    GuiApp::pause(250);
  return got;
}

// The undo-send delay the program reads at each Send.
bool set_undo_delay(const GuiApp& app, int seconds) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  return s.ok() && store::set_setting(*s, "undo_send_secs", std::to_string(seconds)).ok();
}

// Puts text on the clipboard; xclip stays behind to hand it out.
void set_clipboard(const std::string& text) {
  ui::testing::run(
      {"sh", "-c", "printf '%s' \"$0\" | xclip -selection clipboard >/dev/null 2>&1", text});
}

// The body editor of the compose window acted on, once drawn: its label is
// "##body" and the window's number.
std::optional<Control> body_editor(const GuiApp& app) {
  std::optional<Control> found;
  wait_for(
      [&] {
        for (auto& c : app.controls())
          if (c.label.rfind("##body", 0) == 0) {
            found = std::move(c);
            return true;
          }
        return false;
      },
      30s);
  return found;
}

// Held sends the window has written down: each goes out even if the window
// is gone before its undo delay ends.
int64_t held_sends(const GuiApp& app, const std::string& cache = ui::testing::kDemoCache) {
  return cache_count(app, "SELECT count(*) FROM scheduled_sends", cache);
}

TEST(ComposeWindow, TestSwitchOpensTheAttachmentWindow) {
  setenv("TAMSIVANE_COMPOSE_TEST", "1", 1);
  GuiApp app;
  unsetenv("TAMSIVANE_COMPOSE_TEST");
  ASSERT_TRUE(app.find_window());
  const std::string compose = app.find_named("Attachment row test - Message", 60s);
  ASSERT_FALSE(compose.empty());
  app.use_window(compose);
  const auto g = app.geometry();
  EXPECT_EQ(g.width, 760);
  EXPECT_EQ(g.height, 640);
  // The hints can follow the window's name by a moment.
  std::string hints;
  wait_for([&] {
    return (hints = app.xprop("WM_NORMAL_HINTS")).find("minimum size: 480 by 360") !=
           std::string::npos;
  });
  EXPECT_NE(hints.find("minimum size: 480 by 360"), std::string::npos) << hints;
  // The corner drawn towards the top left stops at the smallest size.
  app.stable_picture();
  app.drag(g.width - 2, g.height - 2, 100, 100);
  ui::testing::Geometry small;
  wait_for([&] {
    small = app.geometry();
    return small.width == 480 && small.height == 360;
  });
  EXPECT_EQ(small.width, 480);
  EXPECT_EQ(small.height, 360);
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

// Keys typed faster than frames come keep their order: each capital's
// Shift waits a frame, so most of the address is still on its way when the
// Tab after it arrives, and the Tab must not move the keyboard on to Cc
// before the address reaches To.
TEST(ComposeWindow, AnAddressTypedAheadOfItsTabStaysInTo) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty()) << "Ctrl+N opened no compose window";
  const std::string address = "Ann.Lee@Mail.Example.COM";
  ui::testing::take_focus(app);
  ui::testing::run({"xdotool", "type", "--delay", "0", "--window", app.window(), address});
  ui::testing::run({"xdotool", "key", "--window", app.window(), "Tab"});
  app.settle();
  press(app, "Tab");
  type(app, "Typed ahead");
  const std::string title = "Typed ahead - Message";
  ASSERT_EQ(app.wait_title([&](const std::string& t) { return t == title; }), title);
  ASSERT_TRUE(click_send(app));
  ASSERT_TRUE(window_gone(app, title)) << "not sent";
  EXPECT_NE(wait_sent(app, "Typed ahead", "m.to_json").find(address), std::string::npos);
  EXPECT_EQ(sent_field(app, "Typed ahead", "m.cc_json").find('@'), std::string::npos);
  app.use_window(main_id);
}

TEST(ComposeWindow, CompletedAddressAndAnUndoneSendThatIsSentAgain) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  std::pair<std::string, std::string> offer;
  const auto filled_by = std::chrono::steady_clock::now() + 60s;
  while ((offer = completion(app)).first.empty() && std::chrono::steady_clock::now() < filled_by)
    GuiApp::pause(250);
  const auto& [typed, offered] = offer;
  ASSERT_FALSE(offered.empty()) << "the demo's address book stayed empty";
  // A delay no loaded machine runs out before the Ctrl+Z below.
  ASSERT_TRUE(set_undo_delay(app, 600));
  ASSERT_FALSE(new_message(app).empty());
  type(app, typed);
  // Return takes the offer only once it is shown, under To.
  ASSERT_TRUE(app.find({offered, "", true})) << "no address was offered; drawn:\n"
                                             << app.describe_controls();
  press(app, "Return");
  ASSERT_TRUE(to_subject(app, "Undo me"));
  ASSERT_TRUE(click_send(app));
  ASSERT_TRUE(window_gone(app, "Undo me - Message"));
  // Within the undo delay Ctrl+Z in the main window brings the message back.
  app.use_window(main_id);
  press(app, "ctrl+z");
  const std::string again = app.find_named("Undo me - Message");
  ASSERT_FALSE(again.empty()) << "the undone send didn't reopen its window";
  ASSERT_TRUE(set_undo_delay(app, 0));
  app.use_window(again);
  ASSERT_TRUE(click_send(app));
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
    // The demo's first seeding, one transaction, can take long on a loaded
    // machine: until it ends no mailbox is known to send from.
    ASSERT_TRUE(wait_for([&] { return cache_count(first, "SELECT count(*) FROM mailboxes") > 0; },
                         120s))
        << "mailboxes: " << cache_count(first, "SELECT count(*) FROM mailboxes") << ", "
        << [&] {
             auto s = store::open((first.data_dir() / "cache-demo.db").string());
             return s.ok() ? std::string("the cache opens") : s.error().full();
           }()
        << "; drawn:\n"
        << first.describe_controls();
    ASSERT_FALSE(new_message(first).empty());
    // Seen whole in To: a send without a recipient stays in its window.
    ASSERT_TRUE(ui::testing::type_whole(first, "someone@example.com"));
    ASSERT_TRUE(to_subject(first, c.subject));
    ASSERT_TRUE(ui::testing::send_and_close(first, c.subject + " - Message"))
        << "the compose window stayed; it drew:\n"
        << first.describe_controls();
    // It ends while the message is held, written down for a later run.
    ASSERT_TRUE(wait_for([&] { return held_sends(first) == 1; }));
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

// The toolbar's Heading menu and table picker in a new message's window.
// The assistant is off, so no "Draft with AI" button stands in the toolbar.
TEST(ComposeWindow, HeadingMenuAndTablePickerShapeTheSentBody) {
  const auto data = ui::testing::scratch_dir("toolbar");
  {
    auto cache = store::open((data / "cache-demo.db").string());
    ASSERT_TRUE(cache.ok());
    ASSERT_TRUE(store::set_setting(*cache, "ai_enabled", "0").ok());
    ASSERT_TRUE(store::set_setting(*cache, "agenda",
                                   R"({"show":false,"dock":"Right","collapsed":false,"days":7})")
                    .ok());
  }
  GuiApp app(data);
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  type(app, "someone@example.com");
  ASSERT_TRUE(to_subject(app, "Toolbar test"));
  press(app, "Tab");
  type(app, "Title");
  ASSERT_TRUE(app.click_on({"Heading"}));
  ASSERT_TRUE(app.click_on({"Heading 1"}));
  ASSERT_TRUE(app.gone({"Heading 1"})) << "the Heading menu stayed open";
  ASSERT_TRUE(app.click_on({"Table"}));
  // The picker's cells are 24 pixels apart from its top left: the middle of
  // the second cell of the second row asks for two columns and two rows.
  const auto cells = app.find({"##cells"});
  ASSERT_TRUE(cells) << "no table picker; drawn:\n" << app.describe_controls();
  app.click(cells->x0 + 34, cells->y0 + 34);
  ASSERT_TRUE(app.gone({"##cells"})) << "the table picker stayed open";
  // The new table's first cell holds the keyboard.
  ASSERT_TRUE(click_send(app));
  ASSERT_TRUE(window_gone(app, "Toolbar test - Message"));
  const std::string body = wait_sent(app, "Toolbar test", "b.content");
  EXPECT_NE(body.find("<h1"), std::string::npos) << body;
  EXPECT_NE(body.find("<table"), std::string::npos) << body;
  EXPECT_NE(body.find("Column 2"), std::string::npos) << body;
  app.use_window(main_id);
}

// A file's URI as a file manager hands it over: blanks percent-encoded.
std::string file_uri(const std::filesystem::path& path) {
  std::string uri = "file://";
  for (char ch : path.string()) uri += ch == ' ' ? std::string("%20") : std::string(1, ch);
  return uri;
}

std::filesystem::path write_file(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& text) {
  const auto path = dir / name;
  std::ofstream(path) << text;
  return path;
}

// Files dragged from another client over a compose window (the window
// system's own drag and drop): the card with their count while they hover,
// a chip each once dropped, and the sent copy carries them. The title
// inside the window reads "New message" until a subject is typed.
TEST(ComposeWindow, FilesDroppedOnTheWindowAreAttachedAndSent) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  EXPECT_TRUE(app.find({"New message##winbar"})) << app.describe_controls();
  type(app, "someone@example.com");
  ASSERT_TRUE(to_subject(app, "Dropped files"));
  EXPECT_TRUE(app.find({"Dropped files##winbar"})) << app.describe_controls();

  const auto dir = ui::testing::scratch_dir("dropped");
  const std::vector<std::string> names{"one.txt", "two notes.txt", "three.csv"};
  std::vector<std::string> uris;
  for (const auto& name : names) uris.push_back(file_uri(write_file(dir, name, name + "\n")));
  ui::testing::DragSource source(uris);
  ASSERT_TRUE(source.ok());
  const auto g = app.geometry();
  ASSERT_TRUE(source.over(std::stoul(app.window()), g.x + g.width / 2, g.y + g.height / 2))
      << "the window didn't take the drag";
  EXPECT_TRUE(source.serve_until(
      [&] { return app.find({"Drop to attach these 3 files"}, 200ms).has_value(); }, 30s))
      << "no card while hovering; drawn:\n"
      << app.describe_controls();
  EXPECT_TRUE(app.find({"Up to 3 MB each"}, 1s));
  ASSERT_TRUE(source.drop()) << "the window never finished the drop";
  for (const auto& name : names)
    EXPECT_TRUE(app.find({name})) << name << " not attached; drawn:\n" << app.describe_controls();
  EXPECT_TRUE(app.gone({"Drop to attach these 3 files"}));

  ASSERT_TRUE(click_send(app));
  ASSERT_TRUE(window_gone(app, "Dropped files - Message")) << app.describe_controls();
  const std::string attached = wait_sent(app, "Dropped files", "b.attachments");
  app.use_window(main_id);
  for (const auto& name : names)
    EXPECT_NE(attached.find(name), std::string::npos)
        << attached << send_state(app, "Dropped files") << app.describe_controls();
}

// "Attach File" opens the desktop portal's dialog (a stand-in on a session
// bus of the test's own) and attaches what it chose.
TEST(ComposeWindow, AttachFileOpensThePortalsDialog) {
  // The bus's address is the window's for this test only.
  const char* had = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> address_was =
      had ? std::optional<std::string>(had) : std::nullopt;
  struct Restore {
    const std::optional<std::string>& was;
    ~Restore() {
      if (was)
        setenv("DBUS_SESSION_BUS_ADDRESS", was->c_str(), 1);
      else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  } restore{address_was};
  desktop::testing::PrivateBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon didn't start";
  desktop::testing::FakePortal portal;
  ASSERT_TRUE(portal.start());
  const auto dir = ui::testing::scratch_dir("inserted");
  portal.answer(0, {file_uri(write_file(dir, "report one.txt", "figures\n"))});

  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  type(app, "someone@example.com");
  ASSERT_TRUE(to_subject(app, "Inserted file"));
  ASSERT_TRUE(app.click_on({"Attach File"}));
  EXPECT_TRUE(app.find({"report one.txt"})) << "not attached; drawn:\n" << app.describe_controls();
  const auto asked = portal.last_asked();
  ASSERT_TRUE(asked) << "the portal wasn't asked";
  EXPECT_EQ(asked->title, "Insert File");
  EXPECT_TRUE(asked->multiple);
  EXPECT_FALSE(asked->directory);

  ASSERT_TRUE(click_send(app));
  ASSERT_TRUE(window_gone(app, "Inserted file - Message"));
  const std::string attached = wait_sent(app, "Inserted file", "b.attachments");
  EXPECT_NE(attached.find("report one.txt"), std::string::npos) << attached;
  app.use_window(main_id);
}

// The formatting help's button sits at the right end of the editor's row:
// its pop-up opens leftwards from it and stays inside the window.
TEST(ComposeWindow, TheFormattingHelpOpensInsideTheWindow) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  const auto help = app.find({"Formatting help"});
  ASSERT_TRUE(help) << app.describe_controls();
  ASSERT_TRUE(app.click_on({"Formatting help"}));
  const auto box = app.find({"Format messages with Markdown"});
  ASSERT_TRUE(box) << app.describe_controls();
  EXPECT_TRUE(box->checked) << "a new window starts with Markdown on";
  const auto footer =
      app.find({"Recipients get normal formatted email; they never see the symbols."});
  ASSERT_TRUE(footer);
  EXPECT_LT(box->x0, help->x0) << "the pop-up doesn't open leftwards";
  EXPECT_GE(box->x0, 0);
  EXPECT_LE(footer->x1, app.geometry().width);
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
  ASSERT_TRUE(app.click_on({"Close##window"}));
  EXPECT_TRUE(app.find({"Keep editing"})) << "no question before closing; drawn:\n"
                                          << app.describe_controls();
  EXPECT_FALSE(app.find_named("Half written - Message", 1s).empty())
      << "a changed window closed without asking";
}

// The main window's close is refused while a compose window holds unsent
// work, and the refusal is the whole answer: a Discard later closes that
// compose window alone, and only a new close ends the program.
TEST(ComposeWindow, ADiscardAfterARefusedCloseLeavesTheProgramRunning) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty()) << "Ctrl+N opened no compose window";
  const std::string compose = app.window();
  ASSERT_TRUE(to_subject(app, "Half written"));

  app.use_window(main_id);
  ASSERT_TRUE(app.click_on({"Close##window", "main"}));
  app.use_window(compose);
  ASSERT_TRUE(app.find({"Keep editing"}, 20s)) << "the refused close put no question:\n"
                                               << app.describe_controls();
  EXPECT_FALSE(app.wait_exit(1s).has_value()) << "closed over unsent work";

  // Later, the person discards the message: the question's Discard, not
  // the toolbar's (which shows its glyph too). Clicked again only while the
  // window stays: a loaded machine may take a click a few frames late.
  auto discard = [&]() -> std::optional<Control> {
    for (auto& c : app.controls())
      if (c.label == "Discard") return c;
    return std::nullopt;
  };
  auto still_open = [&] { return !app.find_named("Half written - Message", 300ms).empty(); };
  for (int attempt = 0; attempt < 3 && still_open(); ++attempt) {
    const auto button = discard();
    ASSERT_TRUE(button) << app.describe_controls();
    app.click(button->x(), button->y());
    wait_for([&] { return !still_open(); }, 10s);
  }
  EXPECT_TRUE(window_gone(app, "Half written - Message")) << "Discard left the window open";
  EXPECT_FALSE(app.wait_exit(3s).has_value()) << "the discard ended the whole program";

  app.use_window(main_id);
  ASSERT_TRUE(app.click_on({"Close##window", "main"}));
  EXPECT_TRUE(app.wait_exit(30s).has_value()) << "a close with nothing unsent didn't end it";
}

// Undo after a toolbar command takes back the command alone, the caret back
// where it was; Redo brings the command back with its selection.
TEST(ComposeWindow, UndoAndRedoOfToolbarCommands) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  type(app, "someone@example.com");
  ASSERT_TRUE(to_subject(app, "Undo test"));
  press(app, "Tab");
  type(app, "Hello ");
  press(app, "ctrl+b");
  press(app, "ctrl+z");
  type(app, "there ");
  press(app, "ctrl+i");
  press(app, "ctrl+z");
  press(app, "ctrl+y");
  type(app, "you");  // over the placeholder Redo selected again
  ASSERT_TRUE(click_send(app));
  ASSERT_TRUE(window_gone(app, "Undo test - Message"));
  const std::string body = wait_sent(app, "Undo test", "b.content");
  EXPECT_NE(body.find("Hello there <i>you</i>"), std::string::npos) << body;
  app.use_window(main_id);
}

// Ctrl+V held down a moment, as a hand holds it: the toolkit misses a press
// and its release that reach it in one frame.
void paste(const GuiApp& app) {
  ui::testing::take_focus(app);
  ui::testing::run({"xdotool", "keydown", "--window", app.window(), "ctrl+v"});
  GuiApp::pause(120);
  ui::testing::run({"xdotool", "keyup", "--window", app.window(), "ctrl+v"});
}

const std::string kJapanese =
    "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c";  // 会議の議題

// Characters the atlas lacks, pasted into Subject with Ctrl+V held down a
// moment as a hand holds it, go in once however long the atlas takes to
// grow meanwhile.
TEST(ComposeWindow, PasteIntoTheSubjectGoesInOnce) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(new_message(app).empty());
  set_clipboard(kJapanese);
  press(app, "Tab");
  press(app, "Tab");
  paste(app);
  app.wait_title([](const std::string& t) { return t.find(kJapanese) != std::string::npos; });
  app.stable_picture();  // the new characters drawn
  EXPECT_EQ(app.title(), kJapanese + " - Message");
  app.use_window(main_id);
}

// Where the body editor's text is drawn: inside its frame, the first 380
// columns (the lines pasted here are short).
struct TextArea {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
TextArea text_area(const Control& editor) {
  return {editor.x0 + 4, editor.y0 + 4, std::min(editor.x0 + 384, editor.x1 - 4), editor.y1 - 4};
}

bool ink(ui::testing::Rgb c) { return c.r + c.g + c.b < 3 * 150; }

// The rows of the body editor's text: [top, bottom) of each run of rows with
// ink.
std::vector<std::pair<int, int>> text_rows(const GuiApp& app, const Picture& p, const TextArea& a) {
  std::vector<std::pair<int, int>> rows;
  bool in = false;
  for (int y = a.y0; y < a.y1; ++y) {
    bool inked = false;
    for (int x = a.x0; x < a.x1 && !inked; ++x) inked = ink(app.pixel(p, x, y));
    // A glyph of separate strokes (an emoji's) can leave a blank pixel row
    // inside its line: bands one row apart are one line.
    if (inked && !in && !(rows.size() > 0 && rows.back().second + 1 >= y)) rows.push_back({y, y + 1});
    if (inked) rows.back().second = y + 1;
    in = inked;
  }
  return rows;
}

int differing(const GuiApp& app, const Picture& p, const TextArea& a, int top_a, int top_b,
              int height) {
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = a.x0; x < a.x1; ++x)
      if (app.pixel(p, x, top_a + y) != app.pixel(p, x, top_b + y)) ++n;
  return n;
}

// Columns of a line that hold any mark off the field's colour (read at the
// area's bottom right, below the text): an emoji's outline is finely drawn,
// mostly in light grey at the body's size.
int ink_columns(const GuiApp& app, const Picture& p, const TextArea& a, int top, int bottom) {
  const ui::testing::Rgb field = app.pixel(p, a.x1 - 1, a.y1 - 1);
  int n = 0;
  for (int x = a.x0; x < a.x1; ++x)
    for (int y = top; y < bottom; ++y)
      if (!ui::testing::near(app.pixel(p, x, y), field, 40)) {
        ++n;
        break;
      }
  return n;
}

// The body draws the Japanese text and the emoji (past U+FFFF) as neither
// fallback mark: each emoji its own glyph, not the box U+FFFD draws.
TEST(ComposeWindow, BodyDrawsNewCharactersAndEmoji) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_FALSE(new_message(app).empty());
  set_clipboard(kJapanese +
                "\n?????\n\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\n" +
                "\xf0\x9f\x91\x8b\xf0\x9f\x8e\x89\n"  // 👋🎉
                "\xef\xbf\xbd\xef\xbf\xbd");
  press(app, "Tab");
  press(app, "Tab");
  press(app, "Tab");
  paste(app);
  const auto editor = body_editor(app);
  ASSERT_TRUE(editor) << "no body editor; drawn:\n" << app.describe_controls();
  const TextArea area = text_area(*editor);
  Picture pic;
  std::vector<std::pair<int, int>> rows;
  auto drawn = [&] {
    rows = text_rows(app, pic, area);
    if (rows.size() != 5) return false;
    const int h = rows[0].second - rows[0].first;
    return differing(app, pic, area, rows[0].first, rows[1].first, h) > 20 &&
           differing(app, pic, area, rows[0].first, rows[2].first, h) > 20 &&
           differing(app, pic, area, rows[3].first, rows[4].first, h) > 20 &&
           ink_columns(app, pic, area, rows[3].first, rows[3].second) > 12;
  };
  wait_for(
      [&] {
        pic = app.stable_picture();
        return drawn();
      },
      30s);
  std::string bands;
  for (const auto& [top, bottom] : rows) bands += std::to_string(top) + "-" + std::to_string(bottom) + " ";
  ui::testing::keep_picture(app, "body-emoji");
  ASSERT_EQ(rows.size(), 5u) << bands;
  const int h = rows[0].second - rows[0].first;
  EXPECT_TRUE(drawn()) << "differing pixels: "
                       << differing(app, pic, area, rows[0].first, rows[1].first, h) << ", "
                       << differing(app, pic, area, rows[0].first, rows[2].first, h)
                       << "; emoji against boxes: "
                       << differing(app, pic, area, rows[3].first, rows[4].first, h)
                       << "; emoji columns: "
                       << ink_columns(app, pic, area, rows[3].first, rows[3].second);
}

}  // namespace
