// Queued changes and sending against the fake Graph: the requests as it
// recorded them, and the outcomes the replay reads.
#include <gtest/gtest.h>

#include <fstream>

#include "fake.hpp"
#include "graph_backend/changes.hpp"
#include "mailbox_model.hpp"
#include "store/change_marks.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::json;
using graph_test::Reply;
using model::Op;

const std::string kRoot = "graph.microsoft.com/v1.0";
const std::string kBatch = "POST " + kRoot + "/$batch";

// What a contact or task made from the queue carries: its change's mark.
json create_mark_property(const std::string& mark) {
  return json::array(
      {{{"id", "String {7f1d4a52-3c8e-4b6a-9d21-5e0b8c4f6a13} Name TamsivaneCreateMark"},
        {"value", mark}}});
}

Reply batch_reply(json responses) { return {200, json{{"responses", responses}}.dump()}; }
json all_ok(int n) {
  json r = json::array();
  for (int i = 0; i < n; ++i) r.push_back({{"id", std::to_string(i)}, {"status", 200}});
  return r;
}

class GraphChanges : public graph_test::FakeSuite {
 protected:
  void SetUp() override {
    fake->clear();
    g = signed_in(dir.path() / "tokens.json", "changes");
    db = std::make_unique<store::Store>(*store::open(dir.file("cache.db")));
    me = add("me@example.com", "Me", store::MailboxKind::Primary);
    team = add("team@example.com", "Team", store::MailboxKind::Shared);
  }
  store::Mailbox add(const std::string& address, const std::string& name, store::MailboxKind kind) {
    auto id = *store::add_mailbox(*db, address, name, kind, 0);
    return **store::get_mailbox(*db, id);
  }
  util::Result<std::optional<engine::IdRenames>> apply(const store::Mailbox& m, Op::Variant v) {
    return graph::apply_op(*g, m, Op{std::move(v)}, *db);
  }
  static json body(const graph_test::Seen& s) { return json::parse(s.body); }
  std::vector<graph_test::Seen> graph_requests() {
    std::vector<graph_test::Seen> out;
    for (auto& s : fake->seen())
      if (s.host == "graph.microsoft.com") out.push_back(s);
    return out;
  }

  util::TempDir dir{"graph-changes"};
  std::shared_ptr<graph::GraphBackend> g;
  std::unique_ptr<store::Store> db;
  store::Mailbox me, team;
};

