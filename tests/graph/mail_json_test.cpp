// The readers of Graph message, event, contact and task JSON, and the time
// texts they share.
#include <gtest/gtest.h>

#include "graph/mappers.hpp"
#include "graph/time.hpp"
#include "graph_backend/mail_sync.hpp"

namespace {

using graph::Value;

// A parse failure is recorded with the bad text, and the test goes on with an empty Value, so one
// broken literal doesn't stop the cases after it.
Value parse(const std::string& text) {
  auto v = util::json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : Value{};
}

TEST(GraphTime, Texts) {
  // All the readable texts but the offset one name the same clock time. A text without a zone is
  // read as UTC, a fraction is cut off and not rounded, and an offset is taken away:
  // 05:04:05+02:00 is 03:04:05 UTC. Text that can't be read gives 0, and so does 30 February,
  // which must not roll over into March.
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"2025-01-02T03:04:05.1234567Z", 1735787045},
      {"2025-01-02T03:04:05", 1735787045},
      {"2025-01-02t03:04:05Z", 1735787045},
      {"2025-01-02 03:04:05Z", 1735787045},
      {"2025-01-02T05:04:05+02:00", 1735787045},
      {"2025-01-02T03:04:05.5", 1735787045},
      {"no date", 0},
      {"", 0},
      {"2025-02-30T00:00:00Z", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(graph::parse_graph_time(c.text), c.seconds) << c.text;

  // The text has no zone suffix. A caller that needs one adds it, as the $filter value further
  // down does with its Z.
  EXPECT_EQ(graph::format_graph_time(0), "1970-01-01T00:00:00");
  EXPECT_EQ(graph::format_graph_time(1'700'000'000), "2023-11-14T22:13:20");
  EXPECT_EQ(graph::format_graph_time(-1), "1969-12-31T23:59:59");
  // A time too large to be written as a date falls back to the text for 0, so a caller can't tell
  // the two apart.
  EXPECT_EQ(graph::format_graph_time(INT64_MAX), "1970-01-01T00:00:00");
}

TEST(GraphDeltaUrl, FirstAddressAndTokens) {
  store::Folder f;
  // The slash is there on purpose: it has to come out as %2F, or the id would split into two path
  // segments. The owner part, such as /users/t@x, goes into the address unchanged.
  f.id = "AAMk/1";
  const std::string select =
      "?$select=id,conversationId,subject,from,toRecipients,ccRecipients,receivedDateTime,"
      "bodyPreview,isRead,flag,importance,hasAttachments,categories,isDraft,parentFolderId";
  // The length is that of the bare field list, without the ?$select= in front. Adding or dropping
  // a header field means changing this number and the select text above together.
  EXPECT_EQ(graph::kHeaderFields.size(), 157u);
  EXPECT_EQ(graph::delta_url("/me", f, std::nullopt),
            "https://graph.microsoft.com/v1.0/me/mailFolders/AAMk%2F1/messages/delta" + select);
  EXPECT_EQ(graph::delta_url("/users/t@x", f, 1'700'000'000),
            "https://graph.microsoft.com/v1.0/users/t@x/mailFolders/AAMk%2F1/messages/delta" +
                select + "&$filter=receivedDateTime+ge+2023-11-14T22:13:20Z");

  // A stored token is usable when it is an https address under the Graph root. Comparing the
  // leading text isn't enough: v1.0.evil/x begins with the root too, so the root has to be
  // followed by a slash or by the end of the text.
  const struct {
    std::optional<std::string> token;
    bool usable;
  } tokens[] = {
      {std::nullopt, false},
      {"", false},
      {"htt", false},
      {R"({"v":1,"n":2,"m":3,"e":4})", false},
      {"https://graph.microsoft.com/v1.0/me/mailFolders/A/messages/delta?$deltatoken=x", true},
      {"https://graph.microsoft.com/v1.0", true},
      {"https://graph.microsoft.com/v1.0.evil/x", false},
      {"http://graph.microsoft.com/v1.0/me", false},
      {"https://other.tamsivane.test/v1.0/me/messages/delta", false},
  };
  for (const auto& t : tokens)
    EXPECT_EQ(graph::usable_delta_token(t.token), t.usable) << t.token.value_or("(none)");
}

TEST(GraphMessageJson, MappingTable) {
  // Each case starts from one cached row and applies one entry.
  store::Message cached;
  // The fields are set to values the entries don't bring, so a key that leaves the row alone can
  // be told from one that resets it. With subject "Old", a null keeps "Old" while the number 3
  // empties it.
  cached.id = "M1";
  cached.folder_id = "F1";
  cached.subject = "Old";
  cached.from_name = "Old Sender";
  cached.from_addr = "old@x";
  cached.to = {{"T", "t@x"}};
  cached.received = 5;
  cached.preview = "old preview";
  cached.is_read = true;
  cached.flag = model::FlagStatus::Flagged;
  cached.importance = model::Importance::High;
  cached.has_attachments = true;
  cached.categories = {"Red"};
  cached.is_draft = true;

  // Null leaves a field alone, but a wrong type is handled field by field. It empties id, subject
  // and the recipients and sets the time to 0, while isRead, parentFolderId, importance and
  // categories keep their old value. Text that isn't a known importance, "High" with a capital
  // included, becomes Normal.
  const struct {
    const char* name;
    const char* entry;
    // Edits a second copy of the cached row, so a case names just the fields that should change.
    // An empty body means the entry must change nothing.
    std::function<void(store::Message&)> expect;
  } cases[] = {
      {"only isRead false", R"({"id":"M1","isRead":false})", [](auto& m) { m.is_read = false; }},
      {"isRead not a boolean", R"({"isRead":"false"})", [](auto&) {}},
      {"id null leaves it", R"({"id":null})", [](auto&) {}},
      {"id of another type", R"({"id":7})", [](auto& m) { m.id = ""; }},
      {"subject null leaves it", R"({"subject":null})", [](auto&) {}},
      {"subject of another type", R"({"subject":3})", [](auto& m) { m.subject = ""; }},
      {"parentFolderId only as text", R"({"parentFolderId":5})", [](auto&) {}},
      {"parentFolderId", R"({"parentFolderId":"F2"})", [](auto& m) { m.folder_id = "F2"; }},
      {"from", R"({"from":{"emailAddress":{"name":"Ann","address":"a@x"}}})",
       [](auto& m) {
         m.from_name = "Ann";
         m.from_addr = "a@x";
       }},
      {"from without emailAddress", R"({"from":{}})",
       [](auto& m) {
         m.from_name = "";
         m.from_addr = "";
       }},
      {"to not an array", R"({"toRecipients":{}})", [](auto& m) { m.to = {}; }},
      {"to", R"({"toRecipients":[{"emailAddress":{"address":"b@x"}},{}]})",
       [](auto& m) {
         // An empty recipient object still yields an entry, so two recipients in the JSON stay two
         // in the row.
         m.to = {{"", "b@x"}, {"", ""}};
       }},
      {"cc null leaves it", R"({"ccRecipients":null})", [](auto&) {}},
      {"received", R"({"receivedDateTime":"2025-01-02T03:04:05Z"})",
       [](auto& m) { m.received = 1735787045; }},
      {"received not text", R"({"receivedDateTime":12})", [](auto& m) { m.received = 0; }},
      {"preview", R"({"bodyPreview":"new"})", [](auto& m) { m.preview = "new"; }},
      {"flag without flagStatus", R"({"flag":{}})",
       [](auto& m) { m.flag = model::FlagStatus::None; }},
      {"flag complete", R"({"flag":{"flagStatus":"complete"}})",
       [](auto& m) { m.flag = model::FlagStatus::Complete; }},
      {"flag null leaves it", R"({"flag":null})", [](auto&) {}},
      {"importance High in capitals", R"({"importance":"High"})",
       [](auto& m) { m.importance = model::Importance::Normal; }},
      {"importance low", R"({"importance":"low"})",
       [](auto& m) { m.importance = model::Importance::Low; }},
      {"importance not text", R"({"importance":2})", [](auto&) {}},
      {"hasAttachments", R"({"hasAttachments":false})", [](auto& m) { m.has_attachments = false; }},
      {"categories skip non-text", R"({"categories":["Blue",3,"Green"]})",
       [](auto& m) {
         m.categories = {"Blue", "Green"};
       }},
      {"categories not an array", R"({"categories":"Blue"})", [](auto&) {}},
      {"isDraft", R"({"isDraft":false})", [](auto& m) { m.is_draft = false; }},
  };
  // Compares the rows as tuples. A field that isn't listed here can change without a case failing,
  // so a new header field belongs in this list as well; mailbox_id is not part of it.
  auto fields = [](const store::Message& m) {
    return std::make_tuple(m.id, m.folder_id, m.conversation_id, m.subject, m.from_name,
                           m.from_addr, m.to, m.cc, m.received, m.preview, m.is_read, m.flag,
                           m.importance, m.has_attachments, m.categories, m.is_draft);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both copies are taken anew for each case, so no case builds on the result of the one before.
    store::Message got = cached, want = cached;
    graph::parse_message_header(got, parse(c.entry));
    c.expect(want);
    EXPECT_EQ(fields(got), fields(want));
  }

  // A first sight starts read, normal and unflagged, in the synced folder.
  auto m = graph::message_from_json(parse(R"({"id":"N","subject":"Hi"})"), 3, "F9");
  EXPECT_EQ(m.id, "N");
  EXPECT_EQ(m.mailbox_id, 3);
  // The entry has no parentFolderId, so the folder given as the last argument stays.
  EXPECT_EQ(m.folder_id, "F9");
  EXPECT_TRUE(m.is_read);
  EXPECT_EQ(m.flag, model::FlagStatus::None);
  EXPECT_EQ(m.importance, model::Importance::Normal);
  EXPECT_FALSE(m.has_attachments);
}

TEST(GraphHiddenFolders, NamesComparedExactly) {
  std::vector<store::Folder> folders;
  for (const char* name : {"Inbox", "Sync Issues", "sync issues", "Conflicts", "RSS Feeds",
                           "RSS Subscriptions", "Conversation History", "Conversation history"}) {
    store::Folder f;
    f.name = name;
    folders.push_back(f);
  }
  // Four of the eight names go. "sync issues" and "Conversation history" stay because of their
  // letter case, and the rest keep their order.
  graph::drop_hidden_folders(folders);
  std::vector<std::string> names;
  for (const auto& f : folders) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Inbox", "sync issues", "Conflicts",
                                             "Conversation history"}));
}

TEST(GraphItemJson, Events) {
  auto e = graph::event_from_json(parse(R"({
      "id":"E1","subject":"Standup","location":{"displayName":"Room 1"},
      "start":{"dateTime":"2025-01-06T09:00:00.0000000","timeZone":"UTC"},
      "end":{"dateTime":"2025-01-06T09:15:00.0000000","timeZone":"UTC"},
      "isAllDay":false,"organizer":{"emailAddress":{"name":"Boss","address":"boss@x"}},
      "attendees":[{"emailAddress":{"address":"a@x"},"type":"required"}],
      "bodyPreview":"daily","responseStatus":{"response":"tentativelyAccepted"},
      "showAs":"workingElsewhere","isOnlineMeeting":true,"onlineMeeting":null,
      "type":"occurrence","categories":["Blue",1]})"),
                                  7);
  EXPECT_EQ(e.id, "E1");
  EXPECT_EQ(e.mailbox_id, 7);
  EXPECT_EQ(e.location, "Room 1");
  // Midnight of 2025-01-06 is 1736121600, and nine hours add 32400. The end lies 15 minutes, or
  // 900 seconds, later.
  EXPECT_EQ(e.start, 1736154000);
  EXPECT_EQ(e.end, 1736154900);
  EXPECT_EQ(e.organizer, (model::Recipient{"Boss", "boss@x"}));
  EXPECT_EQ(e.attendees, (std::vector<model::Recipient>{{"", "a@x"}}));
  EXPECT_EQ(e.body, "daily");
  EXPECT_EQ(e.response, model::EventResponse::Tentative);
  EXPECT_EQ(e.show_as, "workingElsewhere");
  EXPECT_TRUE(e.is_online);
  // The event is online although onlineMeeting is null, so the flag and the address are read
  // separately and a missing address becomes empty text.
  EXPECT_EQ(e.join_url, "");
  EXPECT_TRUE(e.recurring);
  EXPECT_EQ(e.categories, (std::vector<std::string>{"Blue"}));

