// The line protocol and the JSON-RPC methods, in process.
#include <sstream>

#include "mcp_fixture.hpp"

namespace mcp::testing {
namespace {

// Both helpers send one line through handle_line on the fixture's server, and differ only in how
// they treat a missing reply.
class ProtocolTest : public McpTest {
 protected:
  std::string line(std::string_view text) {
    auto a = handle_line(server(), text);
    return a ? *a : std::string("<none>");
  }
  // For lines that must be answered. A missing reply is recorded as a failure but doesn't stop the
  // test; the caller then goes on with a null Json.
  Json answer(std::string_view text) {
    auto a = handle_line(server(), text);
    EXPECT_TRUE(a.has_value()) << text;
    return a ? Json::parse(*a) : Json();
  }
};

TEST_F(ProtocolTest, PingEchoesTheIdWhateverItsType) {
  EXPECT_EQ(line(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"),
            R"({"id":7,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(line(R"({"id":"7","method":"ping"})"), R"({"id":"7","jsonrpc":"2.0","result":{}})");
  // An explicit null id still marks a request and is answered. Only a line with no id at all, as
  // in the last check, is a notification and gets no reply.
  EXPECT_EQ(line(R"({"id":null,"method":"ping"})"), R"({"id":null,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(line(R"({"id":1.5,"method":"ping"})"), R"({"id":1.5,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(line(R"({"method":"ping"})"), "<none>");
}

TEST_F(ProtocolTest, InitializeChoosesTheVersion) {
  // The first three versions are supported and come back as asked. An unknown version, a number
  // instead of text and null params all fall back to 2025-06-18.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2030-01-01"})", "2025-06-18"},
      {R"({"protocolVersion":20250326})", "2025-06-18"},
      {"null", "2025-06-18"},
  };
  for (const auto& [params, expected] : cases) {
    // The params text is spliced in as raw JSON, so a case can be any value: "null" gives
    // "params":null, not a string.
    Json a = answer(std::string(R"({"id":1,"method":"initialize","params":)") + params + "}");
    EXPECT_EQ(a["result"]["protocolVersion"], expected) << params;
  }
  Json r = answer(R"({"id":1,"method":"initialize"})")["result"];
  EXPECT_EQ(r["serverInfo"],
            Json::parse(R"({"name":"tamsivane","title":"Tamsivane Mail","version":"0.3.6"})"));
  EXPECT_EQ(r["capabilities"], Json::parse(R"({"tools":{"listChanged":false}})"));
  // size() counts bytes, so an edit to the instructions that changes their length has to change
  // this number too.
  EXPECT_EQ(r["instructions"].get<std::string>().size(), 459u);
}

TEST_F(ProtocolTest, UnknownMethodsAreErrors) {
  // The id decides whether a line is answered, not the method's name: with an id, even a
  // notifications/ method gets the "method not found" error.
  EXPECT_EQ(
      line(R"({"id":3,"method":"notifications/initialized"})"),
      R"({"error":{"code":-32601,"message":"method not found: notifications/initialized"},"id":3,"jsonrpc":"2.0"})");
  // A missing method reads as an empty name, hence nothing after the colon.
  EXPECT_EQ(answer(R"({"id":3})")["error"]["message"], "method not found: ");
  EXPECT_EQ(answer(R"({"id":3,"method":"TOOLS/LIST"})")["error"]["code"], -32601);
  // Prompts and resources get empty lists instead of the unknown-method error.
  EXPECT_EQ(answer(R"({"id":3,"method":"prompts/list"})")["result"],
            Json::parse(R"({"prompts":[]})"));
  EXPECT_EQ(answer(R"({"id":3,"method":"resources/list"})")["result"],
            Json::parse(R"({"resources":[]})"));
}

TEST_F(ProtocolTest, ParseErrorsAndSilentLines) {
  // The last entry is an em space (U+2003) and a no-break space (U+00A0) in UTF-8, so blank covers
  // Unicode spaces, not just ASCII ones.
  for (const char* blank : {"", "   ", "\t\t", "\xE2\x80\x83\xC2\xA0"})
    EXPECT_EQ(line(blank), "<none>");
  // These are valid JSON but hold no request to answer. A batch of notifications alone gets no
  // reply at all, not an empty array.
  for (const char* silent : {"42", "\"text\"", "true", "null", "[]", R"([{"method":"ping"}])"})
    EXPECT_EQ(line(silent), "<none>") << silent;
  using namespace std::string_literals;
  // This request is 40 bytes long, so whatever is appended to it starts at column 41, the column
  // expected below.
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // Each pair holds an input and a piece of text its error message must contain. The inputs are
  // std::string, with s literals, because two of them hold a NUL byte that a plain C string would
  // end at.
  const std::pair<std::string, const char*> bad[] = {
      {"plain words", "last read: 'p' at line 1 column 1"},
      {R"({"id":1,"method":"ping"} {})", "trailing characters at line 1 column 26"},
      {R"({"id":1,)", "line 1 column 9"},
      {R"({"id":1e400})", "number overflow parsing '1e400' at line 1 column"},
      // The whole line is the message, whatever the library would stop at
      // or skip.
      {ping + "\0 and then text"s, "trailing characters at line 1 column 41"},
      {ping + "\0"s, "trailing characters at line 1 column 41"},
      {"\xEF\xBB\xBF" + ping, "byte order mark at line 1 column 1"},
      {"\xEF\xBB\xBF", "byte order mark at line 1 column 1"},
      {"\"" + std::string(5000, 'x'), "\u2026"},
  };
  for (const auto& [text, where] : bad) {
    Json a = answer(text);
    EXPECT_EQ(a["id"], nullptr);
    // -32700 is JSON-RPC's parse error code. The id is null even where the broken text contains
    // one.
    EXPECT_EQ(a["error"]["code"], -32700);
    std::string m = a["error"]["message"];
    // rfind with position 0 can only match at the start, so this is a "starts with" check.
    EXPECT_EQ(m.rfind("parse error: ", 0), 0u) << m;
    EXPECT_NE(m.find(where), std::string::npos) << m;
    // This matters for the last case: its input is over 5000 bytes, so the message has to cut it,
    // with an ellipsis, to stay under 400.
    EXPECT_LT(m.size(), 400u) << "input is quoted shortly";
  }
}

TEST_F(ProtocolTest, NestingLimit) {
  // Builds a request nested to the given depth. The outer object is one level, so nested(127) puts
  // 126 arrays in params.
  auto nested = [](int depth) {
    std::string s = R"({"id":1,"method":"ping","params":)";
    s += std::string(static_cast<size_t>(depth - 1), '[') +
         std::string(static_cast<size_t>(depth - 1), ']') + "}";
    return s;
  };
  // The two sides of the limit: 127 levels are parsed, and 128 are refused as a parse error.
  EXPECT_EQ(answer(nested(127))["result"], Json::object());
  EXPECT_EQ(answer(nested(128))["error"]["code"], -32700);
  // Brackets inside strings don't count.
  EXPECT_EQ(
      answer(R"({"id":1,"method":"ping","params":")" + std::string(300, '[') + "\"}")["result"],
      Json::object());
}

TEST_F(ProtocolTest, BatchesKeepOrderAndSkipNotifications) {
  // Of the four entries only the two with an id are answered. The notification and the entry that
  // isn't an object leave no gap or null in the reply.
  Json a = answer(R"([{"id":1,"method":"ping"},{"method":"ping"},{"id":"b","method":"nope"},[1]])");
  ASSERT_TRUE(a.is_array());
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]["id"], 1);
  EXPECT_EQ(a[1]["id"], "b");
  EXPECT_EQ(a[1]["error"]["code"], -32601);
}

TEST_F(ProtocolTest, ToolResultsWrapValuesAndErrors) {
  // The raw text is kept beside the parsed value because the key order checked below has to be
  // read from the reply as sent.
  std::string r = line(R"({"id":1,"method":"tools/call","params":{"name":"list_tasks"}})");
  Json a = Json::parse(r);
  const Json& result = a["result"];
  // Success is shown by isError being absent, not by it being false.
  EXPECT_FALSE(result.contains("isError"));
  ASSERT_EQ(result["content"].size(), 1u);
  EXPECT_EQ(result["content"][0]["type"], "text");
  EXPECT_EQ(result["content"][0]["text"], result["structuredContent"].dump(2));
  EXPECT_LT(r.find("\"content\""), r.find("\"structuredContent\""));

  // An unknown tool is reported inside a normal result with isError set, not as a JSON-RPC error.
  // Tool names are case-sensitive.
  Json e = answer(R"({"id":2,"method":"tools/call","params":{"name":"Get_Status"}})")["result"];
  EXPECT_EQ(e["isError"], true);
  EXPECT_EQ(e["content"][0]["text"], "Error: unknown tool Get_Status");
  EXPECT_FALSE(e.contains("structuredContent"));
  EXPECT_EQ(answer(R"({"id":2,"method":"tools/call"})")["result"]["content"][0]["text"],
            "Error: unknown tool ");
  // The name isn't trimmed: its leading space shows up as the second space in the message.
  EXPECT_EQ(
      answer(
          R"({"id":2,"method":"tools/call","params":{"name":" get_status"}})")["result"]["content"]
                                                                              [0]["text"],
      "Error: unknown tool  get_status");
}

TEST_F(ProtocolTest, NotificationsRunNoTool) {
  handle_line(
      server(),
      R"({"method":"tools/call","params":{"name":"mark_read","arguments":{"ids":["m1"]}}})");
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
}

TEST_F(ProtocolTest, StreamLoopHandlesLineEndsAndStopsAtBadUtf8) {
  // The first line ends in CRLF and the second is empty. In the fourth, \xC3 needs a continuation
  // byte but is followed by "(", so the loop ends there: id 3 gets no error reply, and the valid
  // id 4 is never answered.
  std::istringstream in(
      "{\"id\":1,\"method\":\"ping\"}\r\n"
      "\n"
      "{\"id\":2,\"method\":\"ping\"}\n"
      "{\"id\":3,\"method\":\"ping\",\"params\":\"\xC3\x28\"}\n"
      "{\"id\":4,\"method\":\"ping\"}\n");
  std::ostringstream out;
  serve_stream(server(), in, out);
  EXPECT_EQ(out.str(),
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":2,\"jsonrpc\":\"2.0\","
            "\"result\":{}}\n");

  // A NUL byte doesn't end the line.
  std::istringstream nul(
      std::string("{\"id\":5,\"method\":\"ping\"}\0{\"id\":6,\"method\":\"ping\"}\n", 50));
  // The length 50 given above keeps the text after the NUL: 24 bytes, the NUL, 24 bytes and the
  // newline.
  std::ostringstream nul_out;
  serve_stream(server(), nul, nul_out);
  // Json::parse accepts a single value only, so this also shows that the line got one reply, not
  // one for each half.
  EXPECT_EQ(Json::parse(nul_out.str())["error"]["code"], -32700) << nul_out.str();

  // A last line without a newline is still handled, and its reply does end in one.
  std::istringstream last("{\"id\":9,\"method\":\"ping\"}");
  std::ostringstream out2;
  serve_stream(server(), last, out2);
  EXPECT_EQ(out2.str(), "{\"id\":9,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(ProtocolTest, NullArgumentsReadAsAbsentAndTextIsIndented) {
  Json a =
      answer(R"({"id":1,"method":"tools/call","params":{"name":"list_rules","arguments":null}})");
  EXPECT_EQ(a["result"]["structuredContent"], Json::parse(R"({"rules":[]})"));
  EXPECT_EQ(a["result"]["content"][0]["text"], "{\n  \"rules\": []\n}");
}

// A server reads through a small page cache of its own, without mapping the
// file, and grows that cache after its first call: what another connection
// stores between two calls is in the second one's answer.
TEST_F(ProtocolTest, ASecondCallSeesWhatAnotherConnectionStoredAfterTheFirst) {
  // A second connection to the fixture's database file. The server below reads through it, while
  // the test writes through db().
  auto opened = store::open(db().path(), store::kShortLivedReads);
  ASSERT_TRUE(opened.ok()) << opened.error().full();
  McpServer reader{data_dir(), std::move(opened).value(), {}};
  // Runs the same search through the whole request path. Without a reply it returns -1, which no
  // expected count can match.
  auto lunches = [&] {
    auto a = handle_line(
        reader,
        R"({"id":1,"method":"tools/call","params":{"name":"search_messages","arguments":{"query":"lunch"}}})");
    EXPECT_TRUE(a.has_value());
    return a ? Json::parse(*a)["result"]["structuredContent"]["count"].get<int>() : -1;
  };
  EXPECT_EQ(lunches(), 3);
  // The new message matches "lunch" by its subject, so a reader that kept stale pages would still
  // count 3.
  store::Message later = msg("m7", own_, "inbox1", kNoon - 60);
  later.subject = "Lunch on Friday";
  ASSERT_TRUE(store::upsert_messages(db(), {later}).ok());
  EXPECT_EQ(lunches(), 4);
}

}  // namespace
}  // namespace mcp::testing
