// The pure reading rules of the Vintrelay client, as tables: mail domains,
// candidate lists, SRV records, login options, the test-server override, the
// token answer, Autodiscover answers, the REST base and the list mappings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ews/vintrelay.hpp"

namespace ews {
namespace {

using util::json::parse;

// A literal that doesn't parse is reported as a non-fatal failure with its text, and the caller
// gets a default Value instead of a dereferenced error. The test therefore runs on, and the real
// cause stands first in its output.
util::json::Value json(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : util::json::Value();
}

// Holds one environment variable at a value, or unset when the value is null, until the end of the
// scope. The destructor unsets the variable and doesn't bring back an earlier value, so two of
// these for one name can't be nested with the outer one still counting afterwards.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~Env() { ::unsetenv(name_); }

 private:
  // Borrowed, not copied: the name must outlive the object, which string literals do.
  const char* name_;
};

TEST(VintrelayRules, MailDomainForDiscoveryAndAutodiscover) {
  struct Case {
    const char* typed;
    // An empty optional means that the domain is refused for that use.
    std::optional<std::string> discovery, autodiscover;
  };
  const Case cases[] = {
      {"  Ann@Vnr.TEST\t", "vnr.test", "vnr.test"},
      {"a@b@Second.test", "second.test", "second.test"},
      {"vnr.test", "vnr.test", std::nullopt},  // a bare domain
      {"me@localhost", std::nullopt, std::nullopt},
      {"me@ex_ample.test", std::nullopt, "ex_ample.test"},
      {"me@b\xc3\xbc"
       "cher.test",
       std::nullopt,
       "b\xc3\xbc"
       "cher.test"},
      // Full lower-casing: a final capital sigma becomes the final form.
      {"me@\xce\xa3\xce\x91\xce\xa3-1.test", std::nullopt, "\xcf\x83\xce\xb1\xcf\x82-1.test"},
      {"\xe2\x80\x83me@x.test\xe2\x80\x83", "x.test", "x.test"},  // em spaces around
      {"", std::nullopt, std::nullopt},
  };
  // Both uses run on the same typed text, so a row shows where the two rules part. The typed text
  // goes into the message because the line number is the same for every row.
  for (const auto& c : cases) {
    EXPECT_EQ(mail_domain(c.typed, DomainUse::Discovery), c.discovery) << c.typed;
    EXPECT_EQ(mail_domain(c.typed, DomainUse::Autodiscover), c.autodiscover) << c.typed;
  }
}

// The second argument is a host found elsewhere, put into a fixed order of guesses. A host is
// dropped only when it equals the one just before it, so the same name may still be tried twice
// with another between.
TEST(VintrelayRules, CandidatesDropOnlyNeighbouringRepeats) {
  using V = std::vector<std::string>;
  EXPECT_EQ(discovery_candidates("vnr.test", std::nullopt), (V{"mail.vnr.test", "vnr.test"}));
  EXPECT_EQ(discovery_candidates("vnr.test", "mail.vnr.test"), (V{"mail.vnr.test", "vnr.test"}));
  // The found host goes first, then "mail." plus the domain, then the domain. Here the two equal
  // names are separated by "mail.vnr.test", so both stay.
  EXPECT_EQ(discovery_candidates("vnr.test", "vnr.test"),
            (V{"vnr.test", "mail.vnr.test", "vnr.test"}));
  EXPECT_EQ(autodiscover_candidates("ex.test", std::nullopt),
            (V{"autodiscover.ex.test", "ex.test", "mail.ex.test"}));
  EXPECT_EQ(autodiscover_candidates("ex.test", "autodiscover.ex.test"),
            (V{"autodiscover.ex.test", "ex.test", "mail.ex.test"}));
  // For Autodiscover the found host goes second. The raw order here is autodiscover.ex.test,
  // ex.test, ex.test, mail.ex.test, and the neighbouring pair collapses to one.
  EXPECT_EQ(autodiscover_candidates("ex.test", "ex.test"),
            (V{"autodiscover.ex.test", "ex.test", "mail.ex.test"}));
  // The found "mail.ex.test" and the guessed one have "ex.test" between them, so four entries
  // remain.
  EXPECT_EQ(autodiscover_candidates("ex.test", "mail.ex.test"),
            (V{"autodiscover.ex.test", "mail.ex.test", "ex.test", "mail.ex.test"}));
}

TEST(VintrelayRules, CandidateHostsThatCouldReshapeTheAddressAreRefused) {
  // The candidate rule is the wider of the two host rules: underscores and non-ASCII letters pass,
  // because real mail domains may carry them.
  for (const char* good : {"autodiscover.example.test", "ex_ample.test",
                           "b\xc3\xbc"
                           "cher.test"})
    EXPECT_TRUE(is_candidate_host(good)) << good;
  // Each non-empty entry holds a character that would end the host part of an address or change
  // its reading: a port, path, query, fragment, user part, backslash, percent escape, blank or
  // control character. The literals are split after a hex escape because C++ would otherwise take
  // a following "b" as another hex digit.
  for (const char* bad : {"", "example.com:8443", "example.com/x", "a?b", "a#b", "a@b", "a\\b",
                          "a%2fb", "a b", "a\tb",
                          "a\x01"
                          "b",
                          "a\xe2\x80\x83"
                          "b"})
    EXPECT_FALSE(is_candidate_host(bad)) << bad;
  // The plain rule is stricter: capitals, digits, hyphens and dots pass, while the underscore that
  // is_candidate_host accepts is refused here.
  EXPECT_TRUE(is_plain_host_name("Mail-1.vnr.test"));
  for (const char* bad : {"", "vnr.test/", "vnr.test:1", "vnr test", "v_r.test"})
    EXPECT_FALSE(is_plain_host_name(bad)) << bad;
}

TEST(VintrelayRules, SrvRecords) {
  struct Case {
    const char* record;
    // Empty when the record must be skipped.
    std::optional<std::string> target;
  };
  // The data must split on runs of blanks into exactly four fields: priority, weight, port and
  // target. The type must be the integer 33, so 33.0 and "33" don't count, and the port must be
  // 443. The target is lower-cased and loses its trailing dots, which turns "..." into an empty
  // name that is refused.
  const Case cases[] = {
      {R"({"type": 33, "data": "0 0 443 Target.Example."})", "target.example"},
      {R"({"type": 33, "data": "10\t5  443   mail.ex.test...  "})", "mail.ex.test"},
      {R"({"type": 33.0, "data": "0 0 443 target.example."})", std::nullopt},
      {R"({"type": "33", "data": "0 0 443 target.example."})", std::nullopt},
      {R"({"type": 33, "data": "0 0 8443 target.example."})", std::nullopt},
      {R"({"type": 33, "data": "0 443 target.example."})", std::nullopt},
      {R"({"type": 33, "data": "0 0 443 target.example. extra"})", std::nullopt},
      {R"({"type": 33, "data": "0 0 443 ..."})", std::nullopt},
      // A target must be a host name: no port, path or user part.
      {R"({"type": 33, "data": "0 0 443 evil.test:8443/x?"})", std::nullopt},
      {R"({"type": 33, "data": "0 0 443 a@b"})", std::nullopt},
      {R"({"type": 33})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(srv_target(json(c.record)), c.target) << c.record;
}

TEST(VintrelayRules, ResolverAnswers) {
  struct Case {
    const char* body;
    std::optional<std::string> target;
    // True when the answer settles the question, with or without a target; false when it says
    // nothing usable about the domain.
    bool final;
  };
  // A usable target settles the matter even under Status 2, and the 8443 record before it is
  // passed over. Without a target, only the integers 0 and 3 among these rows are final: "0" as
  // text, 0.0, a missing Status and a body that isn't JSON all leave the question open.
  const Case cases[] = {
      {R"({"Status": 0, "Answer": [{"type": 33, "data": "0 0 443 Target.Example."}]})",
       "target.example", true},
      {R"({"Status": 2, "Answer": [{"type": 33, "data": "0 0 8443 a.test"},
                                   {"type": 33, "data": "0 0 443 b.test"}]})",
       "b.test", true},
      {R"({"Status": 0, "Answer": [{"type": 5, "data": "x"}]})", std::nullopt, true},
      {R"({"Status": 3})", std::nullopt, true},
      {R"({"Status": 2})", std::nullopt, false},
      {R"({"Status": "0"})", std::nullopt, false},
      {R"({"Status": 0.0})", std::nullopt, false},
      {R"({})", std::nullopt, false},
      {"not json", std::nullopt, false},
  };
  // Both fields are compared on every row, since an empty target alone can't tell a settled "no
  // record" from a failed lookup.
  for (const auto& c : cases) {
    auto a = read_srv_answer(c.body);
    EXPECT_EQ(a.target, c.target) << c.body;
    EXPECT_EQ(a.final, c.final) << c.body;
  }
}