  // Of these types only the text "singleInstance" makes an event a single one; a missing type or a
  // number counts as recurring. Responses are compared with their case, so "Accepted" gives None.
  const struct {
    const char* json;
    model::EventResponse response;
    bool recurring;
  } cases[] = {
      {R"({"responseStatus":{"response":"none"},"type":"singleInstance"})",
       model::EventResponse::None, false},
      {R"({"responseStatus":{"response":"Accepted"}})", model::EventResponse::None, true},
      {R"({"responseStatus":{"response":"organizer"},"type":5})", model::EventResponse::Organizer,
       true},
      {R"({"responseStatus":{"response":"notResponded"}})", model::EventResponse::NotResponded,
       true},
  };
  for (const auto& c : cases) {
    auto got = graph::event_from_json(parse(c.json), 1);
    EXPECT_EQ(got.response, c.response) << c.json;
    EXPECT_EQ(got.recurring, c.recurring) << c.json;
  }
  auto all_day = graph::event_from_json(
      parse(R"({"isAllDay":true,"start":{"dateTime":"2025-01-06T00:00:00.0000000"},
                "end":{"dateTime":"2025-01-07T00:00:00.0000000"},
                "onlineMeeting":{"joinUrl":"https://teams.example/j"}})"),
      1);
  EXPECT_TRUE(all_day.all_day);
  // The end of an all-day event is the midnight after its last day, so one day is 86400 seconds
  // long and not zero.
  EXPECT_EQ(all_day.end - all_day.start, 86400);
  EXPECT_EQ(all_day.join_url, "https://teams.example/j");
}

