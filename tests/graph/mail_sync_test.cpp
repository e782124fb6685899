// The folder tree and the delta pass against the fake Graph: scripted
// folder answers, and a mailbox model with a change log per folder.
#include <gtest/gtest.h>

#include <fstream>

#include "fake.hpp"
#include "graph_backend/mail_sync.hpp"
#include "mailbox_model.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::json;
using graph_test::MailboxModel;
using graph_test::Reply;

// The child count is taken as json and not as a number, so a test can also send it as text or
// null. The unread count of 2 and the total of 9 are fixed, and the tree test checks for them.
json folder_json(const std::string& id, const std::string& name, const std::string& parent,
                 json children) {
  return {{"id", id},
          {"displayName", name},
          {"parentFolderId", parent},
          {"unreadItemCount", 2},
          {"totalItemCount", 9},
          {"childFolderCount", children}};
}

// Builds one answer of a paged list. Without a next link the answer ends the list, since the link
// is what makes the reader ask again.
Reply page(json value, std::optional<std::string> next = std::nullopt) {
  json p{{"value", std::move(value)}};
  if (next) p["@odata.nextLink"] = *next;
  return {200, p.dump()};
}

// Gives each test its own directory, token file, store and signed-in backend, with one mailbox and
// its inbox already cached. Tests then run passes through pass() and compare the cache with what
// the fake served.
class GraphMailSync : public graph_test::FakeSuite {
 protected:
  void SetUp() override {
    // Clearing drops the scripted answers and the list of requests seen, so the counts in a test
    // cover its own requests.
    fake->clear();
    g = signed_in(dir.path() / "tokens.json", "sync");
    db = std::make_unique<store::Store>(*store::open(dir.file("cache.db")));
    me.id = *store::add_mailbox(*db, "me@example.com", "Me", store::MailboxKind::Primary, 0);
    me.address = "me@example.com";
    inbox.id = "inbox-id";
    inbox.mailbox_id = me.id;
    // The inbox has to be in the store before a pass, because the callback writes messages under
    // its id.
    ASSERT_TRUE(store::sync_folders(*db, me.id, {inbox}).ok());
  }

