/*
 * Runs a Graph client against a scripted fake server and checks what it returns, which requests
 * arrived, how long it would have waited and what its token file holds. The fixture's options()
 * routes the client to the fake and replaces its clock, sleep and log with fixture members, so
 * waits are recorded instead of slept. A test scripts replies by method, host and path, then
 * builds a client with signed_in(), which writes the token file before make() loads it. That order
 * matters, because a client takes its tokens from the file when it is created. After each fixture
 * test, the collected log lines are searched for token texts. The tests at the end need no server
 * and check pure functions for error texts and addresses.
 */
#include "graph_client/client.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "fake.hpp"
#include "graph/address.hpp"
#include "graph/json_read.hpp"
#include "util/json_tree.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::Fake;
using graph_test::Reply;
using std::chrono::milliseconds;

// The clock stands still at this second, so expiry times and the renewal margin can be checked
// exactly.
constexpr int64_t kNow = 1'700'000'000;
// Keys for scripting replies and looking up requests. A key has no query, so the pages ?p=2 and
// ?p=3 of one list count under the same key.
constexpr const char* kMe = "GET graph.microsoft.com/v1.0/me";
constexpr const char* kToken = "POST login.microsoftonline.com/organizations/oauth2/v2.0/token";
// Token texts of the fake; none may reach a log.
constexpr const char* kAccess = "AT-first-secret";
constexpr const char* kRefresh = "RT-first-secret";
constexpr const char* kNewAccess = "AT-renewed-secret";

// The exact text of a plain token file. One test compares the file with this string byte for byte
// to show that a failed renewal wrote nothing.
std::string tokens_json(int64_t expires_at) {
  return std::string(R"({"access":")") + kAccess + R"(","refresh":")" + kRefresh +
         R"(","expires_at":)" + std::to_string(expires_at) +
         R"(,"scope":"Mail.Read","id_token":"ID-old"})";
}

// Starts with a comma because it is spliced in after the scope member. Passing "" instead gives an
// answer without a refresh or id token.
constexpr const char* kBoth = R"(,"refresh_token":"RT-renewed-secret","id_token":"ID-new")";

