// A Microsoft 365 mailbox end to end: the real engine's mailbox pass, page
// callback and replay over a real cache, against the mailbox model of the
// fake Graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <functional>
#include <map>
#include <fstream>
#include <regex>
#include <set>

#include "engine/engine_fixture.hpp"
#include "engine/fast.hpp"
#include "engine/sync.hpp"
#include "fake.hpp"
#include "graph_backend/backend.hpp"
#include "mailbox_model.hpp"
#include "store/change_marks.hpp"
#include "store/changes.hpp"
#include "store/events.hpp"
#include "store/settings_table.hpp"

namespace {

using graph_test::Fake;
using graph_test::MailboxModel;
using graph_test::Reply;

class GraphEngineSync : public engine_test::EngineFixture {
 protected:
  static void SetUpTestSuite() { fake = new Fake; }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  void SetUp() override {
    EngineFixture::SetUp();
    fake->clear();
    std::ofstream(dir / "tokens.json")
        << R"({"access":"AT-engine-sync","refresh":"RT-engine-sync","expires_at":4102444800,"scope":"","id_token":""})";
    graph::GraphOptions o;
    o.trust = fake->trust();
    o.sleep = [this](std::chrono::milliseconds d) { slept += d; };
    o.now = [this] { return clock ? clock : int64_t(std::time(nullptr)); };
    auto parts = *graph::make_graph_parts("", "", dir / "tokens.json", o);
    graph_backend = parts.backend;
    graph = parts.client;
    options.prefetch_limit = 0;
    for (const char* empty : {"/me/calendarView", "/me/contacts", "/me/todo/lists"})
      fake->script(std::string("GET graph.microsoft.com/v1.0") + empty, {{200, R"({"value":[]})"}});
    model = std::make_unique<MailboxModel>(*fake);
    model->add_folder({"inbox-id", "", "Inbox", "inbox"});
    model->add_folder({"archive-id", "", "Archive", "archive"});
    model->add_folder({"sent-id", "", "Sent Items", "sentitems"});
    model->add_folder({"sync-id", "", "Sync Issues", ""});
    model->add_folder({"conflicts-id", "sync-id", "Conflicts", ""});
    for (int i = 0; i < 250; ++i) {
      char id[8];
      std::snprintf(id, sizeof id, "m%03d", i);
      model->add_message({id, "inbox-id", "Message " + std::to_string(i), 1'700'000'000 + i});
    }
    model->add_message({"a1", "archive-id", "Archived", 1'690'000'000, true});
    mailbox_id = add_mailbox("me@example.com");
  }
  void TearDown() override {
    model.reset();
    EngineFixture::TearDown();
  }

  engine::Engine graph_engine() {
    engine::Engine e = make_engine();
    e.backend = graph_backend;
    return e;
  }
  store::Mailbox mailbox() { return **store::get_mailbox(*db, mailbox_id); }
  void sync() {
    auto engine = graph_engine();
    engine::sync_mailbox(engine, mailbox(), false);
    auto m = mailbox();
    ASSERT_FALSE(m.last_error.has_value()) << *m.last_error;
  }
  std::optional<store::Message> cached(const std::string& id) {
    return *store::get_message(*db, id);
  }
  std::map<std::string, store::Folder> folders() {
    std::map<std::string, store::Folder> out;
    auto listed = store::folders_of_mailbox(*db, mailbox_id);
    for (auto& f : *listed) out[f.id] = f;
    return out;
  }

  static inline Fake* fake = nullptr;
  std::shared_ptr<engine::AccountBackend> graph_backend;
  std::unique_ptr<MailboxModel> model;
  int64_t mailbox_id = 0;
  std::chrono::milliseconds slept{0};
  int64_t clock = 0;  // Unix seconds the backend reads; 0: the system's
};

TEST_F(GraphEngineSync, FirstPassThenServerChanges) {
  sync();
  auto stored = folders();
  EXPECT_EQ(stored.size(), 4u);  // Sync Issues itself stays out
  EXPECT_FALSE(stored.count("sync-id"));
  EXPECT_EQ(stored["inbox-id"].well_known, "inbox");
  EXPECT_EQ(stored["archive-id"].well_known, "archive");
  EXPECT_EQ(stored["sent-id"].well_known, "sentitems");
  for (const char* f : {"inbox-id", "archive-id"}) {
    ASSERT_TRUE(stored[f].delta.has_value()) << f;
    EXPECT_NE(stored[f].delta->find("$deltatoken="), std::string::npos);
  }
  EXPECT_EQ(store::message_ids_in_folder(*db, "inbox-id")->size(), 250u);
  EXPECT_TRUE(cached("a1").has_value());
  EXPECT_FALSE(cached("m001")->is_read);

  model->set_read("m001", true);
  model->set_flag("m002", "complete");
  model->remove("m003");
  model->move("m004", "archive-id");  // the Archive pass runs first below
  model->move("m005", "archive-id");  // the mailbox pass reaches Inbox first
  {
    auto engine = graph_engine();
    ASSERT_TRUE(engine::sync_folder(engine, mailbox(), folders()["archive-id"]).ok());
  }
  sync();
  EXPECT_TRUE(cached("m001")->is_read);
  EXPECT_EQ(cached("m001")->subject, "Message 1");
  EXPECT_EQ(cached("m002")->flag, model::FlagStatus::Complete);
  EXPECT_FALSE(cached("m003").has_value());
  EXPECT_EQ(cached("m004")->folder_id, "archive-id");
  EXPECT_EQ(cached("m005")->folder_id, "archive-id");
  EXPECT_EQ(store::message_ids_in_folder(*db, "inbox-id")->size(), 247u);
}

TEST_F(GraphEngineSync, LostStateRepairAndThrottling) {
  sync();
  // A 410 in the middle of a pass: the pass starts over and drops what the
  // server deleted meanwhile.
  model->remove("m010");
  model->set_read("m011", true);
  model->forget_sync_states();
  sync();
  EXPECT_FALSE(cached("m010").has_value());
  EXPECT_TRUE(cached("m011")->is_read);
  EXPECT_EQ(store::message_ids_in_folder(*db, "inbox-id")->size(), 249u);

  // Cleared tokens, as the one-time repair leaves them: one pass lists the
  // folder again and drops what is gone; the next is incremental again.
  for (const auto& [id, f] : folders())
    ASSERT_TRUE(store::set_folder_delta(*db, id, std::nullopt).ok());
  model->remove("m020");
  int before = model->delta_requests();
  sync();
  EXPECT_FALSE(cached("m020").has_value());
  EXPECT_EQ(model->delta_requests() - before, 2 + 3);  // Inbox in two pages, one each for the rest
  before = model->delta_requests();
  sync();
  EXPECT_EQ(model->delta_requests() - before, 4);

  // Throttled on a page: waited out, then the page comes.
  model->set_read("m030", true);
  model->fail_delta_request(
      0, Reply{429, R"({"error":{"code":"TooManyRequests"}})", {{"Retry-After", "7"}}});
  sync();
  EXPECT_TRUE(cached("m030")->is_read);
  EXPECT_GE(slept, std::chrono::seconds(7));
}

TEST_F(GraphEngineSync, AListThatNeverEndsLeavesAnErrorAndTheOtherFoldersSynced) {
  // The first folder's pages link to one page that links to itself.
  const Reply loop{200,
                   R"({"value":[],"@odata.nextLink":"https://graph.microsoft.com/v1.0/me/)"
                   R"(mailFolders/inbox-id/messages/delta?$skiptoken=loop"})"};
  model->fail_delta_request(0, loop);
  model->fail_delta_request(1, loop);
  auto engine = graph_engine();
  engine::sync_mailbox(engine, mailbox(), false);
  EXPECT_EQ(mailbox().last_error.value_or(""),
            "Stopped reading a list: the server linked back to a page it had already sent");
  int without_token = 0;
  for (const auto& [id, f] : folders()) without_token += !f.delta.has_value();
  EXPECT_EQ(without_token, 1) << "the other folders were synced";

  // The next pass starts cleanly and finishes.
  sync();
  for (const auto& [id, f] : folders()) EXPECT_TRUE(f.delta.has_value()) << id;
  EXPECT_EQ(store::message_ids_in_folder(*db, "inbox-id")->size(), 250u);
}

TEST_F(GraphEngineSync, TheOneTimeRepairRelistsOnce) {
  sync();
  // Cached, yet gone from the server without a trace in any change log.
  auto ghost = [&](const std::string& id) {
    ASSERT_TRUE(
        store::upsert_messages(*db, {message(mailbox_id, "inbox-id", id, 1'700'000'100)}).ok());
  };
  // One worker run: its start-up, then one full pass.
  auto run_worker = [&] {
    auto [tx, rx] = util::make_channel<engine::SyncCommand>();
    int before = model->delta_requests();
    std::thread worker([&, engine = graph_engine()]() mutable {
      engine::run_sync_worker(engine, rx, std::chrono::milliseconds(1));
    });
    for (int i = 0; i < 500 && model->delta_requests() - before < 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tx.send({engine::SyncCommand::Stop{}});
    worker.join();
  };
  ghost("ghost1");
  run_worker();
  EXPECT_FALSE(cached("ghost1").has_value());
  EXPECT_TRUE(store::get_setting(*db, "repair_partial_delta_v1").has_value());
  EXPECT_EQ(store::message_ids_in_folder(*db, "inbox-id")->size(), 250u);

  ghost("ghost2");
  run_worker();
  EXPECT_TRUE(cached("ghost2").has_value());  // incremental again: nothing re-listed
}

TEST_F(GraphEngineSync, QueuedChangesReplay) {
  sync();
  auto me = mailbox();
  auto team_id = add_mailbox("team@example.com", store::MailboxKind::Shared);
  model->renumber_moves();
  model->conflict_on("m007");
  model::CalEvent event;
  event.id = "local-1700000000-1";
  event.mailbox_id = mailbox_id;
  event.subject = "Plan";
  event.start = 1'700'000'000;
  event.end = 1'700'003'600;
  ASSERT_TRUE(store::upsert_events(*db, {event}).ok());
  fake->script("POST graph.microsoft.com/v1.0/me/events", {{201, R"({"id":"E-server"})"}});
  fake->script("POST graph.microsoft.com/v1.0/users/team@example.com/sendMail", {{202, ""}});

  model::Outgoing out;
  out.from_mailbox = team_id;
  out.to = {{"Bob", "bob@example.com"}};
  out.subject = "From the team";
  out.body = "Hello";
  using model::Op;
  for (Op op : {Op{Op::MarkRead{{"m006"}, true}}, Op{Op::Move{{"m008"}, "archive-id"}}, Op{event},
                Op{out}, Op{Op::Flag{{"m007"}, model::FlagStatus::Flagged}}})
    ASSERT_TRUE(store::add_pending_op(*db, mailbox_id, op).ok());

  auto engine = graph_engine();
  engine.fast = {};
  engine::replay_pending_ops(engine);

  EXPECT_TRUE(model->message("m006")->read);
  EXPECT_FALSE(cached("m008").has_value());
  ASSERT_TRUE(cached("m008-moved").has_value());
  auto events = *store::events_in_range(*db, 0, 2'000'000'000, {mailbox_id});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, "E-server");
  auto sent = fake->seen("POST graph.microsoft.com/v1.0/users/team@example.com/sendMail");
  ASSERT_EQ(sent.size(), 1u);
  auto body = graph_test::json::parse(sent[0].body);
  EXPECT_EQ(body["message"]["from"]["emailAddress"]["address"], "team@example.com");
  // The refused flag change stays queued, its failure counted.
  auto left = *store::list_pending_ops(*db);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].op.name(), "Flag");
  EXPECT_EQ(left[0].last_error.value_or(""),
            "Server rejected update (409): ErrorIrresolvableConflict");
  (void)me;
}

// Sent Items as the service keeps it: each message the server takes is
// filed there `file_after` seconds (of the test's clock) later. A sendMail
// is filed under the internetMessageId it carries; /reply and /forward take
// none (Graph sets one only on a draft), so theirs is the service's own; a
// draft made by createReply, createReplyAll or createForward is given one by
// a PATCH and sent by its /send. The answer to the first request that sends
// is lost (read whole, the connection closed). While `looks_fail`, Sent
// Items answers as a fake without that route does.
struct SentItems {
  static constexpr int64_t kNever = INT64_MAX / 2;
  const int64_t* clock = nullptr;
  int64_t file_after = 0;
  bool looks_fail = false;
  // Guarded by the fake's lock, under which handlers run.
  struct Filed {
    std::string message_id;
    int64_t at;
  };
  std::vector<Filed> filed;
  std::map<std::string, std::string> drafts;  // id -> its internetMessageId
  int sends = 0, lookups = 0;

  void serve(Fake& fake) {
    fake.handle([this](const httplib::Request& req, Reply& reply) {
      static const std::regex create(
          R"(^/v1\.0/me/messages/E1/(createReply|createReplyAll|createForward)$)");
      static const std::regex direct(R"(^/v1\.0/me/messages/E1/(reply|replyAll|forward)$)");
      static const std::regex draft(R"(^/v1\.0/me/messages/(D\d+)(/send)?$)");
      std::smatch m;
      const int64_t now = *clock;
      auto take = [&](std::string message_id) {
        filed.push_back({std::move(message_id), now + file_after});
        reply = {202, ""};
        reply.hang_up = sends++ == 0;
      };
      if (req.method == "POST" && req.path == "/v1.0/me/sendMail") {
        take(graph_test::json::parse(req.body)["message"].value("internetMessageId", ""));
      } else if (req.method == "POST" && std::regex_match(req.path, m, direct)) {
        take("<service-" + std::to_string(sends) + "@outlook.test>");
      } else if (req.method == "POST" && std::regex_match(req.path, m, create)) {
        const std::string id = "D" + std::to_string(drafts.size() + 1);
        drafts[id] = "<service-draft-" + id + "@outlook.test>";
        reply = {201, graph_test::json{{"id", id}, {"isDraft", true}}.dump()};
      } else if (std::regex_match(req.path, m, draft) && drafts.count(m[1].str())) {
        const std::string id = m[1].str();
        if (req.method == "PATCH" && !m[2].matched) {
          drafts[id] = graph_test::json::parse(req.body).value("internetMessageId", drafts[id]);
          reply = {200, graph_test::json{{"id", id}}.dump()};
        } else if (req.method == "POST" && m[2].matched) {
          take(drafts[id]);
          drafts.erase(id);
        } else {
          return false;
        }
      } else if (req.method == "GET" && req.path == "/v1.0/me/mailFolders/sentitems/messages") {
        ++lookups;
        if (looks_fail) {
          reply = {404, R"({"error":{"code":"NotScripted","message":"no script"}})"};
          return true;
        }
        static const std::regex by_id(R"(^internetMessageId eq '([^']*)'$)");
        const std::string filter = req.get_param_value("$filter");
        if (!std::regex_match(filter, m, by_id)) {
          reply = {400, R"({"error":{"message":"unsupported filter"}})"};
          return true;
        }
        auto found = graph_test::json::array();
        for (const auto& f : filed)
          if (f.message_id == m[1].str() && f.at <= now) found.push_back({{"id", "S1"}});
        reply = {200, graph_test::json{{"value", found}}.dump()};
      } else {
        return false;
      }
      return true;
    });
  }
};

class GraphLateSentCopy : public GraphEngineSync {
 protected:
  const std::string kBatch = "POST graph.microsoft.com/v1.0/$batch";

  void SetUp() override {
    GraphEngineSync::SetUp();
    model.reset();  // Sent Items below answers instead
    clock = 1'800'000'000;
    options.clock = [this] { return clock; };
    server.clock = &clock;
    server.serve(*fake);
    // The first request on a connection already used, which libcurl would
    // otherwise send again when its answer is lost.
    fake->script("GET graph.microsoft.com/v1.0/me", {{200, "{}"}});
    auto& client = dynamic_cast<graph::GraphAccountBackend&>(*graph_backend).client();
    ASSERT_TRUE(graph::request(client, http::Method::Get, "/me").ok());
  }
  void TearDown() override {
    fake->handle(nullptr);
    GraphEngineSync::TearDown();
  }
  // Queues the send (a new message, or a reply or forward of E1) and
  // replays every 25 s until `until` seconds after the first pass.
  void queue(std::optional<model::ReplyKind> kind) {
    model::Outgoing out;
    out.from_mailbox = mailbox_id;
    out.to = {{"Bob", "bob@example.com"}};
    out.subject = "Once";
    out.body = "Hello";
    if (kind) out.reply = std::pair{*kind, std::string("E1")};
    ASSERT_TRUE(store::add_pending_op(*db, mailbox_id, model::Op{out}).ok());
  }
  size_t queued() { return store::list_pending_ops(*db)->size(); }
  void replay_until(int64_t until, const std::function<void()>& each = {}) {
    auto engine = graph_engine();
    engine.fast = {};
    for (const int64_t start = clock; clock - start <= until; clock += 25) {
      engine::replay_pending_ops(engine);
      if (each) each();
    }
  }

  SentItems server;
};

// A send whose answer was lost and whose copy is filed 90 s later goes out
// once, whichever way it is sent: Sent Items is looked in again pass after
// pass, the send kept queued (uncounted) meanwhile, until the copy shows.
TEST_F(GraphLateSentCopy, ALostAnswerWithALateCopySendsOnce) {
  const struct {
    const char* name;
    std::optional<model::ReplyKind> kind;
  } cases[] = {{"new message", std::nullopt},
               {"reply", model::ReplyKind::Reply},
               {"reply all", model::ReplyKind::ReplyAll},
               {"forward", model::ReplyKind::Forward}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.sends = server.lookups = 0;
    server.file_after = 90;
    queue(c.kind);
    replay_until(120, [&] {
      if (queued() == 0) return;
      EXPECT_EQ(store::list_pending_ops(*db)->at(0).attempts, 0);
    });
    EXPECT_EQ(server.sends, 1);
    EXPECT_GE(server.lookups, 3);
    EXPECT_EQ(queued(), 0u);
    EXPECT_TRUE(server.drafts.empty());
    EXPECT_TRUE(only<engine::EngineEvent::OpFailed>(drain()).empty());
  }
}

// A copy that never shows: the send goes again once the wait is over (10
// minutes from the try), and not before.
TEST_F(GraphLateSentCopy, ACopyThatNeverComesSendsAgainAfterTheWait) {
  server.file_after = SentItems::kNever;
  queue(std::nullopt);
  const int64_t start = clock;
  int64_t second = 0;
  replay_until(700, [&] {
    if (server.sends == 2 && !second) second = clock - start;
  });
  EXPECT_EQ(server.sends, 2);
  EXPECT_GE(second, store::kSentCopyWait);
  EXPECT_LT(second, store::kSentCopyWait + 50);
  ASSERT_EQ(queued(), 0u);  // the second try's answer came
}

// A look at Sent Items that gets no usable answer can't tell whether the
// earlier try went out: the send stays queued, uncounted and unsent, other
// changes behind it go on, and it is looked for again later.
TEST_F(GraphLateSentCopy, AFailedLookKeepsTheSendQueued) {
  server.file_after = 0;
  server.looks_fail = true;
  queue(std::nullopt);
  fake->script(kBatch, {{200, R"({"responses":[{"id":"0","status":200}]})"}});
  replay_until(0);  // the lost answer
  ASSERT_TRUE(store::add_pending_op(*db, mailbox_id, model::Op{model::Op::MarkRead{{"m006"}, true}})
                  .ok());
  replay_until(100);
  EXPECT_EQ(server.sends, 1);
  EXPECT_GE(server.lookups, 3);
  auto left = *store::list_pending_ops(*db);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].op.name(), "Send");
  EXPECT_EQ(left[0].attempts, 0);
  EXPECT_EQ(fake->seen(kBatch).size(), 1u);
  EXPECT_TRUE(only<engine::EngineEvent::OpFailed>(drain()).empty());

  server.looks_fail = false;
  replay_until(0);
  EXPECT_EQ(server.sends, 1);
  EXPECT_EQ(queued(), 0u);
}

// Contacts and tasks as the server keeps them: each POST makes one, with
// the extended properties it was posted with, and a GET answers the one
// filter on such a property. With `lose_first`, the first POST to each
// collection is carried out and its answer lost.
struct MadeItems {
  struct Made {
    std::string path, id;
    graph_test::json body;
  };
  std::vector<Made> made;  // guarded by the fake's lock, under which handlers run
  int lookups = 0;

  void serve(Fake& fake, bool lose_first) {
    fake.handle([this, lose_first](const httplib::Request& req, Reply& reply) {
      static const std::set<std::string> collections = {"/v1.0/me/contacts",
                                                        "/v1.0/me/todo/lists/L1/tasks"};
      if (!collections.count(req.path)) return false;
      if (req.method == "POST") {
        bool first = std::none_of(made.begin(), made.end(),
                                  [&](const Made& m) { return m.path == req.path; });
        made.push_back(
            {req.path, "S" + std::to_string(made.size() + 1), graph_test::json::parse(req.body)});
        reply = {201, graph_test::json{{"id", made.back().id}}.dump()};
        reply.hang_up = lose_first && first;
        return true;
      }
      ++lookups;
      static const std::regex by_property(
          R"(^singleValueExtendedProperties/Any\(ep: ep/id eq '([^']*)' and ep/value eq '([^']*)'\)$)");
      std::smatch wanted;
      const std::string filter = req.get_param_value("$filter");
      if (!std::regex_match(filter, wanted, by_property)) {
        reply = {400, R"({"error":{"message":"unsupported filter"}})"};
        return true;
      }
      auto found = graph_test::json::array();
      for (const auto& m : made)
        if (m.path == req.path)
          for (const auto& p :
               m.body.value("singleValueExtendedProperties", graph_test::json::array()))
            if (p.value("id", "") == wanted[1].str() && p.value("value", "") == wanted[2].str())
              found.push_back({{"id", m.id}});
      reply = {200, graph_test::json{{"value", found}}.dump()};
      return true;
    });
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& m : made) out.push_back(m.path + " " + m.id);
    return out;
  }
};

// A contact or task POST read whole and carried out, its answer lost: the
// next pass finds what it made and takes the server's id, never making a
// second.
TEST_F(GraphEngineSync, ItemsWhoseCreateAnswerIsLostAreMadeOnce) {
  model.reset();  // this test's own model answers instead
  MadeItems server;
  server.serve(*fake, true);

  model::Contact contact{"local-c5", mailbox_id, "Ann", {"ann@example.com"}, "", "", {}, ""};
  model::Task task{"local-t7", mailbox_id, "L1", "Pay", std::nullopt, model::Importance::Normal,
                   false,      ""};
  ASSERT_TRUE(store::apply_and_queue(*db, mailbox_id, model::Op{contact}).ok());
  ASSERT_TRUE(store::apply_and_queue(*db, mailbox_id, model::Op{task}).ok());
  auto engine = graph_engine();
  engine.fast = {};
  for (int pass = 0; pass < 6 && !store::list_pending_ops(*db)->empty(); ++pass)
    engine::replay_pending_ops(engine);
  fake->handle(nullptr);

  EXPECT_TRUE(store::list_pending_ops(*db)->empty());
  EXPECT_EQ(server.ids(),
            (std::vector<std::string>{"/v1.0/me/contacts S1", "/v1.0/me/todo/lists/L1/tasks S2"}));
  auto tasks = *store::list_tasks(*db);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, "S2");
  auto contacts = *store::search_contacts(*db, "Ann");
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].id, "S1");
}

// A local id is unique only here and only for now: a second task under
// the id of one already made and renamed (or made by another computer in
// the same second) is made too. A first try just posts.
TEST_F(GraphEngineSync, ACreateUnderAnIdUsedBeforeIsMadeToo) {
  model.reset();
  MadeItems server;
  server.serve(*fake, false);
  auto engine = graph_engine();
  engine.fast = {};
  for (const char* title : {"Pay", "Call"}) {
    model::Task task{"local-t7", mailbox_id, "L1", title, std::nullopt, model::Importance::Normal,
                     false,      ""};
    ASSERT_TRUE(store::apply_and_queue(*db, mailbox_id, model::Op{task}).ok());
    engine::replay_pending_ops(engine);
    EXPECT_TRUE(store::list_pending_ops(*db)->empty()) << title;
  }
  fake->handle(nullptr);

  EXPECT_EQ(server.lookups, 0);
  EXPECT_EQ(server.ids(), (std::vector<std::string>{"/v1.0/me/todo/lists/L1/tasks S1",
                                                    "/v1.0/me/todo/lists/L1/tasks S2"}));
  std::set<std::string> titles;
  auto tasks = *store::list_tasks(*db);
  for (const auto& t : tasks) titles.insert(t.id + " " + t.title);
  EXPECT_EQ(titles, (std::set<std::string>{"S1 Pay", "S2 Call"}));
}

}  // namespace