  // One pass; every page as the callback saw it, stored as the engine does.
  struct Pass {
    // Holds what sync_folder returned. An error means the pass failed, nullopt means it ended
    // without a delta link, and text is the token to hand to the next pass.
    util::Result<std::optional<std::string>> token = std::optional<std::string>();
    // One pair for each page: the messages to store and the ids to remove.
    std::vector<std::pair<std::vector<store::Message>, std::vector<std::string>>> pages;
  };
  // Runs sync_folder on a copy of the inbox carrying the given token, so nothing is remembered
  // between passes and a test has to hand the token on itself. With since set, a fresh listing
  // covers only mail received from that time on.
  Pass pass(std::optional<std::string> token, std::optional<int64_t> since = std::nullopt) {
    Pass out;
    store::Folder f = inbox;
    f.delta = std::move(token);
    out.token = graph::sync_folder(
        *g, me, f, since, *db,
        [&](std::vector<store::Message> messages, const std::vector<std::string>& removed,
            std::vector<store::MessageBody>) -> util::Status {
          // The rows are written while the pass is still running, since partial entries are
          // applied to cached rows. This has to come before the move into out.pages, which empties
          // the vector. If either write fails, TV_TRY returns the error, the pass ends and the
          // page isn't recorded.
          TV_TRY(store::upsert_messages(*db, messages));
          // Deletes only within this folder, so a message that has been cached under another
          // folder by now is left alone.
          TV_TRY(store::delete_messages_in_folder(*db, removed, f.id));
          out.pages.emplace_back(std::move(messages), removed);
          return {};
        });
    return out;
  }
  // Sorted, so a comparison doesn't depend on the order in which the store returns its rows.
  std::vector<std::string> cached_ids() {
    auto ids = *store::message_ids_in_folder(*db, inbox.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Adds messages m000, m001 and so on, each received one second after the one before. The
  // zero-padded numbers make sorting by id the same as sorting by number.
  void fill(MailboxModel& model, int count, int64_t received = 1'700'000'000) {
    model.add_folder({"inbox-id", "", "Inbox", "inbox"});
    for (int i = 0; i < count; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "m%03d", i);
      model.add_message({id, "inbox-id", "Message " + std::to_string(i), received + i});
    }
  }

  // Declared before the backend and the store, so it is destroyed after them and the directory
  // with their files outlives both.
  util::TempDir dir{"graph-sync"};
  std::shared_ptr<graph::GraphBackend> g;
  std::unique_ptr<store::Store> db;
  store::Mailbox me;
  store::Folder inbox;
};

TEST_F(GraphMailSync, FolderTreeWithWellKnownNames) {
  const std::string top = "GET graph.microsoft.com/v1.0/me/mailFolders";
  json first = json::array(), second = json::array();
  first.push_back(folder_json("inbox-id", "Inbox", "root", 0));
  first.push_back(folder_json("deep", "Projects", "root", 1));
  first.push_back(folder_json("sync", "Sync Issues", "root", 3));
  // A child count that isn't a number is treated as none. This folder sends "2" as text and the
  // next one sends null, and neither may lead to a child request.
  first.push_back(folder_json("lower", "sync issues", "root", "2"));
  first.push_back(folder_json("none", "No count", "root", nullptr));
  // Fills the first page to 250 folders, the $top asked for: five named ones and 245 here. The
  // second page brings 51 more, which makes 301 at the top level.
  for (int i = 5; i < 250; ++i)
    first.push_back(folder_json("f" + std::to_string(i), "F", "root", 0));
  for (int i = 250; i < 300; ++i)
    second.push_back(folder_json("f" + std::to_string(i), "F", "root", 0));
  second.push_back(folder_json("sent-id", "Sent Items", "root", 0));
  fake->script(top, {page(first, "https://graph.microsoft.com/v1.0/me/mailFolders?$skip=250"),
                     page(second)});
  // A chain of single children, deep to d2 to d3 to d4. The count of 0 on d4 ends it, and each
  // level is asked for by the id of its parent alone.
  fake->script(top + "/deep/childFolders",
               {page(json::array({folder_json("d2", "L2", "deep", 1)}))});
  fake->script(top + "/d2/childFolders", {page(json::array({folder_json("d3", "L3", "d2", 1)}))});
  fake->script(top + "/d3/childFolders", {page(json::array({folder_json("d4", "L4", "d3", 0)}))});
  fake->script(top + "/sync/childFolders",
               {page(json::array({folder_json("c1", "Conflicts", "sync", 0),
                                  folder_json("c2", "Local Failures", "sync", 0),
                                  folder_json("c3", "Server Failures", "sync", 0)}))});
  // Answers out of order; no Archive in this mailbox.
  json responses = json::array();
  // The position is the number of the request in the batch. Slot 4 is the archive folder, which is
  // answered with 404 below.
  const char* ids[] = {"inbox-id", "drafts-id", "sent-id",  "deleted-id",
                       "",         "junk-id",   "outbox-id"};
  // Runs backwards, so answers have to be matched by their id. Matched by position, inbox-id,
  // which comes last, would get the name of the outbox.
  for (int i = 6; i >= 0; --i) {
    if (i == 4)
      responses.push_back({{"id", "4"}, {"status", 404}, {"body", {{"error", {{"code", "x"}}}}}});
    else
      responses.push_back({{"id", std::to_string(i)}, {"status", 200}, {"body", {{"id", ids[i]}}}});
  }
  fake->script("POST graph.microsoft.com/v1.0/$batch",
               {{200, json{{"responses", responses}}.dump()}});

  auto folders = graph::list_folders(*g, me);
  ASSERT_TRUE(folders.ok()) << folders.error().full();
  std::map<std::string, store::Folder> by_id;
  for (const auto& f : *folders) by_id[f.id] = f;
  EXPECT_EQ(folders->size(), 301u + 3 + 3 - 1);  // the tree, the Sync Issues children, minus it
  EXPECT_FALSE(by_id.count("sync"));
  for (const char* c : {"c1", "c2", "c3", "lower", "d4", "f299"}) EXPECT_TRUE(by_id.count(c)) << c;
  // The children of a dropped folder stay in the list and keep its id as their parent, although no
  // folder with that id is listed any more.
  EXPECT_EQ(by_id["c1"].parent_id, "sync");
  EXPECT_EQ(by_id["d4"].parent_id, "d3");
  EXPECT_EQ(by_id["inbox-id"].well_known, "inbox");
  EXPECT_EQ(by_id["sent-id"].well_known, "sentitems");
  EXPECT_EQ(by_id["inbox-id"].unread, 2);
  EXPECT_EQ(by_id["inbox-id"].total, 9);
  // The batch also resolves drafts-id, junk-id and others that no listing contained. They must not
  // turn into folders, so just inbox and sentitems carry a name.
  int named = 0;
  for (const auto& f : *folders) {
    named += f.well_known.has_value();
    EXPECT_NE(f.well_known, "archive");
  }
  EXPECT_EQ(named, 2);  // only two of the named folders exist in this tree

  // Children only where the count is above 0, and without the hidden clause.
  auto seen = fake->seen();
  int child_requests = 0;
  for (const auto& s : seen) child_requests += s.target.find("/childFolders?") != std::string::npos;
  // The four are deep, d2, d3 and sync. The hidden folder is still asked for its children, since
  // they are kept.
  EXPECT_EQ(child_requests, 4);
  EXPECT_EQ(fake->seen(top + "/deep/childFolders").at(0).target,
            "/v1.0/me/mailFolders/deep/childFolders?$select=id,displayName,parentFolderId,"
            "unreadItemCount,totalItemCount,childFolderCount&$top=250");
  EXPECT_EQ(fake->seen(top).at(0).target,
            "/v1.0/me/mailFolders?$select=id,displayName,parentFolderId,unreadItemCount,"
            "totalItemCount,childFolderCount&$top=250&includeHiddenFolders=false");
  auto batch = json::parse(fake->seen("POST graph.microsoft.com/v1.0/$batch").at(0).body);
  ASSERT_EQ(batch["requests"].size(), 7u);
  // Fifth in the batch, which is why the 404 above carries the id "4".
  EXPECT_EQ(batch["requests"][4]["url"], "/me/mailFolders/archive?$select=id");
  EXPECT_EQ(batch["requests"][4]["method"], "GET");

  // Puts the two top pages back, so the next listing starts at the first one again. The child
  // routes have a single answer each and go on serving it without being scripted again.
  auto top_pages = [&] {
    fake->script(top, {page(first, "https://graph.microsoft.com/v1.0/me/mailFolders?$skip=250"),
                       page(second)});
  };
  // A batch that fails as a whole leaves the names out, not the list.
  top_pages();
  fake->script("POST graph.microsoft.com/v1.0/$batch", {{400, R"({"error":{"message":"no"}})"}});
  auto unnamed = graph::list_folders(*g, me);
  ASSERT_TRUE(unnamed.ok());
  EXPECT_EQ(unnamed->size(), folders->size());
  for (const auto& f : *unnamed) EXPECT_FALSE(f.well_known.has_value());

  // A child listing failing at the third level fails the whole list.
  top_pages();
  fake->script(top + "/d2/childFolders", {{500, R"({"error":{"message":"broken"}})"}});
  auto failed = graph::list_folders(*g, me);
  ASSERT_FALSE(failed.ok());
  // The text is made of the HTTP status and the message in the error body. The folders already
  // read at the upper levels are not returned as a partial list.
  EXPECT_EQ(failed.error().message(), "HTTP 500: broken");
}

TEST_F(GraphMailSync, FirstPassThenChanges) {
  MailboxModel model(*fake);
  fill(model, 450);
  auto first = pass(std::nullopt);
  ASSERT_TRUE(first.token.ok()) << first.token.error().full();
  // 450 messages at 200 a page make pages of 200, 200 and 50.
  ASSERT_EQ(first.pages.size(), 3u);
  EXPECT_EQ(first.pages[0].first.size(), 200u);
  EXPECT_EQ(first.pages[2].first.size(), 50u);
  ASSERT_TRUE(first.token->has_value());
  EXPECT_NE((*first.token)->find("$deltatoken="), std::string::npos);
  // The page size travels in the Prefer header and not in the address, so it has to be sent again
  // with each follow-up request, as does the id type.
  for (const auto& s :
       fake->seen("GET graph.microsoft.com/v1.0/me/mailFolders/inbox-id/messages/delta"))
    EXPECT_EQ(s.prefer, R"(IdType="ImmutableId", odata.maxpagesize=200)");
  EXPECT_EQ(cached_ids().size(), 450u);

  // Server-side changes: read and flag changes arrive as partial entries and
  // change only their keys.
  ASSERT_TRUE(store::upsert_messages(*db, {[&] {
                // Changes the cached preview to text the server doesn't have. If a later isRead
                // entry replaced the whole row instead of its own key, this text would be lost.
                auto m = **store::get_message(*db, "m001");
                m.preview = "kept locally";
                return m;
              }()})
                  .ok());
  model.set_read("m001", true);
  model.set_flag("m002", "flagged");
  model.remove("m003");
  model.add_message({"new1", "inbox-id", "New", 1'700'100'000});
  model.add_folder({"other", "", "Other", ""});
  model.move("m004", "other");
  auto second = pass(*first.token);
  ASSERT_TRUE(second.token.ok()) << second.token.error().full();
  ASSERT_EQ(second.pages.size(), 1u);
  // A message moved to another folder is reported as removed from this one, just like a deleted
  // one.
  EXPECT_EQ(second.pages[0].second, (std::vector<std::string>{"m003", "m004"}));
  auto m1 = **store::get_message(*db, "m001");
  EXPECT_TRUE(m1.is_read);
  EXPECT_EQ(m1.preview, "kept locally");
  EXPECT_EQ((**store::get_message(*db, "m002")).flag, model::FlagStatus::Flagged);
  // The arrow reaches through the Result to the optional inside it, so this asks whether the row
  // exists and not whether the query worked.
  EXPECT_TRUE(store::get_message(*db, "new1")->has_value());
  EXPECT_FALSE(store::get_message(*db, "m003")->has_value());

  // Nothing changed: one request, one empty page.
  int before = model.delta_requests();
  // Even a pass without changes calls the callback once, with nothing to store and nothing to
  // remove.
  auto quiet = pass(*second.token);
  ASSERT_TRUE(quiet.token.ok());
  EXPECT_EQ(model.delta_requests() - before, 1);
  ASSERT_EQ(quiet.pages.size(), 1u);
  EXPECT_TRUE(quiet.pages[0].first.empty());
  EXPECT_TRUE(quiet.pages[0].second.empty());
}

TEST_F(GraphMailSync, LostSyncStateRestartsOnceAndDropsWhatWasDeleted) {
  MailboxModel model(*fake);
  fill(model, 250);
  auto first = pass(std::nullopt);
  ASSERT_TRUE(first.token.ok() && first.token->has_value());

  // Deleted while the token was unusable: the fresh pass doesn't list it,
  // and the pass reports it removed.
  model.remove("m010");
  model.forget_sync_states();
  model.set_read("m020", true);
  auto reset = pass(*first.token);
  ASSERT_TRUE(reset.token.ok()) << reset.token.error().full();
  // The removed ids come with the last page, because only after the whole fresh listing is it
  // known which cached messages weren't in it.
  EXPECT_EQ(reset.pages.back().second, (std::vector<std::string>{"m010"}));
  EXPECT_EQ(cached_ids().size(), 249u);
  // The change made while the token was lost arrives too, since the fresh listing sends the
  // current state of each message.
  EXPECT_TRUE((**store::get_message(*db, "m020")).is_read);

  // On a later page, after pages from the old token: restarts, completes.
  model.fail_delta_request(1, {410, R"({"error":{"code":"SyncStateNotFound"}})"});
  auto later = pass(std::nullopt);
  ASSERT_TRUE(later.token.ok()) << later.token.error().full();
  EXPECT_EQ(cached_ids().size(), 249u);

  // The body text alone is enough; twice in one pass fails it.
  model.fail_delta_request(0,
                           {400, R"({"error":{"code":"SyncStateInvalid","message":"bad state"}})"});
  // The restart after the first failure is request 1 and fails as well. A second loss ends the
  // pass with the error of that last answer, so a server that keeps refusing can't keep it
  // restarting.
  model.fail_delta_request(1, {410, R"({"error":{"code":"SyncStateNotFound","message":"gone"}})"});
  auto twice = pass(*later.token);
  ASSERT_FALSE(twice.token.ok());
  EXPECT_EQ(twice.token.error().message(), "HTTP 410: gone");
}

TEST_F(GraphMailSync, FreshPassReportsOnlyUnlistedMailInItsRange) {
  MailboxModel model(*fake);
  fill(model, 3, 1'700'000'000);
  // Cached but gone from the server: one inside the range, one older.
  for (auto [id, received] : {std::pair{"gone-new", 1'700'000'500}, {"gone-old", 1'600'000'000}}) {
    // These rows go straight into the store and not into the model, so the server never lists
    // them.
    store::Message m;
    m.id = id;
    m.mailbox_id = me.id;
    m.folder_id = inbox.id;
    m.received = received;
    ASSERT_TRUE(store::upsert_messages(*db, {m}).ok());
  }
  // A stored token that isn't a Graph address counts as none.
  auto p = pass("https://other.tamsivane.test/v1.0/me/mailFolders/inbox-id/messages/delta",
                1'650'000'000);
  ASSERT_TRUE(p.token.ok()) << p.token.error().full();
  // The range starts at 1'650'000'000. gone-new, received at 1'700'000'500, lies inside it and
  // wasn't listed, so it is reported. gone-old, at 1'600'000'000, lies before it, and a filtered
  // listing says nothing about such mail, so it has to stay.
  EXPECT_EQ(p.pages.back().second, (std::vector<std::string>{"gone-new"}));
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"gone-old", "m000", "m001", "m002"}));
  auto first =
      fake->seen("GET graph.microsoft.com/v1.0/me/mailFolders/inbox-id/messages/delta").at(0);
  // 1'650'000'000 written as UTC. The filter shows that the unusable token was set aside and a
  // fresh listing was asked for.
  EXPECT_NE(first.target.find("&$filter=receivedDateTime+ge+2022-04-15T05:20:00Z"),
            std::string::npos);

  // Without a range every unlisted message goes.
  auto all = pass(std::nullopt);
  ASSERT_TRUE(all.token.ok());
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"m000", "m001", "m002"}));
}

