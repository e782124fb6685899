// Calendar, contacts and To Do reads, folder changes, Inbox rules and master
// categories against the fake Graph.
#include <gtest/gtest.h>

#include <fstream>

#include "fake.hpp"
#include "graph_backend/calendar.hpp"
#include "graph_backend/structure.hpp"
#include "mailbox_model.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::json;
using graph_test::Reply;

// Without a scheme, because the fake keys its routes as "METHOD host/path"; next links in reply
// bodies need the full https URL instead.
const std::string kRoot = "graph.microsoft.com/v1.0";

// The fake is shared by the whole suite, while the client, token file and mailboxes are set up
// again for each test.
class GraphItems : public graph_test::FakeSuite {
 protected:
  void SetUp() override { sign_in(""); }
  // Clearing comes first: scripts, handler and recorded requests from an earlier test or sign-in
  // would otherwise leak into this one. Tests call it again midway to get a new client whose token
  // file carries another scope, which also drops what they had scripted.
  void sign_in(const std::string& scope) {
    fake->clear();
    g = signed_in(dir.path() / "tokens.json", "items", scope);
    me.id = 1;
    me.kind = store::MailboxKind::Primary;
    me.address = "me@example.com";
    team.id = 2;
    team.kind = store::MailboxKind::Delegate;
    team.address = "team@example.com";
  }
  // Leaves out requests to the sign-in host, so a check for "no Graph call" isn't disturbed by
  // token traffic.
  std::vector<graph_test::Seen> graph_requests() {
    std::vector<graph_test::Seen> out;
    for (auto& s : fake->seen())
      if (s.host == "graph.microsoft.com") out.push_back(s);
    return out;
  }

  // Declared before g, so the client is destroyed while the directory with its token file still
  // exists.
  util::TempDir dir{"graph-items"};
  std::shared_ptr<graph::GraphBackend> g;
  // The primary mailbox is reached under /me, the delegate one under /users/{address}; the routes
  // in the tests below rely on that difference.
  store::Mailbox me, team;
};

TEST_F(GraphItems, CalendarViewExpandsASeries) {
  // The fake answers only with the UTC preference, with each week's
  // occurrence of a weekly series inside the asked range.
  const std::string route = "GET " + kRoot + "/users/team@example.com/calendarView";
  // Runs inside the fake's answer() with its mutex held, so calling a method of fake that locks,
  // such as seen(), would deadlock here. It depends only on the request.
  fake->handle([](const httplib::Request& req, Reply& reply) {
    // Returning false passes the request on to the scripts; none is set in this test, so another
    // path gets the fake's 404.
    if (req.path != "/v1.0/users/team@example.com/calendarView") return false;
    // A request without the UTC preference gets a 400, which makes list_events fail rather than
    // return times in an unexpected zone.
    if (req.get_header_value("Prefer").find("outlook.timezone=\"UTC\"") == std::string::npos) {
      reply = {400, R"({"error":{"message":"zone"}})"};
      return true;
    }
    int64_t from = graph::parse_graph_time(req.get_param_value("startDateTime"));
    int64_t to = graph::parse_graph_time(req.get_param_value("endDateTime"));
    json value = json::array();
    const int64_t first = 1'699'948'800;  // a Tuesday 08:00
    // Half-hour occurrences, seven days apart, that overlap the range. For the range asked below,
    // 1700550000 to 1700640000, the first ends at 1699950600 and is left out, the second starts at
    // 1700553600 and is kept, and the third, at 1701158400, ends the loop.
    for (int64_t at = first; at < to; at += 7 * 86400)
      if (at + 1800 > from)
        value.push_back(
            {{"id", "occ" + std::to_string(at)},
             {"subject", "Weekly"},
             {"type", "occurrence"},
             {"start", {{"dateTime", graph::format_graph_time(at) + ".0000000"}}},
             {"end", {{"dateTime", graph::format_graph_time(at + 1800) + ".0000000"}}}});
    // Has no start or end, so it also shows that an event lacking both is still listed; its type
    // is what makes it non-recurring.
    value.push_back({{"id", "single"}, {"type", "singleInstance"}});
    reply = {200, json{{"value", value}}.dump()};
    return true;
  });
  // From one hour before the second occurrence to one day after it, which is 2023-11-21 07:00 to
  // 2023-11-22 08:00 UTC in the target checked below.
  auto events = graph::list_events(*g, team, 1'699'948'800 + 7 * 86400 - 3600,
                                   1'699'948'800 + 7 * 86400 + 86400);
  ASSERT_TRUE(events.ok()) << events.error().full();
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].start, 1'699'948'800 + 7 * 86400);
  EXPECT_TRUE((*events)[0].recurring);
  EXPECT_FALSE((*events)[1].recurring);
  // The id comes from the mailbox passed in, as the reply names none.
  EXPECT_EQ((*events)[0].mailbox_id, 2);
  // Compares the raw target, so the order of the parameters, their escaping and the list of
  // selected fields are all fixed by this test.
  EXPECT_EQ(fake->seen(route).at(0).target,
            "/v1.0/users/team@example.com/calendarView?startDateTime=2023-11-21T07:00:00Z&"
            "endDateTime=2023-11-22T08:00:00Z&$top=250&$select=id,subject,location,start,end,"
            "isAllDay,organizer,attendees,bodyPreview,responseStatus,showAs,isOnlineMeeting,"
            "onlineMeeting,type,categories");
}