TEST_F(GraphChanges, MessagePatchesGoThroughBatches) {
  std::vector<std::string> ids;
  for (int i = 0; i < 45; ++i) ids.push_back("M" + std::to_string(i));
  fake->script(kBatch, {batch_reply(all_ok(20))});
  auto done = apply(me, Op::MarkRead{ids, true});
  ASSERT_TRUE(done.ok()) << done.error().full();
  EXPECT_FALSE(done->has_value());
  auto batches = fake->seen(kBatch);
  ASSERT_EQ(batches.size(), 3u);
  std::vector<size_t> sizes;
  for (const auto& b : batches) sizes.push_back(body(b)["requests"].size());
  EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 5}));
  json r = body(batches[2])["requests"][4];
  EXPECT_EQ(r["url"], "/me/messages/M44");
  EXPECT_EQ(r["method"], "PATCH");
  EXPECT_EQ(r["body"], (json{{"isRead", true}}));

  const struct {
    const char* name;
    Op::Variant op;
    json sent;
  } bodies[] = {
      {"flag",
       Op::Flag{{"A"}, model::FlagStatus::Complete},
       {{"flag", {{"flagStatus", "complete"}}}}},
      {"unflag",
       Op::Flag{{"A"}, model::FlagStatus::None},
       {{"flag", {{"flagStatus", "notFlagged"}}}}},
      {"categories", Op::Categorize{{"A"}, {"Red", "Blue"}}, {{"categories", {"Red", "Blue"}}}},
      {"no categories", Op::Categorize{{"A"}, {}}, {{"categories", json::array()}}},
  };
  for (const auto& c : bodies) {
    SCOPED_TRACE(c.name);
    fake->clear();
    fake->script(kBatch, {batch_reply(all_ok(1))});
    ASSERT_TRUE(apply(me, c.op).ok());
    EXPECT_EQ(body(fake->seen(kBatch).at(0))["requests"][0]["body"], c.sent);
  }

  const struct {
    const char* name;
    json responses;
    const char* error;  // none: success
  } answers[] = {
      {"out of order with a 404",
       json::array({{{"id", "2"}, {"status", 204}},
                    {{"id", "0"}, {"status", 404}, {"body", {{"error", {{"message", "gone"}}}}}},
                    {{"id", "1"}, {"status", 302}}}),
       nullptr},
      {"a 409",
       json::array(
           {{{"id", "0"}, {"status", 200}},
            {{"id", "1"}, {"status", 409}, {"body", {{"error", {{"message", "conflict"}}}}}},
            {{"id", "2"}, {"status", 500}}}),
       "Server rejected update (409): conflict"},
      {"a 403 without error",
       json::array({{{"id", "0"}, {"status", 403}, {"body", {{"message", "no"}}}},
                    {{"id", "1"}, {"status", 200}},
                    {{"id", "2"}, {"status", 200}}}),
       "Server rejected update (403): "},
      {"one answer missing",
       json::array({{{"id", "0"}, {"status", 200}}, {{"id", "2"}, {"status", 200}}}),
       "Server rejected update (0): "},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    fake->script(kBatch, {batch_reply(a.responses)});
    auto got = apply(me, Op::MarkRead{{"A", "B", "C"}, false});
    if (!a.error) {
      EXPECT_TRUE(got.ok()) << got.error().full();
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), a.error);
    }
  }
  fake->script(
      kBatch, {{503, R"({"error":{"message":"down"}})"}, {500, R"({"error":{"message":"down"}})"}});
  EXPECT_EQ(apply(me, Op::MarkRead{{"A"}, true}).error().message(), "HTTP 500: down");
}

TEST_F(GraphChanges, EmptyIdListsSendNothing) {
  for (Op::Variant v : {Op::Variant{Op::MarkRead{}}, Op::Variant{Op::Flag{}},
                        Op::Variant{Op::Categorize{}}, Op::Variant{Op::Delete{}}}) {
    auto got = apply(me, v);
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got->has_value());
  }
  auto moved = apply(me, Op::Move{{}, "dest"});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, std::optional<engine::IdRenames>(engine::IdRenames{}));
  EXPECT_TRUE(graph_requests().empty());
}

TEST_F(GraphChanges, MovesAndDeletesOneRequestPerMessage) {
  const std::string move = "POST " + kRoot + "/me/messages/";
  fake->script(move + "A/move", {{201, R"({"id":"A"})"}});
  fake->script(move + "B/move", {{201, R"({"id":"B-new"})"}});
  fake->script(move + "C/move", {{201, R"({"subject":"no id"})"}});
  auto got = apply(me, Op::Move{{"A", "B", "C"}, "dest/1"});
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(*got, std::optional(engine::IdRenames{{"B", "B-new"}}));
  EXPECT_EQ(body(fake->seen(move + "A/move").at(0)), (json{{"destinationId", "dest/1"}}));

  fake->script(move + "A/move", {{404, R"({"error":{"code":"ErrorItemNotFound","message":"x"}})"}});
  fake->script(move + "B/move", {{201, R"({"id":"B"})"}});
  got = apply(me, Op::Move{{"A", "B", "C"}, "dest"});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, std::optional(engine::IdRenames{}));

  fake->script(move + "A/move", {{201, R"({"id":"A2"})"}});
  fake->script(move + "B/move", {{500, R"({"error":{"message":"broken"}})"}});
  got = apply(me, Op::Move{{"A", "B", "C"}, "dest"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "HTTP 500: broken");
  EXPECT_EQ(got.error().kind(), util::ErrorKind::Connection);

  for (const char* id : {"A", "B"})
    fake->script("DELETE " + kRoot + "/users/team@example.com/messages/" + id,
                 {{404, R"({"error":{"message":"gone"}})"}});
  EXPECT_TRUE(apply(team, Op::Delete{{"A", "B"}}).ok());
  fake->script("DELETE " + kRoot + "/users/team@example.com/messages/B",
               {{403, R"({"error":{"message":"denied"}})"}});
  EXPECT_EQ(apply(team, Op::Delete{{"A", "B"}}).error().message(), "HTTP 403: denied");
}

