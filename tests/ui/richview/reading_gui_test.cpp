// The reading pane in a real window under Xvfb: fixture messages in a
// scratch cache, the window driven with xdotool, the clipboard read back.
// Controls are found by what the window reports it drew.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/support/solid_png.hpp"
#include "util/base64.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::GuiApp;

// A file that isn't there yet reads as an empty string rather than an error, which lets
// wait_file() poll for files the window hasn't written so far.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Nested layout tables as newsletters have them, with a sized remote logo, a 1 × 1 remote picture,
// and two links of which one points at a local file.
const char* kNewsletter = R"(<html><body>
<table width="600"><tr><td>
  <table><tr>
    <td width="200"><img src="https://cdn.shop.example/logo.png" width="200" height="80" alt="Shop logo"></td>
    <td><h1>Winter sale</h1><p>Everything half price until Friday.</p></td>
  </tr></table>
  <table><tr><td><p>Read it <a href="https://shop.example/sale">online</a> or open
  <a href="file:///etc/passwd">the local copy</a>.</p>
  <img src="https://track.shop.example/open.gif" width="1" height="1" alt=""></td></tr></table>
</td></tr></table></body></html>)";

// A message of the inbox, from "Sender" at `from`, to me.
store::Message fixture_message(int64_t mailbox, std::string id, std::string subject,
                               std::string from) {
  store::Message m;
  m.id = std::move(id);
  m.mailbox_id = mailbox;
  m.folder_id = "inbox";
  m.subject = std::move(subject);
  m.from_name = "Sender";
  m.from_addr = std::move(from);
  m.to = {{"Me", "me@corp.example"}};
  // The same instant the test window's wall_now() returns, so the message is zero seconds old
  // there on whatever day the test runs.
  m.received = 1'700'000'000;
  return m;
}

const char* kReply =
    "Sounds good, see you then.\n\nOn Mon, Mar 3, 2025 at 9:00 AM Ann <ann@corp.example> wrote:\n"
    "> Shall we meet on Tuesday?\n> Ann\n";

// The separator row is written "|---|---|" on purpose: the Markdown copy comes back as "| --- |
// --- |", which shows that the table is written out anew and not cut from the source text.
const char* kTables =
    "Here are the numbers.\n\n| Region | Sales |\n|---|---|\n| North | 120 |\n| South | 80 |\n\n"
    "```\nmake build && make test\n```\n";