TEST(VintrelayRules, LoginOptions) {
  // The override would replace the base built from "host", as the end of this test shows, so it
  // has to be absent while the table runs.
  Env no_test_server("TAMSIVANE_VNR_BASE", nullptr);
  struct Case {
    const char* body;
    std::optional<std::string> base;
    // Rows that leave these out expect false, which covers both a missing flag and one of the
    // wrong type, such as the text "true".
    bool microsoft = false, passkeys = false;
  };
  const Case cases[] = {
      {R"({"host": "vnr.test", "microsoft": true, "passkeys": false})", "https://vnr.test", true,
       false},
      {R"({"host": "other.vnr.test", "passkeys": true, "x": 1})", "https://other.vnr.test", false,
       true},
      {R"({"host": "vnr.test", "microsoft": "true"})", "https://vnr.test"},
      {R"({"host": "vnr.test/x"})", std::nullopt},
      {R"({"host": "vnr.test:8443"})", std::nullopt},
      {R"({"host": "vnr .test"})", std::nullopt},
      {R"({"host": ""})", std::nullopt},
      {R"({"host": 7})", std::nullopt},
      {"<html>", std::nullopt},
  };
  for (const auto& c : cases) {
    auto o = read_login_options(c.body);
    // Fatal on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(o.has_value(), c.base.has_value()) << c.body;
    if (!o) continue;
    EXPECT_EQ(o->base, *c.base) << c.body;
    EXPECT_EQ(o->microsoft, c.microsoft) << c.body;
    EXPECT_EQ(o->passkeys, c.passkeys) << c.body;
  }
  // With the override set, the base is its value byte for byte, final slash included, whatever
  // host the answer names.
  Env test_server("TAMSIVANE_VNR_BASE", "http://127.0.0.1:4711/");
  EXPECT_EQ(read_login_options(R"({"host": "vnr.test"})")->base, "http://127.0.0.1:4711/");
}