// expires_in is inserted as raw JSON, so a caller can pass a number, a fraction, or text with its
// own quotes: R"("7200")" becomes a JSON string.
std::string renewed(const std::string& extra = kBoth, const std::string& expires_in = "3600") {
  return std::string(R"({"access_token":")") + kNewAccess + R"(","expires_in":)" + expires_in +
         R"(,"scope":"Mail.ReadWrite")" + extra + "}";
}

// A file that can't be opened reads as empty text.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier content. The temporary stream closes at the end of the statement, so the file
// is complete before a client loads it.
void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The real sealing over a key store whose key a test can take away, as a
// locked keyring does.
struct TestKeys : secrets::KeyStore {
  bool locked = false;
  // Gives the same key on each call while unlocked, so a file sealed by one client can be opened
  // by another. The flag is read at call time, so setting it also affects a sealer that already
  // exists.
  std::optional<Key> key() override {
    if (locked) return std::nullopt;
    Key k{};
    k[0] = 7;
    return k;
  }
};

// State for one test: its own folder, clock, waits, logs and keys. The option callbacks capture
// this object, so a client must not be used after its test ends.
class GraphClient : public graph_test::FakeSuite {
 protected:
  // Drops scripts and recorded requests, so that a count made in one test doesn't include
  // another's requests.
  void SetUp() override { fake->clear(); }
  void TearDown() override {
    for (const auto& line : logs)
      for (const char* secret : {kAccess, kRefresh, kNewAccess, "RT-renewed-secret"})
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  // Tests that need other settings start from this object and change single fields, which keeps
  // the fake's routing and the recorded sleep in place.
  graph::GraphOptions options() {
    graph::GraphOptions o;
    o.trust = fake->trust();
    o.now = [this] { return clock.load(); };
    // Records the wait and returns at once, so a case with five waits of 30 s takes no real time.
    // The lock covers calls from more than one thread.
    o.sleep = [this](milliseconds d) {
      std::lock_guard lock(waits_mutex);
      waits.push_back(d);
    };
    // Copies the text, since the view need not stay valid after the call.
    o.log = [this](std::string_view line) { logs.emplace_back(line); };
    o.sealer = sealer;
    return o;
  }

  // A client whose file holds plain tokens expiring `lifetime` seconds from now.
  std::shared_ptr<graph::GraphBackend> signed_in(int64_t lifetime = 3600,
                                                 graph::GraphOptions o = {}) {
    // Must come before make(), and overwrites whatever an earlier client of the same test left in
    // the file, sealed or not.
    write(token_path(), tokens_json(kNow + lifetime));
    // An unset clock marks options the caller didn't supply, and the fixture's own are used then.
    // Custom options must therefore come from options(), or they are replaced.
    return make(o.now ? std::move(o) : options());
  }
  // Loads whatever is at token_path() at this moment, which may be nothing. The empty client id
  // and tenant select the defaults that ConstructionSettings checks.
  std::shared_ptr<graph::GraphBackend> make(graph::GraphOptions o) {
    auto g = graph::GraphBackend::create("", "", token_path(), std::move(o));
    EXPECT_TRUE(g.ok()) << (g.ok() ? "" : g.error().full());
    return *g;
  }
  std::filesystem::path token_path() const { return dir.path() / "tokens.json"; }
  // Copies under the lock that the sleep callback takes, so the result can be compared without
  // holding it.
  std::vector<milliseconds> seen_waits() {
    std::lock_guard lock(waits_mutex);
    return waits;
  }

  util::TempDir dir{"graph-client"};
  // Atomic because two threads can renew through one client at the same time, and both may ask for
  // the time.
  std::atomic<int64_t> clock{kNow};
  std::mutex waits_mutex;
  std::vector<milliseconds> waits;
  std::vector<std::string> logs;
  // Shared with the sealer, so a test can lock the keys under clients that already use them.
  std::shared_ptr<TestKeys> keys = std::make_shared<TestKeys>();
  // Built from keys, so it must stay declared after it: members are initialised in declaration
  // order.
  std::shared_ptr<graph::TokenSealer> sealer = graph::key_store_sealer(keys);
};

// Seconds as milliseconds, the unit in which waits are recorded.
milliseconds s(int n) { return milliseconds(n * 1000); }

// Checks how 429 and 503 are retried. A readable Retry-After is capped at 30 s, so 120 gives 30,
// and 0 leaves no wait at all. Otherwise the wait is 2^attempt seconds: 1, 2, 4, 8, 16. After five
// attempts both statuses end as 429 "throttled".
TEST_F(GraphClient, PipelineRetriesWaitsAndResults) {
  const Reply ok{200, R"({"displayName":"Ann"})"};
  const Reply throttled{429, "", {{"Retry-After", "120"}}};
  const Reply busy{503, ""};
  // The fake repeats the last reply of a script, which is why a single 429 or 503 serves all five
  // attempts. The waits are compared for failing cases too, and five attempts give five waits
  // because the last one also waits.
  const struct {
    const char* name;
    std::vector<Reply> replies;
    std::optional<graph::GraphError> error;  // none: the 200's body
    std::vector<milliseconds> waits;
  } cases[] = {
      {"Retry-After 120 waits 30 s", {throttled, ok}, {}, {s(30)}},
      {"Retry-After 0 retries at once", {{429, "", {{"Retry-After", "0"}}}, ok}, {}, {}},
      {"Retry-After +3", {{503, "", {{"Retry-After", "+3"}}}, ok}, {}, {s(3)}},
      {"unreadable Retry-After waits 2^attempt",
       {{429, "", {{"Retry-After", "-1"}}},
        {429, "", {{"Retry-After", ""}}},
        {429, "", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}},
        ok},
       {},
       {s(1), s(2), s(4)}},
      {"five 429s are throttled, the last wait taken",
       {throttled},
       graph::GraphError{429, "throttled"},
       {s(30), s(30), s(30), s(30), s(30)}},
      {"five 503s too",
       {busy},
       graph::GraphError{429, "throttled"},
       {s(1), s(2), s(4), s(8), s(16)}},
      {"an error answer is its status and body",
       {{400, R"({"error":{"message":"bad"}})"}},
       graph::GraphError{400, R"({"error":{"message":"bad"}})"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One fake and one list of waits serve all cases, so both are emptied before the next script.
    fake->clear();
    waits.clear();
    fake->script(kMe, c.replies);
    auto g = signed_in();
    auto answer = graph::request(*g, http::Method::Get, "/me");
    if (c.error) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(*answer.error, *c.error);
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error->body;
      EXPECT_EQ(graph::json_str(answer.json, "displayName"), "Ann");
    }
    EXPECT_EQ(seen_waits(), c.waits);
  }
}

TEST_F(GraphClient, SendsTheBearerPreferAndAgent) {
  fake->script(kMe, {{200, "{}"}});
  auto g = signed_in();
  ASSERT_TRUE(
      graph::request(*g, http::Method::Get, "/me", std::nullopt, {"odata.maxpagesize=50"}).ok());
  auto seen = fake->seen(kMe);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, std::string("Bearer ") + kAccess);
  // The client's own preference comes first, and the caller's are appended after a comma in the
  // same header.
  EXPECT_EQ(seen[0].prefer, R"(IdType="ImmutableId", odata.maxpagesize=50)");
  EXPECT_EQ(seen[0].agent, "Tamsivane/0.1");
}

// A success without a body is an answer with null JSON, whether the status is 204 or 200. A body
// that isn't JSON is an error that keeps the status 200.
TEST_F(GraphClient, EmptyAndNonJsonSuccessAnswers) {
  auto g = signed_in();
  for (int status : {204, 200}) {
    fake->script(kMe, {{status, ""}});
    auto answer = graph::request(*g, http::Method::Get, "/me");
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer.json.is_null());
  }
  fake->script(kMe, {{200, "not json"}});
  auto answer = graph::request(*g, http::Method::Get, "/me");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->status, 200);
  // Takes the expected text from the parser itself, so a change to its wording doesn't break this
  // test.
  EXPECT_EQ(answer.error->body, util::json::parse("not json").error().message());
}

// A 401 leads to one renewal and one repeat. Each stage uses the same client, so the later ones
// start with the tokens left by the stage before.
TEST_F(GraphClient, UnauthorizedRenewsOnce) {
  // 401, renewal, 200: the second attempt carries the new token.
  fake->script(kToken, {{200, renewed()}});
  // The token endpoint and /me have separate scripts, so the renewal between the two requests uses
  // up no reply here.
  fake->script(kMe, {{401, "expired"}, {200, R"({"displayName":"Ann"})"}});
  auto g = signed_in();
  auto answer = graph::request(*g, http::Method::Get, "/me");
  ASSERT_TRUE(answer.ok());
  auto seen = fake->seen(kMe);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].authorization, std::string("Bearer ") + kNewAccess);

  // Two 401s: the second body.
  fake->clear();
  fake->script(kToken, {{200, renewed()}});
  fake->script(kMe, {{401, "first"}, {401, "second"}});
  answer = graph::request(*g, http::Method::Get, "/me");
  // The second body shows that the repeat was sent and that its 401 was final. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(answer.error, (graph::GraphError{401, "second"}));

  // A renewal that is refused signs out.
  fake->clear();
  // The caller sees "Not signed in" and not the first 401's body, because the refused renewal
  // drops the tokens and deletes their file.
  fake->script(kToken, {{400, R"({"error":"invalid_grant","error_description":"revoked"})"}});
  fake->script(kMe, {{401, "first"}});
  answer = graph::request(*g, http::Method::Get, "/me");
  EXPECT_EQ(answer.error, (graph::GraphError{401, "Not signed in"}));
  EXPECT_FALSE(g->is_signed_in());
  EXPECT_FALSE(std::filesystem::exists(token_path()));
}