// Each test gets a scratch folder with a filled cache, then calls start() to run the window on it.
// What the window did is read back from its reported controls, its pixels, the clipboard and the
// files it leaves in the folder.
class ReadingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    dir_ = ui::testing::scratch_dir("reading");
    db_path_ = (dir_ / "cache.db").string();
    auto db = store::open(db_path_);
    ASSERT_TRUE(db.ok());
    // The first mailbox of a new cache. Tests that add messages later write its id as a plain 1.
    auto mailbox =
        store::add_mailbox(*db, "me@corp.example", "Me", store::MailboxKind::Primary, 12);
    ASSERT_TRUE(mailbox.ok());
    store::Folder inbox;
    inbox.id = "inbox";
    inbox.mailbox_id = *mailbox;
    inbox.name = "Inbox";
    inbox.well_known = "inbox";
    ASSERT_TRUE(store::sync_folders(*db, *mailbox, {inbox}).ok());
    auto message = [&](std::string id, std::string subject, std::string from) {
      return fixture_message(*mailbox, std::move(id), std::move(subject), std::move(from));
    };
    ASSERT_TRUE(
        store::upsert_messages(*db, {message("news", "Winter sale", "news@shop.example"),
                                     message("reply", "Re: Tuesday", "bob@corp.example"),
                                     message("tables", "Numbers", "cy@corp.example"),
                                     message("files", "Files", "dee@corp.example"),
                                     message("code", "Your sign-in code", "login@corp.example")})
            .ok());
    // The flag after the id is true for an HTML body and false for plain text.
    ASSERT_TRUE(store::put_body(*db, {"news", true, kNewsletter, "Winter sale"}).ok());
    ASSERT_TRUE(store::put_body(*db, {"reply", false, kReply, kReply}).ok());
    ASSERT_TRUE(store::put_body(*db, {"tables", false, kTables, kTables}).ok());
    const char* code =
        "Your sign-in code is 483920. It expires in 10 minutes.\n\n--\nThe Login Team\n";
    ASSERT_TRUE(store::put_body(*db, {"code", false, code, code}).ok());
    store::MessageBody files{"files", false, "See the attached report.",
                             "See the attached report."};
    // The false marks the attachment as not inline; inline ones get no chip.
    files.attachments = {model::Attachment{"a1", "report.pdf", 2048, "application/pdf", false, ""}};
    ASSERT_TRUE(store::put_body(*db, files).ok());
  }
  void TearDown() override {
    // A failed assertion in SetUp() skips the test body but still comes here, with no app started.
    // The picture needs the running window, so it is taken before the reset below.
    if (app_)
      ui::testing::keep_picture(*app_,
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    app_.reset();
    // With the error code, a folder that can't be removed doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The window reads its arguments as pairs of name and value, so a test must pass both:
  // {"--open", "news"} becomes --store, the path, --open, news. A failed assertion here ends only
  // this helper, and the test body goes on to its own checks.
  void start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", db_path_});
    app_ = std::make_unique<GuiApp>(dir_, args);
    ASSERT_TRUE(app_->find_window());
  }

  // A control whose shown text or whole label is `label`, once drawn.
  std::optional<Control> item(const std::string& label,
                              std::chrono::milliseconds timeout = 30s) const {
    // Pass 0ms to ask about the present state, as colour_at() does within its own polling.
    // Checking that something is absent with the default would cost the full 30 seconds.
    return app_->find({label}, timeout);
  }
  // A control whose whole label holds `part`, once drawn.
  std::optional<Control> labelled(const std::string& part,
                                  std::chrono::milliseconds timeout = 30s) const {
    std::optional<Control> found;
    // Polls the whole list of controls; the first one in reported order that holds the part wins,
    // so the part has to be distinctive enough.
    ui::testing::wait_for(
        [&] {
          for (auto& c : app_->controls())
            if (c.label.find(part) != std::string::npos) {
              found = std::move(c);
              return true;
            }
          return false;
        },
        timeout);
    return found;
  }

  // Waits until the middle of the control shows the colour; the last colour
  // seen.
  ui::testing::Rgb colour_at(const std::string& label, ui::testing::Rgb want,
                             std::chrono::milliseconds timeout = 30s) const {
    ui::testing::Rgb got;
    ui::testing::wait_for(
        [&] {
          // The control is looked up again on each round, since the layout can move while pictures
          // load. Until it is drawn there is no pixel to read, and a timeout then returns the
          // default colour.
          const auto c = item(label, 0ms);
          if (!c) return false;
          got = app_->pixel(app_->stable_picture(1s), c->x(), c->y());
          return ui::testing::near(got, want, 8);
        },
        timeout);
    return got;
  }

  bool click(const std::string& label) const { return app_->click_on({label}); }
  // Clicks where the control was when it was found and doesn't look it up again, so nothing may
  // have moved in between. It serves labels known only in part.
  void click(const Control& c) const { app_->click(c.x(), c.y()); }

  // The file once it holds the needle (or as it is when that never came).
  std::string wait_file(const std::string& name, const std::string& needle) const {
    std::string text;
    // The assignment inside the predicate keeps the last read, so after a timeout the caller's
    // check can print what the file really held.
    ui::testing::wait_for(
        [&] { return (text = read_file(dir_ / name)).find(needle) != std::string::npos; }, 20s);
    return text;
  }

  std::string wait_clipboard(const std::string& expected) const {
    std::string got;
    // Compares the whole clipboard, so an earlier copy that merely contains the expected text
    // doesn't end the wait.
    ui::testing::wait_for([&] { return (got = app_->clipboard()) == expected; }, 20s);
    return got;
  }

  // The window's data folder: it holds the cache, the files the window writes and the ones a test
  // leaves for it, such as "changed".
  fs::path dir_;
  std::string db_path_;
  std::unique_ptr<GuiApp> app_;
};

TEST_F(ReadingWindow, NewsletterHoldsPicturesBackAndOpensOnlyWebLinks) {
  start({"--open", "news"});
  ASSERT_TRUE(item("avatar"));
  EXPECT_TRUE(item("Always show from news@shop.example"));
  ASSERT_TRUE(item("picture:https://cdn.shop.example/logo.png"));
  // The local-file link is not handed to the opener; the web link is.
  ASSERT_TRUE(click("target:file:///etc/passwd"));
  ASSERT_TRUE(click("target:https://shop.example/sale"));
  // The file link was clicked first, so once the web address has arrived the earlier click has
  // been dealt with. Comparing the whole file then proves that the local address was not written.
  const std::string opened = wait_file("opened.txt", "https://shop.example/sale");
  EXPECT_EQ(opened, "https://shop.example/sale\n");
  // "Show pictures" takes the banner away.
  ASSERT_TRUE(click("Show pictures"));
  EXPECT_TRUE(app_->gone({"Show pictures"}));
}

