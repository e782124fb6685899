/*
 * Detection of copyable items is tested at two levels: on plain text through detect_quick_copies,
 * and on a whole document through find_quick_copies. items renders the hits as "[label text]" in
 * the order found, so one string checks kind, text, order and the absence of extra hits. An empty
 * expected string means nothing may be detected.
 */
#include <gtest/gtest.h>

#include "ui/doc/html.hpp"
#include "ui/doc/quick_copy.hpp"

namespace ui::doc {
namespace {

std::string items(std::string_view text) {
  std::string out;
  for (const auto& q : detect_quick_copies(text)) {
    out += "[" + std::string(quick_copy_label(q.kind)) + " " + q.text + "]";
    // Start and end form a half-open range into the input, and cutting that range out must give
    // the item's text back.
    EXPECT_EQ(text.substr(q.start, q.end - q.start), q.text);
  }
  return out;
}

// A number counts when a word such as code or OTP introduces it, or when it stands alone on its
// line. So 2024 alone is a code, but "code from 2024" is not. Signs, a percent mark, a colon or a
// decimal part touching the digits rule it out, while a closing full stop doesn't.
TEST(QuickCopy, Codes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Your code is 482913.", "[Code 482913]"},
      {"482913", "[Code 482913]"},
      {"  482913  \nnext line", "[Code 482913]"},
      {"We shipped 482913 boxes.", ""},
      {"Your code from 2024 is here", ""},
      {"2024", "[Code 2024]"},
      {"code $4829", ""},
      {"code :4829", ""},
      {"code 4829%", ""},
      {"code 4829:", ""},
      {"code 4829.5", ""},
      {"code +4829", ""},
      {"Security code: G-4829", "[Code G-4829]"},
      {"Your OTP 55667788", "[Code 55667788]"},
  };
  for (const auto& c : cases) EXPECT_EQ(items(c.in), c.out) << c.in;
}

// Well-known prefixes such as ISO, UTC and COVID are no references. Where both kinds could match,
// as in "code ABC-1234", one Reference comes out and no Code.
TEST(QuickCopy, References) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"See ABC-1234 for details", "[Reference ABC-1234]"},
      {"ISO-9001 UTC-0500 COVID-19 AB-12.5", ""},
      {"INC0012345 and MC123456", "[Reference INC0012345][Reference MC123456]"},
      {"order #1234 ok", "[Reference #1234]"},
      {"&#1234; x#1234", ""},
      {"code ABC-1234", "[Reference ABC-1234]"},
  };
  for (const auto& c : cases) EXPECT_EQ(items(c.in), c.out) << c.in;
}

// Octets above 255, a fifth group and a leading v all reject an address; a /24 suffix is kept as
// part of it.
TEST(QuickCopy, NetworkAndPhones) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ping 10.0.0.1 now", "[IP 10.0.0.1]"},
      {"10.0.0.256 and 1.2.3.4.5", ""},
      {"v1.2.3.4", ""},
      {"net 192.168.0.0/24", "[IP 192.168.0.0/24]"},
      {"call (555) 123-4567", "[Phone (555) 123-4567]"},
      {"call +44 20 7946 0958", "[Phone +44 20 7946 0958]"},
      {"call +44 20 79", ""},
      {"/555-123-4567", ""},
      {"mail ann@example.org", "[Email ann@example.org]"},
  };
  for (const auto& c : cases) EXPECT_EQ(items(c.in), c.out) << c.in;
}

TEST(QuickCopy, TrackingAndLinks) {
  EXPECT_EQ(items("Tracking number: 123456789012"), "[Tracking 123456789012]");
  // Twelve digits need a tracking word before them; after Invoice they give nothing.
  EXPECT_EQ(items("Invoice 123456789012"), "");
  EXPECT_EQ(items("UPS 1Z999AA10123456784"), "[Tracking 1Z999AA10123456784]");
  EXPECT_EQ(items("Go to https://a.example/x."), "[Link https://a.example/x]");
  EXPECT_EQ(items("www.a"), "[Link www.a]");
  EXPECT_EQ(items("www."), "");
  // The digits in the path belong to the link and are not listed again as a code.
  EXPECT_EQ(items("https://a.example/code/482913"), "[Link https://a.example/code/482913]");
  EXPECT_EQ(items(""), "");
}

TEST(QuickCopy, DocumentListSkipsLinksCodeHistoryAndRepeats) {
  Document d = from_html(
      "<p>Ticket ABC-1234 is open, see https://t.example and ann@example.org</p>"
      "<table><tr><td>Ref</td><td>ABC-1234</td></tr><tr><td>Code</td><td>482913</td></tr></table>"
      "<pre>code 777777</pre><img src=x.png alt='code 888888'>"
      "<div class=gmail_quote>code 999999</div>");
  auto list = find_quick_copies(d);
  // ABC-1234 occurs in the paragraph and in the table but is listed once.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (QuickCopy{QuickCopyKind::Reference, "ABC-1234", 0, 0}));
  EXPECT_EQ(list[1], (QuickCopy{QuickCopyKind::Code, "482913", 0, 0}));
  EXPECT_TRUE(find_quick_copies(Document{}).empty());
}

}  // namespace
}  // namespace ui::doc
