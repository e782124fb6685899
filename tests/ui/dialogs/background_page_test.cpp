// The Background & AI agents page over a fake service layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "store/store.hpp"
#include "ui/dialogs/background_page.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/json.hpp"

namespace ui::dialogs {
namespace {

using namespace std::chrono_literals;

// What `sh -c` makes of a command: its words after the program's name.
std::string fifth_word_of(const std::string& command) {
  // A shell function named claude takes the place of the program, so nothing real is run. It
  // prints its fifth word: mcp, add, tamsivane and -- are the first four, the path is the fifth.
  const std::string script = "claude() { printf %s \"$5\"; }; " + command;
  std::string quoted = "'";
  // popen runs a shell of its own, so the script passes through two. Single quotes keep the outer
  // one from expanding anything. A quote inside closes the string, adds an escaped quote and opens
  // it again: it's becomes it'\''s.
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* pipe = ::popen(("sh -c " + quoted).c_str(), "r");
  if (!pipe) return "<no shell>";
  std::string out;
  char buf[256];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  // The output isn't trimmed, so a stray newline would make the comparison fail.
  return out;
}

TEST(AgentEntries, NameExactlyThisProgram) {
  // Each path after the first holds something that sh or JSON treats specially: a space, a double
  // quote, a dollar sign, backticks, a single quote, backslashes, a newline, an exclamation mark.
  const std::string paths[] = {
      "/usr/bin/tamsivane",
      "/opt/My Apps/tamsivane",
      "/tmp/a\"b/tamsivane",
      "/tmp/$HOME/tamsivane",
      "/tmp/`id`/tamsivane",
      "/tmp/it's/tamsivane",
      "C:\\Program Files\\tamsivane.exe",
      "/tmp/line\nfeed/tamsivane",
      "/tmp/bang!/tamsivane",
  };
  for (const auto& path : paths) {
    const std::string shell = claude_code_entry(path);
    EXPECT_EQ(fifth_word_of(shell), path) << shell;

    // json_entry gives one member without the braces around it, so they are added here to make a
    // document that parses.
    auto parsed = util::json::parse("{" + json_entry(path) + "}");
    ASSERT_TRUE(parsed.ok()) << json_entry(path);
    const util::json::Value* member = parsed.value().find("tamsivane");
    ASSERT_NE(member, nullptr);
    const util::json::Value* command = member->find("command");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text, path);
  }
  EXPECT_EQ(claude_code_entry("/opt/My Apps/tamsivane"),
            "claude mcp add tamsivane -- \"/opt/My Apps/tamsivane\" mcp");
  EXPECT_EQ(json_entry("C:\\t.exe"),
            "\"tamsivane\": { \"command\": \"C:\\\\t.exe\", \"args\": [\"mcp\"] }");
  // A backslash path comes in single quotes, while the path with a space above comes in double
  // quotes.
  EXPECT_EQ(claude_code_entry("C:\\t.exe"), "claude mcp add tamsivane -- 'C:\\t.exe' mcp");
}

TEST(AllowSend, OnlyExactlyOne) {
  // The match is exact: neither "true" nor a 1 with a space before it turns sending on, and a
  // setting that was never stored reads as off.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", true}, {"true", false}, {"0", false}, {std::nullopt, false}, {" 1", false}};
  for (const auto& [stored, on] : cases) EXPECT_EQ(allow_send_value(stored), on);
}

TEST(ServiceState, ThreeRows) {
  // The second value is running, the third installed; running is what the text names when both
  // hold.
  EXPECT_STREQ(service_state_text({std::nullopt, true, true}), "Running");
  EXPECT_STREQ(service_state_text({std::nullopt, false, true}), "Installed, not running");
  EXPECT_STREQ(service_state_text({std::nullopt, false, false}), "Not installed");
}

// Draws the page over four lambdas that stand in for the service layer. The tests steer them
// through running_, installed_ and fail_, and read what the page asked for from the counters and
// installs_.
class BackgroundPage : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    saved_ = service_layer();
    service_layer() = ServiceLayer{
        [this](const std::string&) {
          ++probes_;
          return running_;
        },
        [this] { return installed_; },
        [this](const std::string& exe, const std::string& dir) -> util::Status {
          installs_.push_back(exe + "|" + dir);
          // A failure returns before installed_ changes, so the page goes on seeing the old state.
          // The context is put before the cause, which gives "couldn't enable the unit: no user
          // manager".
          if (fail_) return util::Error("no user manager").context("couldn't enable the unit");
          installed_ = true;
          return {};
        },
        [this]() -> util::Status {
          ++removals_;
          if (fail_) return util::Error("permission denied").context("couldn't delete the unit");
          installed_ = false;
          return {};
        },
    };
  }
  void TearDown() override {
    // The layer is shared beyond this fixture and its lambdas capture `this`, so the saved one
    // must be put back before the fixture goes away.
    service_layer() = saved_;
    Actions::TearDown();
  }
  void frame() {
    window_.frame([this] { background_agents_page(app_); });
  }
  // The window draws the page itself for the click, so a test can click without calling frame()
  // first.
  bool click(const std::string& text) {
    return window_.click(text, [this] { background_agents_page(app_); });
  }
  bool shown(const std::string& text) const { return window_.find(text) != nullptr; }
  std::string last_toast() const { return app_.toasts.empty() ? "" : app_.toasts.back().text; }

  ServiceLayer saved_;
  int probes_ = 0, removals_ = 0;
  bool running_ = false, installed_ = false, fail_ = false;
  std::vector<std::string> installs_;
  testing::TestWindow window_;
};

