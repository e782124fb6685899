/*
 * Checks the rules behind the reading pane as functions of their input: whether remote pictures
 * load, what the header shows at a given width, and how tables, lists, columns and pictures in the
 * body are labelled and sized. Settings, text measurement and the test for company domains are
 * passed in, and the results are texts, sizes and flags, so no window is needed. try_again()
 * differs in that it edits the caller's state and sends a command over a channel.
 */
#include "ui/reading/rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tags/tags.hpp"
#include "ui/doc/writers.hpp"
#include "ui/reading/glyphs.hpp"

namespace ui::reading {
namespace {

TEST(RemotePictures, DecisionTable) {
  // The order of the checks matters: a message already marked as shown comes before the mode, and
  // the mode "never" comes before the allow list.
  const std::set<std::string, std::less<>> shown{"shown"};
  // Tells a company's domain from a free-mail one. Sharing acme.com with one's own address is
  // enough to allow pictures, but sharing gmail.com says nothing about the sender.
  auto company = [](std::string_view d) { return d == "acme.com"; };
  struct Case {
    const char* name;
    std::string id, from;
    // Both are settings as stored. Without a mode the allow list and the company domain decide,
    // and an allow list that is an object instead of an array allows nobody.
    std::optional<std::string> mode, allow;
    std::vector<std::string> own;
    bool allowed;
  } cases[] = {
      {"shown beats never", "shown", "a@x.org", "never", std::nullopt, {}, true},
      {"never ignores the allow list", "m", "a@x.org", "never", R"(["a@x.org"])", {}, false},
      {"always", "m", "a@x.org", "always", std::nullopt, {}, true},
      {"absent, stranger", "m", "a@x.org", std::nullopt, std::nullopt, {}, false},
      {"exact sender, upper-case address",
       "m",
       "A@X.org",
       std::nullopt,
       R"(["a@x.org"])",
       {},
       true},
      {"domain entry", "m", "Ann@X.ORG", "internal", R"(["@x.org"])", {}, true},
      {"upper-case entry never matches", "m", "a@x.org", std::nullopt, R"(["@X.ORG"])", {}, false},
      {"unreadable allow list", "m", "a@x.org", std::nullopt, R"({"a":1})", {}, false},
      {"other mode value acts as internal",
       "m",
       "a@x.org",
       "sometimes",
       R"(["a@x.org"])",
       {},
       true},
      {"own company domain",
       "m",
       "boss@acme.com",
       std::nullopt,
       std::nullopt,
       {"Me@ACME.com"},
       true},
      {"own free-mail domain",
       "m",
       "spam@gmail.com",
       std::nullopt,
       std::nullopt,
       {"me@gmail.com"},
       false},
      {"spoofed second @",
       "m",
       "x@acme.com@evil.org",
       std::nullopt,
       std::nullopt,
       {"me@evil.org"},
       false},
      {"no @: only exact entries", "m", "nobody", std::nullopt, R"(["@"])", {"me@acme.com"}, false},
  };
  for (const auto& c : cases) {
    PictureDecisionInput in{c.id, c.from, &shown, c.mode, c.allow, c.own, company};
    EXPECT_EQ(remote_pictures_allowed(in), c.allowed) << c.name;
  }
}

TEST(RemotePictures, AlwaysShowFromAppendsOnce) {
  EXPECT_EQ(allow_list_with(std::nullopt, "a@x.org"), R"(["a@x.org"])");
  EXPECT_EQ(allow_list_with(R"(["a@x.org"])", "a@x.org"), R"(["a@x.org"])");
  // A list that can't be read is replaced by a new one with just this address, so the button works
  // even after the setting was damaged.
  EXPECT_EQ(allow_list_with("garbage", "b@y.org"), R"(["b@y.org"])");
}

TEST(Header, WidthRules) {
  struct Case {
    float w;
    bool narrow, room;
    float reserved;
  } cases[] = {{429, true, false, 0},
               {430, true, true, 136},
               {759, true, true, 136},
               {760, false, true, 340}};
  // The limits 430 and 760 belong to the wider side. Below 430 the buttons have no room, so
  // nothing is reserved for them.
  for (const auto& c : cases) {
    const auto got = header_widths(c.w, true);
    EXPECT_EQ(got.narrow, c.narrow) << c.w;
    EXPECT_EQ(got.room_for_buttons, c.room) << c.w;
    EXPECT_EQ(got.reserved, c.reserved) << c.w;
  }
  // With false as the second argument nothing is reserved, however wide the header is.
  EXPECT_EQ(header_widths(900, false).reserved, 0);
  // With true the tooltip names the action as well as the keys; with false the keys are enough.
  EXPECT_EQ(reply_button(0, true).tooltip, "Reply (Ctrl+R)");
  EXPECT_EQ(reply_button(0, false).tooltip, "Ctrl+R");
  EXPECT_EQ(reply_button(1, false).label, glyph(0xE22B) + " Reply All");
  EXPECT_EQ(reply_button(3, false).label, glyph(0xE0B6));
  EXPECT_FALSE(reply_button(3, false).kind);
}

TEST(Header, RecipientsLineAndTooltip) {
  const std::vector<model::Recipient> to{{"Ann", "ann@x.org"}, {"", "bob@x.org"}};
  const std::vector<model::Recipient> cc{{"Cy", "cy@x.org"}};
  // A recipient without a name is shown by address.
  EXPECT_EQ(recipients_line(to, cc), "To: Ann; bob@x.org   Cc: Cy");
  EXPECT_EQ(recipients_tooltip(to, cc), "To: Ann; bob@x.org\nCc: Cy");
  EXPECT_EQ(recipients_line(to, {}), "To: Ann; bob@x.org");
  // An empty To list keeps its label, and the three spaces before "Cc:" follow the one after
  // "To:".
  EXPECT_EQ(recipients_line({}, cc), "To:    Cc: Cy");
}

// Widths in this test: a byte is one point.
TEST(Header, FittedRecipientsLineShowsWhatFitsAndCountsTheRest) {
  const std::vector<model::Recipient> to{{"Ann", "a@x"}, {"", "bob@x"}, {"Cy", "c@x"}};
  const std::vector<model::Recipient> cc{{"Di", "d@x"}, {"Ed", "e@x"}};
  const auto bytes = [](std::string_view s) { return static_cast<float>(s.size()); };
  struct Case {
    std::vector<model::Recipient> to, cc;
    // Recipients beyond the two lists. They are added to those that didn't fit, so the closing
    // count covers everybody not named.
    int64_t more;
    float width;
    std::string want;
  } cases[] = {
      {to, cc, 0, 1e9f, "To: Ann; bob@x; Cy   Cc: Di; Ed"},
      {to, cc, 0, 31, "To: Ann; bob@x; Cy   Cc: Di; Ed"},
      {to, cc, 0, 30, "To: Ann; bob@x; Cy and 2 more"},
      {to, cc, 0, 28, "To: Ann; bob@x and 3 more"},
      {to, cc, 0, 0, "To: Ann and 4 more"},  // the first name whatever the width
      {to, cc, 9000, 1e9f, "To: Ann; bob@x; Cy   Cc: Di; Ed and 9000 more"},
      {{}, cc, 0, 1e9f, "To:    Cc: Di; Ed"},
      {{}, {}, 0, 1e9f, "To: "},
      {{}, {}, 7, 1e9f, "To: and 7 more"},
  };
  // The full line is 31 bytes. At 30 a fourth name with its ending would take 27 + 11 = 38, so
  // three names and " and 2 more" are shown, 18 + 11 = 29. The room for the ending has to be
  // counted before a name is accepted.
  for (const auto& c : cases) {
    const std::string got = fitted_recipients_line(c.to, c.cc, c.more, c.width, bytes);
    EXPECT_EQ(got, c.want) << c.width;
    // The shortest text, "To: Ann and 4 more", is 18 bytes. Below that width the first name is
    // still shown and the line runs over.
    if (c.width >= 18) {
      EXPECT_LE(got.size(), c.width) << got;
    }
  }
  // With room for everything the text must equal the plain line, so the two functions can't drift
  // apart.
  EXPECT_EQ(fitted_recipients_line(to, cc, 0, 1e9f, bytes), recipients_line(to, cc));
}

// Sixty thousand names: measuring stops at the first that doesn't fit.
TEST(Header, FittedRecipientsLineMeasuresOnlyWhatItShows) {
  std::vector<model::Recipient> crowd(60000, model::Recipient{"Person", "p@x"});
  int measured = 0;
  const std::string got =
      fitted_recipients_line(crowd, crowd, 5, 200, [&](std::string_view s) {
        ++measured;
        return static_cast<float>(s.size());
      });
  EXPECT_LE(got.size(), 200u);
  EXPECT_TRUE(got.ends_with(" more")) << got;
  // A name with its separator takes 8 bytes, so about 24 fit into 200. The limit of 100 leaves
  // room for extra measuring but not for a walk through the lists.
  EXPECT_LT(measured, 100);
}

TEST(Header, RecipientsTooltipListsAFewAndCountsTheRest) {
  const std::vector<model::Recipient> to{{"Ann", "a@x"}, {"", "bob@x"}};
  const std::vector<model::Recipient> cc{{"Cy", "c@x"}};
  EXPECT_EQ(recipients_tooltip(to, cc, 0, 40), recipients_tooltip(to, cc));
  // The limit of 2 counts names across both lists. None is left for Cc, so its label is dropped
  // too, and Cy becomes the 1 more.
  EXPECT_EQ(recipients_tooltip(to, cc, 0, 2), "To: Ann; bob@x\nand 1 more");
  EXPECT_EQ(recipients_tooltip(to, cc, 10, 3), "To: Ann; bob@x\nCc: Cy\nand 10 more");
}

TEST(Header, NoticesAndTheirOrder) {
  auto got = header_notices(model::Importance::High, model::FlagStatus::Complete);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, glyph(0xE193) + " This message was sent with High importance.");
  EXPECT_EQ(got[0].color, NoticeColor::Danger);
  EXPECT_EQ(got[1].text, glyph(0xE06C) + " Completed.");
  // Low importance has no notice of its own, so the flag's is the only one.
  got = header_notices(model::Importance::Low, model::FlagStatus::Flagged);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, glyph(0xE0D1) + " Follow up.");
  EXPECT_TRUE(header_notices(model::Importance::Normal, model::FlagStatus::None).empty());
}