TEST_F(GraphChanges, Events) {
  model::CalEvent e;
  e.id = "local-1-2";
  e.subject = "Plan";
  e.location = "Room";
  e.start = 1'700'000'000;
  e.end = 1'700'003'600;
  e.body = "a<b & c\nd";
  e.attendees = {{"Ann", "a@x"}};
  e.categories = {"Blue"};
  const std::string events = "POST " + kRoot + "/users/team@example.com/events";
  fake->script(events, {{201, R"({"id":"E-server"})"}, {201, R"({"subject":"no id"})"}});
  auto got = apply(team, e);
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(*got, std::optional(engine::IdRenames{{"local-1-2", "E-server"}}));
  EXPECT_EQ(
      body(fake->seen(events).at(0)),
      (json{{"subject", "Plan"},
            {"body",
             {{"contentType", "HTML"},
              {"content",
               "<html><body><div style=\"font-family:Calibri,Arial,sans-serif;font-size:11pt\">"
               "a&lt;b &amp; c<br>d</div></body></html>"}}},
            {"start", {{"dateTime", "2023-11-14T22:13:20"}, {"timeZone", "UTC"}}},
            {"end", {{"dateTime", "2023-11-14T23:13:20"}, {"timeZone", "UTC"}}},
            {"isAllDay", false},
            {"location", {{"displayName", "Room"}}},
            {"showAs", "busy"},
            {"isOnlineMeeting", false},
            {"attendees", json::array({{{"emailAddress", {{"address", "a@x"}, {"name", "Ann"}}},
                                        {"type", "required"}}})},
            {"categories", {"Blue"}},
            // Every try of the event carries it: the service creates it once.
            {"transactionId", "local-1-2"}}));
  // No id in the answer: nothing to rename, never an empty id. From the
  // queue the transaction is its change's mark: a local id can come again.
  Op queued{e};
  queued.create_mark = "1700000000.0123456789abcdef@tamsivane";
  got = graph::apply_op(*g, team, queued, *db);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->has_value());
  EXPECT_EQ(body(fake->seen(events).at(1))["transactionId"], queued.create_mark);

  const struct {
    model::EventResponse response;
    const char* action;
  } answers[] = {{model::EventResponse::Accepted, "accept"},
                 {model::EventResponse::Tentative, "tentativelyAccept"},
                 {model::EventResponse::Declined, "decline"},
                 {model::EventResponse::NotResponded, nullptr},
                 {model::EventResponse::None, nullptr},
                 {model::EventResponse::Organizer, nullptr}};
  for (const auto& a : answers) {
    fake->clear();
    const std::string route =
        std::string("POST ") + kRoot + "/me/events/E1/" + (a.action ? a.action : "");
    fake->script(route, {{202, ""}});
    ASSERT_TRUE(apply(me, Op::RespondEvent{"E1", a.response, "ok"}).ok());
    if (a.action)
      EXPECT_EQ(body(fake->seen(route).at(0)), (json{{"comment", "ok"}, {"sendResponse", true}}));
    else
      EXPECT_TRUE(graph_requests().empty());
  }
  fake->script("DELETE " + kRoot + "/me/events/E1", {{404, "{}"}});
  EXPECT_TRUE(apply(me, Op::DeleteEvent{"E1"}).ok());
}

