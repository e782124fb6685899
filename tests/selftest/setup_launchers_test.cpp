// The sign-in launchers: device-code lines, the shown command's quoting
// (checked by a real shell) and the terminal it runs in.
#include "selftest/launchers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "ai/support.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ai_engines::EngineKind;
using ai_engines::Install;
using selftest::DeviceCode;

// Drives the sign-in launchers with fixed text and with real shells. A program's printed lines are
// parsed one at a time, with the code string carried from call to call, until a link completes a
// device code. Quoted values and whole login commands are then run by sh, so what counts is what a
// program receives and not only how the text looks. The last tests open a fake terminal found
// through PATH, which starts a fake tool that writes down its variable and arguments.
TEST(launchers, device_code_lines) {
  // Shared by all the calls below, so their order matters: each one sees the code an earlier line
  // left here.
  std::string code;
  EXPECT_EQ(selftest::device_code_text("Sign-in link: https://id.example/device", code),
            (DeviceCode{"https://id.example/device", ""}))
      << "a link before any code";
  EXPECT_EQ(selftest::device_code_text("To sign in, open the page and type it", code),
            std::nullopt);
  EXPECT_EQ(code, "") << "no code in the line";
  // A code line yields no result yet. It only stores the code, without the blanks and newline
  // around it.
  EXPECT_EQ(
      selftest::device_code_text(
          "  To sign in, open https://id.example/device and enter the code  ABCD-1234 \n", code),
      std::nullopt);
  EXPECT_EQ(code, "ABCD-1234");
  // Only an https link counts; the same line with http gives nothing.
  EXPECT_EQ(selftest::device_code_text("Sign-in link: http://id.example/device", code),
            std::nullopt);
  // The code stored from the earlier line is paired with this link, and the blanks around the link
  // are dropped.
  EXPECT_EQ(selftest::device_code_text("Sign-in link:   https://id.example/d  ", code),
            (DeviceCode{"https://id.example/d", "ABCD-1234"}));
  EXPECT_EQ(selftest::device_code_text("Sign-in link:", code), std::nullopt) << "13 characters";
  EXPECT_EQ(selftest::device_code_text("Waiting for you to sign in...", code), std::nullopt);
  EXPECT_EQ(code, "ABCD-1234");
}

// Runs sh -c with the text and gives its standard output.
std::string shell_output(const std::string& script, const fs::path& scratch) {
  // The script goes through a file, so its text reaches sh without another layer of quoting that
  // could hide a mistake in the one under test.
  ai_test::write_file(scratch / "script.sh", script);
  return ai_test::run_shell("sh '" + (scratch / "script.sh").string() + "'", scratch / "run").out;
}

TEST(launchers, quoting_survives_any_path) {
  util::TempDir dir;
  const std::string paths[] = {
      "/plain/codex",
      "/with blank/co dex",
      "/o'brien/it's",
      "/$HOME/$(touch x)/`id`",
      "/new\nline/x",
      "'",
      "",
  };
  for (const auto& path : paths) {
    const std::string quoted = selftest::shell_quote(path);
    // The quoted text is quoted a second time as the argument of sh -c, so nesting must work too;
    // -n parses the command without running it.
    EXPECT_EQ(ai_test::run_shell("sh -n -c " + selftest::shell_quote("printf %s " + quoted),
                                 dir.path() / "n")
                  .status,
              0)
        << path;
    EXPECT_EQ(shell_output("printf %s " + quoted, dir.path()), path);
  }
  // A quote inside the value closes the string, adds an escaped quote and opens the string again.
  EXPECT_EQ(selftest::shell_quote("a'b"), "'a'\\''b'");
}

TEST(launchers, agent_login_commands) {
  // With an empty home no variable is set, and the command is just the quoted program and its
  // arguments.
  EXPECT_EQ(
      selftest::agent_login_command(EngineKind::CodexSubscription, {"/usr/bin/codex", {}, ""}),
      "'/usr/bin/codex' login");
  EXPECT_EQ(selftest::agent_login_command(EngineKind::ClaudeSubscription,
                                          {"/opt/claude", "/home/a/it's", "work"}),
            "CLAUDE_CONFIG_DIR='/home/a/it'\\''s' '/opt/claude' auth login");

  // The text as a shell runs it: the variable and the executable arrive whole.
  util::TempDir dir;
  const fs::path tool = dir.path() / "a b'$(x)" / "codex";
  // Prints the variable, its own path and its arguments with bars between them, so a value split
  // or expanded on the way shows up in the comparison.
  ai_test::write_file(tool, "#!/bin/sh\nprintf '%s|%s|%s' \"$CODEX_HOME\" \"$0\" \"$*\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  const std::string home = "/h o'm`e`/$x\nend";
  const std::string command =
      selftest::agent_login_command(EngineKind::CodexApi, {tool, home, "w"});
  EXPECT_EQ(shell_output(command, dir.path()), home + "|" + tool.string() + "|login");
}

class terminal : public ::testing::Test {
 protected:
  util::TempDir dir_;
};

TEST_F(terminal, none_on_path) {
  // The directory is never created, so the search of PATH finds nothing.
  ai_test::ScopedEnv path("PATH", (dir_.path() / "empty").string());
  auto opened = selftest::open_terminal(EngineKind::CodexSubscription, {"/usr/bin/codex", {}, ""});
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message(), "No terminal program was found.");
}

TEST_F(terminal, runs_the_sign_in_with_separate_values) {
  // The fake terminal runs what follows "-e" with the shell closed at once,
  // and the fake tool records where it ran and what it got.
  const fs::path bin = dir_.path() / "bin";
  const fs::path record = dir_.path() / "record.txt";
  // Exit code 9 marks a first argument other than -e. "$@" passes the remaining arguments on one
  // by one, without splitting them again.
  ai_test::write_file(bin / "x-terminal-emulator",
                      "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nshift\nSHELL=/bin/true exec \"$@\"\n");
  fs::permissions(bin / "x-terminal-emulator", fs::perms::owner_all);
  const fs::path tool = dir_.path() / "odd 'dir' $(x)" / "claude";
  // The record is written under another name and then moved, so the waiting loop below can't find
  // it half written.
  ai_test::write_file(tool, "#!/bin/sh\nprintf '%s|%s' \"$CLAUDE_CONFIG_DIR\" \"$*\" > '" +
                                record.string() + ".tmp' && mv '" + record.string() + ".tmp' '" +
                                record.string() + "'\n");
  fs::permissions(tool, fs::perms::owner_all);
  // The fake directory comes first, so its terminal is found before an installed one; the system
  // directories stay for mv.
  ai_test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  const std::string home = "/conf ig/it's $HOME";
  ASSERT_TRUE(selftest::open_terminal(EngineKind::ClaudeSubscription, {tool, home, ""}).ok());
  // The tool may still be running when open_terminal returns, so the test polls for the record for
  // up to 60 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ai_test::read_file(record), home + "|auth login");
}

}  // namespace
