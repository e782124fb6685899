// The libraries the MCP part loads at their first use: the stand-ins answer
// as the libraries do, and the real server loads none of them for a search
// in ASCII, then loads ICU for text beyond it and answers as before.
#include <fcntl.h>
#include <md4c.h>
#include <plist/plist.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "mcp/lazy/libraries.hpp"
#include "mcp/server.hpp"
#include "mcp_fixture.hpp"

extern "C" {
int TV_LAZY(md_parse)(const MD_CHAR*, MD_SIZE, const MD_PARSER*, void*);
void TV_LAZY(plist_from_memory)(const char*, uint32_t, plist_t*);
int TV_LAZY(plist_is_binary)(const char*, uint32_t);
plist_type TV_LAZY(plist_get_node_type)(plist_t);
void TV_LAZY(plist_dict_new_iter)(plist_t, plist_dict_iter*);
void TV_LAZY(plist_dict_next_item)(plist_t, plist_dict_iter, char**, plist_t*);
void TV_LAZY(plist_get_string_val)(plist_t, char**);
void TV_LAZY(plist_get_bool_val)(plist_t, uint8_t*);
void TV_LAZY(plist_free)(plist_t);
}

namespace mcp::testing {
namespace {

TEST(LazyLibraries, CharacterPropertiesAsIcuGivesThem) {
  // Every ASCII code point (answered without ICU), and a few beyond (ICU's
  // own answer, once it is loaded).
  std::vector<UChar32> points;
  for (UChar32 c = 0; c < 0x80; ++c) points.push_back(c);
  for (UChar32 c : {-1, 0x80, 0x85, 0xa0, 0xe9, 0x0301, 0x2003, 0x200b, 0x4e2d, 0xff21, 0x1f600,
                    0x10ffff, 0x110000})
    points.push_back(c);
  for (UChar32 c : points) {
    SCOPED_TRACE(c);
    EXPECT_EQ(TV_LAZY(u_charType)(c), u_charType(c));
    EXPECT_EQ(TV_LAZY(u_isalnum)(c), u_isalnum(c));
    EXPECT_EQ(TV_LAZY(u_isUWhiteSpace)(c), u_isUWhiteSpace(c));
    EXPECT_EQ(TV_LAZY(u_hasBinaryProperty)(c, UCHAR_ALPHABETIC),
              u_hasBinaryProperty(c, UCHAR_ALPHABETIC));
    EXPECT_EQ(TV_LAZY(u_getIntPropertyValue)(c, UCHAR_EAST_ASIAN_WIDTH),
              u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    // Other properties are ICU's even in ASCII.
    EXPECT_EQ(TV_LAZY(u_hasBinaryProperty)(c, UCHAR_UPPERCASE),
              u_hasBinaryProperty(c, UCHAR_UPPERCASE));
    EXPECT_EQ(TV_LAZY(u_getIntPropertyValue)(c, UCHAR_LINE_BREAK),
              u_getIntPropertyValue(c, UCHAR_LINE_BREAK));
  }
}

TEST(LazyLibraries, MarkdownAndPlistCallsReachTheLibraries) {
  // The last argument of md_parse comes back as the last argument of each callback; here it is a
  // counter of opened blocks. Callbacks return 0 because any other value would stop the parse.
  MD_PARSER parser{};
  parser.enter_block = [](MD_BLOCKTYPE, void*, void* count) {
    ++*static_cast<int*>(count);
    return 0;
  };
  parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
  parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  parser.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
  const std::string md = "# Title\n\nOne *two*\n\n- a\n- b\n";
  int direct = 0, lazy = 0;
  ASSERT_EQ(md_parse(md.data(), static_cast<MD_SIZE>(md.size()), &parser, &direct), 0);
  ASSERT_EQ(TV_LAZY(md_parse)(md.data(), static_cast<MD_SIZE>(md.size()), &parser, &lazy), 0);
  EXPECT_EQ(lazy, direct);
  // Equal counts alone could both be 0. The text opens six blocks: the document, the heading, the
  // paragraph, the list and its two items.
  EXPECT_GT(lazy, 3);

  const std::string xml =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Name</key><string>Ann</string>"
      "<key>On</key><true/></dict></plist>";
  const auto size = static_cast<uint32_t>(xml.size());
  EXPECT_EQ(TV_LAZY(plist_is_binary)(xml.data(), size), 0);
  plist_t root = nullptr;
  TV_LAZY(plist_from_memory)(xml.data(), size, &root);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(TV_LAZY(plist_get_node_type)(root), PLIST_DICT);
  plist_dict_iter it = nullptr;
  TV_LAZY(plist_dict_new_iter)(root, &it);
  std::string seen;
  // The end of the dictionary shows only as a null value, so both pointers are reset in each
  // round. Keys and strings are copies that the caller frees; value still belongs to root and must
  // not be freed here.
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    TV_LAZY(plist_dict_next_item)(root, it, &key, &value);
    if (!value) break;
    seen += key;
    std::free(key);
    if (TV_LAZY(plist_get_node_type)(value) == PLIST_STRING) {
      char* s = nullptr;
      TV_LAZY(plist_get_string_val)(value, &s);
      seen += "=" + std::string(s) + ";";
      std::free(s);
    } else {
      uint8_t b = 0;
      TV_LAZY(plist_get_bool_val)(value, &b);
      seen += b ? "=true;" : "=false;";
    }
  }
  // The iterator is plain allocated memory of the caller's, apart from the tree that plist_free
  // releases.
  std::free(it);
  TV_LAZY(plist_free)(root);
  EXPECT_EQ(seen, "Name=Ann;On=true;");
}

// The real program with pipes on both ends; its mapped files tell which
// libraries it has loaded.
class Program {
 public:
  // A failed pipe or spawn leaves pid_ at 0, so a test has to check started() before it calls
  // ask().
  Program(const std::string& bin, const std::filesystem::path& data_dir) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // The child must not keep the parent's ends. With a copy of in[1] it would hold its own
    // standard input open and never see the end of it.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> env = {"TAMSIVANE_DATA_DIR=" + data_dir.string(), "TZ=UTC",
                                    "HOME=" + data_dir.string(), "PATH=/usr/bin:/bin",
                                    "TAMSIVANE_MCP_LAUNCH_PROGRAM=/nonexistent/stand-in",
                                    "TAMSIVANE_MCP_LAUNCH_TIMEOUT_MS=0"};
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::string arg0 = bin, arg1 = "mcp";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    if (::posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, cenv.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed the child's ends by now. If it still held out[1], the read in ask()
    // would wait for ever once the program had ended, instead of meeting end of file.
    to_ = in[1];
    from_ = out[0];
  }
  // The order matters: closing to_ gives the program end of file, on which it ends, and only then
  // can waitpid return. from_ stays open until after that, so that a late write still has a
  // reader.
  ~Program() {
    ::close(to_);
    if (pid_ > 0) {
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    ::close(from_);
  }
  bool started() const { return pid_ > 0; }

  // The answer line to a request line; empty when the program ended.
  std::string ask(const std::string& line) {
    // One request is under way at a time, and the call blocks until a full line arrives. A
    // notification, which gets no answer, would hang here.
    const std::string l = line + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return {};
    for (;;) {
      // A read can bring part of a line or more than one. Whatever follows the line break stays in
      // buf_ for the next call.
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string answer = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return answer;
      }
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      // 0 means that the program closed its output, below 0 that the read failed.
      if (n <= 0) return {};
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Which of the libraries' names its mapped files hold.
  std::vector<std::string> loaded(const std::vector<std::string>& names) const {
    // Linux lists a process's mapped files here, but only while it runs, so this has to be called
    // before the destructor.
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    std::stringstream ss;
    ss << maps.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> found;
    // The slash ties each name to the start of a file name, whatever version follows it. The
    // result keeps the order of names, so a test can compare it with a list.
    for (const auto& n : names)
      if (all.find("/" + n) != std::string::npos) found.push_back(n);
    return found;
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

// Adds one message with accented sender, subject and body to the fixture's data. The program and
// the server inside the test work from the same data, so their answers to a line can be compared
// whole.
class LazyLibrariesProgramTest : public McpTest {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("TAMSIVANE_BIN");
    if (!bin || !*bin) GTEST_SKIP() << "TAMSIVANE_BIN is not set";
    bin_ = bin;
    // Has to run before the message is stored, which needs the database of the fixture.
    McpTest::SetUp();
    store::Message m = msg("accent", own_, "inbox1", kNoon - 60);
    m.from_name = "Élodie Durand";
    m.from_addr = "elodie@example.net";
    m.subject = "Quarterly ÉTÉ planning";
    ASSERT_TRUE(store::upsert_messages(db(), {m}).ok());
    store::MessageBody body;
    body.message_id = "accent";
    body.is_html = true;
    body.content =
        "<p>Bonjour,</p><table><tr><th>Poste</th><th>Coût</th></tr><tr><td>Café</td>"
        "<td>12,50 €</td></tr></table><p>Référence INV-2026-0042</p>";
    body.text = "Bonjour, Café 12,50 € Référence INV-2026-0042";
    ASSERT_TRUE(store::put_body(db(), body).ok());
  }

  // dump() without an indent writes no line breaks and escapes those inside strings, so the
  // request is always a single line.
  static std::string call_line(int id, const std::string& tool, const Json& args) {
    return Json{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", args}}}}
        .dump();
  }

  std::string bin_;
};

TEST_F(LazyLibrariesProgramTest, AsciiSearchLoadsNoneThenTextBeyondAsciiLoadsIcu) {
  const std::vector<std::string> libraries = {"libicuuc", "libmd4c", "libfmt", "libplist"};
  Program program(bin_, data_dir());
  ASSERT_TRUE(program.started());
  // Once this is answered, the start of the program is over, and what it loads from here on is due
  // to the requests.
  ASSERT_NE(program.ask(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"), "");

  const std::string ascii = call_line(1, "search_messages", {{"query", "subject:subject"}});
  EXPECT_EQ(program.ask(ascii), *handle_line(server(), ascii));
  // The check follows a complete search, and that search has to be the first one: after the
  // requests below ICU is mapped.
  EXPECT_EQ(program.loaded(libraries), std::vector<std::string>{});

  // Upper case beyond ASCII is lowered by ICU, and white space beyond it
  // is ICU's too; the answers are those of a server linked with ICU.
  for (const std::string& line :
       {call_line(2, "search_messages", {{"query", "from:ÉLODIE"}}),
        call_line(3, "search_messages", {{"query", "\u2003ÉTÉ\u2003planning"}}),
        call_line(4, "get_message", {{"id", "accent"}})}) {
    const std::string answer = program.ask(line);
    EXPECT_EQ(answer, *handle_line(server(), line));
    // "accent" is the id of the stored message. Finding it rules out that both servers agree only
    // because neither found anything.
    EXPECT_NE(answer.find("accent"), std::string::npos) << answer;
  }
  // ICU is the only addition: even get_message on the HTML body with its table needs none of the
  // other three.
  EXPECT_EQ(program.loaded(libraries), std::vector<std::string>{"libicuuc"});
}

}  // namespace
}  // namespace mcp::testing