TEST(VintrelayRules, TestServerOverride) {
  struct Case {
    const char* value;
    std::optional<std::string> base;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/ ", "http://127.0.0.1:8080/ "},  // unchanged, not trimmed
      {"http://127.0.0.1:", "http://127.0.0.1:"},              // 17 bytes
      {"http://127.0.0.1", std::nullopt},
      {"http://localhost:8080", std::nullopt},
      {"https://127.0.0.1:8080", std::nullopt},
      {" http://127.0.0.1:8080", std::nullopt},
      {"http://127.0.0.1:80\xff", std::nullopt},  // not UTF-8
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so no row sees the value of the row before it.
    Env env("TAMSIVANE_VNR_BASE", c.value);
    EXPECT_EQ(vnr_base_override(), c.base) << (c.value ? c.value : "(unset)");
  }
}

TEST(VintrelayRules, TokenAnswer) {
  // The override relaxes the check of the EWS address, as the last lines of this test show, so the
  // refusals in the table need it unset.
  Env no_test_server("TAMSIVANE_VNR_BASE", nullptr);
  // The complete answer from which the rows below are made, each by one change, so that a refusal
  // can be traced to that change.
  const std::string good =
      R"({"email": "ann@vnr.test", "name": "Ann", "password": "pw", "imap": {"host": "mail.vnr.test", "port": 1993, "user": "laptop!ann@vnr.test"}, "ews": {"url": "https://mail.vnr.test/EWS/Exchange.asmx"}})";
  auto c = parse_connection(json(good));
  ASSERT_TRUE(c.ok()) << c.error().full();
  EXPECT_EQ(c->email, "ann@vnr.test");
  EXPECT_EQ(c->name, "Ann");
  EXPECT_EQ(c->password, "pw");
  EXPECT_EQ(c->host, "mail.vnr.test");
  EXPECT_EQ(c->port, 1993);
  EXPECT_EQ(c->user, "laptop!ann@vnr.test");
  EXPECT_EQ(c->url, "https://mail.vnr.test/EWS/Exchange.asmx");

  struct Case {
    const char* what;
    std::string body;
    // Doubles as the verdict: a value is the port expected from an accepted answer.
    std::optional<uint16_t> port;  // nothing: incomplete
  };
  // Replaces the first occurrence of the text in a copy of the good answer. The text must occur
  // there, since replace throws std::out_of_range for the position that find returns on a miss.
  // Keep this in mind when editing the good answer.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // A port that is missing, negative, fractional or text falls back to 993. A whole number above
  // 65535 makes the answer incomplete instead: cut to 16 bits, 70000 would quietly become 4464.
  // The user must end with the account's own address, and the EWS address must be https.
  const Case cases[] = {
      {"no port", with(R"("port": 1993, )", ""), 993},
      {"negative port", with("1993", "-1"), 993},
      {"fractional port", with("1993", "993.5"), 993},
      {"text port", with("1993", "\"995\""), 993},
      {"top port", with("1993", "65535"), 65535},
      {"port past 16 bits", with("1993", "70000"), std::nullopt},
      {"huge port", with("1993", "18446744073709551615"), std::nullopt},
      {"no email", with(R"("email": "ann@vnr.test", )", ""), std::nullopt},
      {"no password", with(R"("password": "pw", )", ""), std::nullopt},
      {"no imap host", with(R"("host": "mail.vnr.test", )", ""), std::nullopt},
      {"user for another address", with("laptop!ann@vnr.test", "laptop!bob@vnr.test"),
       std::nullopt},
      {"plain-HTTP EWS", with("https://mail", "http://mail"), std::nullopt},
      {"not an object", "[1]", std::nullopt},
  };
  for (const auto& k : cases) {
    auto r = parse_connection(json(k.body));
    // Fatal on a mismatch, because the port is read from the optional when the answer was
    // accepted.
    ASSERT_EQ(r.ok(), k.port.has_value()) << k.what;
    if (r.ok())
      EXPECT_EQ(r->port, *k.port) << k.what;
    else
      EXPECT_EQ(r.error().message(), "The server's answer was incomplete. Try again.") << k.what;
  }
  // Capitals in the address, and the user ending in those capitals: the user
  // must end with the lower-cased address.
  std::string capitals = with("\"email\": \"ann@vnr.test\"", "\"email\": \"ANN@vnr.test\"");
  capitals.replace(capitals.find("laptop!ann"), 19, "laptop!ANN@vnr.test");
  EXPECT_FALSE(parse_connection(json(capitals)).ok());
  // Capitals in the address alone do no harm: it is lower-cased first, and the user already ends
  // with that form.
  auto upper_lowered_user =
      parse_connection(json(with("\"email\": \"ann@vnr.test\"", "\"email\": \"ANN@vnr.test\"")));
  ASSERT_TRUE(upper_lowered_user.ok());
  EXPECT_EQ(upper_lowered_user->email, "ann@vnr.test");

  // With the override set, an answer with an empty EWS address is accepted, which lets a fake
  // service leave it out.
  Env test_server("TAMSIVANE_VNR_BASE", "http://127.0.0.1:9");
  EXPECT_TRUE(parse_connection(json(with("https://mail.vnr.test/EWS/Exchange.asmx", ""))).ok());
}

