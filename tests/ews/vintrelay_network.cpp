// Discovery, Autodiscover and the REST API over the network: the HTTPS fake
// of vnr_fakes.hpp reached under the real resolver names and the test host
// names through connect-to entries, and the plain fake behind
// TAMSIVANE_VNR_BASE. No request ever leaves the machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ews/ews.hpp"
#include "ews/vintrelay.hpp"
#include "util/json_tree.hpp"
#include "vnr_fakes.hpp"

namespace ews {
namespace {

using vnr_test::autodiscover_xml;
using vnr_test::FakeService;
using vnr_test::Reply;

using vnr_test::test_ca;

// Keeps order and repeats, so comparing the result with a list also checks how often and in which
// order hosts were asked. Without a colon find gives npos and substr keeps the whole name;
// "a.test:8443" becomes "a.test".
std::vector<std::string> hosts(const std::vector<vnr_test::Seen>& seen) {
  std::vector<std::string> out;
  for (const auto& s : seen) out.push_back(s.host.substr(0, s.host.find(':')));
  return out;
}

// An SRV record is type 33 and its data reads priority, weight, port, target. The capitals and the
// final dot are deliberate: the lookup has to hand back "target.example".
const char* kSrvAnswer =
    R"({"Status": 0, "Answer": [{"type": 33, "data": "0 0 443 Target.Example."}]})";

// Runs discovery, Autodiscover and REST under https host names. The connect-to trust is global to
// the process, so a test that installs its own fake replaces the one set here, and TearDown clears
// whichever came last.
class VintrelayNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAMSIVANE_VNR_BASE");
    // The trust both accepts the test CA and sends the known host names to this fake's port.
    // Without it the lookups would go out to the real resolvers.
    http::set_test_trust(fake_.trust(test_ca()));
  }
  void TearDown() override {
    // The fake dies with the fixture, so trust left behind would point the next test at a closed
    // port.
    http::set_test_trust({});
    ::unsetenv("TAMSIVANE_VNR_BASE");
  }
  // Passing a CA makes the fake speak https; a FakeService built without one, as in VintrelayRest,
  // speaks plain http.
  FakeService fake_{&test_ca()};
};

// Covers the single lookup first, then which answers end the search and which pass it on to the
// second resolver.
TEST_F(VintrelayNetwork, SrvLookupAsksTheResolversInTurn) {
  // Only the first resolver is scripted with a record, so the one request counted below also shows
  // that a good answer ends the search.
  fake_.script("GET cloudflare-dns.com /dns-query", {200, kSrvAnswer});
  EXPECT_EQ(srv_lookup("example.test"), "target.example");
  auto asked = fake_.seen();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query, "name=_autodiscover._tcp.example.test&type=SRV");
  EXPECT_EQ(asked[0].accept, "application/dns-json");
  EXPECT_EQ(asked[0].agent, "Tamsivane/0.3.6");

  // One row gives the first resolver's reply, the expected target and the hosts the fake must have
  // seen, in order.
  struct Case {
    const char* what;
    std::optional<Reply> first;  // nothing: unreachable
    std::optional<std::string> target;
    std::vector<std::string> asked;
  };
  // An answer with status 0 or 3 (no such name) is final, even when no record in it can be used:
  // 33.0 is not the integer 33, so that record is passed over. Status 2 (server failure), a body
  // that isn't JSON or a failed connection moves on to the second resolver.
  const Case cases[] = {
      {"name doesn't exist: the second isn't asked",
       Reply{200, R"({"Status": 3})"},
       std::nullopt,
       {"cloudflare-dns.com"}},
      {"no usable record",
       Reply{200, R"({"Status": 0, "Answer": [{"type": 33.0, "data": "0 0 443 a.test"}]})"},
       std::nullopt,
       {"cloudflare-dns.com"}},
      {"server failure: the second answers",
       Reply{200, R"({"Status": 2})"},
       "target.example",
       {"cloudflare-dns.com", "dns.google"}},
      {"not JSON: the second answers",
       Reply{500, "<html>"},
       "target.example",
       {"cloudflare-dns.com", "dns.google"}},
      {"unreachable: the second answers", std::nullopt, "target.example", {"dns.google"}},
  };
  for (const auto& c : cases) {
    // A new fake for each row keeps seen() free of requests from the rows before.
    FakeService f(&test_ca());
    auto t = f.trust(test_ca());
    // Sends the first resolver's name to a port with no listener. The connection fails before the
    // fake can record anything, which is why this row expects dns.google alone in the list.
    if (!c.first)
      for (auto& e : t.connect_to)
        if (e.host == "cloudflare-dns.com") e.target_port = imap::testing::free_port();
    http::set_test_trust(t);
    if (c.first) f.script("GET cloudflare-dns.com /dns-query", *c.first);
    // Scripted even for rows that expect no target: if the second resolver were asked by mistake,
    // the lookup would return "target.example" and the row would fail.
    f.script("GET dns.google /resolve", {200, kSrvAnswer});
    EXPECT_EQ(srv_lookup("example.test"), c.target) << c.what;
    EXPECT_EQ(hosts(f.seen()), c.asked) << c.what;
    // The two resolvers use different paths. The host is matched by prefix because it may carry a
    // port.
    for (const auto& s : f.seen())
      EXPECT_EQ(s.path, s.host.rfind("dns.google", 0) == 0 ? "/resolve" : "/dns-query");
  }
}