TEST_F(GraphChanges, TasksAlwaysUnderMe) {
  const std::string lists = "GET " + kRoot + "/me/todo/lists";
  const struct {
    const char* name;
    const char* answer;
    const char* list;  // none: fails
  } cases[] = {
      {"marked second",
       R"({"value":[{"id":"L1","displayName":"Work"},{"id":"L2","wellknownListName":"defaultList"}]})",
       "L2"},
      {"none marked", R"({"value":[{"id":"L1","wellknownListName":"none"},{"id":"L2"}]})", "L1"},
      {"no list", R"({"value":[]})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    fake->script(lists, {{200, c.answer}});
    fake->script(
        std::string("POST ") + kRoot + "/me/todo/lists/" + (c.list ? c.list : "") + "/tasks",
        {{201, R"({"id":"T-server"})"}});
    model::Task t{"local-t17", team.id, "default", "Pay", std::nullopt, model::Importance::High,
                  false,       "rent"};
    auto got = apply(team, t);
    if (!c.list) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), "No To Do list found");
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().full();
    EXPECT_EQ(*got, std::optional(engine::IdRenames{{"local-t17", "T-server"}}));
    auto posted = fake->seen(std::string("POST ") + kRoot + "/me/todo/lists/" + c.list + "/tasks");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(body(posted[0]), (json{{"title", "Pay"},
                                     {"status", "notStarted"},
                                     {"importance", "high"},
                                     {"body", {{"contentType", "text"}, {"content", "rent"}}},
                                     {"dueDateTime", nullptr}}));
  }

  // Server ids are updated in place, whatever their length or case.
  for (const char* id : {"local", "Local-t1", "T9"}) {
    fake->clear();
    const std::string route = std::string("PATCH ") + kRoot + "/me/todo/lists/L5/tasks/" + id;
    fake->script(route, {{200, "{}"}});
    model::Task t{id, me.id, "L5", "x", 1'700'000'000, model::Importance::Normal, true, ""};
    auto got = apply(me, t);
    ASSERT_TRUE(got.ok()) << id;
    EXPECT_FALSE(got->has_value());
    ASSERT_EQ(fake->seen(route).size(), 1u) << id;
    EXPECT_EQ(body(fake->seen(route)[0])["dueDateTime"],
              (json{{"dateTime", "2023-11-14T22:13:20"}, {"timeZone", "UTC"}}));
    EXPECT_EQ(body(fake->seen(route)[0])["status"], "completed");
  }

  // A delete queued for the default list finds it as an upsert does.
  fake->clear();
  fake->script(lists,
               {{200, R"({"value":[{"id":"L1"},{"id":"L2","wellknownListName":"defaultList"}]})"}});
  fake->script("DELETE " + kRoot + "/me/todo/lists/L2/tasks/T1", {{404, "{}"}});
  EXPECT_TRUE(apply(team, Op::DeleteTask{"T1", "default"}).ok());
  EXPECT_TRUE(apply(team, Op::DeleteTask{"T1", ""}).ok());
  EXPECT_EQ(fake->seen("DELETE " + kRoot + "/me/todo/lists/L2/tasks/T1").size(), 2u);
  fake->script("DELETE " + kRoot + "/me/todo/lists/L7/tasks/T1", {{204, ""}});
  EXPECT_TRUE(apply(me, Op::DeleteTask{"T1", "L7"}).ok());
}