TEST(Header, ReplyingNotice) {
  // Nobody replying gives no notice at all, not an empty one.
  EXPECT_FALSE(replying_notice({}));
  EXPECT_EQ(replying_notice({"Ann"})->text, glyph(0xE4F0) + " Ann is replying to this right now.");
  EXPECT_EQ(replying_notice({"Ann", "Bo"})->text,
            glyph(0xE4F0) + " Ann and Bo are replying to this right now.");
  // Names come from tags that start with "Replying: ". Other tags are skipped, one's own is left
  // out, and the order stays.
  EXPECT_EQ(
      replying_names({"Red", "Replying: Ann", "Replying: Me", "Replying: Bo"}, "Replying: Me"),
      (std::vector<std::string>{"Ann", "Bo"}));
}

TEST(Header, TagsAndSubject) {
  // Only the ending " category", with its space and in lower case, is cut off, so a tag called
  // just "Category" keeps its name.
  EXPECT_EQ(tag_display_name("Green category"), "Green");
  EXPECT_EQ(tag_display_name(" category"), "");
  EXPECT_EQ(tag_display_name("Category"), "Category");
  // The query of "Show everything with this tag".
  EXPECT_EQ(tags::tag_query("Green category"), "tag:\"Green category\"");
  // Quotes inside the name are dropped because they would end the quoted part of the query early.
  EXPECT_EQ(tags::tag_query("The \"big\" one"), "tag:\"The big one\"");
  EXPECT_EQ(subject_text(""), "(No subject)");
  // Once the reminder is due the time isn't mentioned, so the second argument has no effect.
  EXPECT_EQ(snooze_text(true, "x"), glyph(0xE059) + " Reminder: you asked to see this again.");
  EXPECT_EQ(snooze_text(false, "Tomorrow 8:00 AM"),
            glyph(0xE03A) + " Snoozed. Back in your inbox Tomorrow 8:00 AM.");
}

