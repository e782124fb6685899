/*
 * Checks how addresses are cut down to domains, which domains count as an organisation's, which
 * tab a message lands in, and the digest helper. Most tests are tables whose failures print the
 * input, so a broken row can be found without a debugger.
 */
#include "model/text.hpp"

#include <gtest/gtest.h>

#include "model/digest.hpp"
#include "util/hex.hpp"

namespace {

TEST(AddressDomain, Cases) {
  // The domain starts after the last @, so a name that contains one does no harm. Trailing spaces,
  // > signs and a no-break space are trimmed, and only ASCII letters are lowered.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ann@Example.COM", "example.com"},
      {"odd@name@second.org", "second.org"},
      {"Ann <ann@example.com>", "example.com"},
      {"ann@ example.com>> ", "example.com"},
      {"ann@example.com\xC2\xA0", "example.com"},
      {"no-at-sign", ""},
      {"ann@", ""},
      {"ann@\xC3\x84XAMPLE.de", "\xC3\x84xample.de"},  // the non-ASCII capital stays
  };
  for (const auto& c : cases) EXPECT_EQ(model::address_domain(c.in), c.out) << c.in;
}

TEST(OrgDomain, PublicDomainsAreNotOrganisations) {
  const char* publics[] = {
      "icloud.com", "me.com",    "mac.com",        "outlook.com", "hotmail.com",    "live.com",
      "msn.com",    "gmail.com", "googlemail.com", "proton.me",   "protonmail.com", "yahoo.com",
      "aol.com",    "gmx.com",   "zoho.com",       "yandex.com",  "fastmail.com"};
  for (const char* d : publics) {
    EXPECT_FALSE(model::is_org_domain(d)) << d;
    std::string capital(d);
    // The lookup is exact: "Icloud.com" passes as an organisation, so callers must lower-case the
    // domain first.
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    EXPECT_TRUE(model::is_org_domain(capital)) << capital;
    // A name one letter short, such as "gmail.co", must not match by prefix.
    EXPECT_TRUE(model::is_org_domain(std::string(d).substr(0, std::string(d).size() - 1)));
  }
  EXPECT_FALSE(model::is_org_domain(""));
  EXPECT_TRUE(model::is_org_domain("example.com"));
}

struct TestMessage {
  std::vector<std::string> categories;
  std::string from_addr;
};

TEST(SplitTab, FirstRuleThatApplies) {
  model::SplitContext ctx{{"corp.example"}, {"me@corp.example"}, {"Work", "Travel"}};
  // The order of the rules decides. VIP beats both a label and a colleague's address. With several
  // labels the context's order wins, not the message's, and the tab takes the context's spelling:
  // travel and work give "label:Work". The user's own address is ruled out before its domain could
  // make it "team".
  struct Case {
    TestMessage m;
    const char* tab;
  } cases[] = {
      {{{"Work", "VIP"}, "x@corp.example"}, "vip"},
      {{{"travel", "work"}, "x@elsewhere.org"}, "label:Work"},
      {{{"TRAVEL"}, "x@elsewhere.org"}, "label:Travel"},
      {{{}, "me@corp.example"}, "other"},
      {{{}, "ME@Corp.Example"}, "other"},
      {{{}, "colleague@corp.example"}, "team"},
      {{{}, "COLLEAGUE@CORP.EXAMPLE"}, "team"},
      {{{}, "friend@gmail.com"}, "other"},
      {{{"V\xC3\x8DP"}, ""}, "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(model::split_tab_of(ctx, c.m), c.tab) << c.m.from_addr;
}

TEST(Digest, Sha256OfEmptyInput) {
  auto digest = model::sha256("");
  std::string hex;
  util::hex_lower(digest, hex);
  EXPECT_EQ(hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