TEST(VintrelayRules, AutodiscoverAnswers) {
  struct Case {
    const char* what;
    std::string body;
    // An empty url means that no result is expected, and the other two are then not looked at. An
    // answer without a display name expects "", not an empty optional.
    std::optional<std::string> url, host, name;
  };
  const std::string ns =
      "xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\"";
  // The response element has a namespace of its own, and the rows mix prefixed and unprefixed
  // children. Both are found, so elements are matched by local name and not by namespace.
  auto doc = [&](const std::string& inside) {
    return "<?xml version=\"1.0\"?><Autodiscover " + ns + "><a:Response xmlns:a=\"x\">" + inside +
           "</a:Response></Autodiscover>";
  };
  const Case cases[] = {
      {"EwsUrl",
       doc("<a:User><a:DisplayName> Ann </a:DisplayName></a:User><a:EwsUrl> "
           "https://mail.ex.test/EWS/Exchange.asmx </a:EwsUrl>"),
       "https://mail.ex.test/EWS/Exchange.asmx", "mail.ex.test", "Ann"},
      {"http EwsUrl, https ASUrl",
       doc("<EwsUrl>http://a.test/ews</EwsUrl><ASUrl>https://b.test:444/ews</ASUrl>"),
       "https://b.test:444/ews", "b.test", ""},
      {"the second EwsUrl is the first https one",
       doc("<EwsUrl>HTTPS://a.test/ews</EwsUrl><EwsUrl>https://c.test/ews</EwsUrl>"),
       "https://c.test/ews", "c.test", ""},
      {"an https EwsUrl that doesn't parse, an ASUrl that would",
       doc("<EwsUrl>https://a b/ews</EwsUrl><ASUrl>https://b.test/ews</ASUrl>"), std::nullopt,
       std::nullopt, std::nullopt},
      {"neither", doc("<User/>"), std::nullopt, std::nullopt, std::nullopt},
      {"a document type",
       "<!DOCTYPE a [<!ENTITY x \"y\">]>" + doc("<EwsUrl>https://a.test/</EwsUrl>"), std::nullopt,
       std::nullopt, std::nullopt},
      {"not XML", "<<<", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = read_autodiscover(c.body);
    // Fatal on a mismatch, as the result and the expected values are dereferenced below.
    ASSERT_EQ(r.has_value(), c.url.has_value()) << c.what;
    if (!r) continue;
    EXPECT_EQ(r->ews_url, *c.url) << c.what;
    EXPECT_EQ(r->host, *c.host) << c.what;
    EXPECT_EQ(r->display_name, *c.name) << c.what;
  }
  // The "&" in the address must be escaped, or the request would not be well-formed XML.
  std::string request = autodiscover_request("a&b@ex.test");
  EXPECT_NE(request.find("<EMailAddress>a&amp;b@ex.test</EMailAddress>"), std::string::npos);
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(request.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Autodiscover xmlns=", 0), 0u);
}

TEST(VintrelayRules, RestBase) {
  Env no_test_server("TAMSIVANE_VNR_BASE", nullptr);
  // Only the host is kept: port 8443, the path and the query are dropped, and the scheme is https
  // even when the EWS address is plain HTTP.
  EXPECT_EQ(*rest_base("https://mail.vnr.test:8443/EWS/Exchange.asmx?x=1"),
            "https://mail.vnr.test");
  EXPECT_EQ(*rest_base("http://mail.vnr.test/EWS"), "https://mail.vnr.test");
  // None of these is a web address with a host, so there is nothing to build a base from.
  for (const char* bad : {"", "mail.vnr.test", "mailto:ann@vnr.test", "file:///etc/passwd"}) {
    auto r = rest_base(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message(), "This account has no Vintrelay server address.") << bad;
  }
  // The override replaces the result but not the check of the address that was passed in.
  Env test_server("TAMSIVANE_VNR_BASE", "http://127.0.0.1:9");
  EXPECT_EQ(*rest_base("https://mail.vnr.test/EWS/Exchange.asmx"), "http://127.0.0.1:9");
  EXPECT_FALSE(rest_base("").ok());  // the EWS address must still parse

  // A method name is one or more HTTP token characters, which include lower case and a good deal
  // of punctuation.
  for (const char* ok : {"GET", "PATCH", "PROPFIND", "M-SEARCH", "x!#$%&'*+.^_`|~"})
    EXPECT_TRUE(is_method_token(ok)) << ok;
  // A blank or line break would end the method early in the request line; brackets and "/" are
  // separators in HTTP and no part of a token.
  for (const char* bad : {"", "GE T", "GET\r\n", "(GET)", "G/T"})
    EXPECT_FALSE(is_method_token(bad)) << bad;
}

TEST(VintrelayRules, SharedMailboxes) {
  auto list = read_shared_mailboxes(json(R"({"shared": [
      {"address": " Team@VNR.test ", "name": " team "},
      {"address": "boss@vnr.test"},
      {"address": "a!b@vnr.test", "name": "bang"},
      {"address": "a b@vnr.test", "name": "blank"},
      {"address": "nobody", "name": "no at"},
      {"address": 7, "name": "not text"},
      {"name": "no address"},
      {"address": "TEAM@vnr.test", "name": "Team"},
      {"address": "alpha@vnr.test", "name": "Alpha"}]})"));
  ASSERT_TRUE(list.ok());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& s : *list) got.emplace_back(s.address, s.display_name);
  // By lower-cased name; "team" and "Team" keep their answer order.
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, std::string>>{{"alpha@vnr.test", "Alpha"},
                                                              {"boss@vnr.test", "boss@vnr.test"},
                                                              {"team@vnr.test", "team"},
                                                              {"team@vnr.test", "Team"}}));
  // A "shared" that isn't an array, or no object at all, reads as an empty list and not as an
  // error, unlike the address book.
  EXPECT_TRUE(read_shared_mailboxes(json(R"({"shared": {}})"))->empty());
  EXPECT_TRUE(read_shared_mailboxes(util::json::Value())->empty());
}

