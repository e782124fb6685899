// The raw line protocol of the real `tamsivane mcp` process: what an SDK
// client never sends (CRLF, blank lines, bad JSON, batches, notifications,
// deep nesting, bytes that aren't UTF-8) and how the process starts and ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "mcp_fixture.hpp"

extern char** environ;

namespace mcp::testing {
namespace {

// What one run left behind. A failed spawn returns it untouched, so status stays -1 and a test
// that expects 0 fails there as well.
struct Outcome {
  int status = -1;  // exit status, or -1 when ended by a signal
  std::string out;
  std::string err;
};

// Binary mode keeps every byte, so a test can compare output exactly. A file that can't be opened
// reads as an empty string.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every test has its own TempDir, which holds the files for the three standard streams and the
// data folder. run() returns only after the process has ended, so a test can look at its output
// and at the files it made without racing it.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("TAMSIVANE_BIN");
    if (!bin || !*bin) GTEST_SKIP() << "TAMSIVANE_BIN is not set";
    bin_ = bin;
  }

  // Runs the program with the arguments, the input on standard input, and
  // the data folder and zone in its environment only.
  Outcome run(const std::string& input, std::vector<std::string> args = {"mcp"},
              bool close_stdout = false) {
    auto in_path = dir_.path() / "stdin";
    auto out_path = dir_.path() / "stdout";
    auto err_path = dir_.path() / "stderr";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child opens it.
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With a regular file as standard input the child meets end of file after the last byte.
    // Output goes to files too, so neither side can block on a full pipe, however long the input
    // is.
    posix_spawn_file_actions_addopen(&fa, 0, in_path.c_str(), O_RDONLY, 0);
    int pipe_fds[2] = {-1, -1};
    if (close_stdout) {
      EXPECT_EQ(::pipe(pipe_fds), 0);
      // Standard output becomes the write end of a pipe without a reader. A write to it raises
      // SIGPIPE, which ends a process by default, and fails with EPIPE where that signal is
      // ignored.
      posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 1);
      posix_spawn_file_actions_addclose(&fa, pipe_fds[0]);
      posix_spawn_file_actions_addclose(&fa, pipe_fds[1]);
      ::close(pipe_fds[0]);  // the reader is gone before anything is written
    } else {
      posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {bin_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The array borrows pointers from argv, so argv must be complete before this loop and outlive
    // the spawn. The null entry after it marks the end, as for the environment below.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // This is the whole environment, not an addition to the test runner's: no variable set outside
    // can change a result, and HOME lies in the temporary directory too.
    std::vector<std::string> env = {"TAMSIVANE_DATA_DIR=" + data_dir().string(), "TZ=UTC",
                                    "HOME=" + dir_.path().string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, bin_.c_str(), &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    // The write end has to stay open until the spawn, because the child duplicates it there; after
    // that the parent has no use for it.
    if (close_stdout) ::close(pipe_fds[1]);
    Outcome o;
    EXPECT_EQ(rc, 0);
    // Without a child there is nothing to wait for, and pid names no process.
    if (rc != 0) return o;
    int st = 0;
    ::waitpid(pid, &st, 0);
    // An ordinary exit gives its code, 0 to 255; a process ended by SIGPIPE, for instance, gives
    // -1.
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (!close_stdout) o.out = read_all(out_path);
    o.err = read_all(err_path);
    return o;
  }

  // Only names the folder. The program makes it when it is missing; a test that wants a file in it
  // before the start has to create it first.
  std::filesystem::path data_dir() { return dir_.path() / "data"; }

  std::string bin_;
  TempDir dir_;
};

// Two pings with three blank lines between them: an empty one, one of spaces and a tab, and one
// with only U+2003, a space outside ASCII. The blank ones get neither an answer nor an error. The
// first ping ends in CRLF and the last has no line end at all, yet both are answered.
TEST_F(HarnessTest, LineEndsBlankLinesAndTheLastLine) {
  Outcome o =
      run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
          "\n"
          "   \t \n"
          "\xE2\x80\x83\n"
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(o.err, "");
  // There is no config.json here, so this is also the cache that is opened by default.
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "cache-demo.db"));
}

