// The header block splitter and the DMARC test over small header fixtures,
// Gmail- and Microsoft-shaped ones among them.
#include <gtest/gtest.h>

#include "bimi/headers.hpp"
#include "bimi/text.hpp"
#include "util/unicode.hpp"

namespace {

using bimi::HeaderList;
using bimi::parse_header_block;

TEST(HeaderBlock, SplitsFoldsAndStops) {
  struct Case {
    const char* text;
    HeaderList want;
  } cases[] = {
      {"Authentication-Results: mx.example;\r\n\tdmarc=pass\r\n\theader.from=a.com\r\n\r\n"
       "Body: not a header\r\n",
       {{"Authentication-Results", "mx.example; dmarc=pass header.from=a.com"}}},
      {"Subject: a\r\n b\r\n\r\nX: y\r\n", {{"Subject", "a b"}}},
      {" orphan\nNo colon here\nA:  1 \nB:2:3\n\tmore  \n", {{"A", "1"}, {"B", "2:3 more"}}},
      {"authentication-results: x\nLast: no line feed",
       {{"authentication-results", "x"}, {"Last", "no line feed"}}},
      {"A: \xC2\xA0padded\xE3\x80\x80\n", {{"A", "padded"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_header_block(c.text), c.want) << c.text;

  auto pairs = parse_header_block(util::repair_utf8("Subject: caf\xe9\r\n\r\n"));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].second, "caf\xEF\xBF\xBD");
}

TEST(HeaderBlock, WhiteSpaceTableMatchesUnicode) {
  for (char32_t c = 0; c < 0x3100; ++c)
    EXPECT_EQ(bimi::is_space(c), util::is_white_space(c)) << std::hex << uint32_t(c);
}

TEST(DmarcPieces, InnerReaders) {
  EXPECT_EQ(bimi::method_result(" dmarc=pass (p=reject)", "dmarc"), "pass");
  EXPECT_EQ(bimi::method_result("dmarc=", "dmarc"), "");
  EXPECT_FALSE(bimi::method_result("dmarc =pass", "dmarc"));
  EXPECT_FALSE(bimi::method_result("xdmarc=pass", "dmarc"));
  EXPECT_EQ(bimi::tag_value("dmarc=x; d = sig.example ;cv=pass", "d"), "sig.example");
  EXPECT_FALSE(bimi::tag_value("dmarc=x", "d"));
  EXPECT_EQ(bimi::arc_instance(" i=+3; a=b"), 3u);
  for (const char* bad : {"i=", "i=+", "i=3x", "i=4294967296", "a=1; i=2", "i =2"})
    EXPECT_FALSE(bimi::arc_instance(bad)) << bad;
  EXPECT_EQ(bimi::arc_instance("i=4294967295"), 4294967295u);
}

HeaderList h(std::initializer_list<std::pair<std::string, std::string>> l) { return HeaderList(l); }

const std::string kSeal1 = "i=1; a=rsa-sha256; d=google.com; cv=none";
const std::string kSeal2 = "i=2; a=rsa-sha256; d=google.com; cv=pass";
const std::string kAar1 = "i=1; mx.first.example; dmarc=pass header.from=brand.com";
const std::string kAar2 = "i=2; mx.google.com; arc=pass (i=1); dmarc=fail";

TEST(DmarcPassed, Evidence) {
  const std::string ar = "Authentication-Results";
  struct Case {
    const char* name;
    HeaderList headers;
    bool want;
  } cases[] = {
      {"empty", {}, false},
      {"no authentication results", h({{"From", "a@brand.com"}}), false},
      {"direct pass", h({{ar, "mx.example; dmarc=pass header.from=brand.com"}}), true},
      {"header.from in capitals", h({{ar, "mx.example; DMARC=PASS header.from=BRAND.COM"}}), true},
      {"lower-case header name",
       h({{"authentication-results", "mx; dmarc=pass header.from=brand.com"}}), true},
      {"quoted address", h({{ar, "mx; dmarc=pass header.from=\"Brand <news@brand.com>\""}}), false},
      {"quoted address token", h({{ar, "mx; dmarc=pass header.from=\"news@brand.com\""}}), true},
      {"angle address", h({{ar, "mx; dmarc=pass header.from=<news@brand.com>"}}), true},
      {"other domain", h({{ar, "mx; dmarc=pass header.from=other.com"}}), false},
      {"absent header.from at the top", h({{ar, "mx; dmarc=pass"}}), true},
      {"foreign first own second",
       h({{ar, "mx; dmarc=pass header.from=other.com header.from=brand.com"}}), false},
      {"compauth 130", h({{ar, "mx; dmarc=fail header.from=brand.com; compauth=pass reason=130"}}),
       true},
      {"compauth other reason",
       h({{ar, "mx; dmarc=fail header.from=brand.com; compauth=pass reason=109"}}), false},
      {"compauth without dmarc", h({{ar, "mx; spf=pass; compauth=pass reason=130"}}), false},
      {"compauth with foreign dmarc",
       h({{ar, "mx; dmarc=fail header.from=other.com; compauth=pass reason=130"}}), false},
      {"only the topmost is read",
       h({{ar, "mx; dmarc=fail header.from=brand.com"},
          {ar, "mx2; dmarc=pass header.from=brand.com"}}),
       false},
      {"microsoft direct",
       h({{ar,
           "spf=pass (sender IP is 1.2.3.4) smtp.mailfrom=brand.com; dkim=pass (signature was "
           "verified) header.d=brand.com;dmarc=pass action=none "
           "header.from=brand.com;compauth=pass "
           "reason=100"}}),
       true},
      {"microsoft compauth",
       h({{ar,
           "spf=pass smtp.mailfrom=brand.com; dkim=none (message not signed) header.d=none;"
           "dmarc=fail action=none header.from=brand.com;compauth=pass reason=130"}}),
       true},
      {"arc chain of two",
       h({{ar, "mx.google.com; dmarc=fail header.from=brand.com"},
          {"ARC-Seal", kSeal2},
          {"ARC-Authentication-Results", kAar2},
          {"ARC-Seal", kSeal1},
          {"ARC-Authentication-Results", kAar1}}),
       true},
      {"arc of one set",
       h({{ar, "mx.first.example; spf=none"},
          {"ARC-Seal", "i=1; d=google.com; cv=pass"},
          {"ARC-Authentication-Results",
           "i=1; mx.first.example; arc=pass; dmarc=pass header.from=brand.com"}}),
       false},
      {"first aar not the highest",
       h({{ar, "mx.google.com; spf=none"},
          {"ARC-Seal", kSeal2},
          {"ARC-Seal", kSeal1},
          {"ARC-Authentication-Results", kAar1},
          {"ARC-Authentication-Results", kAar2}}),
       false},
      {"newest aar by another service",
       h({{ar, "mx.other.com; spf=none"},
          {"ARC-Seal", kSeal2},
          {"ARC-Authentication-Results", kAar2},
          {"ARC-Seal", kSeal1},
          {"ARC-Authentication-Results", kAar1}}),
       false},
      {"earlier set sealed by another signer",
       h({{ar, "mx.google.com; spf=none"},
          {"ARC-Seal", kSeal2},
          {"ARC-Authentication-Results", kAar2},
          {"ARC-Seal", "i=1; d=evil.example; cv=none"},
          {"ARC-Authentication-Results", kAar1}}),
       false},
      {"earlier record without header.from",
       h({{ar, "mx.google.com; spf=none"},
          {"ARC-Seal", kSeal2},
          {"ARC-Authentication-Results", kAar2},
          {"ARC-Seal", kSeal1},
          {"ARC-Authentication-Results", "i=1; mx.first.example; dmarc=pass"}}),
       false},
      {"newest seal not cv=pass",
       h({{ar, "mx.google.com; spf=none"},
          {"ARC-Seal", "i=2; d=google.com; cv=fail"},
          {"ARC-Authentication-Results", kAar2},
          {"ARC-Seal", kSeal1},
          {"ARC-Authentication-Results", kAar1}}),
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bimi::dmarc_passed(c.headers, "Brand.com"), c.want) << c.name;
}

TEST(DmarcPassed, GmailShapedBlock) {
  const char* block =
      "Delivered-To: someone@gmail.com\r\n"
      "ARC-Seal: i=1; a=rsa-sha256; t=1700000000; cv=none;\r\n"
      "        d=google.com; s=arc-20160816;\r\n"
      "        b=abc\r\n"
      "ARC-Authentication-Results: i=1; mx.google.com;\r\n"
      "       dkim=pass header.i=@brand.com header.s=s1 header.b=x;\r\n"
      "       spf=pass (google.com: domain of bounce@brand.com) smtp.mailfrom=bounce@brand.com;\r\n"
      "       dmarc=pass (p=REJECT sp=REJECT dis=NONE) header.from=brand.com\r\n"
      "Authentication-Results: mx.google.com;\r\n"
      "       dkim=pass header.i=@brand.com header.s=s1 header.b=x;\r\n"
      "       dmarc=pass (p=REJECT sp=REJECT dis=NONE) header.from=brand.com\r\n"
      "From: Brand <news@brand.com>\r\n"
      "\r\n";
  auto headers = parse_header_block(block);
  EXPECT_TRUE(bimi::dmarc_passed(headers, "brand.com"));
  EXPECT_FALSE(bimi::dmarc_passed(headers, "other.com"));
}

}  // namespace
