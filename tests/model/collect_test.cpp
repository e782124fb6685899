/*
 * Checks the model's list, quote, suggestion, rule and demo-data helpers by comparing their
 * results with literal values. The line helpers take a vector of lines and return a list that the
 * tests match position by position. toggle_list_lines also needs a parser, supplied here by parse,
 * and a counter shared with the caller, so the steps of ListToggle build on one another.
 */
#include "model/collect.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using ::testing::ElementsAre;

struct Span {
  std::string text;
};
struct Item {
  size_t level = 0;
  std::vector<Span> spans;
};

TEST(ListItems, TextAndMarkdownLines) {
  // The third item has no spans and still takes a number, so the result ends in "3. " with nothing
  // after it.
  std::vector<Item> items = {{0, {{"one"}, {" two"}}}, {0, {{"three"}}}, {0, {}}};
  EXPECT_THAT(model::list_item_text(items, true), ElementsAre("1. one two", "2. three", "3. "));
  std::vector<Item> nested = {{0, {{"top"}}}, {2, {{"deep"}}}};
  EXPECT_THAT(model::list_item_text(nested, false), ElementsAre("- top", "    - deep"));
  auto md = model::list_item_markdown(nested, false, [](const std::vector<Span>& spans) {
    return "**" + model::join_span_texts(spans) + "**";
  });
  EXPECT_THAT(md, ElementsAre("- **top**", "    - **deep**"));
}

TEST(LineJoins, TrimsBlanksAtJoinsOnly) {
  EXPECT_THAT(model::trim_line_joins({"first ", "  middle  ", " last"}),
              ElementsAre("first", "middle", "last"));
  EXPECT_THAT(model::trim_line_joins({"  alone  "}), ElementsAre("  alone  "));
  // Only spaces are trimmed: " a\t " loses its last space and stops at the tab, and "\t b" begins
  // with a tab and stays whole.
  EXPECT_THAT(model::trim_line_joins({" a\t ", "\t b"}), ElementsAre(" a\t", "\t b"));
  EXPECT_TRUE(model::trim_line_joins({}).empty());
}

TEST(WordPunctuation, StripsTheSetAtBothEnds) {
  // Quotes aren't in the set. "?!" shrinks to an empty string but keeps its place, so the results
  // still line up with the input words.
  EXPECT_THAT(
      model::trim_word_punctuation({"(Tuesday),", "3pm.", "10:30", "\"noon\"", "?!", "a.b"}),
      ElementsAre("Tuesday", "3pm", "10:30", "\"noon\"", "", "a.b"));
}

TEST(QuoteToggle, AddsAndRemovesQuotes) {
  EXPECT_THAT(model::toggle_quote_lines({"text", " "}, false, false), ElementsAre("> text", ">"));
  // The last flag decides what a blank line gets: "> " with the space when set, a bare ">" when
  // not.
  EXPECT_THAT(model::toggle_quote_lines({""}, false, true), ElementsAre("> "));
  EXPECT_THAT(model::toggle_quote_lines({"> text", ">", ">>x", "plain"}, true, false),
              ElementsAre("text", "", ">x", "plain"));
}

// Splits a line so that indent, marker and rest put together give the line back.
model::LineParts parse(std::string_view line) {
  // A small stand-in for the composer's parser: indent, "- " or "N. " or
  // "#... ", rest.
  model::LineParts p;
  size_t i = line.find_first_not_of(' ');
  // A line that is empty or holds only spaces becomes all indent, which leaves marker and rest
  // empty.
  if (i == std::string_view::npos) i = line.size();
  p.indent = std::string(line.substr(0, i));
  std::string_view rest = line.substr(i);
  if (rest.rfind("- ", 0) == 0) {
    p.marker = "- ";
  } else {
    size_t d = rest.find_first_not_of("0123456789");
    // d counts the leading digits. For "3. numbered" it is 1 and the marker is "3. "; no digits,
    // or nothing after them, means no marker.
    if (d != 0 && d != std::string_view::npos && rest.substr(d, 2) == ". ")
      p.marker = std::string(rest.substr(0, d + 2));
  }
  p.rest = std::string(rest.substr(p.marker.size()));
  return p;
}