// Eight lines give three answers. Text after a complete object spoils the whole line, so the ping
// in the second line isn't run. The four scalars are valid JSON but no requests, and they are
// passed over in silence.
TEST_F(HarnessTest, BadJsonScalarsAndNotifications) {
  Outcome o =
      run("plain words\n"
          "{\"id\":1,\"method\":\"ping\"}{}\n"
          "42\n\"text\"\ntrue\nnull\n"
          "{\"method\":\"notifications/initialized\"}\n"
          "{\"id\":3,\"method\":\"notifications/initialized\"}\n");
  std::istringstream lines(o.out);
  std::string line;
  std::vector<Json> answers;
  while (std::getline(lines, line)) answers.push_back(Json::parse(line));
  ASSERT_EQ(answers.size(), 3u) << o.out;
  for (int i = 0; i < 2; ++i) {
    // A line that can't be parsed has no id to repeat, so the answer carries null.
    EXPECT_EQ(answers[i]["id"], nullptr);
    EXPECT_EQ(answers[i]["error"]["code"], -32700);
  }
  // The id makes the difference: without one the same method is a notification and gets no answer,
  // with one it is a request for a method that doesn't exist.
  EXPECT_EQ(
      answers[2].dump(),
      R"({"error":{"code":-32601,"message":"method not found: notifications/initialized"},"id":3,"jsonrpc":"2.0"})");
}

TEST_F(HarnessTest, Batches) {
  Outcome o =
      run("[]\n"
          "[{\"id\":1,\"method\":\"ping\"},{\"method\":\"ping\"},{\"id\":2,\"method\":\"tools/"
          "list\"}]\n"
          "[{\"method\":\"ping\"},{\"method\":\"ping\"}]\n");
  std::istringstream lines(o.out);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // Only the middle batch gives a line. The empty one and the one made of notifications alone
  // write nothing, not even an empty array.
  ASSERT_EQ(all.size(), 1u) << o.out;
  Json batch = Json::parse(all[0]);
  ASSERT_TRUE(batch.is_array());
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0]["id"], 1);
  EXPECT_EQ(batch[1]["id"], 2);
  EXPECT_EQ(batch[1]["result"]["tools"].size(), 26u);
}

TEST_F(HarnessTest, DepthLimit) {
  // The object itself is one level, so depth - 1 brackets make up the rest: 127 means 126 nested
  // arrays in params. The depth doubles as the id, which shows whose answer came back. It must be
  // at least 1, or the cast would wrap to a huge size.
  auto ping_with = [](int depth) {
    return "{\"id\":" + std::to_string(depth) +
           ",\"method\":\"ping\",\"params\":" + std::string(static_cast<size_t>(depth - 1), '[') +
           std::string(static_cast<size_t>(depth - 1), ']') + "}\n";
  };
  // 127 levels are the deepest that pass; 128 is a parse error, and so is 5000, after which the
  // process still ends normally.
  Outcome o = run(ping_with(127) + ping_with(128) + ping_with(5000));
  std::istringstream lines(o.out);
  std::string line;
  std::vector<Json> answers;
  while (std::getline(lines, line)) answers.push_back(Json::parse(line));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["id"], 127);
  EXPECT_EQ(answers[1]["error"]["code"], -32700);
  EXPECT_EQ(answers[2]["error"]["code"], -32700);
  EXPECT_EQ(o.status, 0);
}

// The byte 0xFF never occurs in UTF-8. Unlike bad JSON, which is answered with -32700 and lets
// later lines through, it stops the reading: neither its own line nor the one after gets an
// answer, but the exit status is 0.
TEST_F(HarnessTest, InvalidUtf8EndsTheServer) {
  Outcome o =
      run("{\"id\":1,\"method\":\"ping\"}\n"
          "{\"id\":2,\"method\":\"ping\",\"params\":\"\xFF\"}\n"
          "{\"id\":3,\"method\":\"ping\"}\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(HarnessTest, FurtherArgumentsAreIgnored) {
  Outcome o = run("{\"id\":1,\"method\":\"ping\"}\n", {"mcp", "--verbose", "x"});
  EXPECT_EQ(o.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(HarnessTest, ModeInOtherLetterCaseOpensTheDemoCache) {
  std::filesystem::create_directories(data_dir());
  std::ofstream(data_dir() / "config.json") << R"({"mode":"M365","client_id":"","tenant":""})";
  // Empty input is enough: the server starts, opens its cache and ends.
  run("");
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "cache-demo.db"));
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "cache-m365.db"));
}