TEST_F(GraphItems, ContactsInPagesAndTasksPerList) {
  const std::string contacts = "GET " + kRoot + "/me/contacts";
  json first = json::array(), second = json::array();
  // Fills a page to the 500 asked for with $top, so the single contact on the second page shows up
  // only if the next link is followed.
  for (int i = 0; i < 500; ++i) first.push_back({{"id", "c" + std::to_string(i)}});
  second.push_back({{"id", "last"}, {"mobilePhone", "9"}, {"businessPhones", {"1"}}});
  fake->script(
      contacts,
      {{200, json{{"value", first},
                  {"@odata.nextLink", "https://graph.microsoft.com/v1.0/me/contacts?$skip=500"}}
                 .dump()},
       {200, json{{"value", second}}.dump()}});
  auto got = graph::list_contacts(*g, me);
  ASSERT_TRUE(got.ok()) << got.error().full();
  ASSERT_EQ(got->size(), 501u);
  // Business numbers come first and the mobile number last, whatever their order in the JSON.
  EXPECT_EQ(got->back().phones, (std::vector<std::string>{"1", "9"}));
  EXPECT_EQ(fake->seen(contacts).at(0).target,
            "/v1.0/me/contacts?$top=500&$select=id,displayName,emailAddresses,companyName,"
            "jobTitle,businessPhones,mobilePhone,personalNotes");
  // An exact match: contacts ask for immutable ids and, unlike the calendar view, no time zone.
  EXPECT_EQ(fake->seen(contacts).at(0).prefer, R"(IdType="ImmutableId")");

  // Three cases for the per-list reads: L1 spans two pages, L2 has one task and L3 is empty.
  fake->script("GET " + kRoot + "/me/todo/lists",
               {{200, R"({"value":[{"id":"L1"},{"id":"L2"},{"id":"L3"}]})"}});
  json tasks = json::array();
  for (int i = 0; i < 100; ++i) tasks.push_back({{"id", "t" + std::to_string(i)}});
  fake->script("GET " + kRoot + "/me/todo/lists/L1/tasks",
               {{200, json{{"value", tasks},
                           {"@odata.nextLink",
                            "https://graph.microsoft.com/v1.0/me/todo/lists/L1/tasks?$skip=100"}}
                          .dump()},
                {200, R"({"value":[{"id":"t100","title":"last"}]})"}});
  fake->script("GET " + kRoot + "/me/todo/lists/L2/tasks", {{200, R"({"value":[{"id":"u"}]})"}});
  fake->script("GET " + kRoot + "/me/todo/lists/L3/tasks", {{200, R"({"value":[]})"}});
  auto listed = graph::list_tasks(*g, me);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  ASSERT_TRUE(listed->has_value());
  // 100 and 1 from L1, 1 from L2 and 0 from L3. Index 100 is therefore L1's second page and index
  // 101 is L2's task, which must carry its list's id.
  ASSERT_EQ((*listed)->size(), 102u);
  EXPECT_EQ((*listed)->at(100).title, "last");
  EXPECT_EQ((*listed)->at(101).list_id, "L2");
  EXPECT_EQ(fake->seen("GET " + kRoot + "/me/todo/lists/L2/tasks").at(0).target,
            "/v1.0/me/todo/lists/L2/tasks?$top=100");

  // Replaces only L2's script. The lists and L1 go on repeating their last replies, so L1 still
  // succeeds and the failure can come only from L2: one unreadable list fails the whole read
  // instead of giving a partial result.
  fake->script("GET " + kRoot + "/me/todo/lists/L2/tasks",
               {{403, R"({"error":{"message":"no"}})"}});
  auto failed = graph::list_tasks(*g, me);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "HTTP 403: no");

  // Empties the request record, so the last check sees only what the shared mailbox causes. To Do
  // isn't read for it: the result is a success holding no value, which differs from an empty list,
  // and nothing is sent.
  fake->clear();
  auto shared = graph::list_tasks(*g, team);
  ASSERT_TRUE(shared.ok());
  EXPECT_FALSE(shared->has_value());
  EXPECT_TRUE(graph_requests().empty());
}

