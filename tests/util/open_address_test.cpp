#include "util/open_address.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A fake xdg-open first on PATH that writes each call as its argument
// count and then each argument in brackets, in one write so that calls
// running at once don't interleave their lines.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tamsivane-open-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    log = dir / "calls";
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\n"
              "r=\"$#\"\n"
              "for a in \"$@\"; do r=\"$r\n[$a]\"; done\n"
              "printf '%s\\n' \"$r\" >> '"
           << log.string() << "'\n";
    script.close();
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
  }
  // The calls recorded so far, once `count` of them are there.
  std::string wait_for_calls(int count) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      std::string text = s.str();
      int lines_with_count = 0;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '[') ++lines_with_count;
      if (lines_with_count >= count) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(timed out)";
  }
  fs::path dir, log;
  std::string old_path;
};

TEST_F(FakeOpener, OnlyWebAndMailAddressesStartTheOpener) {
  // Refused first: had any of them started a process, its call would be
  // in the log before the allowed ones.
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "data:text/html,<b>x</b>",
        "vscode://open?x", "-h", "", "https", " https://a/"}) {
    EXPECT_FALSE(util::open_address(refused)) << refused;
  }
  const char* allowed[] = {"https://a/?x=1&y=$(id)", "http://a/b c;rm -rf ~ `id`",
                           "MAILTO:ann@example.test"};
  for (const char* address : allowed) EXPECT_TRUE(util::open_address(address)) << address;
  std::string calls = wait_for_calls(3);
  // Order between the three children isn't fixed; each came as one argument.
  for (const char* address : allowed)
    EXPECT_NE(calls.find(std::string("1\n[") + address + "]\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("passwd"), std::string::npos);
  EXPECT_EQ(calls.find("javascript"), std::string::npos);
  EXPECT_EQ(calls.find("smb"), std::string::npos);

  // Every child is reaped: none is left waitable (WNOWAIT leaves it there).
  bool zombie = true;
  for (int i = 0; i < 500 && zombie; ++i) {
    siginfo_t info{};
    int rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
    zombie = rc == 0 && info.si_pid != 0;
    if (zombie) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(zombie);
}

}  // namespace