TEST_F(GraphChanges, Contacts) {
  model::Contact c{"local-c5", team.id, "Ann", {"a@x", "b@x"}, "Co", "Boss", {"1", "mobile"}, "n"};
  const std::string route = "POST " + kRoot + "/users/team@example.com/contacts";
  const std::string lookup = "GET " + kRoot + "/users/team@example.com/contacts";
  fake->script(route, {{201, R"({"id":"C-server"})"}});
  auto got = apply(team, c);
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(*got, std::optional(engine::IdRenames{{"local-c5", "C-server"}}));
  EXPECT_EQ(body(fake->seen(route).at(0)),
            (json{{"displayName", "Ann"},
                  {"emailAddresses", json::array({{{"address", "a@x"}, {"name", "Ann"}},
                                                  {{"address", "b@x"}, {"name", "Ann"}}})},
                  {"companyName", "Co"},
                  {"jobTitle", "Boss"},
                  {"businessPhones", {"1", "mobile"}},
                  {"personalNotes", "n"}}));

  // From the queue: posted with its change's mark, with no look first, and
  // marked in transfer, so a later try of it looks for that mark before
  // posting. A failed look makes nothing.
  const std::string mark = *store::queued_change_id(*db, 7, 0);
  Op queued{c};
  queued.create_mark = mark;
  fake->clear();
  fake->script(route, {{201, R"({"id":"C-server"})"}});
  ASSERT_TRUE(graph::apply_op(*g, team, queued, *db).ok());
  EXPECT_TRUE(fake->seen(lookup).empty());
  EXPECT_EQ(body(fake->seen(route).at(0))["singleValueExtendedProperties"],
            create_mark_property(mark));
  EXPECT_EQ(*store::change_mark(*db, mark), store::ChangeMark::InTransfer);
  fake->clear();
  fake->script(lookup, {{503, R"({"error":{"message":"busy"}})"}});
  auto unsure = graph::apply_op(*g, team, queued, *db);
  ASSERT_FALSE(unsure.ok());
  EXPECT_EQ(unsure.error().kind(), util::ErrorKind::Connection);
  EXPECT_TRUE(fake->seen(route).empty());
  auto looked = fake->seen(lookup);  // tried again while busy
  ASSERT_FALSE(looked.empty());
  EXPECT_NE(looked[0].target.find(graph::url_encode(
                "singleValueExtendedProperties/Any(ep: ep/id eq 'String "
                "{7f1d4a52-3c8e-4b6a-9d21-5e0b8c4f6a13} Name TamsivaneCreateMark' and ep/value eq "
                "'" +
                mark + "')")),
            std::string::npos)
      << looked[0].target;

  c.id = "C-server";
  fake->script("PATCH " + kRoot + "/users/team@example.com/contacts/C-server",
               {{400, R"({"error":{"message":"bad"}})"}});
  EXPECT_EQ(apply(team, c).error().message(), "HTTP 400: bad");
}

