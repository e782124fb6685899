// Replies and forwards built from a cached message, and messages taken back
// from the schedule.
#include <gtest/gtest.h>

#include "model/recipients.hpp"
#include "ui/compose/compose.hpp"

namespace {

using model::ReplyKind;
using ui::compose::reply_or_forward;

// The zone is looked up once, during static initialization, and shared by the tests below.
// Expected clock times are therefore written in UTC and don't depend on the machine's own zone.
const util::Zone kUtc = *util::find_zone("UTC");

// Returns a fresh message by value, so a test can change its copy without affecting another. The
// spaces around the subject and the capitals in the first To address are deliberate: later checks
// depend on trimming and on matching addresses whatever their case.
store::Message message() {
  store::Message m;
  m.id = "m1";
  m.mailbox_id = 4;
  m.subject = " Lunch ";
  m.from_name = "Bo Berg";
  m.from_addr = "bo@x.org";
  m.to = {{"Ann", "Ann@Me.org"}, {"", "cy@x.org"}};
  m.received = 1773065100;  // Mon 9 March 2026 14:05 UTC
  return m;
}

// A prefix counts when it is "re:" for a reply or "fw:" for a forward, in either case, with the
// colon directly after the letters. So "re:x" stays as it is, while "Re : x" and "RE" get a new
// prefix. "Fwd:" and "Re:" don't count for a forward. The text is trimmed first, so "  lunch  "
// becomes "RE: lunch".
TEST(ReplyOrForward, Subjects) {
  struct Case {
    const char* subject;
    ReplyKind kind;
    const char* want;
  };
  const Case cases[] = {
      {"Re: Lunch", ReplyKind::Reply, "Re: Lunch"},
      {"  lunch  ", ReplyKind::Reply, "RE: lunch"},
      {"re:x", ReplyKind::ReplyAll, "re:x"},
      {"fw: notes", ReplyKind::Forward, "fw: notes"},
      {"Fwd: notes", ReplyKind::Forward, "FW: Fwd: notes"},
      {"Re: notes", ReplyKind::Forward, "FW: Re: notes"},
      {"Re : x", ReplyKind::Reply, "RE: Re : x"},
      {"", ReplyKind::Reply, "RE: "},
      {"RE", ReplyKind::Reply, "RE: RE"},
      {"ÀÉ: x", ReplyKind::Reply, "RE: ÀÉ: x"},
  };
  for (const auto& c : cases) {
    store::Message m = message();
    m.subject = c.subject;
    EXPECT_EQ(reply_or_forward(m, "", c.kind, {}, kUtc).subject, c.want) << c.subject;
  }
}

TEST(ReplyOrForward, Recipients) {
  const std::vector<std::string> own{"ann@me.org", "me@me.org"};
  store::Message from_user = message();
  from_user.from_name = "";
  // An own address as the sender turns the reply round: it goes to the people the user wrote to. A
  // plain reply keeps the whole To, own addresses included, while reply all filters them out of To
  // and Cc.
  from_user.from_addr = "ME@me.org";
  from_user.cc = {{"", "me@me.org"}, {"Di", "di@x.org"}};
  store::Message sender_in_to = message();
  // The sender now also stands in To. Reply all puts the sender first and then appends To without
  // own addresses, so the sender appears twice.
  sender_in_to.to.push_back({"Bo Berg", "bo@x.org"});
  sender_in_to.cc = {{"Di", "di@x.org"}};
  struct Case {
    const char* what;
    store::Message m;
    ReplyKind kind;
    const char* to;
    const char* cc;
  };
  const Case cases[] = {
      {"reply", message(), ReplyKind::Reply, "Bo Berg <bo@x.org>", ""},
      {"reply all drops own addresses", message(), ReplyKind::ReplyAll,
       "Bo Berg <bo@x.org>; cy@x.org", ""},
      {"reply to own message goes to its whole To", from_user, ReplyKind::Reply,
       "Ann <Ann@Me.org>; cy@x.org", ""},
      {"reply all to own message: To and Cc without the user", from_user, ReplyKind::ReplyAll,
       "cy@x.org", "Di <di@x.org>"},
      {"reply all keeps a duplicate", sender_in_to, ReplyKind::ReplyAll,
       "Bo Berg <bo@x.org>; cy@x.org; Bo Berg <bo@x.org>", "Di <di@x.org>"},
      {"forward", sender_in_to, ReplyKind::Forward, "", ""},
  };
  for (const auto& c : cases) {
    const auto state = reply_or_forward(c.m, "", c.kind, own, kUtc);
    EXPECT_EQ(state.to, c.to) << c.what;
    EXPECT_EQ(state.cc, c.cc) << c.what;
    EXPECT_EQ(state.from_mailbox, 4) << c.what;
    // The original's id is carried for forwards as well as replies.
    EXPECT_EQ(state.reply, std::make_pair(c.kind, std::string("m1"))) << c.what;
    // A forward starts with an empty To, so the keyboard goes there first; a reply already has its
    // recipients.
    EXPECT_EQ(state.focus_to, c.kind == ReplyKind::Forward) << c.what;
    // The body stays empty because the original text travels separately, in the quoted field.
    EXPECT_TRUE(state.attachments.empty() && state.bcc.empty() && state.body.empty()) << c.what;
  }
}

TEST(ReplyOrForward, HeaderBlock) {
  store::Message m = message();
  const std::string rule = "________________________________\n";
  // The block shows the stored subject untrimmed, unlike the subject field. That explains the two
  // spaces after "Subject:" and the one before the line break. With no Cc on the message, the Cc
  // line is left out.
  EXPECT_EQ(reply_or_forward(m, "Earlier\ntext", ReplyKind::Reply, {}, kUtc).quoted,
            rule +
                "From: Bo Berg <bo@x.org>\nSent: Mon 3/9/2026 2:05 PM\n"
                "To: Ann <Ann@Me.org>; cy@x.org\nSubject:  Lunch \n\nEarlier\ntext");
  m.cc = {{"", "di@x.org"}, {"Ed", "ed@x.org"}};
  m.from_name = "";
  // Seven minutes past midnight has to read 12:07 AM, not 0:07.
  m.received = 1773014820;  // 00:07
  EXPECT_EQ(reply_or_forward(m, "", ReplyKind::Forward, {}, kUtc).quoted,
            rule +
                "From: bo@x.org\nSent: Mon 3/9/2026 12:07 AM\nTo: Ann <Ann@Me.org>; cy@x.org\n"
                "Cc: di@x.org; Ed <ed@x.org>\nSubject:  Lunch \n\n");
}

TEST(DateTexts, EnglishWhateverTheLocale) {
  // Noon is 12:00 PM, and the month and day carry no leading zero, as the next case shows with
  // 3/9.
  EXPECT_EQ(util::full_date_text(kUtc, 1798718400), "Thu 12/31/2026 12:00 PM");
  // 14:05 UTC plus nine hours is 23:05 on the same day in Tokyo.
  EXPECT_EQ(util::full_date_text(*util::find_zone("Asia/Tokyo"), 1773065100),
            "Mon 3/9/2026 11:05 PM");
  EXPECT_EQ(
      util::long_day_text(date::year_month_day{date::year{2026}, date::month{11}, date::day{1}}),
      "Sunday, November 1");
}

// Fields get values other than their defaults, so one lost on the way to the compose state and
// back would break the comparison with the original.
TEST(FromOutgoing, TakesTheMessageBackWithItsSignature) {
  model::Outgoing out;
  out.from_mailbox = 3;
  out.to = {{"Ann", "ann@x"}};
  out.bcc = {{"", "b@x"}, {"", "c@x"}};
  out.subject = "S";
  out.body = "B ";
  out.quoted = "Q";
  out.attachments = {{"a.txt", "text/plain", "YQ==", 1}};
  out.importance = model::Importance::High;
  out.reply = std::make_pair(ReplyKind::Reply, std::string("m9"));
  out.signature_html = "<p>sig</p>";
  out.markdown = true;
  out.remind_after = 3600;
  out.track_id = "0123456789abcdef0123456789abcdef";
  const auto state = ui::compose::from_outgoing(out);
  EXPECT_EQ(state.to, "Ann <ann@x>");
  EXPECT_EQ(state.bcc, "b@x; c@x");
  EXPECT_TRUE(state.show_bcc);
  EXPECT_FALSE(state.focus_to);
  // A message that already has signature HTML gets the choice "kept" and the keep flag, so the
  // finished signature is used again as it is.
  EXPECT_EQ(state.signature_choice, "kept");
  EXPECT_TRUE(state.keep_signature);
  EXPECT_EQ(state.signature_mailbox, 3);
  EXPECT_EQ(state.track_id, "") << "a new tracking id when sent again";
  // Everything else comes back as it went.
  auto again = ui::compose::to_outgoing(state);
  ASSERT_TRUE(again.ok());
  // The tracking id is the one intended difference, so it is cleared on the expected side before
  // the two messages are compared.
  out.track_id.clear();
  EXPECT_EQ(*again, out);

  // Without signature HTML there is nothing to keep and the choice is empty; without Bcc
  // recipients that row stays hidden.
  out.signature_html.clear();
  out.bcc.clear();
  const auto plain = ui::compose::from_outgoing(out);
  EXPECT_EQ(plain.signature_choice, "");
  EXPECT_FALSE(plain.show_bcc);
}

}  // namespace
