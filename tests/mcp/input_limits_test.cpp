// Arguments far longer than any real one: names the user keeps have a
// length limit, and no error text quotes an argument back whole.
#include "mcp_fixture.hpp"
#include "rules/rules.hpp"
#include "store/smart_folders.hpp"

namespace mcp::testing {
namespace {

// Runs tool calls inside the test process. The length and count tests probe each boundary from
// both sides: one over the limit must fail and leave the queue, the audit log and the rules as
// they were, and exactly the limit must pass.
class InputLimitsTest : public McpTest {
 protected:
  // The text an agent gets for a tool call, error or not.
  std::string tool_text(std::string_view tool, const Json& args) {
    const std::string line = answer_line(tool, args);
    // Json::parse throws on an empty string, so a missing answer becomes an empty text here.
    return line.empty() ? ""
                        : Json::parse(line)["result"]["content"][0]["text"].get<std::string>();
  }
};

// 255 characters pass however many bytes they take; 256 don't.
TEST_F(InputLimitsTest, NamesHaveAtMost255Characters) {
  // U+00E9 takes two bytes, so this name is 255 characters but 510 bytes long; a limit that
  // counted bytes would refuse it.
  std::string two_byte;
  for (int i = 0; i < 255; ++i) two_byte += "\xC3\xA9";
  const std::string too_long(256, 'a');

  ok("categorize_messages", Json{{"ids", "m3"}, {"categories", {two_byte}}});
  EXPECT_EQ(message("m3").categories, std::vector<std::string>{two_byte});
  // The quoted name is cut to 100 characters and an ellipsis. One bad name fails the whole call,
  // so the valid "Work" beside it isn't applied either.
  EXPECT_EQ(fails("categorize_messages", Json{{"ids", "m3"}, {"categories", {"Work", too_long}}}),
            "tag name \"" + std::string(100, 'a') + "\u2026\" is too long: at most 255 characters");

  // With the four spaces around it the name has 259 characters; it passes because the ends are
  // trimmed before the count.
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
  // The new tag and the new smart folder are each audited, but only the tag is queued, hence 1
  // above and 2 here.
  EXPECT_EQ(audit_lines(), 2u);
  EXPECT_EQ(store::load_smart_folders(db()).size(), 4u);
  EXPECT_TRUE(rules::load_rules(db()).empty());
}

// Free text from an agent has a bound: 65536 characters for titles, notes,
// subjects, bodies, recipients and comments, 4096 for queries. Over it the
// call fails before anything is queued, saved or audited.
TEST_F(InputLimitsTest, FreeTextHasALimit) {
  // Sending has to be allowed first, or a refusal to send could come before the length check that
  // the send_email cases are about.
  allow_send();
  const std::string text(65537, 't');
  // "from:" has 5 characters, and 4091 more make exactly 4096. The next line adds the one that is
  // too many.
  const std::string query_at_limit = "from:" + std::string(4091, 'q');
  const std::string query = query_at_limit + "q";
  struct Case {
    const char* tool;
    std::string field;  // as the error names it
    Json args;
    size_t limit;
  };
  const Case cases[] = {
      {"create_task", "title", {{"title", text}}, 65536},
      {"create_task", "notes", {{"title", "t"}, {"notes", text}}, 65536},
      {"draft_email", "subject", {{"subject", text}}, 65536},
      {"draft_email", "body", {{"body", text}}, 65536},
      {"draft_email", "to", {{"to", {"a@example.com", text}}}, 65536},
      {"send_email", "subject", {{"to", "a@example.com"}, {"subject", text}}, 65536},
      {"send_email", "body", {{"to", "a@example.com"}, {"body", text}}, 65536},
      {"send_email", "cc", {{"to", "a@example.com"}, {"cc", text}}, 65536},
      {"send_email", "bcc", {{"to", "a@example.com"}, {"bcc", text}}, 65536},
      {"respond_to_event",
       "comment",
       {{"id", "ev1"}, {"response", "accept"}, {"comment", text}},
       65536},
      {"create_rule", "forward_to", {{"query", "from:a"}, {"forward_to", text}}, 65536},
      {"create_rule", "query", {{"query", query}, {"flag", true}}, 4096},
      {"create_smart_folder", "query", {{"name", "n"}, {"query", query}}, 4096},
      {"search_messages", "query", {{"query", query}}, 4096},
      {"search_contacts", "query", {{"query", query}}, 4096},
  };
  for (const auto& c : cases) {
    const std::string error = fails(c.tool, c.args);
    // rfind with position 0 matches only at the start, so the error has to open with the name of
    // the field at fault.
    EXPECT_EQ(error.rfind(c.field + " \"", 0), 0u) << c.tool << ": " << error.substr(0, 200);
    EXPECT_NE(error.find("\" is too long: at most " + std::to_string(c.limit) + " characters"),
              std::string::npos)
        << c.tool << ": " << error.substr(0, 200);
    // The argument alone has over 4096 characters, so a text this short proves that it was cut.
    EXPECT_LT(error.size(), 300u) << c.tool;
  }
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
  EXPECT_TRUE(rules::load_rules(db()).empty());

  // The limits count characters, not bytes, and are inclusive.
  std::string title;
  // 65536 characters in 131072 bytes.
  for (int i = 0; i < 65536; ++i) title += "\xC3\xA9";
  ok("create_task", Json{{"title", title}, {"notes", std::string(65536, 'n')}});
  ok("create_rule", Json{{"query", query_at_limit}, {"flag", true}});
  ok("search_messages", Json{{"query", query_at_limit}});
  EXPECT_EQ(queued(), 1);
  // The task and the rule are audited and only the task is queued; the search leaves a trace in
  // neither.
  EXPECT_EQ(audit_lines(), 2u);
}

// Lists have bounds too: a call could otherwise queue a row of tens of
// megabytes, or grow every named message by as much. Over a bound the call
// fails before anything is changed, queued, saved or audited.
TEST_F(InputLimitsTest, ListsHaveLimits) {
  allow_send();
  // Makes n distinct names, each the index followed by chars letters. The digits count towards the
  // length: tags(100000, 250) runs from 251 to 255 characters, so every name is within its own
  // limit and only the number of tags is wrong.
  auto tags = [](size_t n, size_t chars) {
    Json list = Json::array();
    for (size_t i = 0; i < n; ++i) list.push_back(std::to_string(i) + std::string(chars, 't'));
    return list;
  };
  // Each address ends in a semicolon, the last one too. That trailing separator must not count as
  // a further recipient, or the call with 500 at the end of this test would fail.
  auto recipients = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += "p" + std::to_string(i) + "@example.org;";
    return text;
  };
  Json mailboxes = Json::array();
  for (int i = 0; i < 101; ++i) mailboxes.push_back(i);
  Json ids = Json::array();
  // 200 entries that name only five messages, m1 to m5, forty times each.
  for (int i = 0; i < 200; ++i) ids.push_back("m" + std::to_string(i % 5 + 1));