// A cache that can't be opened leaves one line on standard error, which an
// agent's host rarely shows; the server still answers, and every tool gives
// the reason, so that the agent can tell its user. The file is left as it was.
TEST_F(HarnessTest, CacheThatCantOpenIsEveryToolsError) {
  const std::filesystem::path cache = data_dir() / "cache-demo.db";
  const std::string garbage(4096, 'g');
  struct Case {
    const char* what;
    // Called in the loop below, after the data folder of the case before is gone, and not while
    // the table is built.
    std::function<void()> make;
    const char* reason;  // part of the store's message
  };
  std::vector<Case> cases = {
      {"a folder in its place", [&] { std::filesystem::create_directories(cache); },
       "unable to open"},
      {"a file that isn't SQLite",
       [&] {
         std::filesystem::create_directories(data_dir());
         std::ofstream(cache, std::ios::binary) << garbage;
       },
       "not a database"},
  };
  // Root opens any folder, so this one only shows as another user.
  if (::geteuid() != 0)
    cases.push_back({"a data folder without permission",
                     [&] {
                       std::filesystem::create_directories(data_dir());
                       std::filesystem::permissions(data_dir(), std::filesystem::perms::none);
                     },
                     "unable to open"});
  const std::string input =
      "{\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\"}}\n"
      "{\"id\":2,\"method\":\"tools/list\"}\n"
      "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"list_messages\"}}\n"
      "{\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"get_status\"}}\n"
      "{\"id\":5,\"method\":\"tools/call\",\"params\":{\"name\":\"no_such_tool\"}}\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(data_dir());
    c.make();
    Outcome o = run(input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err.rfind("tamsivane mcp: can't open cache: ", 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    std::istringstream lines(o.out);
    std::string line;
    std::vector<Json> answers;
    while (std::getline(lines, line)) answers.push_back(Json::parse(line));
    ASSERT_EQ(answers.size(), 5u) << o.out;
    EXPECT_EQ(answers[0]["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(answers[1]["result"]["tools"].size(), 26u);
    // Indexes 2 and 3 are the calls with ids 3 and 4. A tool that fails is still a JSON-RPC
    // result, marked by isError, and not a JSON-RPC error.
    for (int i : {2, 3}) {
      const Json& r = answers[i]["result"];
      EXPECT_EQ(r["isError"], true);
      const std::string text = r["content"][0]["text"];
      EXPECT_EQ(text.rfind("Error: can't open cache: open " + cache.string() + ": ", 0), 0u)
          << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // An unknown name is reported as such, even though the cache error would apply to every real
    // tool.
    EXPECT_EQ(answers[4]["result"]["content"][0]["text"], "Error: unknown tool no_such_tool");
    // Comparing through string_view compares the text, not the pointers. Only this case has a file
    // whose bytes can be read back.
    if (std::string_view(c.reason) == "not a database") {
      EXPECT_EQ(read_all(cache), garbage);
    }
    // Gives access back after the case that took it away, since a user other than root can't list
    // or empty such a folder.
    std::filesystem::permissions(data_dir(), std::filesystem::perms::owner_all);
  }
}

TEST_F(HarnessTest, AReaderThatWentAwayDoesNotKillTheServer) {
  std::string input;
  for (int i = 0; i < 50; ++i)
    input += "{\"id\":" + std::to_string(i) + ",\"method\":\"tools/list\"}\n";
  // Fifty requests make the server go on reading and answering long after its first write has
  // failed.
  Outcome o = run(input, {"mcp"}, true);
  EXPECT_EQ(o.status, 0) << "ended by a signal instead of reading to the end";
}

}  // namespace
}  // namespace mcp::testing
