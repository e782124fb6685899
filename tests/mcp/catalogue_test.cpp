// The tool catalogue: names, order, hints and schema shapes.
#include <set>

#include "mcp_fixture.hpp"

namespace mcp::testing {
namespace {

// The order counts: the list is compared position by position with tool_list(), and it also drives
// the handler test below. A new tool goes in at the same place here, and the count of 26 changes
// with it.
const std::vector<std::string> kNames = {
    "get_status",       "list_mailboxes",      "list_folders",        "list_messages",
    "search_messages",  "get_message",         "get_thread",          "mark_read",
    "flag_messages",    "categorize_messages", "move_messages",       "archive_messages",
    "delete_messages",  "draft_email",         "send_email",          "list_events",
    "respond_to_event", "search_contacts",     "list_tasks",          "create_task",
    "complete_task",    "list_smart_folders",  "create_smart_folder", "list_rules",
    "create_rule",      "open_in_app"};

TEST(Catalogue, TwentySixToolsInOrderWithHints) {
  auto tools = tool_list();
  // An assertion and not an expectation, because the loop uses the same index for kNames and would
  // read past its end if there were more tools.
  ASSERT_EQ(tools.size(), 26u);
  const std::set<std::string> read_only = {"get_status",    "list_mailboxes",     "list_folders",
                                           "list_messages", "search_messages",    "get_message",
                                           "get_thread",    "list_events",        "search_contacts",
                                           "list_tasks",    "list_smart_folders", "list_rules"};
  // Destructive tools are a subset of the fourteen that write. The remaining eleven, such as
  // mark_read, must carry the hint as false.
  const std::set<std::string> destructive = {"delete_messages", "send_email", "respond_to_event"};
  for (size_t i = 0; i < tools.size(); ++i) {
    const Json& t = tools[i];
    std::string name = t["name"];
    EXPECT_EQ(name, kNames[i]);
    // Three hints follow from this one value. For get_status read-only and idempotent are true and
    // open-world is false; for mark_read it is the other way round.
    bool ro = read_only.count(name) > 0;
    const Json& h = t["annotations"];
    EXPECT_EQ(h["title"], t["title"]) << name;
    EXPECT_EQ(h["readOnlyHint"], ro) << name;
    EXPECT_EQ(h["idempotentHint"], ro) << name;
    EXPECT_EQ(h["openWorldHint"], !ro) << name;
    EXPECT_EQ(h["destructiveHint"], destructive.count(name) > 0) << name;
    const Json& s = t["inputSchema"];
    EXPECT_EQ(s["type"], "object");
    // The schema rules out extra arguments, but the server itself tolerates them, as
    // UnknownArgumentsAreIgnored checks.
    EXPECT_EQ(s["additionalProperties"], false);
    EXPECT_TRUE(s["properties"].is_object());
    EXPECT_TRUE(s["required"].is_array());
  }
  EXPECT_EQ(tool_list(), tools) << "the list is the same on every call";
}

TEST(Catalogue, SchemaDetails) {
  auto tools = tool_list();
  // Returns a copy, or null for an unknown name. Indexing into that null gives null again, so a
  // renamed tool shows up as a failed comparison and not as a crash.
  auto find = [&](const std::string& n) {
    for (const auto& t : tools)
      if (t["name"] == n) return t;
    return Json();
  };
  // The dump can be compared as text because this Json type writes an object's keys in sorted
  // order, whatever order they were added in.
  EXPECT_EQ(find("get_status")["inputSchema"].dump(),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  // Nothing is required, and the next line holds send_email to the same schema, so its need for a
  // recipient has to be enforced when it is called.
  EXPECT_EQ(find("draft_email")["inputSchema"]["required"], Json::array());
  EXPECT_EQ(find("draft_email")["inputSchema"], find("send_email")["inputSchema"]);
  EXPECT_EQ(find("flag_messages")["inputSchema"]["required"], Json::parse(R"(["ids","status"])"));
  EXPECT_EQ(find("respond_to_event")["inputSchema"]["required"],
            Json::parse(R"(["id","response"])"));
  EXPECT_EQ(find("create_smart_folder")["inputSchema"]["required"],
            Json::parse(R"(["name","query"])"));
  EXPECT_EQ(
      find("mark_read")["inputSchema"]["properties"]["ids"],
      Json::parse(
          R"({"description":"Message ids from list/search results","items":{"type":"string"},"type":"array"})"));
  // Covers all properties with their limits at once: adding an argument to list_messages or
  // changing one has to be repeated here.
  std::string props = find("list_messages")["inputSchema"]["properties"].dump();
  EXPECT_EQ(
      props,
      R"({"flagged":{"description":"Only flagged mail, all mailboxes","type":"boolean"},"folder":{"type":"string"},)"
      R"("folder_id":{"type":"string"},"limit":{"maximum":200,"minimum":1,"type":"integer"},)"
      R"("mailbox_id":{"type":"integer"},"offset":{"minimum":0,"type":"integer"},)"
      R"("smart_folder_id":{"type":"string"},"unread_only":{"type":"boolean"}})");
  EXPECT_EQ(find("get_message")["inputSchema"]["properties"]["max_chars"].dump(),
            R"({"minimum":500,"type":"integer"})");
  EXPECT_EQ(find("open_in_app")["title"], "Show in Tamsivane");
  EXPECT_EQ(find("list_events")["inputSchema"]["properties"]["start"]["description"],
            "YYYY-MM-DD or RFC 3339");
  EXPECT_EQ(find("create_rule")["inputSchema"]["properties"]["mailbox_ids"]["items"]["type"],
            "integer");
  EXPECT_NE(find("create_rule")["description"].get<std::string>().find("`query`"),
            std::string::npos);
  std::string entry = find("get_status").dump();
  // Sorted keys again: annotations, description, inputSchema, name. A Json type that keeps
  // insertion order could break this.
  EXPECT_LT(entry.find("\"annotations\""), entry.find("\"description\""));
  EXPECT_LT(entry.find("\"inputSchema\""), entry.find("\"name\""));
}

class DispatchTest : public McpTest {};

TEST_F(DispatchTest, EveryListedNameHasAHandler) {
  for (const auto& name : kNames) {
    // Called without arguments, many tools may well refuse. Any error will do here except the one
    // that says the name has no handler.
    auto r = call(name, Json::object());
    if (!r.ok()) {
      EXPECT_EQ(r.error().full().find("unknown tool"), std::string::npos) << name;
    }
  }
  // Names match exactly, case included, and the message repeats the name as given, so an empty one
  // leaves the space at its end.
  EXPECT_EQ(fails("Get_Status"), "unknown tool Get_Status");
  EXPECT_EQ(fails(""), "unknown tool ");
}

TEST_F(DispatchTest, UnknownArgumentsAreIgnored) {
  EXPECT_TRUE(ok("get_status", Json{{"folder_id", "x"}}).is_object());
}

}  // namespace
}  // namespace mcp::testing