// Candidates are tried in a fixed order: the SRV target if there is one, then mail. plus the
// domain, then the bare domain. The first usable answer ends the search.
TEST_F(VintrelayNetwork, DiscoveryAsksCandidatesForLoginOptions) {
  // The spaces and capitals must not reach the lookups: the SRV query below carries vnr.test in
  // lower case.
  auto found = discover_vintrelay_server(" Ann@VNR.test ");
  ASSERT_TRUE(found.ok()) << found.error().full();
  // The base comes from the host named in the answer, not from the host that was asked, which was
  // mail.vnr.test.
  EXPECT_EQ(found->base, "https://vnr.test");
  EXPECT_TRUE(found->microsoft);
  EXPECT_FALSE(found->passkeys);
  auto asked = fake_.seen("/mail/api/login/options");
  ASSERT_EQ(hosts(asked), std::vector<std::string>{"mail.vnr.test"});
  // Discovery runs before anyone has signed in, so the request must carry no credentials.
  EXPECT_EQ(asked[0].authorization, "");
  EXPECT_EQ(asked[0].agent, "Tamsivane/0.3.6");
  EXPECT_EQ(fake_.seen("/dns-query")[0].query, "name=_autodiscover._tcp.vnr.test&type=SRV");

  // Without a base the row expects the failure message; asked lists the hosts that got the login
  // options request.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Reply>> script;
    std::optional<std::string> base;
    std::vector<std::string> asked;
  };
  // Script keys are method, host and path. With a host in the key, two candidates in one row can
  // answer differently.
  const std::string options = "GET mail.vnr.test /mail/api/login/options";
  const std::string bare = "GET vnr.test /mail/api/login/options";
  // A host from the answer is used only if it is a bare name. One with a slash, a colon or nothing
  // but blanks counts as no answer, and the search goes on to the next candidate. In the SRV row
  // "MAIL.vnr.test." becomes mail.vnr.test, equal to the second candidate, so two hosts are asked
  // and not three.
  const Case cases[] = {
      {"the first fails, the second names another host",
       {{options, {500, "{}"}}, {bare, {200, R"({"host": "Other.vnr.test", "passkeys": true})"}}},
       "https://Other.vnr.test",
       {"mail.vnr.test", "vnr.test"}},
      {"not JSON, then a host with a slash",
       {{options, {200, "<html>"}}, {bare, {200, R"({"host": "vnr.test/x"})"}}},
       std::nullopt,
       {"mail.vnr.test", "vnr.test"}},
      {"a host with a colon, then a blank one",
       {{options, {200, R"({"host": "vnr.test:444"})"}}, {bare, {200, R"({"host": " "})"}}},
       std::nullopt,
       {"mail.vnr.test", "vnr.test"}},
      {"an SRV target equal to mail. and the domain is asked once",
       {{"GET cloudflare-dns.com /dns-query",
         {200, R"({"Status": 0, "Answer": [{"type": 33, "data": "1 1 443 MAIL.vnr.test."}]})"}},
        {options, {404, ""}},
        {bare, {404, ""}}},
       std::nullopt,
       {"mail.vnr.test", "vnr.test"}},
      {"an SRV target comes first",
       {{"GET cloudflare-dns.com /dns-query", {200, kSrvAnswer}},
        {"GET target.example /mail/api/login/options", {200, R"({"host": "vnr.test"})"}}},
       "https://vnr.test",
       {"target.example"}},
  };
  for (const auto& c : cases) {
    FakeService f(&test_ca());
    http::set_test_trust(f.trust(test_ca()));
    for (const auto& [key, reply] : c.script) f.script(key, reply);
    auto r = discover_vintrelay_server("ann@vnr.test");
    // Has to be an ASSERT: the branches below read the value or the error, and a mismatch would
    // read the one that isn't there.
    ASSERT_EQ(r.ok(), c.base.has_value()) << c.what;
    if (r.ok())
      EXPECT_EQ(r->base, *c.base) << c.what;
    else
      EXPECT_EQ(r.error().message(),
                "Couldn't find a Vintrelay server for vnr.test that offers browser sign-in. Check "
                "the address, or sign in with your password.")
          << c.what;
    // Filtered by path, so the resolver requests that come first don't count as candidates.
    EXPECT_EQ(hosts(f.seen("/mail/api/login/options")), c.asked) << c.what;
  }

  // An underscore, a domain without a dot and a non-ASCII letter are each turned down. The last
  // literal is split because "c" is a hex digit and would otherwise be read as part of the \xbc
  // escape.
  for (const char* typed : {"me@ex_ample.test", "me@localhost",
                            "b\xc3\xbc"
                            "cher.test"}) {
    auto r = discover_vintrelay_server(typed);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(),
              "Enter your full email address first, so Tamsivane can find your server.");
  }
}

