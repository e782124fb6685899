#include "team/client.hpp"

#include "graph/json_read.hpp"
#include "support.hpp"
#include "team/team.hpp"
#include "util/json_tree.hpp"

namespace team_test {
namespace {

using team::TeamClient;
using util::ErrorKind;

class Client : public TeamSuite {
 protected:
  team::IdTokenSource token() { return team::id_token_of(*graph); }
  TeamClient client(team::TeamOptions options = {}) {
    return TeamClient(team::base_url(*db), std::move(options));
  }
};

TEST(BaseUrl, ChosenFromTheSetting) {
  const std::string fallback(team::kDefaultBaseUrl);
  struct Case {
    const char* setting;
    std::string base;
  } cases[] = {
      {"https://team.example.org", "https://team.example.org"},
      {"  https://team.example.org///  ", "https://team.example.org"},
      {"\thttps://team.example.org/api/\n", "https://team.example.org/api"},
      {"http://team.example.org", fallback},
      {"HTTPS://team.example.org", fallback},
      {"", fallback},
      {"   ", fallback},
      {"https://", fallback},
      {"https:///", fallback},
      {"https://x", "https://x"},
  };
  util::TempDir dir("tv-team-base");
  auto db = store::open(dir.file("cache.db"));
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(team::base_url(*db), fallback);  // unset
  for (const auto& c : cases) {
    ASSERT_TRUE(store::set_setting(*db, "team_url", c.setting).ok());
    EXPECT_EQ(team::base_url(*db), c.base) << '"' << c.setting << '"';
  }
}

TEST_F(Client, SendsTheIdTokenAndReadsTheReply) {
  auto me = client().request(token(), http::Method::Get, "/api/me");
  ASSERT_TRUE(me.ok()) << me.error().full();
  EXPECT_EQ(graph::json_str(*me, "email"), "me@example.test");
  EXPECT_EQ(graph::json_str(*me, "team"), "Support");
  auto seen = team->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].bearer, "Bearer " + id_token);
  EXPECT_EQ(seen[0].agent, "Tamsivane/0.3.6");
  EXPECT_EQ(seen[0].body, "");

  // Bodies go out compact with their members sorted, as JSON.
  util::json::Value body = util::json::make_object();
  util::json::set_member(body, "subject", util::json::make_string("Hi"));
  util::json::set_member(body, "note", util::json::make_string(""));
  util::json::set_member(body, "messages", util::json::make_array());
  auto share = client().request(token(), http::Method::Post, "/api/shares", body);
  ASSERT_TRUE(share.ok()) << share.error().full();
  seen = team->seen();
  EXPECT_EQ(seen.back().body, R"({"messages":[],"note":"","subject":"Hi"})");
  EXPECT_EQ(seen.back().content_type, "application/json");
  EXPECT_FALSE(graph::json_str(*share, "id").empty());
}

TEST_F(Client, ErrorTextsAndKinds) {
  struct Case {
    const char* name;
    std::string route;
    Fault fault;
    std::string text;
    ErrorKind kind;
  } cases[] = {
      {"the service's own text",
       "GET /api/me",
       {403, R"({"error":"You are in no team"})"},
       "You are in no team",
       ErrorKind::Refused},
      {"no error member",
       "GET /api/me",
       {404, "{}"},
       "team service: HTTP 404 Not Found",
       ErrorKind::Refused},
      {"no JSON at all",
       "GET /api/me",
       {500, "<html>oops</html>"},
       "team service: HTTP 500 Internal Server Error",
       ErrorKind::Connection},
      {"a non-text error",
       "GET /api/me",
       {500, R"({"error":{"code":5}})"},
       "team service: HTTP 500 Internal Server Error",
       ErrorKind::Connection},
      {"409 outside the config path",
       "GET /api/me",
       {409, ""},
       "team service: HTTP 409 Conflict",
       ErrorKind::Refused},
      {"a refused token",
       "GET /api/me",
       {401, R"({"error":"token expired"})"},
       "token expired",
       ErrorKind::Connection},
      {"request time-out",
       "GET /api/me",
       {408, ""},
       "team service: HTTP 408 Request Timeout",
       ErrorKind::Connection},
      {"slow down",
       "GET /api/me",
       {429, ""},
       "team service: HTTP 429 Too Many Requests",
       ErrorKind::Connection},
      {"a code without a phrase",
       "GET /api/me",
       {599, ""},
       "team service: HTTP 599 <unknown status code>",
       ErrorKind::Connection},
      {"a redirect is an answer, not followed",
       "GET /api/me",
       {302, ""},
       "team service: HTTP 302 Found",
       ErrorKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    team->clear_faults();
    team->fault(c.route, c.fault);
    auto reply = client().request(token(), http::Method::Get, "/api/me");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().full(), c.text);
    EXPECT_EQ(reply.error().kind(), c.kind);
  }

  // A 2xx whose body isn't JSON answers null; so does an empty one.
  for (const char* body : {"not json", ""}) {
    team->fault("GET /api/me", {200, body});
    auto reply = client().request(token(), http::Method::Get, "/api/me");
    ASSERT_TRUE(reply.ok()) << body;
    EXPECT_TRUE(reply->is_null()) << body;
  }
}