TEST_F(ReadingWindow, PicturesShowTheirPixelsAndWebOnesWaitForShowPictures) {
  httplib::Server server;
  // Atomic because the handler counts on the server's thread while the test reads it from its own.
  std::atomic<int> requests{0};
  const std::string green = ui::testing::solid_png(0x00C000);
  server.Get("/web.png", [&](const httplib::Request&, httplib::Response& r) {
    ++requests;
    r.set_content(green, "image/png");
  });
  // Binding comes before the thread starts, so the port is known when the picture's address is
  // built below.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  // Stops the server on every way out, a failed assertion included: destroying a std::thread that
  // is still joinable would end the process. It is declared after the server and the thread, so it
  // is destroyed before them.
  struct Stop {
    httplib::Server& server;
    std::thread& thread;
    ~Stop() {
      // listen_after_bind() returns only once the server is stopped, so joining first would wait
      // forever.
      server.stop();
      thread.join();
    }
  } stop{server, serving};

  const std::string data_src =
      "data:image/png;base64," + util::base64_encode(ui::testing::solid_png(0xD00000));
  const std::string web_src = "http://127.0.0.1:" + std::to_string(port) + "/web.png";
  const std::string html =
      "<p>This week's pictures.</p><img src=\"" + data_src +
      "\" width=\"60\" height=\"40\" alt=\"Red\"><img src=\"cid:&lt;Logo@Corp.Example&gt;\" "
      "width=\"60\" height=\"40\" alt=\"Logo\"><img src=\"" +
      web_src + "\" width=\"60\" height=\"40\" alt=\"Web\">";
  {
    auto db = store::open(db_path_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(
        store::upsert_messages(*db, {fixture_message(1, "pics", "Pictures", "news@shop.example")})
            .ok());
    store::MessageBody body{"pics", true, html, "This week's pictures."};
    body.attachments = {
        model::Attachment{"a1", "report.pdf", 2048, "application/pdf", false, ""},
        model::Attachment{"a2", "logo.png", 100, "image/png", true, "logo@corp.example"}};
    ASSERT_TRUE(store::put_body(*db, body).ok());
  }
  const std::string blue = ui::testing::solid_png(0x0000E0);
  // The window answers the fetch of attachment a2 with this file. The temporary stream closes at
  // the end of the statement, so the bytes are complete before the window starts.
  std::ofstream(dir_ / "attachment-a2", std::ios::binary) << blue;

  start({"--open", "pics"});
  using ui::testing::hex;
  // The "data:" picture and the inline attachment draw their own pixels.
  EXPECT_EQ(ui::testing::to_string(colour_at("picture:" + data_src, hex(0xD00000))),
            ui::testing::to_string(hex(0xD00000)));
  EXPECT_EQ(ui::testing::to_string(colour_at("picture:cid:<Logo@Corp.Example>", hex(0x0000E0))),
            ui::testing::to_string(hex(0x0000E0)));
  // The web picture is held back: its placeholder, and no request at all.
  ASSERT_TRUE(item("Show pictures"));
  const auto held = item("picture:" + web_src);
  ASSERT_TRUE(held);
  // The placeholder is 140 wide although the markup says 60; the picture takes its 60 × 40 only
  // when it is shown.
  EXPECT_EQ(held->x1 - held->x0, 140);
  EXPECT_FALSE(
      ui::testing::near(colour_at("picture:" + web_src, hex(0x00C000), 1s), hex(0x00C000), 8));
  // Read after colour_at() has spent a second waiting for the green, so a request sent early would
  // have had time to count.
  EXPECT_EQ(requests.load(), 0);

  ASSERT_TRUE(click("Show pictures"));
  EXPECT_EQ(ui::testing::to_string(colour_at("picture:" + web_src, hex(0x00C000))),
            ui::testing::to_string(hex(0x00C000)));
  const auto shown = item("picture:" + web_src);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->x1 - shown->x0, 60);
  EXPECT_EQ(shown->y1 - shown->y0, 40);
  // Many frames have been drawn by now, and still the picture was asked for only once.
  EXPECT_EQ(requests.load(), 1);
}

