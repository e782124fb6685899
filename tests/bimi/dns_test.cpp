// The TXT readers and the record rules, then the lookups against fakes of
// both resolvers.
#include <gtest/gtest.h>

#include "bimi/dns.hpp"
#include "bimi_test_fakes.hpp"
#include "util/json.hpp"

namespace {

using bimi::BimiRecord;
using bimi::Tags;

TEST(TxtReaders, UnquoteAndTags) {
  struct Case {
    const char* data;
    const char* want;
  } cases[] = {
      {"\"v=BIMI1; l=https://a/\" \"logo.svg\"", "v=BIMI1; l=https://a/logo.svg"},
      {"  v=DMARC1; p=none ", "v=DMARC1; p=none"},
      {"\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"\"ab\\", "ab"},
      {"\"in\" out\\x \"side\"", "inside"},
  };
  for (const auto& c : cases) EXPECT_EQ(bimi::unquote_txt(c.data), c.want) << c.data;

  EXPECT_EQ(bimi::record_tags(" V = BIMI1 ;L= https://X/Logo.svg; junk;;a=;x=1=2"),
            (Tags{{"v", "BIMI1"}, {"l", "https://X/Logo.svg"}, {"a", ""}, {"x", "1=2"}}));
}

TEST(TxtReaders, AnswerListAndStatus) {
  auto json = util::json::parse(
      R"({"Status":0,"Answer":[{"type":5,"data":"cname.example."},{"type":16,"data":"\"v=x\""},)"
      R"({"type":16,"data":7},{"type":"16","data":"no"},{"type":16,"data":"plain"}]})");
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(bimi::txt_answers(*json->find("Answer")), (std::vector<std::string>{"v=x", "plain"}));
  EXPECT_TRUE(bimi::txt_answers(*json->find("Status")).empty());

  struct Case {
    const char* body;
    int want;
  } cases[] = {{R"({"Status":3})", 3},
               {R"({"Status":2.5})", -1},
               {R"({"Status":"0"})", -1},
               {R"({})", -1},
               {R"([0])", -1},
               {R"({"Status":99999999999})", -1},
               {R"({"Status":0})", 0}};
  for (const auto& c : cases) {
    auto v = util::json::parse(c.body);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(bimi::answer_status(*v), c.want) << c.body;
  }
}

TEST(Records, BimiRecordPicksTheFirstThatCounts) {
  struct Case {
    std::vector<std::string> texts;
    std::optional<BimiRecord> want;
  } cases[] = {
      {{"v=bImI1; l=https://b/L.svg; a=https://b/a.pem"},
       BimiRecord{"b.com", "https://b/L.svg", "https://b/a.pem"}},
      {{"l=https://b/x.svg; v=BIMI1"}, std::nullopt},
      {{"v=BIMI10; l=x"}, std::nullopt},
      {{"v=BIMI1; L=https://b/Upper.svg"}, BimiRecord{"b.com", "https://b/Upper.svg", ""}},
      {{"v=spf1 -all", "v=BIMI1;", "v=BIMI1; l=later"}, BimiRecord{"b.com", "", ""}},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bimi::first_bimi_record(c.texts, "b.com"), c.want);
}

TEST(Records, DmarcEnforcement) {
  struct Case {
    const char* record;
    bool organisational;
    bool want;
  } cases[] = {
      {"v=DMARC1; p=reject; pct=50", false, false},
      {"v=DMARC1; p=quarantine", false, true},
      {"v=DMARC1; p=Reject", false, true},
      {"v=DMARC1; p=reject; pct=abc", false, true},
      {"v=DMARC1; p=reject; pct=+100", false, true},
      {"v=DMARC1; p=none", false, false},
      {"v=DMARC1; rua=mailto:x@y", false, false},
      {"v=DMARC1; p=reject; sp=none", false, true},  // the own record never reads sp
      {"v=DMARC1; p=reject; sp=none", true, false},  // a subdomain follows sp
      {"v=DMARC1; p=none; sp=quarantine", true, true},
      {"v=DMARC1; p=reject", true, true},
  };
  for (const auto& c : cases) {
    auto tags = bimi::first_dmarc_tags({"v=spf1", c.record});
    ASSERT_TRUE(tags) << c.record;
    EXPECT_EQ(bimi::enforces(*tags, c.organisational), c.want)
        << c.record << " " << c.organisational;
  }
  EXPECT_FALSE(bimi::first_dmarc_tags({"p=reject; v=DMARC1", "v=DMARC10; p=reject"}));
}