TEST_F(GraphMailSync, ScriptedPages) {
  const std::string route = "GET graph.microsoft.com/v1.0/me/mailFolders/inbox-id/messages/delta";
  const std::string next =
      "https://graph.microsoft.com/v1.0/me/mailFolders/inbox-id/messages/delta?$skiptoken=2";
  store::Message cached;
  cached.id = "cached";
  cached.mailbox_id = me.id;
  cached.folder_id = inbox.id;
  cached.subject = "Kept";
  cached.is_read = true;
  ASSERT_TRUE(store::upsert_messages(*db, {cached}).ok());
  // Four kinds of entry: one with @removed, which counts as removed whatever else it holds; a
  // partial one applied to its cached row; a partial one without a row, fetched by id; and one
  // whose fetch fails. With both links present the next link wins, or the pass would end after
  // this page.
  json p1{{"value", json::array({{{"id", "both"},
                                  {"@removed", {{"reason", "deleted"}}},
                                  {"receivedDateTime", "2025-01-02T03:04:05Z"}},
                                 {{"id", "cached"}, {"isRead", false}},
                                 {{"id", "uncached"}, {"isRead", false}},
                                 {{"id", "unfetchable"}, {"flag", {{"flagStatus", "flagged"}}}}})},
          {"@odata.nextLink", next},
          {"@odata.deltaLink", "https://graph.microsoft.com/v1.0/ignored"}};
  fake->script(route, {{200, p1.dump()}, {200, R"({"value":[]})"}});
  fake->script(
      "GET graph.microsoft.com/v1.0/me/messages/uncached",
      {{200,
        R"({"id":"uncached","subject":"Fetched","receivedDateTime":"2025-01-02T03:04:05Z"})"}});
  fake->script("GET graph.microsoft.com/v1.0/me/messages/unfetchable",
               {{404, R"({"error":{"message":"not found"}})"}});
  testing::internal::CaptureStderr();
  auto p =
      pass("https://graph.microsoft.com/v1.0/me/mailFolders/inbox-id/messages/delta?$deltatoken=1");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(p.token.ok()) << p.token.error().full();
  EXPECT_FALSE(p.token->has_value());  // the last page has no delta link
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.pages[0].second, (std::vector<std::string>{"both"}));
  // Of the four entries, one went to the removed ids and the one that couldn't be fetched was
  // skipped with a log line. Neither ends the pass.
  ASSERT_EQ(p.pages[0].first.size(), 2u);
  EXPECT_EQ(p.pages[0].first[0].subject, "Kept");
  EXPECT_FALSE(p.pages[0].first[0].is_read);
  EXPECT_EQ(p.pages[0].first[1].subject, "Fetched");
  EXPECT_TRUE(p.pages[0].first[1].is_read);  // no isRead in the answer: read
  EXPECT_TRUE(p.pages[1].first.empty() && p.pages[1].second.empty());
  EXPECT_EQ(err, "delta: couldn't fetch unfetchable: HTTP 404: not found\n");
  auto fetch = fake->seen("GET graph.microsoft.com/v1.0/me/messages/uncached").at(0);
  EXPECT_EQ(fetch.target,
            "/v1.0/me/messages/uncached?$select=" + std::string(graph::kHeaderFields));
  EXPECT_EQ(fetch.prefer, R"(IdType="ImmutableId")");
  // Takes the scheme and host off the next link, keeping the five characters of "/v1.0" at the end
  // of the root. The link is followed exactly as the server sent it, with nothing added to its
  // query.
  EXPECT_EQ(fake->seen(route).at(1).target, next.substr(std::string(graph::kGraphRoot).size() - 5));

  // A callback failure ends the pass before the next page.
  fake->clear();
  fake->script(route, {{200, p1.dump()}});
  store::Folder f = inbox;
  testing::internal::CaptureStderr();
  auto failed = graph::sync_folder(
      *g, me, f, std::nullopt, *db,
      [](auto, const auto&, auto) -> util::Status { return util::Error("disk full"); });
  // Ends the capture and drops the text. GoogleTest allows one stderr capture at a time, so each
  // start needs its matching end.
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "disk full");
  // The first page has a next link, so a second request would show here if the pass had gone on
  // after the failure.
  EXPECT_EQ(fake->seen(route).size(), 1u);
}