TEST_F(GraphChanges, Sending) {
  const std::string own = "POST " + kRoot + "/me/sendMail";
  const std::string shared = "POST " + kRoot + "/users/team@example.com/sendMail";
  const std::string png = "iVBORw0KGgo=";
  model::Outgoing out;
  out.from_mailbox = me.id;
  out.to = {{"Bob", "bob@x"}};
  out.subject = "Hi";
  out.body = "one\ntwo";
  out.markdown = true;
  out.importance = model::Importance::High;
  out.attachments = {{"a.txt", "text/plain", "aGk=", 2},
                     {"b.bin", "application/octet-stream", "not base64!", 3}};
  out.signature_html = "<img src=\"data:image/png;base64," + png +
                       "\"><img src=\"data:image/jpeg;base64," + png + "\">";
  fake->script(own, {{202, ""}});
  ASSERT_TRUE(apply(me, out).ok());
  json sent = body(fake->seen(own).at(0));
  EXPECT_EQ(sent["saveToSentItems"], true);
  json message = sent["message"];
  EXPECT_FALSE(message.contains("from"));
  EXPECT_EQ(message["subject"], "Hi");
  EXPECT_EQ(message["importance"], "high");
  EXPECT_EQ(message["toRecipients"],
            json::array({{{"emailAddress", {{"address", "bob@x"}, {"name", "Bob"}}}}}));
  EXPECT_EQ(message["ccRecipients"], json::array());
  EXPECT_EQ(message["bccRecipients"], json::array());
  EXPECT_EQ(message["body"]["contentType"], "HTML");
  EXPECT_NE(message["body"]["content"].get<std::string>().find("one<br>two"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& a : message["attachments"]) names.push_back(a["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.txt", "b.bin", "signature1.png", "signature2.jpeg"}));
  EXPECT_EQ(message["attachments"][1]["contentBytes"], "not base64!");
  EXPECT_EQ(message["attachments"][2]["contentId"], "tvnsig1@tamsivane");

  // From a shared mailbox: its own path and a "from".
  out.from_mailbox = team.id;
  out.attachments.clear();
  out.signature_html.clear();
  out.importance = model::Importance::Normal;
  fake->script(shared, {{202, ""}});
  ASSERT_TRUE(apply(me, out).ok());
  message = body(fake->seen(shared).at(0))["message"];
  EXPECT_EQ(message["from"],
            (json{{"emailAddress", {{"address", "team@example.com"}, {"name", "Team"}}}}));
  EXPECT_EQ(message["importance"], "normal");
  EXPECT_FALSE(message.contains("attachments"));

  // Written without Markdown: the text as typed, its signature as text;
  // a signature with a picture keeps the message HTML.
  out.markdown = false;
  out.body = "a  b\n  indented *not bold*";
  out.signature_html = "<p>Me</p>";
  fake->script(shared, {{202, ""}, {202, ""}});
  ASSERT_TRUE(apply(me, out).ok());
  message = body(fake->seen(shared).at(1))["message"];
  EXPECT_EQ(message["body"]["contentType"], "Text");
  EXPECT_EQ(message["body"]["content"].get<std::string>().rfind(out.body + "\n\nMe", 0), 0u)
      << message["body"]["content"];
  out.signature_html = "<p>Me</p><img src=\"https://team.example/p.gif\">";
  ASSERT_TRUE(apply(me, out).ok());
  message = body(fake->seen(shared).at(2))["message"];
  EXPECT_EQ(message["body"]["contentType"], "HTML");
  out.markdown = true;
  out.signature_html.clear();

  // A forward of a cached message of the shared mailbox, sent from the own
  // one: posted under the shared base, only the inline picture attached.
  store::Message earlier;
  earlier.id = "E1";
  earlier.mailbox_id = team.id;
  earlier.folder_id = "F";
  ASSERT_TRUE(store::upsert_messages(*db, {earlier}).ok());
  out.from_mailbox = me.id;
  out.reply = std::pair{model::ReplyKind::Forward, std::string("E1")};
  out.signature_html = "<p>Me</p><img src=\"data:image/png;base64," + png + "\">";
  const std::string forward = "POST " + kRoot + "/users/team@example.com/messages/E1/forward";
  fake->script(forward, {{202, ""}});
  ASSERT_TRUE(apply(me, out).ok());
  sent = body(fake->seen(forward).at(0));
  EXPECT_FALSE(sent.contains("saveToSentItems"));
  EXPECT_FALSE(sent["message"].contains("subject"));
  EXPECT_FALSE(sent["message"].contains("body"));
  EXPECT_FALSE(sent["message"].contains("from"));
  ASSERT_EQ(sent["message"]["attachments"].size(), 1u);
  EXPECT_NE(sent["comment"].get<std::string>().find("cid:tvnsig1@tamsivane"), std::string::npos);

  // A reply to a message no longer cached goes under the sending base.
  for (auto [kind, action] :
       {std::pair{model::ReplyKind::Reply, "reply"}, {model::ReplyKind::ReplyAll, "replyAll"}}) {
    out.from_mailbox = team.id;
    out.reply = std::pair{kind, std::string("gone")};
    const std::string route =
        std::string("POST ") + kRoot + "/users/team@example.com/messages/gone/" + action;
    fake->script(route, {{202, ""}});
    ASSERT_TRUE(apply(me, out).ok()) << action;
    EXPECT_EQ(fake->seen(route).size(), 1u) << action;
  }

  fake->clear();
  out.from_mailbox = 999;
  auto unknown = apply(me, out);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Unknown sending mailbox");
  EXPECT_TRUE(graph_requests().empty());

  out.from_mailbox = me.id;
  out.reply.reset();
  fake->script(own, {{400, R"({"error":{"message":"too big"}})"}});
  EXPECT_EQ(apply(me, out).error().message(), "HTTP 400: too big");
  EXPECT_EQ(fake->seen(own).size(), 1u);  // a send is never repeated by the client
}

}  // namespace