TEST_F(Client, TransportFailuresKeepTheHttpClientsError) {
  team->fault("GET /api/me", {200, "{}", 1'500});
  team::TeamOptions quick;
  quick.timeout = std::chrono::milliseconds(200);
  auto reply = client(quick).request(token(), http::Method::Get, "/api/me");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind(), ErrorKind::Connection);
  EXPECT_NE(reply.error().full().find("timed out"), std::string::npos) << reply.error().full();

  // A certificate for another name is refused, whatever the trust record.
  TeamFake stranger("stranger");
  team::TeamOptions options;
  options.trust = stranger.trust();
  reply = TeamClient(kTeamUrl, options).request(token(), http::Method::Get, "/api/me");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind(), ErrorKind::Connection);
  EXPECT_TRUE(stranger.seen().empty());
}

TEST_F(Client, NotSignedInSendsNothing) {
  graph->sign_out();
  for (const auto& call : std::vector<std::function<util::Status()>>{
           [&]() -> util::Status {
             auto r = client().request(token(), http::Method::Get, "/api/me");
             if (!r.ok()) return std::move(r).error();
             return {};
           },
           [&]() -> util::Status {
             auto r = client().put_config(token(), "rules", "[]", 0, "pc");
             if (!r.ok()) return std::move(r).error();
             return {};
           },
           [&] { return client().register_track(token(), "ab", "s", {"a@example.test"}); },
       }) {
    auto status = call();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().full(), "Not signed in");
  }
  EXPECT_TRUE(team->seen().empty());
}

TEST_F(Client, TheIdTokenIsRenewedBeforeTheRequest) {
  sign_in(unsigned_jwt(now_seconds() + 60));  // inside the 300-second margin
  const std::string renewed = unsigned_jwt(now_seconds() + 2'000'000, "renewed");
  identity->script(kTokenRoute, {{200, token_answer(renewed)}});
  team->expect_token(renewed);
  auto me = client().request(token(), http::Method::Get, "/api/me");
  ASSERT_TRUE(me.ok()) << me.error().full();
  EXPECT_EQ(identity->seen(kTokenRoute).size(), 1u);
  ASSERT_EQ(team->seen().size(), 1u);
  EXPECT_EQ(team->seen()[0].bearer, "Bearer " + renewed);
}