TEST_F(GraphMailSync, ADeltaPassThatWouldNeverEndStopsWithAnError) {
  const std::string delta = "/v1.0/me/mailFolders/inbox-id/messages/delta";
  const std::string root = "https://graph.microsoft.com";
  struct Case {
    const char* name;
    std::function<void(graph::GraphOptions&)> limit;
    // The nth delta page (0 first) asked for at `target`.
    std::function<json(const std::string& target, int nth)> page;
    const char* error;
    size_t pages;  // pages handed on before the error
  };
  // A full entry, which can be stored as it stands. The slow case sends bare ids instead, to force
  // a fetch for each.
  auto entry = [](const std::string& id) {
    return json{{"id", id}, {"subject", id}, {"receivedDateTime", "2025-01-02T03:04:05Z"}};
  };
  const Case cases[] = {
      {"a page linking to itself", [](graph::GraphOptions&) {},
       [&](const std::string& target, int nth) {
         // The link is the address just asked for. The first page is still handed on, and the
         // repeat is noticed before a second request is made.
         return json{{"value", {entry("m" + std::to_string(nth))}},
                     {"@odata.nextLink", root + target}};
       },
       "Stopped reading a list: the server linked back to a page it had already sent", 1},
      {"pages without end", [](graph::GraphOptions& o) { o.walk_pages = 30; },
       [&](const std::string&, int nth) {
         // Each link is new, so the check for repeated addresses doesn't apply and the page limit
         // has to end the pass.
         return json{{"value", {entry("m" + std::to_string(nth))}},
                     {"@odata.nextLink", root + delta + "?$skiptoken=" + std::to_string(nth)}};
       },
       "Stopped reading a list after 30 pages: the server kept sending more", 30},
      // Entries that each need a fetch of their own, on a slow server.
      {"a page of slow fetches", [](graph::GraphOptions& o) { o.walk_deadline = std::chrono::seconds(10); },
       [&](const std::string&, int) {
         // Each of the 50 fetches moves the clock on by one second, so the 10 second limit is
         // reached inside this page. It is therefore never handed on, which gives the 0 below.
         json value = json::array();
         for (int i = 0; i < 50; ++i) value.push_back({{"id", "u" + std::to_string(i)}});
         return json{{"value", value}};
       },
       "Stopped reading a list after 10 seconds: the server kept it going", 0},
  };
  // A clock that moves only when a fetch is answered, so the deadline is tested without waiting.
  // It is atomic because the fake's handler and the backend may use it from different threads.
  std::atomic<int64_t> monotonic{0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    std::atomic<int> pages{0}, fetches{0};
    fake->handle([&](const httplib::Request& req, Reply& reply) {
      if (req.path == delta) {
        // The count is passed on before it is raised, so the first page gets 0.
        reply = {200, c.page(req.target, pages++).dump()};
        return true;
      }
      if (req.path.rfind("/v1.0/me/messages/u", 0) == 0) {
        ++fetches;
        monotonic += 1000;
        reply = {200, entry(req.path.substr(std::string("/v1.0/me/messages/").size())).dump()};
        return true;
      }
      return false;
    });
    // The limits are options given when the backend is made, so each case signs in with a new one.
    g = signed_in(dir.path() / "tokens.json", "sync", "", [&](graph::GraphOptions& o) {
      o.monotonic_ms = [&] { return monotonic.load(); };
      c.limit(o);
    });
    auto p = pass(std::nullopt);
    ASSERT_FALSE(p.token.ok());
    EXPECT_EQ(p.token.error().message(), c.error);
    EXPECT_EQ(p.token.error().kind(), util::ErrorKind::Other);
    EXPECT_EQ(p.pages.size(), c.pages);
    // One second a fetch against a limit of 10 leaves room for 11 at most, depending on whether
    // the check comes before or after a fetch. Without a check between fetches it would be 50.
    EXPECT_LE(fetches.load(), 11);

    // The next pass starts afresh and ends.
    fake->handle(nullptr);
    fake->script("GET graph.microsoft.com" + delta,
                 {{200, json{{"value", {entry("fine")}},
                             {"@odata.deltaLink", root + delta + "?$deltatoken=1"}}
                            .dump()}});
    // After the slow case the clock already stands past 10 seconds. This pass still succeeds, so
    // the deadline has to count from the start of each pass.
    auto next = pass(std::nullopt);
    ASSERT_TRUE(next.token.ok()) << next.token.error().full();
    EXPECT_EQ(next.token->value_or(""), root + delta + "?$deltatoken=1");
  }
}