// With TAMSIVANE_VNR_BASE set to a plain loopback address, discovery skips the resolvers and the
// candidates and asks that server alone.
TEST_F(VintrelayNetwork, DiscoveryWithTheTestServerAsksOnlyIt) {
  // The https fake of the fixture stays installed beside this one, so a stray lookup would show up
  // in its seen().
  FakeService plain;
  ::setenv("TAMSIVANE_VNR_BASE", plain.base().c_str(), 1);
  // The text has no domain at all and still succeeds, which shows that the test server is taken
  // before the address is checked.
  auto found = discover_vintrelay_server("not an address");
  ASSERT_TRUE(found.ok()) << found.error().full();
  EXPECT_EQ(found->base, plain.base());
  EXPECT_EQ(plain.seen().size(), 1u);
  EXPECT_TRUE(fake_.seen().empty());  // no resolver, no candidate

  // A failing test server ends discovery with its own message; there is no falling back to the
  // candidates for vnr.test.
  plain.script("GET * /mail/api/login/options", {503, ""});
  auto silent = discover_vintrelay_server("ann@vnr.test");
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().message(), "The test server didn't answer.");

  // A loopback name or https is no test server: discovery runs as usual.
  for (const std::string& base : {"http://localhost:" + std::to_string(plain.port()),
                                  "https://127.0.0.1:" + std::to_string(plain.port())}) {
    ::setenv("TAMSIVANE_VNR_BASE", base.c_str(), 1);
    auto usual = discover_vintrelay_server("ann@vnr.test");
    ASSERT_TRUE(usual.ok());
    EXPECT_EQ(usual->base, "https://vnr.test");
  }
}