TEST(VintrelayRules, AddressBook) {
  // Ten entries come in and five remain. The user's own address is left out whatever its capitals,
  // the first of two entries for one address wins, and bad addresses are dropped.
  auto book = read_address_book(json(R"({"entries": [
      {"address": "Me@Vnr.Test", "name": "Me"},
      {"address": " Zed@vnr.test ", "name": " Zed ", "kind": "group", "company": " Co ", "phone": " 555 "},
      {"address": "zed@vnr.test", "name": "Second Zed"},
      {"address": "bea@vnr.test", "kind": "Shared"},
      {"address": "cy@vnr.test", "name": "Cy", "department": "Sales", "kind": "shared"},
      {"address": "dee@vnr.test", "name": "Dee", "title": "Boss", "department": "Ops", "kind": "contact"},
      {"address": "eve@vnr.test", "name": "Eve", "kind": "groupmailbox", "phone": "  "},
      {"address": "no at", "name": "x"},
      {"address": "a b@vnr.test", "name": "x"},
      {"name": "no address"}]})"),
                                5, "me@vnr.test");
  ASSERT_TRUE(book.ok()) << book.error().full();
  // Fatal, because the entries are indexed below. They are sorted by name without regard to case:
  // by bytes, "bea" would come after "Zed".
  ASSERT_EQ(book->size(), 5u);
  const auto& b = *book;
  EXPECT_EQ(b[0].display_name, "bea");  // named after the part before "@"
  EXPECT_EQ(b[0].job_title, "");        // "Shared" with a capital carries no label
  EXPECT_EQ(b[0].id, "gal:5:bea@vnr.test");
  EXPECT_EQ(b[0].mailbox_id, 5);
  EXPECT_EQ(b[1].display_name, "Cy");
  // The job title joins title, department and the label of the kind with commas, leaving out the
  // absent parts.
  EXPECT_EQ(b[1].job_title, "Sales, Shared mailbox");
  EXPECT_EQ(b[2].job_title, "Boss, Ops, External contact");
  EXPECT_EQ(b[3].job_title, "Group mailbox");
  // A phone number of blanks counts as none.
  EXPECT_TRUE(b[3].phones.empty());
  EXPECT_EQ(b[4].display_name, "Zed");
  EXPECT_EQ(b[4].emails, std::vector<std::string>{"zed@vnr.test"});
  EXPECT_EQ(b[4].company, "Co");
  EXPECT_EQ(b[4].job_title, "Group");
  EXPECT_EQ(b[4].phones, std::vector<std::string>{"555"});
  EXPECT_EQ(b[4].notes, "");

  // Without an array of entries the reply is an error, so a broken answer can't pass for an empty
  // book.
  for (const char* bad : {R"({"entries": {}})", R"({})", "null"}) {
    auto r = read_address_book(json(bad), 1, "me@vnr.test");
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message(), "The server's address book reply wasn't understood.");
  }
}