TEST_F(BackgroundPage, ProbesAtMostEveryThreeSeconds) {
  // A repaint 60 times a second, the last one exactly 3 s after the first.
  for (int i = 0; i <= 60; ++i) {
    // The first round doesn't advance the clock, so 61 frames span 60 times 50 ms, which is 3.000
    // s.
    if (i > 0) host_.advance(50ms);
    frame();
  }
  EXPECT_EQ(probes_, 1);  // 3.000 s after the first: still fresh
  host_.advance(1ms);
  frame();
  EXPECT_EQ(probes_, 2);
  // The test doesn't advance the clock after the second probe, so the third one comes from the
  // click and not from age.
  ASSERT_TRUE(click("\xee\x82\xb2  Install (start at login)"));
  frame();
  EXPECT_EQ(probes_, 3);  // at once after Install
}

TEST_F(BackgroundPage, InstallAndRemove) {
  frame();
  EXPECT_TRUE(shown("Not installed"));
  ASSERT_TRUE(click("\xee\x82\xb2  Install (start at login)"));
  ASSERT_EQ(installs_.size(), 1u);
  // An entry reads exe|dir; the part after the first bar is the folder handed to the service.
  EXPECT_EQ(installs_[0].substr(installs_[0].find('|') + 1), app_.data_dir.string());
  EXPECT_TRUE(app_.toasts.empty());
  frame();
  EXPECT_TRUE(shown("Installed, not running"));
  running_ = true;
  // Four seconds is past the three for which a probe stays fresh, so the next frame sees running_.
  host_.advance(4s);
  frame();
  EXPECT_TRUE(shown("Running"));

  fail_ = true;
  ASSERT_TRUE(click("\xee\x86\xb2  Remove"));
  EXPECT_EQ(removals_, 1);
  EXPECT_EQ(last_toast(), "Couldn't remove: couldn't delete the unit: permission denied");
  // The failed removal left installed_ true. It is cleared by hand to bring the Install button
  // back.
  installed_ = false;
  frame();
  ASSERT_TRUE(click("\xee\x82\xb2  Install (start at login)"));
  EXPECT_EQ(last_toast(), "Couldn't install: couldn't enable the unit: no user manager");
}

TEST_F(BackgroundPage, DemoNoteOnlyOutsideMicrosoft365) {
  const std::string note =
      "\xee\x83\xb9  In demo mode the service stays idle, so it won't notify you about invented "
      "mail.";
  frame();
  EXPECT_TRUE(shown(note));
  app_.config.mode = "m365";
  frame();
  EXPECT_FALSE(shown(note));
}

TEST_F(BackgroundPage, SendSwitchWritesOneOrZero) {
  const std::string box = "Let AI agents send mail and answer meetings without my review";
  // The stored "true" counts as off, so the first click has to write "1" and not "0".
  ASSERT_TRUE(store::set_setting(*app_.store, "mcp_allow_send", "true").ok());
  frame();
  EXPECT_TRUE(shown("Off (recommended): agents open drafts here for you to review and send."));
  ASSERT_TRUE(click(box));
  EXPECT_EQ(store::get_setting(*app_.store, "mcp_allow_send"), "1");
  frame();
  EXPECT_TRUE(shown("On: agents can send immediately."));
  ASSERT_TRUE(click(box));
  EXPECT_EQ(store::get_setting(*app_.store, "mcp_allow_send"), "0");
}

TEST_F(BackgroundPage, CopyPutsTheEntryOnTheClipboard) {
  const auto items = window_.frame([this] { background_agents_page(app_); });
  const widgets::DrawnItem* copy = nullptr;
  // Takes the first Copy button drawn, which belongs to the shell command. The pointer leads into
  // `items`, so that list must live until the click.
  for (const auto& item : items)
    if (item.hover == "Copy" && !copy) copy = &item;
  ASSERT_NE(copy, nullptr);
  window_.click_at(*copy, [this] { background_agents_page(app_); });
  ASSERT_FALSE(host_.clipboard_writes.empty());
  EXPECT_EQ(host_.clipboard_writes.back().rfind("claude mcp add tamsivane -- ", 0), 0u);
  EXPECT_EQ(last_toast(), "Copied");
}

TEST_F(BackgroundPage, OpeningTheLogCreatesItOnceAndNeverTruncates) {
  const auto log = activity_log_path(app_);
  // Starts without a log, so the click has to create it.
  std::filesystem::remove(log);
  ASSERT_TRUE(click("\xee\x83\x8c  Open agent activity log"));
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // Only the owner may read and write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE(host_.opened.empty());
  EXPECT_EQ(host_.opened.back(), log.string());

  { std::ofstream(log, std::ios::app) << "an agent was here\n"; }
  // The block above has closed the stream, so its 18 bytes (17 characters and a newline) are in
  // the file before the second click. A truncating open would leave 0.
  ASSERT_TRUE(click("\xee\x83\x8c  Open agent activity log"));
  EXPECT_EQ(std::filesystem::file_size(log), 18u);
}

}  // namespace
}  // namespace ui::dialogs