TEST_F(GraphItems, FolderChanges) {
  const std::string base = kRoot + "/users/team@example.com/mailFolders";
  // Without a parent the folder is posted to mailFolders itself; with parent P1 it goes to that
  // folder's childFolders.
  fake->script("POST " + base, {{201, "{}"}});
  fake->script(
      "POST " + base + "/P1/childFolders",
      {{400,
        R"({"error":{"code":"ErrorFolderExists","message":"A folder with the specified name already exists."}})"}});
  fake->script("PATCH " + base + "/F1",
               {{403, R"({"error":{"code":"ErrorAccessDenied","message":"Access is denied."}})"}});
  // A folder already gone counts as deleted, so a 404 must give success, while the 500 for F2 must
  // still come through as an error.
  fake->script("DELETE " + base + "/F1", {{404, R"({"error":{"code":"ErrorItemNotFound"}})"}});
  fake->script("DELETE " + base + "/F2", {{500, R"({"error":{"message":"broken"}})"}});
  EXPECT_TRUE(graph::create_folder(*g, team, std::nullopt, "New").ok());
  EXPECT_EQ(json::parse(fake->seen("POST " + base).at(0).body), (json{{"displayName", "New"}}));
  EXPECT_EQ(graph::create_folder(*g, team, "P1", "Dup").error().message(),
            "A folder with that name already exists here.");
  EXPECT_EQ(graph::rename_folder(*g, team, "F1", "X").error().message(),
            "You don't have permission to change folders in this mailbox.");
  EXPECT_TRUE(graph::delete_folder(*g, team, "F1").ok());
  EXPECT_EQ(graph::delete_folder(*g, team, "F2").error().message(), "HTTP 500: broken");
}