TEST(Records, OrganisationalDomain) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"mail.brand.com", "brand.com"},        {"brand.com.", "brand.com"},
               {"a.b.brand.co.uk", "brand.co.uk"},     {"co.uk", "co.uk"},
               {"x.user.github.io", "user.github.io"}, {"com", "com"},
               {"A.B.Brand.CO.UK", "Brand.CO.UK"}};
  for (const auto& c : cases) EXPECT_EQ(bimi::organisational_domain(c.name), c.want) << c.name;
}

class Lookups : public ::testing::Test {
 protected:
  void SetUp() override {
    http::set_test_trust(bimi_test::trust_for(cloudflare.port(), google.port()));
  }
  void TearDown() override { http::set_test_trust({}); }
  bimi_test::Resolver cloudflare{"/dns-query"};
  bimi_test::Resolver google{"/resolve"};
};

TEST_F(Lookups, RecordAtOrganisationalDomainAndOwnWins) {
  cloudflare.answers["default._bimi.brand.com"] =
      bimi_test::txt_answer({"\"v=BIMI1; l=https://brand.com/\" \"org.svg\""});
  auto rec = bimi::bimi_record("mail.brand.com");
  ASSERT_TRUE(rec.ok()) << rec.error().full();
  EXPECT_EQ(*rec, (BimiRecord{"brand.com", "https://brand.com/org.svg", ""}));
  EXPECT_EQ(cloudflare.names(),
            (std::vector<std::string>{"default._bimi.mail.brand.com", "default._bimi.brand.com"}));

  cloudflare.answers["default._bimi.mail.brand.com"] =
      bimi_test::txt_answer({"v=BIMI1; l=https://own.svg"});
  rec = bimi::bimi_record("mail.brand.com");
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(*rec, (BimiRecord{"mail.brand.com", "https://own.svg", ""}));
  EXPECT_TRUE(google.names().empty());
}

TEST_F(Lookups, DmarcSubdomainFollowsOrganisationalSp) {
  cloudflare.answers["_dmarc.brand.com"] = bimi_test::txt_answer({"v=DMARC1; p=reject; sp=none"});
  auto sub = bimi::dmarc_enforced("news.brand.com");
  ASSERT_TRUE(sub.ok()) << sub.error().full();
  EXPECT_FALSE(*sub);
  auto own = bimi::dmarc_enforced("brand.com");
  ASSERT_TRUE(own.ok());
  EXPECT_TRUE(*own);
  auto none = bimi::dmarc_enforced("nothing.example");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
}

TEST_F(Lookups, FallbackAndFailures) {
  cloudflare.fail_status = 200;
  cloudflare.fail_body = R"({"Status":2})";
  google.answers["_dmarc.b.com"] = bimi_test::txt_answer({"v=DMARC1; p=reject"});
  auto texts = bimi::doh_txt("_dmarc.b.com");
  ASSERT_TRUE(texts.ok()) << texts.error().full();
  EXPECT_EQ(*texts, (std::vector<std::string>{"v=DMARC1; p=reject"}));

  // Both failing: the last resolver's error.
  google.fail_status = 200;
  google.fail_body = "not json";
  texts = bimi::doh_txt("_dmarc.b.com");
  ASSERT_FALSE(texts.ok());
  EXPECT_NE(texts.error().full().find("line 1"), std::string::npos) << texts.error().full();

  google.fail_body = R"({"Status":2})";
  texts = bimi::doh_txt("_dmarc.b.com");
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().full(), "DNS error 2 for _dmarc.b.com");

  google.fail_status = 503;
  texts = bimi::doh_txt("_dmarc.b.com");
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().kind(), util::ErrorKind::Connection);
  google.fail_status = 404;
  texts = bimi::doh_txt("_dmarc.b.com");
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().kind(), util::ErrorKind::Refused);
}

TEST_F(Lookups, NoSuchNameIsEmptyAndNamesTravelWhole) {
  auto texts = bimi::doh_txt("a&b c.example");
  ASSERT_TRUE(texts.ok()) << texts.error().full();
  EXPECT_TRUE(texts->empty());
  EXPECT_EQ(cloudflare.names(), (std::vector<std::string>{"a&b c.example"}));
}

TEST(LookupsOffline, ClosedPortsGiveTheTransportError) {
  http::set_test_trust(bimi_test::trust_for(1, 1));
  auto texts = bimi::doh_txt("b.com");
  http::set_test_trust({});
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().kind(), util::ErrorKind::Connection);
}

}  // namespace