// Separates requests that may have reached the server from those that can't have. A lost GET is
// tried three times in all, while a POST is repeated only if the connection was never made.
TEST_F(GraphClient, TransportFailuresAndWhatIsRepeated) {
  auto o = options();
  // Real time passes here: the fake answers after 1000 ms, well past this limit of 300 ms.
  o.timeout = milliseconds(300);
  const Reply lost{200, "{}", {}, 1'000};  // answered after the client gave up
  auto g = signed_in(3600, o);

  // A GET lost on attempts 0 and 1 waits 0.5 s and 1 s, then succeeds.
  fake->script(kMe, {lost, lost, {200, R"({"displayName":"Ann"})"}});
  EXPECT_TRUE(graph::request(*g, http::Method::Get, "/me").ok());
  EXPECT_EQ(seen_waits(), (std::vector<milliseconds>{milliseconds(500), s(1)}));

  // Lost three times: 503 with the HTTP layer's sentence, not libcurl's words.
  waits.clear();
  // All three attempts are lost, so there are two waits: in contrast to throttling, the last
  // attempt is not followed by one.
  fake->script(kMe, {lost});
  auto answer = graph::request(*g, http::Method::Get, "/me");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->status, 503);
  EXPECT_EQ(answer.error->body, "The server didn't answer in time.");
  EXPECT_EQ(seen_waits().size(), 2u);

  // A POST the server may have carried out is sent once.
  waits.clear();
  const char* send = "POST graph.microsoft.com/v1.0/me/sendMail";
  // The 202 would make a repeat succeed, so the expected failure shows there was none. Repeating
  // could send the mail twice.
  fake->script(send, {lost, {202, ""}});
  answer = graph::request(*g, http::Method::Post, "/me/sendMail", util::json::make_object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->status, 503);
  EXPECT_EQ(fake->seen(send).size(), 1u);
  EXPECT_TRUE(seen_waits().empty());

  // One refused at connect is repeated: nothing went out.
  auto closed = options();
  // Sends the connection to a local port where nothing is expected to listen, so it fails before
  // any byte of the request leaves.
  closed.trust.connect_to = {{"graph.microsoft.com", 443, "127.0.0.1", 1}};
  auto unreachable = signed_in(3600, closed);
  waits.clear();
  answer =
      graph::request(*unreachable, http::Method::Post, "/me/sendMail", util::json::make_object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->status, 503);
  EXPECT_EQ(graph::graph_failure(*answer.error).message(),
            "HTTP 503: Couldn't connect to the server. Check your connection.");
  EXPECT_EQ(seen_waits(), (std::vector<milliseconds>{milliseconds(500), s(1)}));

  // The sign-in service out of reach when the token needs renewing.
  closed.trust.connect_to.push_back({"login.microsoftonline.com", 443, "127.0.0.1", 1});
  // A lifetime of 0 is inside the renewal margin, so a new token is needed before /me can be
  // asked. The options are passed by value, so the route just added doesn't affect the earlier
  // client.
  auto expired = signed_in(0, closed);
  answer = graph::request(*expired, http::Method::Get, "/me");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->body, "Couldn't connect to the server. Check your connection.");
}