// Candidates are tried in the order autodiscover. plus the domain, the SRV target if any, the bare
// domain, then mail. plus the domain.
TEST_F(VintrelayNetwork, AutodiscoverTriesCandidatesWithTheCredentials) {
  const std::string ews = "https://mail.example.test/EWS/Exchange.asmx";
  // A 401 from one candidate must not end the search, since the next may still accept the same
  // login.
  fake_.script("POST autodiscover.example.test /autodiscover/autodiscover.xml", {401, ""});
  fake_.script("POST example.test /autodiscover/autodiscover.xml",
               {200, autodiscover_xml(" " + ews + " "), "text/xml"});
  // The address is trimmed but keeps its capitals in the credentials and the body, while the host
  // names are built in lower case. The colon in the password is there because Basic credentials
  // separate name and password at the first colon.
  auto found = autodiscover(" U@Example.TEST ", "pa!ss:word");
  ASSERT_TRUE(found.ok()) << found.error().full();
  EXPECT_EQ(found->ews_url, ews);
  // The host is cut from the EWS address that was found, not from the candidate that answered,
  // example.test.
  EXPECT_EQ(found->host, "mail.example.test");
  EXPECT_EQ(found->display_name, "Ann Example");
  auto asked = fake_.seen("/autodiscover/autodiscover.xml");
  ASSERT_EQ(hosts(asked), (std::vector<std::string>{"autodiscover.example.test", "example.test"}));
  // Both candidates get the same full request, so a refusal by the first changes nothing for the
  // second.
  for (const auto& a : asked) {
    EXPECT_EQ(a.authorization, vnr_test::basic("U@Example.TEST", "pa!ss:word"));
    EXPECT_EQ(a.content_type, "text/xml; charset=utf-8");
    EXPECT_EQ(a.agent, "Tamsivane/0.3.6");
    EXPECT_EQ(a.body, autodiscover_request("U@Example.TEST"));
  }
  EXPECT_EQ(fake_.seen("/dns-query")[0].query, "name=_autodiscover._tcp.example.test&type=SRV");

  // The two failures differ in what the user can do: if at least one candidate answered 401 the
  // login is blamed, otherwise the address.
  const std::string not_found =
      "Couldn't find a Vintrelay server for example.test. Check the address, or enter the server "
      "under Server settings.";
  const std::string refused = "Vintrelay didn't accept that email address or password.";
  const std::string at = "POST autodiscover.example.test /autodiscover/autodiscover.xml";
  const std::string bare = "POST example.test /autodiscover/autodiscover.xml";
  const std::string mail = "POST mail.example.test /autodiscover/autodiscover.xml";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Reply>> script;
    std::string result;  // the EWS address, or the failure
    std::string name;
    size_t asked;
  };
  // An https EwsUrl wins over ASUrl. An http one is passed over and ASUrl is used, but an https
  // one that can't be parsed drops the whole answer, so its good ASUrl is not tried and all three
  // candidates are asked. The status matters less than the body: a 500 with valid XML is accepted.
  const Case cases[] = {
      {"every candidate refuses",
       {{at, {401, ""}}, {bare, {401, ""}}, {mail, {401, ""}}},
       refused,
       "",
       3},
      {"one refuses, the others have nothing", {{bare, {401, ""}}}, refused, "", 3},
      {"nothing anywhere", {}, not_found, "", 3},
      {"a 500 with a valid answer is taken",
       {{at, {500, autodiscover_xml(ews), "text/xml"}}},
       ews,
       "Ann Example",
       1},
      {"an http EwsUrl gives way to an https ASUrl",
       {{at,
         {200, autodiscover_xml("http://mail.example.test/EWS", "", "https://as.example.test/EWS"),
          "text/xml"}}},
       "https://as.example.test/EWS",
       "",
       1},
      {"an https EwsUrl that doesn't parse: the next candidate",
       {{at,
         {200, autodiscover_xml("https://bad host/EWS", "", "https://as.example.test/EWS"),
          "text/xml"}}},
       not_found,
       "",
       3},
      {"an answer that isn't XML: the next candidate",
       {{at, {200, "<html"}}, {bare, {200, autodiscover_xml(ews, ""), "text/xml"}}},
       ews,
       "",
       2},
      {"an SRV target comes second",
       {{"GET cloudflare-dns.com /dns-query", {200, kSrvAnswer}},
        {"POST target.example /autodiscover/autodiscover.xml",
         {200, autodiscover_xml(ews), "text/xml"}}},
       ews,
       "Ann Example",
       2},
  };
  for (const auto& c : cases) {
    FakeService f(&test_ca());
    http::set_test_trust(f.trust(test_ca()));
    for (const auto& [key, reply] : c.script) f.script(key, reply);
    auto r = autodiscover("u@example.test", "pw");
    if (c.result.rfind("https://", 0) == 0) {
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().full();
      EXPECT_EQ(r->ews_url, c.result) << c.what;
      EXPECT_EQ(r->display_name, c.name) << c.what;
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error().message(), c.result) << c.what;
    }
    // Counts the Autodiscover requests alone; the SRV lookup before them goes to another path.
    EXPECT_EQ(f.seen("/autodiscover/autodiscover.xml").size(), c.asked) << c.what;
  }

  // A typed domain can't choose the port or path the password goes to, even
  // where that port would answer.
  FakeService f(&test_ca());
  // Opens port 8443 for the three names as well. Without these entries a request to the typed port
  // would fail by itself and the check on the credentials would prove nothing.
  auto t = f.trust(test_ca());
  for (const char* host : {"autodiscover.example.test", "example.test", "mail.example.test"})
    t.connect_to.push_back({host, 8443, "127.0.0.1", f.port()});
  http::set_test_trust(t);
  auto reshaped = autodiscover("me@example.test:8443/x?", "pw");
  ASSERT_FALSE(reshaped.ok());
  // The message repeats the domain as typed, port and path included, so the user sees what was
  // refused.
  EXPECT_EQ(reshaped.error().message(),
            "Couldn't find a Vintrelay server for example.test:8443/x?. Check the address, or "
            "enter the server under Server settings.");
  // Requests without credentials, such as a resolver lookup, are allowed here; the loop also
  // passes when nothing was sent.
  for (const auto& seen : f.seen()) EXPECT_EQ(seen.authorization, "") << seen.path;

  // One text has no "@" and the other has a domain without a dot. The wording differs from that of
  // discovery, which fails on such input too.
  for (const char* typed : {"example.test", "me@localhost"}) {
    auto r = autodiscover(typed, "pw");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Enter your full email address.");
  }
}

