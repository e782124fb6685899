/*
 * Runs the built executable in child processes and checks exit codes, output and the libraries it
 * maps for its command words. The tests get the executable's path from program(); two of them copy
 * it alone into a fresh folder to see what happens when its parts aren't beside it. Two more set
 * LD_DEBUG=files, so that the dynamic loader's trace lands in the output they search. The last one
 * forks by itself, since it has to signal the service while it runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "main/commands.hpp"
#include "util/process.hpp"

namespace {

// Without the variable this is a bare name. fs::copy_file and execl don't search PATH, so the
// tests that use them then need the executable in the working directory.
std::string program() {
  const char* bin = std::getenv("TAMSIVANE_BIN");
  return bin ? bin : "tamsivane";
}

TEST(Dispatch, UsageTextIsExact) {
  const std::string& u = tamsivane::usage_text();
  // The size counts bytes, so any change of wording has to update it along with the first line and
  // the newline count below.
  EXPECT_EQ(u.size(), 265u);
  EXPECT_EQ(u.rfind("Tamsivane 0.3.6\n\n  tamsivane                 open the app\n", 0), 0u);
  EXPECT_EQ(std::count(u.begin(), u.end(), '\n'), 6);
}

TEST(Dispatch, HelpWordsPrintUsageAndSucceed) {
  for (const char* word : {"-h", "help", "--help"}) {
    // The two extra words show that whatever follows a help word is ignored.
    auto r = util::run_process({program(), word, "ignored", "words"}, 10000);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(r->exit_code, 0) << word;
    EXPECT_EQ(r->output, tamsivane::usage_text()) << word;
  }
}

// A copy of the executable alone in a folder: the help words need nothing
// beside it, a command whose part is missing fails with the loader's reason.
TEST(Dispatch, CommandsWithoutTheirPart) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the six X's, so it needs a writable buffer and not a
  // literal.
  std::string tmpl = (fs::temp_directory_path() / "tv-parts-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path alone = dir / "tamsivane";
  fs::copy_file(program(), alone);
  auto help = util::run_process({alone.string(), "--help"}, 10000);
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help->exit_code, 0);
  EXPECT_EQ(help->output, tamsivane::usage_text());
  for (const char* word : {"mcp", "service", "--selftest"}) {
    auto r = util::run_process({alone.string(), word}, 10000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->exit_code, 1) << word;
    EXPECT_EQ(r->output.rfind("Couldn't load the program's ", 0), 0u) << r->output;
    // The reason has to name a path in this folder: the parts are looked for beside the
    // executable, wherever the test itself runs.
    EXPECT_NE(r->output.find((dir / "tamsivane-").string()), std::string::npos) << r->output;
  }
  fs::remove_all(dir);
}

// No word, or a word the table doesn't know (the words match exactly), opens
// the window; beside a copy without its parts that shows as the window
// part missing.
TEST(Dispatch, NoWordAndUnknownWordsOpenTheWindow) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tv-parts-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path alone = dir / "tamsivane";
  fs::copy_file(program(), alone);
  // The empty case starts the copy with no word. In the last case a known word comes second, which
  // shows that the first word alone decides.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"HELP"}, {"--Help"}, {"helpx"}, {"-H"}, {"mcpx", "mcp"}};
  for (const auto& words : cases) {
    std::vector<std::string> argv = {alone.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    auto r = util::run_process(argv, 10000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->exit_code, 1) << argv.size();
    EXPECT_EQ(r->output.rfind("Couldn't load the program's window part", 0), 0u) << r->output;
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(Dispatch, ServiceUsage) {
  auto r = util::run_process({program(), "service", "bogus"}, 10000);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, 2);
  EXPECT_EQ(r->output.rfind("usage: tamsivane service <run|install|uninstall|status>\n", 0), 0u);
}

// An IMAP-only service makes no HTTP request: its start, the trust set up
// included, must not map libcurl and what libcurl pulls in.
TEST(Dispatch, TheServiceStartsWithoutLibcurl) {
  // A wrong subcommand ends the run right after the start, so the trace covers the start and no
  // syncing.
  auto r = util::run_process({"env", "LD_DEBUG=files", program(), "service", "bogus"}, 10000);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, 2);
  // Proves that the trace was captured and the part loaded; without it, finding no libcurl would
  // prove nothing.
  EXPECT_NE(r->output.find("tamsivane-service.so"), std::string::npos) << "the part was loaded";
  EXPECT_EQ(r->output.find("libcurl.so"), std::string::npos) << r->output.substr(0, 4000);
}

// The executable maps no C++ library and the MCP server carries its own:
// loading libstdc++.so was much of a short-lived server's start.
TEST(Dispatch, HelpAndTheMcpServerMapNoSharedCxxLibrary) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tv-nocxx-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  for (const char* word : {"--help", "mcp"}) {
    // The data folder points into the temporary one, so starting the server here doesn't use the
    // user's own data.
    auto r = util::run_process(
        {"env", "LD_DEBUG=files", "TAMSIVANE_DATA_DIR=" + dir.string(), program(), word}, 10000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->exit_code, 0) << word << ": " << r->output.substr(0, 4000);
    EXPECT_EQ(r->output.find("libstdc++"), std::string::npos) << word << ": "
                                                              << r->output.substr(0, 4000);
  }
  fs::remove_all(dir);
}

}  // namespace

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Gives an empty string when the file can't be opened, so a caller can poll for a log that doesn't
// exist yet.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Dispatch, ServiceRunStopsCleanlyOnSigterm) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tv-svcrun-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(tmpl.data());
  const std::string bin = program();
  pid_t child = ::fork();
  // If execl fails, the child must leave through _exit; returning would run the rest of the tests
  // a second time in the child.
  if (child == 0) {
    ::setenv("TAMSIVANE_DATA_DIR", dir.c_str(), 1);
    ::execl(bin.c_str(), bin.c_str(), "service", "run", "--demo", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool syncing = false;
  // Waits up to 300 times 50 ms, 15 seconds. A SIGTERM that came before the service had its
  // handler in place would kill it by the default action, and the exit check below would fail.
  for (int i = 0; i < 300 && !syncing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    syncing =
        read_file(dir / "service.log").find("syncing via Demo (offline)") != std::string::npos;
  }
  EXPECT_TRUE(syncing) << read_file(dir / "service.log");
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // True for a normal exit and false for a death by signal, so this shows that the service handled
  // SIGTERM.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(read_file(dir / "service.log").find("service stopped"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "cache-demo.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "svc.sock"))
      << "the control socket goes with the service";
  std::filesystem::remove_all(dir);
}

}  // namespace