  struct Case {
    const char* tool;
    Json args;
    std::string error;
  };
  // Each case breaks one bound and keeps the others. Forty tags are under 50, but 10 names of 251
  // bytes and 30 of 252 make 10070, over 8192. The bcc list splits 501 recipients over two
  // entries, so the count runs across entries; the second repeats addresses of the first, so
  // repeats count as well.
  const Case cases[] = {
      {"categorize_messages",
       {{"ids", "m1"}, {"categories", tags(100000, 250)}},
       "at most 50 tags per call"},
      {"categorize_messages",
       {{"ids", "m1"}, {"categories", tags(51, 1)}},
       "at most 50 tags per call"},
      {"categorize_messages",
       {{"ids", ids}, {"categories", tags(40, 250)}},
       "the tag names are too long together: at most 8192 bytes"},
      {"draft_email", {{"to", recipients(501)}}, "to: at most 500 recipients"},
      {"send_email",
       {{"to", "a@example.com"}, {"cc", recipients(501)}},
       "cc: at most 500 recipients"},
      {"send_email",
       {{"bcc", Json::array({recipients(300), recipients(201)})}},
       "bcc: at most 500 recipients"},
      {"create_rule",
       {{"query", "from:a"}, {"forward_to", recipients(501)}},
       "forward_to: at most 500 recipients"},
      {"create_rule",
       {{"query", "from:a"}, {"flag", true}, {"mailbox_ids", mailboxes}},
       "at most 100 mailboxes per rule"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.tool, c.args), c.error) << c.tool;
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
  EXPECT_TRUE(rules::load_rules(db()).empty());
  // The tag that m1 had before is still its only one.
  EXPECT_EQ(message("m1").categories, std::vector<std::string>{"Red category"});

  // The bounds are inclusive.
  ok("categorize_messages", Json{{"ids", ids}, {"categories", tags(50, 10)}});
  // m2 is named forty times in ids and still gets each tag once.
  EXPECT_EQ(message("m2").categories.size(), 50u);
  // 10 names of 254 bytes and 22 of 255 make 8150, just within 8192.
  ok("categorize_messages", Json{{"ids", "m3"}, {"categories", tags(32, 253)}});
  ok("send_email", Json{{"to", recipients(500)}, {"cc", recipients(500)}});
  // Drops the 101st mailbox, which leaves exactly the limit.
  mailboxes.erase(mailboxes.size() - 1);
  ok("create_rule", Json{{"query", "from:a"}, {"flag", true}, {"mailbox_ids", mailboxes}});
  EXPECT_EQ(rules::load_rules(db()).at(0).mailboxes.size(), 100u);
  // Two tag calls and one mail. The first tag call covers five messages but adds one queue entry,
  // and the rule adds none.
  EXPECT_EQ(queued(), 3);
}

TEST_F(InputLimitsTest, ErrorsQuoteArgumentsShortly) {
  allow_send();  // so that respond_to_event gets as far as the id
  const std::string huge(100000, 'x');
  // The long value goes through a different argument in each case, because each has an error text
  // of its own. mark_read gets it twice, so an error that lists several ids has to stay short too.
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
    // The ellipsis right after the x's shows that the value was quoted and cut, not left out.
    EXPECT_NE(text.find("xxx\u2026"), std::string::npos) << tool << ": " << text.substr(0, 200);
  }
  EXPECT_LT(tool_text(huge, Json::object()).size(), 200u);
  // An unknown method is a JSON-RPC error and not a tool result, so this goes past tool_text().
  // The request has an id, so there is an answer to dereference.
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