// Runs the REST calls against the plain http fake. TAMSIVANE_VNR_BASE takes the place of the host
// in kEws, so no trust or connect-to entry is needed.
class VintrelayRest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TAMSIVANE_VNR_BASE", fake_.base().c_str(), 1); }
  void TearDown() override { ::unsetenv("TAMSIVANE_VNR_BASE"); }
  // Fills in the EWS address and the login of the fake. A caller that passes refused can tell a
  // refusal with an HTTP status from a failure without one.
  Result<util::json::Value> request(const std::string& method, const std::string& path,
                                    std::optional<std::string> body = std::nullopt,
                                    std::optional<AppApiError>* refused = nullptr) {
    return vnr_request(kEws, fake_.login, fake_.password, method, path, body, refused);
  }
  static constexpr const char* kEws = "https://mail.vnr.test:8443/EWS/Exchange.asmx";
  FakeService fake_;
};

// Checks how the status and body of a reply turn into a value, a message and an optional
// AppApiError.
TEST_F(VintrelayRest, StatusTable) {
  auto listed = request("GET", "/mail/api/app/rules");
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  EXPECT_EQ(util::json::write_in_order(*listed), R"({"rules":[]})");
  auto seen = fake_.seen().back();
  EXPECT_EQ(seen.authorization, vnr_test::basic("laptop!ann@vnr.test", "dev-pass-7"));
  EXPECT_EQ(seen.agent, "Tamsivane/0.3.6");

  // Success is a row with an empty failure and status 0 together. A row with a failure text and
  // status 0 expects an error but no AppApiError.
  struct Case {
    const char* method;
    Reply reply;
    std::string failure;  // empty: success
    uint16_t status = 0;  // of the AppApiError
  };
  // A 404 without an error string in its body means the server lacks the feature, and refused
  // stays empty. With one it is a refusal like any other: the server's message is used if present,
  // even an empty one, or else the general text.
  const Case cases[] = {
      {"GET", {200, R"({"rules": [{"id": 1}]})"}, ""},
      {"DELETE", {204, ""}, ""},
      {"GET", {404, ""}, "This Vintrelay server doesn't support shared rules yet."},
      {"GET",
       {404, R"({"error": null})"},
       "This Vintrelay server doesn't support shared rules yet."},
      {"PUT", {404, R"({"error": "not_found", "message": "No such rule."})"}, "No such rule.", 404},
      {"GET", {404, R"({"error": "x"})"}, "The Vintrelay server didn't accept that.", 404},
      {"POST", {500, R"({"message": ""})"}, "", 500},
      {"POST", {500, "<html>"}, "The Vintrelay server didn't accept that.", 500},
      {"GET", {401, R"({"message": "Wrong login."})"}, "Wrong login.", 401},
      {"PATCH", {200, "{}"}, ""},
  };
  for (const auto& c : cases) {
    // Several rows share the key "GET * /mail/api/app/rules", so a row counts on its script taking
    // over from the earlier one.
    fake_.script(std::string(c.method) + " * /mail/api/app/rules", c.reply);
    std::optional<AppApiError> refused;
    // GET goes out without a body, the other methods with an empty JSON object.
    auto r = request(
        c.method, "/mail/api/app/rules",
        std::string(c.method) == "GET" ? std::nullopt : std::optional<std::string>("{}"), &refused);
    EXPECT_EQ(fake_.seen().back().method, c.method);
    // The failure text alone can't decide this: the 500 with an empty message has failure "" and
    // must still fail.
    bool expect_ok = c.failure.empty() && c.status == 0;
    ASSERT_EQ(r.ok(), expect_ok) << c.method << " " << c.reply.status;
    if (expect_ok) {
      EXPECT_FALSE(refused);
      // A reply without a body, such as the 204, gives a JSON null and not a parse error.
      if (c.reply.body.empty()) {
        EXPECT_TRUE(r->is_null());
      }
      continue;
    }
    EXPECT_EQ(r.error().message(), c.failure) << c.reply.body;
    EXPECT_EQ(refused ? refused->status : 0, c.status) << c.reply.body;
  }

  // Goes through Service instead of the free function; there the status of a refusal comes back
  // through a plain int pointer.
  fake_.script("DELETE * /mail/api/app/rules/5", {404, R"({"error": "gone", "message": "Gone."})"});
  Service service;
  int status = 0;
  auto through = service.vnr_request(
      {kEws, fake_.login, fake_.password, "DELETE", "/mail/api/app/rules/5", std::nullopt},
      &status);
  ASSERT_FALSE(through.ok());
  EXPECT_EQ(status, 404);
  EXPECT_EQ(through.error().message(), "Gone.");

  // Any other method token goes out as it is.
  std::string first_line;
  // A raw server is used to see the request line byte for byte. It reads the headers up to the
  // empty line before it answers, and its 207 shows that success isn't limited to 200 and 204.
  imap::testing::FakeServer raw([&](imap::testing::FakeConnection& c, int) {
    first_line = c.read_line();
    while (!c.eof() && !c.read_line().empty()) {
    }
    c.write("HTTP/1.1 207 Multi-Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  });
  ::setenv("TAMSIVANE_VNR_BASE", ("http://127.0.0.1:" + std::to_string(raw.port())).c_str(), 1);
  auto custom = request("PROPFIND", "/mail/api/app/rules");
  ASSERT_TRUE(custom.ok()) << custom.error().full();
  EXPECT_EQ(first_line, "PROPFIND /mail/api/app/rules HTTP/1.1");
  ::setenv("TAMSIVANE_VNR_BASE", fake_.base().c_str(), 1);

  // A space can't be part of a method token and would split the request line, so the call fails
  // with the method quoted.
  auto bad = request("GE T", "/mail/api/app/rules");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "bad method GE T");
  // The test base is set at this point, yet an empty EWS address still fails: the account is
  // checked first.
  auto no_server = vnr_request("", "u", "p", "GET", "/mail/api/app/rules", std::nullopt);
  ASSERT_FALSE(no_server.ok());
  EXPECT_EQ(no_server.error().message(), "This account has no Vintrelay server address.");

  std::string closed = "http://127.0.0.1:" + std::to_string(imap::testing::free_port());
  ::setenv("TAMSIVANE_VNR_BASE", closed.c_str(), 1);
  auto unreachable = request("GET", "/mail/api/app/rules");
  ASSERT_FALSE(unreachable.ok());
  // Only the start is compared, since the rest is the text of the connection error.
  EXPECT_EQ(unreachable.error().message().rfind("Couldn't reach the Vintrelay server: ", 0), 0u);
}

// The two lists treat an unsupported server differently: for shared mailboxes a 404 is an error
// with advice, for the address book it is a success without a value.
TEST_F(VintrelayRest, SharedMailboxesAndAddressBook) {
  auto shared = list_shared_mailboxes(kEws, fake_.login, fake_.password);
  ASSERT_TRUE(shared.ok()) << shared.error().full();
  ASSERT_EQ(shared->size(), 1u);
  EXPECT_EQ((*shared)[0].address, "team@vnr.test");
  EXPECT_EQ(fake_.seen().back().authorization, vnr_test::basic(fake_.login, fake_.password));

  const std::string at_shared = "GET * /mail/api/app/shared";
  struct Case {
    Reply reply;
    std::string failure;
  };
  // The server's own message wins; a 500 whose body isn't JSON falls back to the general text.
  for (const Case& c :
       {Case{{404, ""},
             "This Vintrelay server doesn't list shared mailboxes yet. Type the shared mailbox's "
             "address instead."},
        Case{{500, R"({"message": "Nope."})"}, "Nope."},
        Case{{500, "<html>"}, "The server didn't list your shared mailboxes."}}) {
    fake_.script(at_shared, c.reply);
    auto r = list_shared_mailboxes(kEws, fake_.login, fake_.password);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.failure);
  }

  // The second entry is the account's own address in other capitals. It must be left out, so one
  // entry of the two remains.
  fake_.gal = nlohmann::ordered_json::parse(
      R"({"entries": [{"address": "b@vnr.test", "name": "B"}, {"address": "ANN@vnr.test"}]})");
  auto book = fetch_address_book(kEws, fake_.login, fake_.password, 3, "ann@vnr.test");
  ASSERT_TRUE(book.ok()) << book.error().full();
  ASSERT_TRUE(book->has_value());
  ASSERT_EQ((*book)->size(), 1u);
  EXPECT_EQ((**book)[0].id, "gal:3:b@vnr.test");

  const std::string at_gal = "GET * /mail/api/app/gal";
  fake_.script(at_gal, {404, ""});
  auto none = fetch_address_book(kEws, fake_.login, fake_.password, 3, "ann@vnr.test");
  ASSERT_TRUE(none.ok());
  // An empty optional means the server has no address book, which differs from a book with no
  // entries.
  EXPECT_FALSE(none->has_value());
  // A 200 isn't enough: entries must be an array, so the object {} is reported as not understood,
  // the same as a body that isn't JSON.
  for (const Case& c :
       {Case{{500, R"({"message": "Later."})"}, "Later."},
        Case{{502, ""}, "The server didn't send its address book."},
        Case{{200, R"({"entries": {}})"}, "The server's address book reply wasn't understood."},
        Case{{200, "<html>"}, "The server's address book reply wasn't understood."}}) {
    fake_.script(at_gal, c.reply);
    auto r = fetch_address_book(kEws, fake_.login, fake_.password, 3, "ann@vnr.test");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.failure);
  }
}

// Uses the https fixture because no test base may be set here; otherwise the host would not come
// from the EWS address.
TEST_F(VintrelayNetwork, RestGoesToTheHostOfTheEwsAddressOnly) {
  auto shared = list_shared_mailboxes("https://mail.vnr.test:8443/EWS/Exchange.asmx?x=1",
                                      fake_.login, fake_.password);
  ASSERT_TRUE(shared.ok()) << shared.error().full();
  auto seen = fake_.seen().back();
  // Port 8443, the EWS path and "?x=1" are all dropped. The request goes to the default https
  // port, so the Host header has no port.
  EXPECT_EQ(seen.host, "mail.vnr.test");
  EXPECT_EQ(seen.path, "/mail/api/app/shared");
  EXPECT_EQ(seen.query, "");
}

}  // namespace
}  // namespace ews