TEST(VintrelayRules, DeviceNameAndSignInAddress) {
  struct Case {
    std::string host, device;
  };
  // The name is trimmed, loses its ".local" endings first and then ".lan", and is cut to 60
  // characters. That order is why "a.lan.local" becomes "a" but "a.local.lan" only "a.local". If
  // nothing is left, the fallback name is used.
  const Case cases[] = {
      {"laptop\n", "laptop"},      {"a.local", "a"},
      {"a.lan.local", "a"},        {"a.local.lan", "a.local"},
      {"a.local.local", "a"},      {std::string(70, 'x'), std::string(60, 'x')},
      {"", "This computer"},       {" \n", "This computer"},
      {".local", "This computer"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_name(c.host), c.device) << c.host;
  // Characters, not bytes.
  std::string wide;
  // Each of these characters takes two bytes, so the 60 that are kept make 120 bytes; a cut by
  // bytes would leave 30.
  for (int i = 0; i < 70; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(device_name(wide), wide.substr(0, 120));

  // The redirect address is percent-encoded as a value, and the blank in the fallback device name
  // becomes "+".
  EXPECT_EQ(sign_in_address("https://vnr.test", "http://127.0.0.1:5/vintrelay", "st", "ch",
                            device_name("")),
            "https://vnr.test/mail/connect?redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fvintrelay"
            "&state=st&code_challenge=ch&code_challenge_method=S256&app=Tamsivane&device=This+"
            "computer");
  // Pins the size of the page in bytes, so a change to its wording or markup has to be made here
  // too.
  EXPECT_EQ(sign_in_page("{TITLE}", "{TEXT}").size(), 602u);
  // The S256 method of PKCE: the SHA-256 of the verifier in base64url without padding, which makes
  // 43 characters of 32 bytes.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace ews
