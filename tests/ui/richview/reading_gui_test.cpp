// The reading pane in a real window under Xvfb: fixture messages in a
// scratch cache, the window driven with xdotool, the clipboard read back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
using ui::testing::GuiApp;

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  m.received = 1'700'000'000;
  return m;
}

const char* kReply =
    "Sounds good, see you then.\n\nOn Mon, Mar 3, 2025 at 9:00 AM Ann <ann@corp.example> wrote:\n"
    "> Shall we meet on Tuesday?\n> Ann\n";

const char* kTables =
    "Here are the numbers.\n\n| Region | Sales |\n|---|---|\n| North | 120 |\n| South | 80 |\n\n"
    "```\nmake build && make test\n```\n";

class ReadingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    dir_ = ui::testing::scratch_dir("reading");
    db_path_ = (dir_ / "cache.db").string();
    auto db = store::open(db_path_);
    ASSERT_TRUE(db.ok());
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
    ASSERT_TRUE(store::put_body(*db, {"news", true, kNewsletter, "Winter sale"}).ok());
    ASSERT_TRUE(store::put_body(*db, {"reply", false, kReply, kReply}).ok());
    ASSERT_TRUE(store::put_body(*db, {"tables", false, kTables, kTables}).ok());
    const char* code =
        "Your sign-in code is 483920. It expires in 10 minutes.\n\n--\nThe Login Team\n";
    ASSERT_TRUE(store::put_body(*db, {"code", false, code, code}).ok());
    store::MessageBody files{"files", false, "See the attached report.",
                             "See the attached report."};
    files.attachments = {model::Attachment{"a1", "report.pdf", 2048, "application/pdf", false, ""}};
    ASSERT_TRUE(store::put_body(*db, files).ok());
  }
  void TearDown() override {
    if (app_)
      ui::testing::keep_picture(*app_,
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    app_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", db_path_});
    app_ = std::make_unique<GuiApp>(dir_, args);
    ASSERT_TRUE(app_->find_window());
  }

  // The controls the window reported in its last frame.
  std::vector<std::pair<Rect, std::string>> items() {
    std::vector<std::pair<Rect, std::string>> out;
    std::istringstream in(read_file(dir_ / "items.txt"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream row(line);
      Rect r;
      std::string name;
      row >> r.x0 >> r.y0 >> r.x1 >> r.y1;
      std::getline(row >> std::ws, name);
      out.emplace_back(r, name);
    }
    return out;
  }

  // Waits for a control whose label is (or, with `part`, holds) the text.
  std::optional<std::pair<Rect, std::string>> find(const std::string& text, bool part,
                                                   int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      for (auto& [r, name] : items())
        if (part ? name.find(text) != std::string::npos : name == text) return std::pair{r, name};
      GuiApp::pause(100);
    }
    return std::nullopt;
  }
  std::optional<Rect> item(const std::string& label, int timeout_ms = 8000) {
    auto got = find(label, false, timeout_ms);
    return got ? std::optional<Rect>(got->first) : std::nullopt;
  }
  std::optional<std::string> label_with(const std::string& part, int timeout_ms = 8000) {
    auto got = find(part, true, timeout_ms);
    return got ? std::optional<std::string>(got->second) : std::nullopt;
  }

  // Waits until the middle of the control shows the colour; the last colour
  // seen.
  ui::testing::Rgb colour_at(const std::string& label, ui::testing::Rgb want,
                             int timeout_ms = 8000) {
    ui::testing::Rgb got;
    for (int waited = 0; waited < timeout_ms; waited += 200) {
      if (auto r = item(label, 200)) {
        got = app_->pixel(app_->stable_picture(std::chrono::milliseconds(1000)), r->cx(), r->cy());
        if (ui::testing::near(got, want, 8)) break;
      }
      GuiApp::pause(200);
    }
    return got;
  }

  bool click(const std::string& label) {
    auto r = item(label);
    if (!r) return false;
    app_->move_to(r->cx(), r->cy());
    GuiApp::pause(150);
    app_->click(r->cx(), r->cy());
    GuiApp::pause(300);
    return true;
  }

  std::string wait_file(const std::string& name, const std::string& needle, int timeout_ms = 5000) {
    std::string text;
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      text = read_file(dir_ / name);
      if (text.find(needle) != std::string::npos) break;
      GuiApp::pause(100);
    }
    return text;
  }

  std::string wait_clipboard(const std::string& expected) {
    std::string got;
    for (int i = 0; i < 30; ++i) {
      got = app_->clipboard();
      if (got == expected) break;
      GuiApp::pause(100);
    }
    return got;
  }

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
  const std::string opened = wait_file("opened.txt", "https://shop.example/sale");
  EXPECT_EQ(opened, "https://shop.example/sale\n");
  // "Show pictures" takes the banner away.
  ASSERT_TRUE(click("Show pictures"));
  GuiApp::pause(500);
  EXPECT_FALSE(item("Show pictures", 1000));
}