TEST_F(ReadingWindow, HistoryOpensFromItsButton) {
  start({"--open", "reply"});
  // The button reads "Show" and the summary.
  const auto show = labelled("  Show  ");
  // The spaces around "Show" belong to the label, which continues with the summary, hence
  // labelled() and not item().
  ASSERT_TRUE(show) << app_->describe_controls();
  EXPECT_FALSE(item("target:ann@corp.example", 0ms)) << "the quoted history starts folded";
  click(*show);
  EXPECT_TRUE(labelled("  Hide  "));
  EXPECT_TRUE(item("target:ann@corp.example")) << "the history didn't unfold";
}

TEST_F(ReadingWindow, CopyButtonsPutTheirTextsOnTheClipboard) {
  start({"--open", "tables"});
  ASSERT_TRUE(click("Markdown"));
  // Waiting for each text before the next click keeps one copy from overwriting another unseen.
  EXPECT_EQ(wait_clipboard("| Region | Sales |\n| --- | --- |\n| North | 120 |\n| South | 80 |"),
            "| Region | Sales |\n| --- | --- |\n| North | 120 |\n| South | 80 |");
  ASSERT_TRUE(click("CSV"));
  EXPECT_EQ(wait_clipboard("Region,Sales\nNorth,120\nSouth,80"),
            "Region,Sales\nNorth,120\nSouth,80");
  ASSERT_TRUE(click("\xee\x82\x9e  Copy for Excel"));
  EXPECT_EQ(wait_clipboard("Region\tSales\nNorth\t120\nSouth\t80"),
            "Region\tSales\nNorth\t120\nSouth\t80");
  // item() and click() take the whole label, so this doesn't hit "Copy for Excel", which begins
  // the same way.
  ASSERT_TRUE(click("\xee\x82\x9e  Copy"));  // the code block's button
  EXPECT_EQ(wait_clipboard("make build && make test"), "make build && make test");
  EXPECT_NE(wait_file("toasts.txt", "Copied code: make build")
                .find("Copied code: make build && make test"),
            std::string::npos);
  ASSERT_TRUE(click("cell:North"));
  EXPECT_EQ(wait_clipboard("North"), "North");
}

TEST_F(ReadingWindow, AttachmentChipAndSubjectCopy) {
  start({"--open", "files"});
  EXPECT_TRUE(item("attachment:report.pdf"));
  ASSERT_TRUE(click("Copy subject"));
  // The capital tells the subject "Files" from the message's id "files".
  EXPECT_EQ(wait_clipboard("Files"), "Files");
}

TEST_F(ReadingWindow, QuickCopyStripAndInlineCode) {
  start({"--open", "code"});
  // The two spaces after the digits pick the chip; the code in the text is reported as
  // "target:483920", without them.
  const auto chip = labelled("483920  ");
  ASSERT_TRUE(chip);
  click(*chip);
  EXPECT_EQ(wait_clipboard("483920"), "483920");
  EXPECT_NE(wait_file("toasts.txt", "Copied code: 483920").find("Copied code: 483920"),
            std::string::npos);
  // The code inside the text is a copy target of its own.
  ASSERT_TRUE(item("target:483920"));
  (void)app_->clipboard();
  ASSERT_TRUE(click("\xee\x82\x9e  Copy text"));
  const std::string text = app_->clipboard();
  EXPECT_NE(text.find("Your sign-in code is 483920."), std::string::npos) << text;
}

TEST_F(ReadingWindow, TabOfARemovedMessage) {
  start({"--tab", "reply"});
  ASSERT_TRUE(item("avatar"));
  {
    auto db = store::open(db_path_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(store::delete_messages_in_folder(*db, {"reply"}, "inbox").ok());
  }
  // Written only after the deletion. The window takes this file as its cue to look at the store
  // again, and an earlier cue could make it read the message while it still exists.
  std::ofstream(dir_ / "changed") << "1";
  EXPECT_TRUE(item("This message was moved or deleted."));
}

TEST_F(ReadingWindow, DownloadErrorOffersTryAgain) {
  {
    auto db = store::open(db_path_);
    ASSERT_TRUE(db.ok());
    store::Message m;
    m.id = "nobody";
    m.mailbox_id = 1;
    m.folder_id = "inbox";
    m.subject = "No body yet";
    // A header without a body: the window finds none stored and starts with a timed-out error for
    // this message, which is what brings up "Try again".
    ASSERT_TRUE(store::upsert_messages(*db, {m}).ok());
  }
  start({"--open", "nobody"});
  ASSERT_TRUE(item("Try again"));
  // The window takes the fetch this sends off its channel but answers only attachment loads, so no
  // body arrives to replace the downloading state.
  ASSERT_TRUE(click("Try again"));
  // The error is cleared: the downloading state shows instead.
  EXPECT_TRUE(app_->gone({"Try again"}));
}

}  // namespace