TEST(Body, TryAgainSendsEvenWhileAFetchRuns) {
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  std::optional<std::pair<std::string, std::string>> error{{"m1", "timed out"}};
  std::set<std::string, std::less<>> fetching{"m1"};
  // m1 is already marked as being fetched, and the command must go out all the same. The mark
  // stays, so the message still counts as loading.
  try_again(error, fetching, "m1", &tx);
  EXPECT_FALSE(error);
  EXPECT_EQ(fetching.count("m1"), 1u);
  // try_recv() doesn't wait, so a command that was never sent fails the test instead of hanging
  // it.
  auto got = rx.try_recv();
  ASSERT_TRUE(got.value);
  const auto* fetch = std::get_if<engine::FastCommand::FetchBody>(&got.value->value);
  ASSERT_NE(fetch, nullptr);
  EXPECT_EQ(fetch->message_id, "m1");
  // No worker: the state still moves on.
  error = {{"m2", "x"}};
  try_again(error, fetching, "m2", nullptr);
  EXPECT_FALSE(error);
}

TEST(Body, InlinePictureRepair) {
  // The text refers to a picture by cid while the inline attachment has no content id to match it,
  // so the body has to be fetched again.
  store::MessageBody b;
  b.content = "<img src=\"cid:x\">";
  b.attachments = {model::Attachment{"1", "a.png", 1, "image/png", true, ""}};
  EXPECT_TRUE(needs_cid_refetch(b));
  b.attachments[0].content_id = "x";
  EXPECT_FALSE(needs_cid_refetch(b));
  // The last two fields are the inline flag and the content id. An ordinary attachment may lack
  // the id, so it is no reason to fetch again.
  b.attachments[0] = model::Attachment{"1", "a.png", 1, "image/png", false, ""};
  EXPECT_FALSE(needs_cid_refetch(b));
}

