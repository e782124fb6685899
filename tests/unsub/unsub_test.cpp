/*
 * Feeds literal List-Unsubscribe headers and HTML snippets to the two parsers and compares the
 * returned values. The header tests cover which entry becomes the one-click address, the web
 * address or the mail offer; the body tests cover which link is picked when a mail is searched
 * instead. The calls share no state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "unsub/unsub.hpp"

namespace unsub {
namespace {

TEST(ListUnsubscribe, OneClickWebAndMailto) {
  const char* header = "<mailto:leave@news.example?subject=Remove%20me>, <https://news.example/u/1>";
  UnsubscribeInfo info = parse_list_unsubscribe(header, "List-Unsubscribe=One-Click");
  EXPECT_EQ(info.one_click_url, "https://news.example/u/1");
  EXPECT_EQ(info.web_url, "https://news.example/u/1");
  EXPECT_EQ(info.mailto, (MailtoOffer{"leave@news.example", "Remove me"}));

  // Without the one-click value the https entry is still offered, but only as a page to open.
  UnsubscribeInfo plain = parse_list_unsubscribe(header, "");
  EXPECT_FALSE(plain.one_click_url);
  EXPECT_EQ(plain.web_url, "https://news.example/u/1");
  EXPECT_FALSE(parse_list_unsubscribe(header, "List-Unsubscribe=Later").one_click_url);
}

TEST(ListUnsubscribe, OrderCaseAndBrackets) {
  // Empty entries and doubled brackets are tolerated. web_url takes the first entry, here plain
  // http, while one_click_url passes over it to the https one; scheme and post value match in
  // either case, and the address keeps its spelling.
  UnsubscribeInfo info = parse_list_unsubscribe(" <http://a.example/u> ,, << HTTPS://B.example/u >> ",
                                                "list-unsubscribe=one-click");
  EXPECT_EQ(info.web_url, "http://a.example/u");
  EXPECT_EQ(info.one_click_url, "HTTPS://B.example/u");
  EXPECT_EQ(parse_list_unsubscribe("", ""), UnsubscribeInfo{});
}

TEST(ListUnsubscribe, MailtoEntries) {
  // The entry without an @ is passed over, and a missing subject becomes "unsubscribe". An empty
  // one, as in the next check, stays empty.
  EXPECT_EQ(parse_list_unsubscribe("<mailto:nobody>, <MAILTO:list@x.example?body=x>", "").mailto,
            (MailtoOffer{"list@x.example", "unsubscribe"}));
  EXPECT_EQ(parse_list_unsubscribe("<mailto:a@x.example?Subject=>", "").mailto, (MailtoOffer{"a@x.example", ""}));
  // The empty parameter is skipped, plus decodes to a space, and the first subject wins.
  EXPECT_EQ(parse_list_unsubscribe("<mailto:a@x.example?&subject=bye+now&subject=2>", "").mailto,
            (MailtoOffer{"a@x.example", "bye now"}));
  // The subject goes into a mail we send: no header lines can be smuggled in.
  EXPECT_EQ(parse_list_unsubscribe("<mailto:a@x.example?subject=hi%0D%0ABcc:%20evil@x.example%00>", "").mailto,
            (MailtoOffer{"a@x.example", "hi  Bcc: evil@x.example "}));
  // A lone FF byte isn't valid UTF-8, so it turns into the replacement character.
  EXPECT_EQ(parse_list_unsubscribe("<mailto:a@x.example?subject=%FF>", "").mailto,
            (MailtoOffer{"a@x.example", "\uFFFD"}));
}

TEST(FindUnsubscribeLink, TextOrAddress) {
  EXPECT_EQ(find_unsubscribe_link("<a href=\"https://x.example/u?a=1&amp;b=2\">Unsubscribe</a>"),
            "https://x.example/u?a=1&b=2");
  EXPECT_EQ(find_unsubscribe_link("<A HREF='https://x.example/p'>Opt Out here</A>"), "https://x.example/p");
  EXPECT_EQ(find_unsubscribe_link("<a href=https://x.example/ManagePreferences?x=1 class=l>here</a>"),
            "https://x.example/ManagePreferences?x=1");
  // The link text "here" says nothing, and the hyphenated path isn't recognised as the joined
  // ManagePreferences above is.
  EXPECT_FALSE(find_unsubscribe_link("<a href='https://x.example/manage-preferences'>here</a>"));
  EXPECT_FALSE(find_unsubscribe_link("<a href='HTTPS://x.example/u'>unsubscribe</a>"));
  EXPECT_FALSE(find_unsubscribe_link("<a href='mailto:u@x.example'>unsubscribe</a>"));
  EXPECT_FALSE(find_unsubscribe_link("<a href='/unsubscribe'>unsubscribe</a>"));
  // Both links qualify, the first by its text and the second by its address; the second is
  // returned.
  EXPECT_EQ(find_unsubscribe_link("<a href='https://1.example/'>unsubscribe</a> <a href='https://2.example/optout'>x</a>"),
            "https://2.example/optout");
  // An anchor that is never closed still counts.
  EXPECT_EQ(find_unsubscribe_link("<p>footer <a href=\"https://x.example/f\">email preferences and more"),
            "https://x.example/f");
  EXPECT_FALSE(find_unsubscribe_link(""));
}

}  // namespace
}  // namespace unsub