TEST_F(GraphItems, ScopeTestAndGates) {
  // An empty scope counts as granted. Otherwise a whole scope must match, whatever its letter case
  // and with or without the Graph URL before it; the read-only variant isn't enough.
  const struct {
    const char* scope;
    bool granted;
  } scopes[] = {
      {"", true},
      {"openid mail.readwrite mailboxsettings.readwrite", true},
      {"https://graph.microsoft.com/MailboxSettings.ReadWrite", true},
      {"Mail.ReadWrite Mail.Send", false},
      {"MailboxSettings.Read", false},
  };
  for (const auto& s : scopes) {
    sign_in(s.scope);
    EXPECT_EQ(graph::has_mailbox_settings_scope(*g), s.granted) << s.scope;
  }
  // The last scope in the table was refused, so the true result after signing out shows that the
  // old scope no longer counts.
  g->sign_out();
  EXPECT_TRUE(graph::has_mailbox_settings_scope(*g));

  const std::string own_only =
      "Exchange rules can only be managed for your own mailbox (Microsoft Graph doesn't allow it "
      "for shared mailboxes).";
  const std::string permission =
      "Tamsivane needs your permission to manage Exchange rules. Sign in again to grant it.";
  const std::string tags =
      "Tags work, but syncing them to Outlook's category list needs your permission. Sign in "
      "again from Rules ▸ Grant permission.";
  // Each round trips one gate only: the shared mailbox has an empty scope, which counts as
  // granted, and the own mailbox lacks the settings scope. A shared mailbox gets the own-mailbox
  // message for rules.
  for (bool shared : {true, false}) {
    sign_in(shared ? "" : "Mail.ReadWrite");
    const store::Mailbox& m = shared ? team : me;
    const std::string& rules = shared ? own_only : permission;
    EXPECT_EQ(graph::list_server_rules(*g, m).error().message(), rules);
    EXPECT_EQ(graph::save_server_rule(*g, m, std::nullopt, "{}").error().message(), rules);
    EXPECT_EQ(graph::delete_server_rule(*g, m, "R").error().message(), rules);
    // Reading categories is the exception: a closed gate gives success with no value, while
    // changing them gives an error.
    auto categories = graph::list_categories(*g, m);
    ASSERT_TRUE(categories.ok());
    EXPECT_FALSE(categories->has_value());
    EXPECT_EQ(graph::create_category(*g, m, "Red", "preset0").error().message(), tags);
    EXPECT_EQ(graph::update_category(*g, m, "C", "preset0").error().message(), tags);
    EXPECT_EQ(graph::delete_category(*g, m, "C").error().message(), tags);
    // The gates must decide before anything is sent. The sign_in() at the top of the round emptied
    // the record, so this covers the seven calls above.
    EXPECT_TRUE(graph_requests().empty());
  }

  // A null pointer means the text must pass through unchanged. "HTTP 403: already exists" fits
  // both folder messages, and the existing name wins. "HTTP 400: Forbidden" shows that the rules
  // rewrite also goes by the word, where the folder rewrite doesn't.
  const struct {
    const char* text;
    const char* folder;
    const char* rules;
  } rewrites[] = {
      {"HTTP 400: ErrorFolderExists", "A folder with that name already exists here.", nullptr},
      {"HTTP 403: already exists", "A folder with that name already exists here.",
       permission.c_str()},
      {"HTTP 403: nope", "You don't have permission to change folders in this mailbox.",
       permission.c_str()},
      {"HTTP 400: Forbidden", nullptr, permission.c_str()},
      {"HTTP 500: other", nullptr, nullptr},
  };
  for (const auto& r : rewrites) {
    util::Error e(r.text);
    EXPECT_EQ(graph::folder_error(e).message(), r.folder ? r.folder : r.text);
    EXPECT_EQ(graph::rules_permission_error(e).message(), r.rules ? r.rules : r.text);
  }
}