TEST_F(Client, SettingsPushOutcomes) {
  // Against the fake's own revisions: accepted pushes grow `rev`; a stale
  // base is a conflict.
  auto first = client().put_config(token(), "rules", "[1]", 0, "desk");
  ASSERT_TRUE(first.ok()) << first.error().full();
  EXPECT_EQ(std::get<int64_t>(*first), 1);
  EXPECT_EQ(team->seen().back().target, "/api/config/rules");
  EXPECT_EQ(team->seen().back().method, "PUT");
  EXPECT_EQ(team->seen().back().body, R"({"base_rev":0,"device":"desk","value":"[1]"})");
  auto second = client().put_config(token(), "rules", "[2]", 1, "desk");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(std::get<int64_t>(*second), 2);
  auto stale = client().put_config(token(), "rules", "[3]", 1, "desk");
  ASSERT_TRUE(stale.ok());
  EXPECT_TRUE(std::holds_alternative<team::Conflict>(*stale));

  auto items = client().get_config(token());
  ASSERT_TRUE(items.ok());
  const util::json::Value* rules = graph::json_member(*items, "rules");
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(graph::json_str(*rules, "value"), "[2]");
  EXPECT_EQ(graph::json_int(*rules, "rev"), 2);
  EXPECT_GT(graph::json_int(*rules, "updated").value_or(0), 1'600'000'000);

  struct Case {
    Fault fault;
    std::optional<int64_t> rev;  // none: a conflict
  } cases[] = {
      {{200, R"({"rev":7})"}, 7},
      {{201, R"({"rev":7})"}, 7},
      {{200, "{}"}, std::nullopt},
      {{200, R"({"rev":"7"})"}, std::nullopt},
      {{200, R"({"rev":7.5})"}, std::nullopt},
      {{200, "not json"}, std::nullopt},
      {{409, R"({"rev":7})"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.body);
    team->fault("PUT /api/config/tags", c.fault);
    auto put = client().put_config(token(), "tags", "[]", 0, "desk");
    ASSERT_TRUE(put.ok()) << put.error().full();
    if (c.rev) {
      ASSERT_TRUE(std::holds_alternative<int64_t>(*put));
      EXPECT_EQ(std::get<int64_t>(*put), *c.rev);
    } else {
      EXPECT_TRUE(std::holds_alternative<team::Conflict>(*put));
    }
  }
  team->fault("PUT /api/config/tags", {500, R"({"error":"disk full"})"});
  auto failed = client().put_config(token(), "tags", "[]", 0, "desk");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().full(), "disk full");

  // No items yet: null.
  team->fault("GET /api/config", {200, "{}"});
  items = client().get_config(token());
  ASSERT_TRUE(items.ok());
  EXPECT_TRUE(items->is_null());
}

TEST_F(Client, RegisteringATrack) {
  ASSERT_TRUE(client()
                  .register_track(token(), "0123456789abcdef0123456789abcdef", "Lunch",
                                  {"a@example.test", "c@example.test", "b@example.test"})
                  .ok());
  auto seen = team->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/tracks");
  EXPECT_EQ(seen[0].body,
            R"({"id":"0123456789abcdef0123456789abcdef","recipients":["a@example.test",)"
            R"("c@example.test","b@example.test"],"subject":"Lunch"})");

  team->fault("POST /api/tracks", {503, ""});
  auto failed = client().register_track(token(), "ff", "x", {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().full(), "team service: HTTP 503 Service Unavailable");
}

// An id from a reply can't steer the user's token to another endpoint.
TEST_F(Client, IdsStayInsideTheirPathSegment) {
  struct Case {
    std::string id;
    std::string target;
  } cases[] = {
      {"sh-1", "/api/shares/sh-1"},
      {"0123456789abcdef", "/api/shares/0123456789abcdef"},
      {"me@example.test", "/api/shares/me@example.test"},
      {"a/../../config/rules", "/api/shares/a%2F..%2F..%2Fconfig%2Frules"},
      {"x?y", "/api/shares/x%3Fy"},
      {"x#y", "/api/shares/x%23y"},
      {"100%", "/api/shares/100%25"},
      {"two words", "/api/shares/two%20words"},
      {"caf\xc3\xa9", "/api/shares/caf%C3%A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    team->forget();
    auto path = team::share_path(c.id);
    ASSERT_TRUE(path.ok());
    auto gone = client().request(token(), http::Method::Delete, *path);
    ASSERT_FALSE(gone.ok());  // the fake holds no such share
    EXPECT_EQ(gone.error().full(), "no such share");
    ASSERT_EQ(team->seen().size(), 1u);
    EXPECT_EQ(team->seen()[0].target, c.target);
    EXPECT_EQ(team->seen()[0].target.find("/config/"), std::string::npos);
  }

  for (const char* id : {".", "..", ""}) {
    for (auto path : {team::share_path(id), team::share_comments_path(id), team::config_path(id)})
      EXPECT_FALSE(path.ok()) << id;
    auto put = client().put_config(token(), id, "[]", 0, "desk");
    EXPECT_FALSE(put.ok()) << id;
  }
  team->forget();
  EXPECT_EQ(*team::share_comments_path("sh-2"), "/api/shares/sh-2/comments");
  EXPECT_EQ(team::opens_path("0123456789abcdef0123456789ABCDEF"),
            "/api/opens?ids=0123456789abcdef0123456789ABCDEF");
  EXPECT_EQ(team::opens_path("a&ids=b"), "/api/opens?ids=a%26ids%3Db");
  EXPECT_TRUE(team->seen().empty());
}

// The endpoints the team jobs use, against the fake's own state.
TEST_F(Client, SharesCommentsAndOpens) {
  util::json::Value body = util::json::make_object();
  util::json::set_member(body, "subject", util::json::make_string("Outage"));
  util::json::set_member(body, "note", util::json::make_string("FYI"));
  util::json::set_member(body, "messages", util::json::make_array());
  auto made = client().request(token(), http::Method::Post, "/api/shares", body);
  ASSERT_TRUE(made.ok());
  const std::string id = graph::json_str(*made, "id");

  util::json::Value comment = util::json::make_object();
  util::json::set_member(comment, "text", util::json::make_string("On it"));
  ASSERT_TRUE(
      client().request(token(), http::Method::Post, *team::share_comments_path(id), comment).ok());
  auto share = client().request(token(), http::Method::Get, *team::share_path(id));
  ASSERT_TRUE(share.ok());
  EXPECT_EQ(graph::json_str(*share, "note"), "FYI");
  ASSERT_EQ(graph::json_items(*share, "comments").size(), 1u);
  EXPECT_EQ(graph::json_str(graph::json_items(*share, "comments")[0], "text"), "On it");

  auto list = client().request(token(), http::Method::Get, "/api/shares");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(graph::json_items(*list, "shares").size(), 1u);
  EXPECT_EQ(graph::json_int(graph::json_items(*list, "shares")[0], "comments"), 1);

  const std::string track = "00112233445566778899aabbccddeeff";
  ASSERT_TRUE(client().register_track(token(), track, "Lunch", {"a@example.test"}).ok());
  team->open_track(track, 1'700'000'000, "Phone");
  auto opens = client().request(token(), http::Method::Get, team::opens_path(track));
  ASSERT_TRUE(opens.ok());
  const util::json::Value* entry = graph::json_member(*opens, track);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(graph::json_items(*entry, "opens").size(), 1u);
  EXPECT_EQ(graph::json_str(graph::json_items(*entry, "opens")[0], "device"), "Phone");

  ASSERT_TRUE(client().request(token(), http::Method::Delete, *team::share_path(id)).ok());
  auto after = client().request(token(), http::Method::Get, *team::share_path(id));
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error().full(), "no such share");
}

}  // namespace
}  // namespace team_test