TEST(Body, FooterHistoryAndTableTexts) {
  doc::Table t;
  t.header = std::vector<std::string>{"A", "B"};
  t.rows = {{"1", "2"}, {"x,\"y\"", "3"}};
  // The table inside the quote isn't counted, which is why three tables give a label of 2.
  std::vector<doc::Block> blocks{t, doc::Quote({doc::Block(t)}), t};
  EXPECT_EQ(tables_label(blocks), glyph(0xE17D) + " 2 tables");
  EXPECT_EQ(tables_label({t}), glyph(0xE17D) + " 1 table");
  EXPECT_EQ(tables_label({}), "");
  EXPECT_EQ(table_summary(t), glyph(0xE17D) + "  2 rows × 2 columns");
  doc::Table headless;
  headless.rows = {{"a", "b", "c"}};
  // Without a header the number of columns comes from the rows.
  EXPECT_EQ(table_summary(headless), glyph(0xE17D) + "  1 rows × 3 columns");
  // What the three copy buttons put on the clipboard.
  EXPECT_EQ(doc::table_to_markdown(t), "| A | B |\n| --- | --- |\n| 1 | 2 |\n| x,\"y\" | 3 |");
  // In CSV a field with a comma or a quote is put in quotes and its own quotes are doubled. The
  // tab-separated form below leaves the same field alone, as it holds no tab.
  EXPECT_EQ(doc::table_to_csv(t), "A,B\n1,2\n\"x,\"\"y\"\"\",3");
  EXPECT_EQ(doc::table_to_tsv(t), "A\tB\n1\t2\nx,\"y\"\t3");
  // An empty description falls back to "Earlier messages".
  EXPECT_EQ(history_button_text(false, ""), glyph(0xE0B6) + "  Show  Earlier messages");
  EXPECT_EQ(history_button_text(true, "From: Ann"), glyph(0xE0B6) + "  Hide  From: Ann");
}

TEST(Body, CopiedToastText) {
  // 48 characters is the longest text shown whole; from 49 on it is cut to 48 with an ellipsis.
  const std::string s48(48, 'a'), s49(49, 'b');
  EXPECT_EQ(copied_toast_text("code", s48), "Copied code: " + s48);
  EXPECT_EQ(copied_toast_text("code", s49), "Copied code: " + std::string(48, 'b') + "…");
  // Characters, not bytes.
  std::string accents;
  for (int i = 0; i < 49; ++i) accents += "é";
  // Each é takes two bytes in UTF-8, so 48 of them are 96, and the ellipsis adds 3. Cutting at 48
  // bytes would leave only 24 letters.
  EXPECT_EQ(copied_toast_text("text", accents).size(),
            std::string("Copied text: ").size() + 96 + 3);
}

doc::List list_of(bool ordered, std::vector<uint8_t> depths) {
  doc::List l;
  l.ordered = ordered;
  for (auto d : depths) l.items.push_back({d, {doc::Span{"x"}}});
  return l;
}

