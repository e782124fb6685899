// Arguments far longer than any real one: names the user keeps have a
// length limit, and no error text quotes an argument back whole.
#include "mcp_fixture.hpp"
#include "rules/rules.hpp"
#include "store/smart_folders.hpp"

namespace mcp::testing {
namespace {

class InputLimitsTest : public McpTest {
 protected:
  // The text an agent gets for a tool call, error or not.
  std::string tool_text(std::string_view tool, const Json& args) {
    Json call = {{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "tools/call"},
                 {"params", {{"name", tool}, {"arguments", args}}}};
    auto line = handle_line(server(), call.dump());
    EXPECT_TRUE(line.has_value());
    return line ? Json::parse(*line)["result"]["content"][0]["text"].get<std::string>() : "";
  }
};

// 255 characters pass however many bytes they take; 256 don't.
TEST_F(InputLimitsTest, NamesHaveAtMost255Characters) {
  std::string two_byte;
  for (int i = 0; i < 255; ++i) two_byte += "\xC3\xA9";
  const std::string too_long(256, 'a');

  ok("categorize_messages", Json{{"ids", "m3"}, {"categories", {two_byte}}});
  EXPECT_EQ(message("m3").categories, std::vector<std::string>{two_byte});
  EXPECT_EQ(fails("categorize_messages", Json{{"ids", "m3"}, {"categories", {"Work", too_long}}}),
            "tag name \"" + std::string(100, 'a') + "\u2026\" is too long: at most 255 characters");

  ok("create_smart_folder", Json{{"name", "  " + two_byte + "  "}, {"query", "is:unread"}});
  EXPECT_NE(fails("create_smart_folder", Json{{"name", too_long}, {"query", "is:unread"}})
                .find("smart folder name \"aaa"),
            std::string::npos);

  EXPECT_NE(fails("create_rule", Json{{"query", "from:a"}, {"flag", true}, {"name", too_long}})
                .find("rule name \"aaa"),
            std::string::npos);
  EXPECT_NE(fails("create_rule", Json{{"query", "from:a"}, {"category", too_long}})
                .find("category \"aaa"),
            std::string::npos);

  // Only the calls that passed changed anything.
  EXPECT_EQ(queued(), 1);
  EXPECT_EQ(audit_lines(), 2u);
  EXPECT_EQ(store::load_smart_folders(db()).size(), 4u);
  EXPECT_TRUE(rules::load_rules(db()).empty());
}

TEST_F(InputLimitsTest, ErrorsQuoteArgumentsShortly) {
  allow_send();  // so that respond_to_event gets as far as the id
  const std::string huge(100000, 'x');
  const std::pair<const char*, Json> cases[] = {
      {"get_message", {{"id", huge}}},
      {"mark_read", {{"ids", {huge, "m1", huge}}}},
      {"flag_messages", {{"ids", "m1"}, {"status", huge}}},
      {"move_messages", {{"ids", "m1"}, {"folder_id", huge}}},
      {"list_messages", {{"smart_folder_id", huge}}},
      {"list_messages", {{"mailbox_id", 1}, {"folder", huge}}},
      {"draft_email", {{"reply_to_message_id", huge}}},
      {"draft_email", {{"reply_kind", huge}}},
      {"draft_email", {{"to", huge}}},
      {"open_in_app", {{"message_id", huge}}},
      {"open_in_app", {{"folder_id", huge}}},
      {"respond_to_event", {{"id", huge}, {"response", "accept"}}},
      {"complete_task", {{"id", huge}}},
      {"create_task", {{"title", "t"}, {"due", huge}}},
      {"create_rule", {{"query", "from:a"}, {"move_to_folder_id", huge}}},
  };
  for (const auto& [tool, args] : cases) {
    std::string text = tool_text(tool, args);
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << tool << ": " << text.substr(0, 200);
    EXPECT_LT(text.size(), 500u) << tool << ": " << text.substr(0, 200);
    EXPECT_NE(text.find("xxx\u2026"), std::string::npos) << tool << ": " << text.substr(0, 200);
  }
  EXPECT_LT(tool_text(huge, Json::object()).size(), 200u);
  Json unknown = Json::parse(*handle_line(server(), Json{{"id", 1}, {"method", huge}}.dump()));
  EXPECT_LT(unknown["error"]["message"].get<std::string>().size(), 200u);
  // Errors of lower layers that quote what they were given are cut too.
  EXPECT_LT(tool_text("create_smart_folder", {{"name", "n"}, {"query", "is:" + huge}}).size(),
            1100u);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
}

}  // namespace
}  // namespace mcp::testing