TEST(GraphItemJson, ContactsAndTasks) {
  auto c = graph::contact_from_json(
      parse(R"({"id":"C1","displayName":"Ann","emailAddresses":[{"address":""},{"address":"a@x"}],
                "businessPhones":["1","2"],"mobilePhone":"3"})"),
      4);
  // An address entry with empty text is dropped, so the first element is one that can be used.
  EXPECT_EQ(c.emails, (std::vector<std::string>{"a@x"}));
  // Business numbers come first, in their own order, then the mobile number. A null mobile number,
  // as in the next check, adds no empty entry.
  EXPECT_EQ(c.phones, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(graph::contact_from_json(parse(R"({"businessPhones":["1","2"],"mobilePhone":null})"), 4)
                .phones,
            (std::vector<std::string>{"1", "2"}));

  // A due date that is null or whose dateTime isn't text becomes nullopt, not 0, which would show
  // as 1970. Only "completed" counts as done here, and "Low" with a capital falls back to Normal.
  // The wanted tasks are filled by position, so they depend on the member order of model::Task.
  const struct {
    const char* json;
    model::Task want;
  } cases[] = {
      {R"({"id":"T1","title":"Pay","importance":"high","status":"completed",
           "dueDateTime":{"dateTime":"2025-01-02T00:00:00.0000000","timeZone":"UTC"},
           "body":{"content":"rent","contentType":"text"}})",
       {"T1", 2, "L1", "Pay", 1735776000, model::Importance::High, true, "rent"}},
      {R"({"importance":"normal","status":"notStarted","dueDateTime":null})",
       {"", 2, "L1", "", std::nullopt, model::Importance::Normal, false, ""}},
      {R"({"importance":"Low","status":"inProgress","dueDateTime":{"dateTime":4}})",
       {"", 2, "L1", "", std::nullopt, model::Importance::Normal, false, ""}},
  };
  for (const auto& t : cases) EXPECT_EQ(graph::task_from_json(parse(t.json), 2, "L1"), t.want);
}

}  // namespace