TEST_F(GraphMailSync, AFolderTreeWithoutEndStopsAndALoopIsListedOnce) {
  const std::string folders = "/v1.0/me/mailFolders";
  // Each folder's one child, under a name the tree hasn't had yet.
  std::atomic<int> asked{0};
  fake->handle([&](const httplib::Request& req, Reply& reply) {
    // Matches the top list and each child list, since both begin with this path. The batch request
    // for the names is a POST and is left to the fake.
    if (req.path.rfind(folders, 0) != 0 || req.method != "GET") return false;
    const int n = asked++;
    reply = {200, json{{"value", {folder_json("f" + std::to_string(n), "F", "", 1)}}}.dump()};
    return true;
  });
  g = signed_in(dir.path() / "tokens.json", "sync", "",
                [](graph::GraphOptions& o) { o.walk_pages = 40; });
  auto listed = graph::list_folders(*g, me);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().message(),
            "Stopped reading a list after 40 pages: the server kept sending more");
  // Every list here has a single page, so reaching 40 means the limit counts the whole tree, the
  // top list and 39 child lists, and doesn't start again for each folder.
  EXPECT_EQ(asked.load(), 40);

  // a holds b, b holds a again.
  fake->handle([&](const httplib::Request& req, Reply& reply) {
    // The batch request stays without a scripted answer, which costs the names but not the list.
    if (req.method != "GET") return false;
    const std::string& p = req.path;
    if (p == folders) reply = {200, json{{"value", {folder_json("a", "A", "root", 1)}}}.dump()};
    else if (p == folders + "/a/childFolders")
      reply = {200, json{{"value", {folder_json("b", "B", "a", 1)}}}.dump()};
    else if (p == folders + "/b/childFolders")
      reply = {200, json{{"value", {folder_json("a", "A", "b", 1)}}}.dump()};
    else
      return false;
    return true;
  });
  listed = graph::list_folders(*g, me);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  std::vector<std::string> ids;
  for (const auto& f : *listed) ids.push_back(f.id);
  // The second a, found under b, is neither listed nor opened again. Followed each time, the loop
  // would run on into the limit of 40 pages.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  // The handler refers to variables of this test, so it is removed before they go out of scope.
  fake->handle(nullptr);
}

}  // namespace