TEST_F(ReadingWindow, PicturesShowTheirPixelsAndWebOnesWaitForShowPictures) {
  httplib::Server server;
  std::atomic<int> requests{0};
  const std::string green = ui::testing::solid_png(0x00C000);
  server.Get("/web.png", [&](const httplib::Request&, httplib::Response& r) {
    ++requests;
    r.set_content(green, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  struct Stop {
    httplib::Server& server;
    std::thread& thread;
    ~Stop() {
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
  EXPECT_EQ(held->x1 - held->x0, 140);
  EXPECT_FALSE(
      ui::testing::near(colour_at("picture:" + web_src, hex(0x00C000), 1000), hex(0x00C000), 8));
  EXPECT_EQ(requests.load(), 0);

  ASSERT_TRUE(click("Show pictures"));
  EXPECT_EQ(ui::testing::to_string(colour_at("picture:" + web_src, hex(0x00C000))),
            ui::testing::to_string(hex(0x00C000)));
  const auto shown = item("picture:" + web_src);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->x1 - shown->x0, 60);
  EXPECT_EQ(shown->y1 - shown->y0, 40);
  EXPECT_EQ(requests.load(), 1);
}

TEST_F(ReadingWindow, HistoryOpensFromItsButton) {
  start({"--open", "reply"});
  auto history = item("target:ann@corp.example", 1500);
  EXPECT_FALSE(history) << "the quoted history starts folded";
  // The button reads "Show" and the summary.
  const auto show = label_with("  Show  ");
  ASSERT_TRUE(show);
  ASSERT_TRUE(click(*show));
  EXPECT_TRUE(label_with("  Hide  "));
}

TEST_F(ReadingWindow, CopyButtonsPutTheirTextsOnTheClipboard) {
  start({"--open", "tables"});
  ASSERT_TRUE(click("Markdown"));
  EXPECT_EQ(wait_clipboard("| Region | Sales |\n| --- | --- |\n| North | 120 |\n| South | 80 |"),
            "| Region | Sales |\n| --- | --- |\n| North | 120 |\n| South | 80 |");
  ASSERT_TRUE(click("CSV"));
  EXPECT_EQ(wait_clipboard("Region,Sales\nNorth,120\nSouth,80"),
            "Region,Sales\nNorth,120\nSouth,80");
  ASSERT_TRUE(click("\xee\x82\x9e  Copy for Excel"));
  EXPECT_EQ(wait_clipboard("Region\tSales\nNorth\t120\nSouth\t80"),
            "Region\tSales\nNorth\t120\nSouth\t80");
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
  EXPECT_EQ(wait_clipboard("Files"), "Files");
}

TEST_F(ReadingWindow, QuickCopyStripAndInlineCode) {
  start({"--open", "code"});
  const auto chip = label_with("483920  ");
  ASSERT_TRUE(chip);
  ASSERT_TRUE(click(*chip));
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
    ASSERT_TRUE(store::upsert_messages(*db, {m}).ok());
  }
  start({"--open", "nobody"});
  ASSERT_TRUE(item("Try again"));
  ASSERT_TRUE(click("Try again"));
  // The error is cleared: the downloading state shows instead.
  GuiApp::pause(500);
  EXPECT_FALSE(item("Try again", 1000));
}

}  // namespace