TEST_F(GraphItems, RulesAndCategories) {
  const std::string rules = kRoot + "/me/mailFolders/inbox/messageRules";
  fake->script("GET " + rules,
               {{200, R"({"value":[{"id":"R1","displayName":"Move","sequence":1}]})"}});
  auto listed = graph::list_server_rules(*g, me);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  ASSERT_EQ(listed->size(), 1u);
  // Each rule is handed over as JSON text, so it is parsed before comparing and key order or
  // spacing doesn't matter.
  EXPECT_EQ(json::parse(listed->at(0)),
            (json{{"id", "R1"}, {"displayName", "Move"}, {"sequence", 1}}));

  // A rule gone on the server is created anew.
  fake->script("PATCH " + rules + "/R1", {{404, R"({"error":{"code":"ErrorItemNotFound"}})"}});
  // Consumed in order by the three saves that post: R1's replacement, a new rule whose reply has
  // no id, and a refused one. Adding a save between them would shift the replies.
  fake->script(
      "POST " + rules,
      {{201, R"({"id":"R2"})"}, {201, "{}"}, {403, R"({"error":{"code":"ErrorAccessDenied"}})"}});
  // The PATCH to R1 meets the 404, the same body is posted, and the caller gets the new id R2,
  // which replaces the one it passed in.
  EXPECT_EQ(*graph::save_server_rule(*g, me, "R1", R"({"displayName":"Move"})"), "R2");
  EXPECT_EQ(json::parse(fake->seen("POST " + rules).at(0).body), (json{{"displayName", "Move"}}));
  // A created rule whose reply names no id is still a success, with an empty id.
  EXPECT_EQ(*graph::save_server_rule(*g, me, std::nullopt, "{}"), "");
  EXPECT_EQ(graph::save_server_rule(*g, me, std::nullopt, "{}").error().message(),
            "Tamsivane needs your permission to manage Exchange rules. Sign in again to grant it.");
  fake->script("PATCH " + rules + "/R3", {{200, "{}"}});
  // The reply to this PATCH has no id either, but the rule existed, so the id passed in is
  // returned.
  EXPECT_EQ(*graph::save_server_rule(*g, me, "R3", "{}"), "R3");
  fake->script("DELETE " + rules + "/R1", {{404, "{}"}});
  EXPECT_TRUE(graph::delete_server_rule(*g, me, "R1").ok());

  const std::string categories = kRoot + "/me/outlook/masterCategories";
  // The second entry's id is a number and its other fields are absent: it stays in the list with
  // an empty id instead of failing the read. The 500 answers the second read.
  fake->script("GET " + categories,
               {{200, R"({"value":[{"id":"C1","displayName":"Red","color":"preset0"},{"id":5}]})"},
                {500, R"({"error":{"message":"down"}})"}});
  auto cats = graph::list_categories(*g, me);
  ASSERT_TRUE(cats.ok() && cats->has_value());
  ASSERT_EQ((*cats)->size(), 2u);
  EXPECT_EQ((*cats)->at(0).name, "Red");
  EXPECT_EQ((*cats)->at(0).color, "preset0");
  EXPECT_EQ((*cats)->at(1).id, "");
  // A server failure is reported as an error, unlike a missing permission, which gives success
  // without a value.
  EXPECT_EQ(graph::list_categories(*g, me).error().message(), "HTTP 500: down");
  fake->script("POST " + categories, {{201, R"({"id":"C9"})"}});
  EXPECT_EQ(*graph::create_category(*g, me, "Blue", "preset7"), "C9");
  EXPECT_EQ(json::parse(fake->seen("POST " + categories).at(0).body),
            (json{{"displayName", "Blue"}, {"color", "preset7"}}));
  fake->script("PATCH " + categories + "/C9", {{200, "{}"}});
  EXPECT_TRUE(graph::update_category(*g, me, "C9", "preset2").ok());
  // Only the colour is sent in an update; the name stays out of the body.
  EXPECT_EQ(json::parse(fake->seen("PATCH " + categories + "/C9").at(0).body),
            (json{{"color", "preset2"}}));
  fake->script("DELETE " + categories + "/C9", {{404, "{}"}});
  EXPECT_TRUE(graph::delete_category(*g, me, "C9").ok());
  // A refusal by the server gets the rules permission text, not the tags text that the local scope
  // gate gives in the test above.
  fake->script("DELETE " + categories + "/C8", {{403, R"({"error":{"message":"Forbidden"}})"}});
  EXPECT_EQ(graph::delete_category(*g, me, "C8").error().message(),
            "Tamsivane needs your permission to manage Exchange rules. Sign in again to grant it.");
}

}  // namespace