TEST_F(GraphClient, TheBearerGoesOnlyToGraph) {
  auto g = signed_in();
  // A refusal names only the scheme, host and port as written, so "?token=1" in the last case
  // stays out of the error text. The host that merely begins with graph.microsoft.com and the path
  // /v1.0.evil show that a plain prefix match isn't enough.
  const struct {
    const char* address;
    const char* refused;  // nullptr: sent
  } cases[] = {
      {"https://graph.microsoft.com/v1.0/me", nullptr},
      {"http://graph.microsoft.com/v1.0/me", "http://graph.microsoft.com"},
      {"https://graph.microsoft.com:443/v1.0/me", "https://graph.microsoft.com:443"},
      {"https://graph.microsoft.com/v1.0.evil/me", "https://graph.microsoft.com"},
      {"https://graph.microsoft.com.other.tamsivane.test/v1.0/me",
       "https://graph.microsoft.com.other.tamsivane.test"},
      {"https://other.tamsivane.test/v1.0/me?token=1", "https://other.tamsivane.test"},
  };
  fake->script(kMe, {{200, "{}"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto answer = graph::request(*g, http::Method::Get, c.address);
    if (!c.refused) {
      EXPECT_TRUE(answer.ok());
      continue;
    }
    ASSERT_FALSE(answer.ok());
    // Status 0 means that no request was sent.
    EXPECT_EQ(*answer.error,
              (graph::GraphError{
                  0, std::string("Refused an address outside Microsoft Graph: ") + c.refused}));
  }
  // A next link to another host ends the paging before anything is sent there.
  fake->script(
      "GET graph.microsoft.com/v1.0/me/messages",
      {{200,
        R"({"value":[1],"@odata.nextLink":"https://other.tamsivane.test/v1.0/me/messages?p=2"})"}});
  // The first page arrives with one item, but the refused link fails the whole call, so no partial
  // list is returned.
  auto pages = graph::get_all_pages(*g, "/me/messages");
  ASSERT_FALSE(pages.ok());
  EXPECT_EQ(pages.error().message(),
            "Refused an address outside Microsoft Graph: https://other.tamsivane.test");
  EXPECT_EQ(pages.error().kind(), util::ErrorKind::Other);
  // Looks through all recorded requests, so one under an unexpected path would be noticed too.
  for (const auto& seen : fake->seen()) EXPECT_NE(seen.host, "other.tamsivane.test");
}

// Three pages give the items 1, 2 and 3. The middle one has no "value": it adds nothing, but its
// link is still followed.
TEST_F(GraphClient, PagingFollowsNextLinks) {
  auto g = signed_in();
  const std::string base = "https://graph.microsoft.com/v1.0/me/messages";
  fake->script("GET graph.microsoft.com/v1.0/me/messages",
               {{200, R"({"value":[1,2],"@odata.nextLink":")" + base + R"(?p=2"})"},
                {200, R"({"@odata.nextLink":")" + base + R"(?p=3"})"},  // no "value"
                {200, R"({"value":[3]})"}});
  auto items = graph::get_all_pages(*g, "/me/messages", {"odata.maxpagesize=2"});
  ASSERT_TRUE(items.ok()) << items.error().full();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[2].integer, 3);
  auto seen = fake->seen("GET graph.microsoft.com/v1.0/me/messages");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].target, "/v1.0/me/messages?p=3");
  // The caller's preference is repeated on later pages, since a next link carries only an address.
  EXPECT_EQ(seen[2].prefer, R"(IdType="ImmutableId", odata.maxpagesize=2)");

  // Scripting a key again replaces its earlier replies, so the next walk meets the 403 on its
  // first page.
  fake->script("GET graph.microsoft.com/v1.0/me/messages",
               {{403, R"({"error":{"message":"Denied"}})"}});
  items = graph::get_all_pages(*g, "/me/messages");
  ASSERT_FALSE(items.ok());
  EXPECT_EQ(items.error().message(), "HTTP 403: Denied");
  EXPECT_EQ(items.error().kind(), util::ErrorKind::Refused);
}

// Limits on the size and on the number of values in one answer. Going over either is final, even
// for a 503, which would otherwise be retried.
TEST_F(GraphClient, AnAnswerTooLargeToReadIsRefusedAndNotAskedAgain) {
  auto o = options();
  o.answer_limit = 64 * 1024;
  o.answer_values = 1000;
  auto g = signed_in(3600, o);
  std::string dense = R"({"value":[)";
  // Gives 1501 empty arrays in about 4.5 KB of text, far below the 64 KB limit, so only the limit
  // of 1000 values can stop this answer.
  for (int i = 0; i < 1500; ++i) dense += "[],";
  dense += "[]]}";
  // The last case holds 5000 commas in one string. It must be read, so counting values can't
  // simply count commas.
  const struct {
    const char* name;
    Reply reply;
    const char* error;  // none: read
  } cases[] = {
      {"long text", {200, R"({"value":")" + std::string(200'000, 'x') + R"("})"},
       "The server's answer is larger than 64 KB"},
      {"long error answer", {503, std::string(200'000, 'x')},
       "The server's answer is larger than 64 KB"},
      {"many small values", {200, dense}, "The server's answer has more than 1000 values"},
      {"commas inside text", {200, R"({"value":")" + std::string(5000, ',') + R"("})"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    fake->script(kMe, {c.reply});
    auto answer = graph::request(*g, http::Method::Get, "/me");
    EXPECT_EQ(fake->seen(kMe).size(), 1u) << "asked once";
    if (!c.error) {
      EXPECT_TRUE(answer.ok()) << graph::error_text(*answer.error);
      continue;
    }
    ASSERT_FALSE(answer.ok());
    // The status is 0 even when the server sent 200 or 503, which makes the failure kind Other and
    // not Connection.
    EXPECT_EQ(*answer.error, (graph::GraphError{0, c.error}));
    EXPECT_EQ(graph::graph_failure(*answer.error).kind(), util::ErrorKind::Other);
  }
}

// A server can keep a list going by looping or by always linking onward. Each case is one such
// server, with the error that ends the walk and the number of pages asked for by then.
TEST_F(GraphClient, EveryPagingWalkEnds) {
  const std::string root = "https://graph.microsoft.com/v1.0";
  struct Case {
    const char* name;
    // The next link of the page at `target` ("/v1.0/me/messages?..."), the
    // nth asked for (0 first); none ends the list.
    std::function<std::optional<std::string>(const std::string& target, int nth)> next;
    // Changes the options before the client is created. An empty function leaves the default
    // limits, which the loop cases don't reach.
    std::function<void(graph::GraphOptions&)> limit;
    const char* error;
    int asked;  // pages the fake was asked for
  };
  // The loop of three asks for the bare address, then p=0, p=1 and p=2, whose link to p=0 is
  // refused: 4 pages. For memory, ten pages hold 1,000,000 bytes of text, under 1,048,576, and the
  // eleventh passes it. For time, ten pages of one second each reach the limit of 10 s.
  const Case cases[] = {
      {"a page linking to itself",
       [&](const std::string& target, int) { return root + target.substr(5); },
       [](graph::GraphOptions&) {},
       "Stopped reading a list: the server linked back to a page it had already sent", 1},
      {"a link back to the first page as an address",
       [&](const std::string& target, int) {
         // The walk began with the relative path "/me/messages" and is linked back by full
         // address, so both forms must count as the same page. The bare page and ?p=1 are asked
         // for, hence 2.
         return target.find('?') == std::string::npos ? root + "/me/messages?p=1"
                                                      : root + "/me/messages";
       },
       [](graph::GraphOptions&) {},
       "Stopped reading a list: the server linked back to a page it had already sent", 2},
      {"a loop of three",
       [&](const std::string&, int nth) { return root + "/me/messages?p=" + std::to_string(nth % 3); },
       [](graph::GraphOptions&) {},
       "Stopped reading a list: the server linked back to a page it had already sent", 4},
      {"pages without end",
       [&](const std::string&, int nth) { return root + "/me/messages?p=" + std::to_string(nth); },
       [](graph::GraphOptions& o) { o.walk_pages = 25; },
       "Stopped reading a list after 25 pages: the server kept sending more", 25},
      {"pages that add up",
       [&](const std::string&, int nth) { return root + "/me/messages?p=" + std::to_string(nth); },
       [](graph::GraphOptions& o) { o.walk_memory = 1 << 20; },
       "Stopped reading a list: what the server sent would take more than 1 MB of memory", 11},
      {"pages that take their time",
       [&](const std::string&, int nth) { return root + "/me/messages?p=" + std::to_string(nth); },
       [](graph::GraphOptions& o) { o.walk_deadline = s(10); },
       "Stopped reading a list after 10 seconds: the server kept it going", 10},
  };
  // Each page: 100 KB of text, and a second on the walk's clock.
  std::atomic<int64_t> monotonic{0};
  // Leaves the outer object open, so the handler can add a next link before it closes the brace.
  const std::string item = R"({"value":[")" + std::string(100'000, 'x') + R"("])";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    std::atomic<int> asked{0};
    fake->handle([&](const httplib::Request& req, Reply& reply) {
      if (req.path != "/v1.0/me/messages") return false;
      // A second passes with each page. The counter isn't reset between cases, so a walk has to
      // measure from its own start.
      monotonic += 1000;
      // Passes 0 for the first page and counts the request in the same step.
      auto next = c.next(req.target, asked++);
      reply = {200, item +
                        (next ? R"(,"@odata.nextLink":")" + *next + "\"" : std::string()) + "}"};
      return true;
    });
    auto o = options();
    // Only this clock moves. The one that decides token expiry stands still, so a long walk needs
    // no renewal.
    o.monotonic_ms = [&] { return monotonic.load(); };
    c.limit(o);
    auto g = signed_in(3600, o);
    auto items = graph::get_all_pages(*g, "/me/messages");
    ASSERT_FALSE(items.ok());
    EXPECT_EQ(items.error().message(), c.error);
    EXPECT_EQ(items.error().kind(), util::ErrorKind::Other) << "the sync goes on with the next";
    EXPECT_EQ(asked.load(), c.asked);

    // The next walk is a walk of its own.
    fake->handle([&](const httplib::Request& req, Reply& reply) {
      if (req.path != "/v1.0/me/messages") return false;
      reply = {200, req.target.find('?') == std::string::npos
                        ? R"({"value":[1],"@odata.nextLink":")" + root + R"(/me/messages?p=2"})"
                        : std::string(R"({"value":[2]})")};
      return true;
    });
    // Uses the same client and an address it has already visited. It succeeds only if visited
    // pages, page count, memory and time start anew with each walk.
    auto again = graph::get_all_pages(*g, "/me/messages");
    ASSERT_TRUE(again.ok()) << again.error().full();
    EXPECT_EQ(again->size(), 2u);
  }
  // The handler refers to local variables of this test, so it must be removed before they go out
  // of scope.
  fake->handle(nullptr);
}

// 21 requests don't fit in one batch, so they go out as 20 and 1. Answers are matched by an id
// that is the request's position within its batch, and results come back in the caller's order.
TEST_F(GraphClient, BatchMatchesAnswersById) {
  auto g = signed_in();
  std::vector<graph::Value> requests;
  for (int i = 0; i < 21; ++i) {
    auto r = util::json::make_object();
    util::json::set_member(r, "method", util::json::make_string("GET"));
    util::json::set_member(r, "url", util::json::make_string("/me/messages/m" + std::to_string(i)));
    // Only request 1 has a body, so only it should be given a Content-Type header of its own.
    if (i == 1) util::json::set_member(r, "body", util::json::make_object());
    requests.push_back(std::move(r));
  }
  // Out of order, "3" missing, "5" twice (the first counts), a 404 inside,
  // one without an id.
  std::string first = R"({"responses":[)";
  // Counts down, so the answers arrive in reverse and matching them by position would fail.
  for (int i = 19; i >= 0; --i) {
    if (i == 3) continue;
    // Comes just before the regular "5" with status 200, so the 409 is expected to win.
    if (i == 5) first += R"({"id":"5","status":409,"body":{"n":"first"}},)";
    first += R"({"id":")" + std::to_string(i) + R"(","status":)" + (i == 7 ? "404" : "200") +
             R"(,"body":{"n":)" + std::to_string(i) + "}},";
  }
  // This entry has no id and must be skipped. It also closes the list after the trailing comma
  // left by the loop.
  first += R"({"status":500}]})";
  // The second batch numbers its requests from 0 again, so its answer belongs to result 20. The id
  // "+0" is read as the number 0.
  fake->script("POST graph.microsoft.com/v1.0/$batch",
               {{200, first}, {200, R"({"responses":[{"id":"+0","status":201}]})"}});

  auto answers = graph::batch(*g, requests);
  ASSERT_TRUE(answers.ok()) << answers.error().full();
  ASSERT_EQ(answers->size(), 21u);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const auto& a = (*answers)[i];
    if (i == 3) {
      // A request without an answer keeps its place with status 0 and a null body, and the batch
      // as a whole still succeeds.
      EXPECT_EQ(a.status, 0);
      EXPECT_TRUE(a.body.is_null());
    } else if (i == 5) {
      EXPECT_EQ(a.status, 409);
    } else {
      EXPECT_EQ(a.status, i == 7 ? 404 : 200);
      EXPECT_EQ(graph::json_int(a.body, "n"), i);
    }
  }
  EXPECT_EQ((*answers)[20].status, 201);
  EXPECT_TRUE((*answers)[20].body.is_null());

  auto seen = fake->seen("POST graph.microsoft.com/v1.0/$batch");
  ASSERT_EQ(seen.size(), 2u);
  auto sent = util::json::parse(seen[0].body);
  ASSERT_TRUE(sent.ok());
  const auto& list = graph::json_items(*sent, "requests");
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(graph::json_str(list[19], "id"), "19");
  EXPECT_EQ(util::json::write_sorted(*graph::json_member(list[1], "headers")),
            R"({"Content-Type":"application/json"})");
  EXPECT_FALSE(graph::json_has(list[0], "headers"));
  EXPECT_NE(seen[1].body.find(R"("id":"0")"), std::string::npos);
  EXPECT_EQ(seen[0].content_type, "application/json");

  // An empty list gives an empty result without a request: the count stays at the two batches
  // above.
  EXPECT_TRUE(graph::batch(*g, {})->empty());
  EXPECT_EQ(fake->seen("POST graph.microsoft.com/v1.0/$batch").size(), 2u);
}

// A token is renewed when fewer than 120 seconds are left: 119 renews and 120 doesn't. The rest
// checks which parts of a token answer are taken over and which old ones are kept.
TEST_F(GraphClient, RenewalMarginAndTokenAnswers) {
  for (int64_t lifetime : {119, 120}) {
    SCOPED_TRACE(lifetime);
    fake->clear();
    fake->script(kToken, {{200, renewed()}});
    auto g = signed_in(lifetime);
    auto token = graph::access_token(*g);
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(*token, lifetime == 119 ? kNewAccess : kAccess);
    EXPECT_EQ(fake->seen(kToken).size(), lifetime == 119 ? 1u : 0u);
  }
  // The loop clears the fake before each round, so this sees only the 120-second round.
  auto sent = fake->seen(kToken);
  ASSERT_EQ(sent.size(), 0u);

  // A lifetime counts only if it is a whole JSON number that fits. Text, a fraction and a 20-digit
  // number beyond 64 bits all fall back to 3600 seconds.
  const struct {
    const char* name;
    std::string answer;
    std::string refresh, id_token;
    int64_t lifetime;
  } cases[] = {
      {"all given", renewed(), "RT-renewed-secret", "ID-new", 3600},
      {"no refresh or id token keeps the old", renewed(""), kRefresh, "ID-old", 3600},
      {"a lifetime of its own", renewed("", "7200"), kRefresh, "ID-old", 7200},
      {"expires_in as text", renewed("", R"("7200")"), kRefresh, "ID-old", 3600},
      {"expires_in as a fraction", renewed("", "7200.5"), kRefresh, "ID-old", 3600},
      {"expires_in too large", renewed("", "99999999999999999999"), kRefresh, "ID-old", 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    fake->script(kToken, {{200, c.answer}});
    auto g = signed_in();
    // Renews on request, although the current token still has an hour left.
    ASSERT_TRUE(graph::renew_tokens(*g).ok());
    auto t = g->tokens();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->access, kNewAccess);
    EXPECT_EQ(t->refresh, c.refresh);
    EXPECT_EQ(t->id_token, c.id_token);
    EXPECT_EQ(t->expires_at, kNow + c.lifetime);
    // The file is the record, sealed.
    auto back = graph::GraphBackend::create("", "", token_path(), options());
    // A second client reads the tokens back from the file, so this checks both the saved content
    // and that the same key opens it.
    EXPECT_EQ((*back)->tokens(), t);
  }

  fake->clear();
  // A 200 with an empty access token is a failure, and the refresh token beside it isn't taken
  // over either.
  fake->script(kToken, {{200, R"({"access_token":"","refresh_token":"x"})"}});
  auto g = signed_in();
  auto renewal = graph::renew_tokens(*g);
  ASSERT_FALSE(renewal.ok());
  EXPECT_EQ(renewal.error().message(), "token endpoint returned no access token");
  EXPECT_EQ(g->tokens()->access, kAccess);
  // The file is still the plain text written by signed_in(). A save would have sealed it.
  EXPECT_EQ(read(token_path()), tokens_json(kNow + 3600));
}

// If the refusal points to missing consent, the client asks once more with fewer scopes. Here the
// error is invalid_grant, but the code in its description marks it as a consent problem.
TEST_F(GraphClient, RefreshGrantAndConsentRetry) {
  fake->script(kToken,
               {{400, R"({"error":"invalid_grant","error_description":"AADSTS65001: consent"})"},
                {200, renewed()}});
  auto g = signed_in();
  ASSERT_TRUE(graph::renew_tokens(*g).ok());
  auto sent = fake->seen(kToken);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].content_type, "application/x-www-form-urlencoded");
  const std::string full = graph::url_encode(graph::SIGN_IN_SCOPES);
  EXPECT_EQ(sent[0].body, "client_id=" + std::string(graph::kDefaultClientId) +
                              "&grant_type=refresh_token&refresh_token=" + kRefresh +
                              "&scope=" + full);
  // Cuts the list at its last space, so the second request asks for all scopes but the last.
  std::string reduced(graph::SIGN_IN_SCOPES.substr(0, graph::SIGN_IN_SCOPES.rfind(' ')));
  // The 7 skips "&scope=" itself. The scope is the last field of the form, so the rest of the body
  // is its value.
  EXPECT_EQ(sent[1].body.substr(sent[1].body.find("&scope=") + 7), graph::url_encode(reduced));
  // Pins the length of the scope list, so a change to the list has to be made here as well.
  EXPECT_EQ(graph::SIGN_IN_SCOPES.size(), 262u);

  // Each consent sign, and a final refusal that signs out.
  for (const char* first :
       {R"({"error":"x","error_description":"AADSTS70000"})", R"({"error":"invalid_scope"})",
        R"({"error":"x","suberror":"consent_required"})"}) {
    SCOPED_TRACE(first);
    fake->clear();
    fake->script(kToken,
                 {{400, first}, {400, R"({"error":"invalid_grant","error_description":"Gone."})"}});
    g = signed_in();
    auto renewal = graph::renew_tokens(*g);
    ASSERT_FALSE(renewal.ok());
    // The text comes from the second answer's description. The refusal that started the retry
    // isn't shown.
    EXPECT_EQ(renewal.error().message(), "Session expired, please sign in again: Gone.");
    EXPECT_EQ(fake->seen(kToken).size(), 2u);
    EXPECT_FALSE(g->is_signed_in());
    EXPECT_FALSE(std::filesystem::exists(token_path()));
  }
  // Not a consent problem: no second ask.
  fake->clear();
  fake->script(kToken, {{400, R"({"error":"invalid_grant"})"}});
  g = signed_in();
  // Without a description, the sentence ends after the colon and space.
  EXPECT_EQ(graph::renew_tokens(*g).error().message(), "Session expired, please sign in again: ");
  EXPECT_EQ(fake->seen(kToken).size(), 1u);
}

TEST_F(GraphClient, TokenFileAtRest) {
  // A plain file loads, and the next save seals it at mode 0600.
  fake->script(kToken, {{200, renewed()}});
  auto g = signed_in();
  ASSERT_TRUE(g->is_signed_in());
  ASSERT_TRUE(graph::renew_tokens(*g).ok());
  std::string stored = read(token_path());
  // rfind from position 0 can match only at the start, so this checks that the file begins with
  // the mark.
  EXPECT_EQ(stored.rfind(secrets::kSealedMark, 0), 0u);
  EXPECT_EQ(stored.find(kNewAccess), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(token_path().c_str(), &st), 0);
  // The mask removes the file type bits and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // A sealed file whose key can't be had: signed out, the file kept.
  keys->locked = true;
  auto locked = make(options());
  EXPECT_FALSE(locked->is_signed_in());
  // The file must survive, because unlocking the keys makes it usable again, as the client created
  // below shows.
  EXPECT_EQ(read(token_path()), stored);
  // Counts the whole test so far: loading the plain file and sealing it logged nothing, and the
  // locked key logged one line.
  EXPECT_EQ(logs.size(), 1u);
  keys->locked = false;
  EXPECT_TRUE(make(options())->is_signed_in());

  // Files that leave the client signed out.
  for (const char* text : {"not json", R"({"access":"a","expires_at":1})", "sealed:v1:***"}) {
    // The second text lacks a refresh token, without which the client isn't signed in even though
    // an access token is there.
    write(token_path(), text);
    EXPECT_FALSE(make(options())->is_signed_in()) << text;
  }
  // The access token expired long ago, but the refresh token is enough to count as signed in.
  // Scope and id token may be missing.
  write(token_path(), R"({"access":"a","refresh":"r","expires_at":1})");
  EXPECT_TRUE(make(options())->is_signed_in());

  // No secret store: written unsealed, private.
  auto plain = options();
  plain.sealer = nullptr;
  fake->script(kToken, {{200, renewed()}});
  auto unsealed = signed_in(3600, plain);
  ASSERT_TRUE(graph::renew_tokens(*unsealed).ok());
  // An opening brace shows plain JSON, since a sealed file begins with the mark instead.
  EXPECT_EQ(read(token_path()).front(), '{');

  // Sign-out without a file is fine.
  unsealed->sign_out();
  // The first call has deleted the file, so this one finds neither tokens nor a file.
  unsealed->sign_out();
  EXPECT_FALSE(std::filesystem::exists(token_path()));
}

// The log says once per process that tokens are stored unsealed, however
// many clients store them.
TEST_F(GraphClient, StoringUnsealedIsSaidOnce) {
  auto plain = options();
  plain.sealer = nullptr;
  fake->script(kToken, {{200, renewed()}});
  auto first = signed_in(3600, plain);
  ASSERT_TRUE(graph::renew_tokens(*first).ok());
  // Said here, or already by an earlier case of this process.
  ASSERT_LE(logs.size(), 1u);
  if (!logs.empty()) {
    EXPECT_NE(logs[0].find("unsealed"), std::string::npos) << logs[0];
  }

  std::vector<std::string> later_logs;
  // The first client has its own copy of the options and still logs to the fixture. Only the
  // second one writes to this list.
  plain.log = [&](std::string_view line) { later_logs.emplace_back(line); };
  auto second = signed_in(3600, plain);
  ASSERT_TRUE(graph::renew_tokens(*second).ok());
  EXPECT_EQ(read(token_path()).front(), '{');
  // The text after << is evaluated only if the check fails, when the list has at least one line to
  // show.
  EXPECT_TRUE(later_logs.empty()) << later_logs.front();
}

TEST_F(GraphClient, AWriteFailureKeepsTheTokensInMemory) {
  auto folder = dir.path() / "data";
  std::filesystem::create_directory(folder);
  write(folder / "tokens.json", tokens_json(kNow + 3600));
  // Calls create directly because make() is tied to token_path(), and this test needs a folder it
  // can delete.
  auto g = *graph::GraphBackend::create("", "", folder / "tokens.json", options());
  ASSERT_TRUE(g->is_signed_in());
  // With its folder gone, the file can't be written, while the tokens already loaded stay in
  // memory.
  std::filesystem::remove_all(folder);
  fake->script(kToken, {{200, renewed()}});
  auto renewal = graph::renew_tokens(*g);
  ASSERT_FALSE(renewal.ok());
  EXPECT_EQ(renewal.error().message(), "write " + (folder / "tokens.json").string());
  // New tokens replace the old ones in memory only after they are saved, so the old access token
  // is still there although the server granted a new one.
  EXPECT_EQ(g->tokens()->access, kAccess);
}

// Two renewals on one client write the same file at about the same time. Their results are
// discarded, because what counts is the file they leave.
TEST_F(GraphClient, ConcurrentRenewalsLeaveOneValidFile) {
  fake->script(kToken, {{200, renewed()}});
  auto g = signed_in();
  std::thread a([&] { (void)graph::renew_tokens(*g); });
  std::thread b([&] { (void)graph::renew_tokens(*g); });
  a.join();
  b.join();
  // A new client must read the file from disk, so this would fail if the two writes had mixed or
  // cut it short.
  auto back = make(options());
  ASSERT_TRUE(back->is_signed_in());
  EXPECT_EQ(back->tokens()->access, kNewAccess);
}

// Spaces around a client id are trimmed, and an id of only whitespace gives the default. A tenant
// is kept exactly as given, spaces included, and only an empty one becomes "organizations".
TEST_F(GraphClient, ConstructionSettings) {
  const struct {
    const char *client_id, *tenant, *want_id, *want_tenant;
  } cases[] = {
      {"", "", graph::kDefaultClientId.data(), "organizations"},
      {"  \t", "contoso.com", graph::kDefaultClientId.data(), "contoso.com"},
      {" my-app ", " spaced ", "my-app", " spaced "},
  };
  for (const auto& c : cases) {
    auto g = graph::GraphBackend::create(c.client_id, c.tenant, token_path(), options());
    ASSERT_TRUE(g.ok());
    EXPECT_EQ((*g)->client_id(), c.want_id);
    EXPECT_EQ((*g)->tenant(), c.want_tenant);
    // No file has been written at this point, so creating a client succeeds but leaves it signed
    // out.
    EXPECT_FALSE((*g)->is_signed_in());
  }
  auto g = signed_in();
  g->sign_out();
  EXPECT_EQ(graph::request(*g, http::Method::Get, "/me").error,
            (graph::GraphError{401, "Not signed in"}));
}

// The text is the message inside a Graph error body, or the raw body if there is none or it isn't
// a string, as with 7. Statuses 401, 408, 429 and the 5xx ones here count as Connection, the other
// 4xx ones as Refused. Status 0 is Other and gets no "HTTP" prefix.
TEST(GraphErrors, TextsAndKinds) {
  const struct {
    uint16_t status;
    const char* body;
    const char* text;
    util::ErrorKind kind;
  } cases[] = {
      {400, R"({"error":{"code":"X","message":"Bad id."}})", "HTTP 400: Bad id.",
       util::ErrorKind::Refused},
      {404, "not json", "HTTP 404: not json", util::ErrorKind::Refused},
      {403, R"({"error":{"message":7}})", R"(HTTP 403: {"error":{"message":7}})",
       util::ErrorKind::Refused},
      {401, "Not signed in", "HTTP 401: Not signed in", util::ErrorKind::Connection},
      {408, "", "HTTP 408: ", util::ErrorKind::Connection},
      {429, "throttled", "HTTP 429: throttled", util::ErrorKind::Connection},
      {503, "down", "HTTP 503: down", util::ErrorKind::Connection},
      // A busy or broken server never costs a change an attempt.
      {500, "", "HTTP 500: ", util::ErrorKind::Connection},
      {502, "Bad Gateway", "HTTP 502: Bad Gateway", util::ErrorKind::Connection},
      {504, "", "HTTP 504: ", util::ErrorKind::Connection},
      // No answer at all: the address was refused before sending.
      {0, "Refused an address outside Microsoft Graph: https://x",
       "Refused an address outside "
       "Microsoft Graph: https://x",
       util::ErrorKind::Other},
  };
  for (const auto& c : cases) {
    auto e = graph::graph_failure({c.status, c.body});
    EXPECT_EQ(e.message(), c.text);
    EXPECT_EQ(e.kind(), c.kind) << c.text;
  }
}

// The kind "primary" gives /me and ignores the address. Other kinds put the address into the path,
// where / ? # % and spaces must be escaped or they would change the path, while + and @ stay as
// they are.
TEST(GraphAddresses, MailboxBase) {
  EXPECT_EQ(graph::mailbox_base("primary", "me@example.com"), "/me");
  EXPECT_EQ(graph::mailbox_base("shared", "team+sales@example.com"),
            "/users/team+sales@example.com");
  EXPECT_EQ(graph::mailbox_base("delegate", "a/b?c#d%e f"), "/users/a%2Fb%3Fc%23d%25e%20f");
  // Both occurrences are removed, and the leading and doubled spaces go too, leaving single spaces
  // between scopes.
  EXPECT_EQ(graph::scopes_without_mailbox_settings(
                " a  MailboxSettings.ReadWrite b MailboxSettings.ReadWrite"),
            "a b");
}

}  // namespace