TEST(Lists, NumberingByDepth) {
  // Going back to a shallower level restarts the deeper ones, so the last item is 1 again, while
  // the outer count goes on across the nested items.
  EXPECT_EQ(list_markers(list_of(true, {0, 1, 1, 0, 1})),
            (std::vector<std::string>{"1.", "1.", "2.", "2.", "1."}));
  EXPECT_EQ(list_markers(list_of(true, {0, 0, 1, 0, 1})),
            (std::vector<std::string>{"1.", "2.", "1.", "3.", "1."}));
  // Ten levels deep: 7, 8 and 9 share the last counter.
  EXPECT_EQ(list_markers(list_of(true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
            (std::vector<std::string>{"1.", "1.", "1.", "1.", "1.", "1.", "1.", "1.", "2.", "3."}));
  EXPECT_EQ(list_markers(list_of(false, {0, 1, 2, 3})),
            (std::vector<std::string>{"•", "◦", "▪", "•"}));
  // Each level adds 20 to the first 6, so depth 3 gives 66. From depth 7 on the indent stays at 6
  // + 140 = 146, so deep nesting can't push the text out of view.
  EXPECT_EQ(list_indent(0), 6);
  EXPECT_EQ(list_indent(3), 66);
  EXPECT_EQ(list_indent(200), 146);
}

TEST(Columns, Widths) {
  doc::Columns three({{doc::Paragraph{}}, {doc::Paragraph{}}, {doc::Paragraph{}}});
  // Two gaps of 16 leave 568 of the 600 for three equal columns.
  for (float w : column_widths(three, 600)) EXPECT_NEAR(w, 568.0f / 3, 0.01);
  doc::Image pic;
  pic.width = 500;
  doc::Columns mixed({{doc::Block(pic)}, {doc::Paragraph{}}});
  // One gap leaves 584. The picture's column is held to 240 although the picture is 500 wide, and
  // the text gets the other 344.
  EXPECT_EQ(column_widths(mixed, 600), (std::vector<float>{240, 344}));
  doc::Image bare;
  doc::Columns narrow({{doc::Block(bare)}, {doc::Paragraph{}}});
  EXPECT_EQ(column_widths(narrow, 200), (std::vector<float>{80, 120}));
  EXPECT_TRUE(column_widths(doc::Columns{}, 600).empty());
}

TEST(Pictures, SizesAndPlaceholders) {
  doc::Image i;
  // Without a stated size the placeholder is 140 by 28.
  auto p = placeholder_size(i, 700);
  EXPECT_EQ(p.width, 140);
  EXPECT_EQ(p.height, 28);
  i.width = 1600;
  i.height = 900;
  // The width is cut to the 700 available and the height follows: 900 × 700 / 1600 = 393.75.
  auto s = picture_size(i, 700, 1600, 900);
  EXPECT_EQ(s.width, 700);
  EXPECT_FLOAT_EQ(s.height, 393.75);
  // Sizes that aren't finite count as none; huge ones are limited first.
  i.width = std::numeric_limits<float>::infinity();
  i.height = 1e30f;
  p = placeholder_size(i, 700);
  EXPECT_EQ(p.width, 140);
  EXPECT_EQ(p.height, 10000);
  i.width = std::nanf("");
  i.height = 10;
  // A height of 10 is raised to 24, the least a placeholder may have.
  p = placeholder_size(i, 700);
  EXPECT_EQ(p.height, 24);
  i.width = std::nullopt;
  i.height = std::nullopt;
  // No size is stated, so the picture's own 400 by 2000 counts. Width is no limit here, but height
  // stops at 480, and the width follows: 400 × 480 / 2000 = 96.
  s = picture_size(i, 2000, 400, 2000);
  EXPECT_FLOAT_EQ(s.height, 480);
  EXPECT_FLOAT_EQ(s.width, 96);
  // Web and mail links open, whatever the case of the scheme. Links to the local disk or a network
  // share, and those that carry their content with them, don't.
  EXPECT_TRUE(is_openable_link("https://a.example"));
  EXPECT_TRUE(is_openable_link("MAILTO:a@b"));
  EXPECT_FALSE(is_openable_link("file:///etc/passwd"));
  EXPECT_FALSE(is_openable_link("smb://host/share"));
  EXPECT_FALSE(is_openable_link("data:text/html,x"));
}

}  // namespace
}  // namespace ui::reading