TEST(ListToggle, NumbersBulletsHeadingsAndRemoval) {
  using K = model::LineFormat::Kind;
  int counter = 0;
  EXPECT_THAT(
      model::toggle_list_lines({"first", "", "last"}, {K::Numbered}, false, false, counter, parse),
      ElementsAre("1. first", "", "2. last"));
  EXPECT_EQ(counter, 2);
  counter = 0;
  EXPECT_THAT(model::toggle_list_lines({"  first", "", "last"}, {K::Heading, 2}, false, false,
                                       counter, parse),
              ElementsAre("## first", "", "## last"));
  counter = 0;
  // Removal strips whichever marker parse finds, so the numbered line loses its "3. " although the
  // format is Bullet. The indent stays and the counter doesn't move.
  EXPECT_THAT(model::toggle_list_lines({"  - bullet", "    3. numbered"}, {K::Bullet}, true, false,
                                       counter, parse),
              ElementsAre("  bullet", "    numbered"));
  EXPECT_EQ(counter, 0);
  EXPECT_THAT(model::toggle_list_lines({"  1. item"}, {K::Heading, 0}, false, true, counter, parse),
              ElementsAre("  item"));
  EXPECT_THAT(model::toggle_list_lines({"  1. item"}, {K::Bullet}, false, true, counter, parse),
              ElementsAre("  - item"));
  // The counter hasn't been reset since the check for 0, so the "2. " depends on the calls in
  // between; moving or dropping one can change it.
  EXPECT_THAT(model::toggle_list_lines({""}, {K::Numbered}, false, true, counter, parse),
              ElementsAre("2. "));
}

TEST(ReplySuggestions, FirstThreeNonEmpty) {
  EXPECT_THAT(
      model::take_reply_suggestions({"  Sounds good \n", "", "See you then", "Thanks!", "Later"}),
      ElementsAre("Sounds good", "See you then", "Thanks!"));
  // The second text is U+00A0, a no-break space, which counts as blank too.
  EXPECT_THAT(model::take_reply_suggestions({" ", "\xC2\xA0"}), ElementsAre());
}

TEST(RulePredicates, CategoriesAreExpanded) {
  auto expand = [](std::string_view v) {
    return v == "red" ? std::string("Red category") : std::string(v);
  };
  auto cats = model::rule_predicate_values({"red", "Custom"}, "categories", expand);
  EXPECT_THAT(cats, ElementsAre(nlohmann::json("Red category"), nlohmann::json("Custom")));
  auto words = model::rule_predicate_values({"red", "bad\xFF"}, "subjectContains", expand);
  EXPECT_THAT(words, ElementsAre(nlohmann::json("red"), nlohmann::json("bad\xEF\xBF\xBD")));
  // dump() throws on invalid UTF-8 by default, so this fails if the \xFF byte was not replaced by
  // U+FFFD.
  EXPECT_NO_THROW((void)nlohmann::json(words).dump());
}

TEST(DemoData, Tasks) {
  const int64_t base = 1700000000;
  auto tasks = model::demo_task({"a", "b", "c", "d", "e", "f"}, 7, base);
  ASSERT_EQ(tasks.size(), 6u);
  const std::optional<int64_t> due[] = {base - 2 * 86400, base - 86400,     std::nullopt,
                                        base + 86400,     base + 2 * 86400, std::nullopt};
  for (size_t n = 0; n < 6; ++n) {
    EXPECT_EQ(tasks[n].id, "demo-7-t" + std::to_string(n));
    EXPECT_EQ(tasks[n].mailbox_id, 7);
    EXPECT_EQ(tasks[n].list_id, "tasks");
    EXPECT_EQ(tasks[n].due, due[n]) << n;
    EXPECT_EQ(tasks[n].importance, n == 3 ? model::Importance::High : model::Importance::Normal);
    EXPECT_EQ(tasks[n].completed, n == 5);
    EXPECT_TRUE(tasks[n].body.empty());
  }
}

TEST(DemoData, ContactsAndCategories) {
  // Thirteen people take the index up to 12, where both halves of the phone number have moved:
  // 0100 + 12 = 0112 and 1000 + 12 * 37 = 1444.
  std::vector<model::DemoPerson> people(13,
                                        {"Ann Lee", "ann", "north-wind-traders.co.uk", "Buyer"});
  people[1].domain = "localhost";
  auto contacts = model::demo_contact(people, 3);
  EXPECT_EQ(contacts[0].id, "demo-3-c0");
  EXPECT_THAT(contacts[0].emails, ElementsAre("ann@north-wind-traders.co.uk"));
  // The company is the domain up to its first dot with hyphens turned into spaces; a domain
  // without a dot is used whole.
  EXPECT_EQ(contacts[0].company, "north wind traders");
  EXPECT_EQ(contacts[1].company, "localhost");
  EXPECT_THAT(contacts[0].phones, ElementsAre("+1 (555) 0100-1000"));
  EXPECT_THAT(contacts[12].phones, ElementsAre("+1 (555) 0112-1444"));
  EXPECT_EQ(contacts[12].job_title, "Buyer");
  EXPECT_TRUE(contacts[12].notes.empty());

  struct Category {
    std::string id, name, color;
  };
  auto cats = model::demo_category<Category>({{"Work", "preset0"}, {"Home", "preset4"}});
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[1].id, "demo-cat-1");
  EXPECT_EQ(cats[1].name, "Home");
  EXPECT_EQ(cats[1].color, "preset4");
}

}  // namespace
