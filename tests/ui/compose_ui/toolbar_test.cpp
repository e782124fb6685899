// The editing commands over text and selection. In the cases the selection is
// written into the text: "«" where it starts and "»" where it ends.
#include <gtest/gtest.h>

#include "ui/format/history.hpp"
#include "ui/format/toolbar.hpp"
#include "util/unicode.hpp"

namespace ui::format {
namespace {

using compose::ComposeState;
using K = LinePrefixKind;

// Turns a marked text into a state. The marks are found by byte, and the + 2 skips the two bytes
// each takes in UTF-8, while the selection is counted in characters. So "é «x» y" has its opening
// mark at byte 3 but gives the selection {2, 3}. Both marks must be there, the opening one first,
// or the cuts go wrong.
ComposeState marked(std::string_view text) {
  ComposeState s;
  const size_t open = text.find("«"), close = text.find("»");
  s.body = std::string(text.substr(0, open)) +
           std::string(text.substr(open + 2, close - open - 2)) +
           std::string(text.substr(close + 2));
  const size_t start = util::char_count(text.substr(0, open));
  s.selection = {start, start + util::char_count(text.substr(open + 2, close - open - 2))};
  return s;
}

// The way back from marked: character positions become byte offsets before the body is cut, so a
// mark can't land inside a multi-byte character. start must not be past end, because b - a is
// unsigned.
std::string shown(const std::string& body, size_t start, size_t end) {
  const size_t a = util::byte_offset_of_char(body, start);
  const size_t b = util::byte_offset_of_char(body, end);
  return body.substr(0, a) + "«" + body.substr(a, b - a) + "»" + body.substr(b);
}

std::string shown(const ComposeState& s) {
  return shown(s.body, s.selection.first, s.selection.second);
}

// An empty result becomes a text of its own, so a refused undo or redo can be compared like any
// other step.
std::string shown(const std::optional<TextEdit>& e) {
  return e ? shown(e->text, e->start, e->end) : "(nothing)";
}

TEST(FormatAction, EditsTheTextAtTheSelection) {
  // The first number counts rows with the header among them, the second columns: {3, 2} gives a
  // header, the rule and two empty rows, two columns wide.
  const FormatAction table{FormatAction::Table{3, 2}};
  struct Case {
    const char* what;
    const char* before;
    FormatAction action;
    const char* after;
  };
  // Rows called "again" start from the result of an earlier row, which shows that a command
  // toggles. Blank lines depend on the prefix: bullets and numbers pass over them, a quote marks
  // them with a bare ">", yet a single empty line does take a prefix. A selection that ends at a
  // line start leaves that line alone, so "two" gets no bullet.
  const Case cases[] = {
      {"bold at a caret", "Grüße 😀 Welt«»", bold(), "Grüße 😀 Welt**«bold text»**"},
      {"bold again", "Grüße 😀 Welt**«bold text»**", bold(), "Grüße 😀 Welt«bold text»"},
      {"bold pair inside the selection", "é «**word**» x", bold(), "é «word» x"},
      {"italic beside bold adds", "ü**«word»**", italic(), "ü***«word»***"},
      {"italic again removes", "ü***«word»***", italic(), "ü**«word»**"},
      {"white space stays outside", "é«  word »x", bold(), "é  **«word»** x"},
      {"spaces only", "é«   »x", bold(), "é«   »x"},
      {"inline code", "ß «x»", inline_code(), "ß `«x»`"},
      {"strikethrough at caret", "«»", strikethrough(), "~~«strikethrough»~~"},

      {"bullets skip a blank line", "ø «one\n\nthree»", line_prefix(K::Bullet),
       "«- ø one\n\n- three»"},
      {"bullets again", "«- one\n\n- three»", line_prefix(K::Bullet), "«one\n\nthree»"},
      {"numbers skip a blank line", "«one\n\nthree»", line_prefix(K::Numbered),
       "«1. one\n\n2. three»"},
      {"bullet over a number", "é\n1. item«»", line_prefix(K::Bullet), "é\n- item«»"},
      {"caret at line start stays in its line", "é\n«»- item", line_prefix(K::Bullet), "é\n«»item"},
      {"selection ending at a line start", "«one\n»two", line_prefix(K::Bullet), "«- one»\ntwo"},
      {"several blank lines", "«\n  \n»", line_prefix(K::Bullet), "«\n  »\n"},
      {"quote a single empty line", "«»", line_prefix(K::Quote), "> «»"},
      {"quote beside a blank line", "«text\n »", line_prefix(K::Quote), "«> text\n>»"},
      {"unquote", "«> text\n>»", line_prefix(K::Quote), "«text\n»"},
      {"quote several blank lines", "« \n »", line_prefix(K::Quote), "«>\n>»"},
      {"normal text after a heading", "## Title«»", line_prefix(K::Heading, 0), "Title«»"},
      {"normal text after a task", "- [ ] task«»", line_prefix(K::Heading, 0), "task«»"},
      {"same heading removes", "ä\n## Title«»", line_prefix(K::Heading, 2), "ä\nTitle«»"},
      {"other heading replaces", "## Title«»", line_prefix(K::Heading, 1), "# Title«»"},
      {"heading on an empty line", "«»", line_prefix(K::Heading, 3), "### «»"},

      {"fence longer than the code",
       "ä «a ``` b»",
       {FormatAction::CodeBlock{}},
       "ä \n\n````\n«a ``` b»\n````\n"},
      {"empty code block", "«»", {FormatAction::CodeBlock{}}, "```\n«»\n```\n"},
      {"link from an address",
       "ö «https://x.org»",
       {FormatAction::Link{}},
       "ö [«link text»](https://x.org)"},
      {"mail link", "«mailto:a@b.c»", {FormatAction::Link{}}, "[«link text»](mailto:a@b.c)"},
      {"capital scheme is text",
       "«HTTPS://X.ORG»",
       {FormatAction::Link{}},
       "[HTTPS://X.ORG](«https://»)"},
      {"link from a word", "ö «wörd»", {FormatAction::Link{}}, "ö [wörd](«https://»)"},
      {"empty link", "«»", {FormatAction::Link{}}, "[«link text»](https://)"},

      {"table of two by three", "«»", table,
       "| «Column 1» | Column 2 |\n|----------|----------|\n|          |          |\n"
       "|          |          |\n"},
      {"no columns is one",
       "«»",
       {FormatAction::Table{1, 0}},
       "| «Column 1» |\n|----------|\n|          |\n"},
      {"divider after a line", "Grüße«»", {FormatAction::Divider{}}, "Grüße\n\n---\n«»"},
      {"block over the selection",
       "é «x» y",
       {FormatAction::InsertBlock{"Free: **Mon**"}},
       "é \n\nFree: **Mon**«»\n\n y"},
  };
  for (const auto& c : cases) {
    ComposeState s = marked(c.before);
    // Switched on first, so that the check below can only pass if the command itself turned the
    // preview off.
    s.preview = true;
    const ComposeState before = s;
    toolbar_action(s, c.action);
    EXPECT_EQ(shown(s), c.after) << c.what;
    EXPECT_EQ(s.restore_selection, s.selection) << c.what;
    EXPECT_FALSE(s.preview) << c.what;
    // One step of the editor's history: Undo gives back exactly the text and
    // selection before it, Redo the command's result.
    EditHistory history;
    history.record(before.body, before.selection, s.body, s.selection, EditHistory::Kind::Command);
    const auto undone = history.undo(s.body);
    // "spaces only" and "several blank lines" end with the body they began with. The second one
    // does move the selection, but that alone makes no step to undo.
    if (before.body == s.body) {
      EXPECT_FALSE(undone) << c.what;
      continue;
    }
    EXPECT_EQ(shown(undone), c.before) << c.what;
    // Redo is given the text that undo returned, as the editor would hold it by then. The empty
    // text stands in when undo gave nothing, so a failure is reported and no empty optional is
    // read.
    EXPECT_EQ(shown(history.redo(undone ? undone->text : "")), c.after) << c.what;
  }
}

// Both ends of the size are held: 13 columns are cut to 12, and a row count of 1 still gets one
// body row under the header.
TEST(FormatAction, TableSizeIsClampedAndAStaleSelectionIsTheEnd) {
  ComposeState s;
  toolbar_action(s, {FormatAction::Table{1, 13}});
  const auto lines = std::count(s.body.begin(), s.body.end(), '\n');
  EXPECT_EQ(lines, 3);  // header, rule, one body row and the block's line feed
  EXPECT_NE(s.body.find("Column 12 |"), std::string::npos);
  EXPECT_EQ(s.body.find("Column 13"), std::string::npos);

  s = {};
  s.body = "añb";
  // The body has three characters, so both positions lie past its end and bold acts as at a caret
  // after the "b".
  s.selection = {9, 40};
  toolbar_action(s, bold());
  EXPECT_EQ(shown(s), "añb**«bold text»**");
}

TEST(FormatAction, SnippetFillsSubjectAndMergesCopies) {
  struct Case {
    std::string cc, snippet_cc, merged;
  };
  // The snippet's addresses are trimmed and joined with "; ", or directly when the field already
  // ends in ";". An address counts as present whatever its case and even inside angle brackets,
  // and the field then keeps its own spelling.
  const Case cases[] = {
      {"", " ann@x.org ", "ann@x.org"},
      {"bo@y.org", "ann@x.org", "bo@y.org; ann@x.org"},
      {"bo@y.org;", "ann@x.org", "bo@y.org;ann@x.org"},
      {"Ann <ANN@x.org>", "ann@X.org", "Ann <ANN@x.org>"},
      {"bo@y.org", "  ", "bo@y.org"},
  };
  for (const auto& c : cases) {
    std::string field = c.cc;
    merge_recipients(field, c.snippet_cc);
    EXPECT_EQ(field, c.merged) << c.cc << " + " << c.snippet_cc;
  }

  // The snippet takes the place of the selected "thx " and leaves the caret behind it, with no
  // blank lines put around it.
  ComposeState s = marked("Hi ;«thx »");
  settings::Snippet snip;
  snip.subject = "Thanks";
  snip.bcc = "boss@x.org";
  snip.body = "Thank you — ✓";
  toolbar_action(s, {FormatAction::Snippet{snip}});
  EXPECT_EQ(shown(s), "Hi ;Thank you — ✓«»");
  EXPECT_EQ(s.subject, "Thanks");
  EXPECT_EQ(s.bcc, "boss@x.org");
  EXPECT_TRUE(s.show_bcc);

  // A second use keeps a subject that is already filled in and doesn't add the same bcc address
  // twice.
  s.subject = "Mine";
  toolbar_action(s, {FormatAction::Snippet{snip}});
  EXPECT_EQ(s.subject, "Mine");
  EXPECT_EQ(s.bcc, "boss@x.org");
}

// The editor records each frame's change: keystrokes as typing, commands as
// commands.
struct Editor {
  ComposeState s;
  EditHistory history;
  // Records one step per character, not per byte, so "é" goes in whole. Text is inserted at the
  // selection's end and selected text is not replaced.
  void type(std::string_view text) {
    for (size_t i = 0; i < util::char_count(text); ++i) {
      const size_t from = util::byte_offset_of_char(text, i);
      const std::string c(text.substr(from, util::byte_offset_of_char(text, i + 1) - from));
      const ComposeState before = s;
      const size_t at = util::byte_offset_of_char(s.body, s.selection.second);
      s.body.insert(at, c);
      s.selection = {s.selection.second + 1, s.selection.second + 1};
      history.record(before.body, before.selection, s.body, s.selection, EditHistory::Kind::Typing);
    }
  }
  // Removes the character before the caret, whatever its byte length. The caret must not be at 0,
  // where caret - 1 would wrap around.
  void backspace() {
    const ComposeState before = s;
    const size_t caret = s.selection.second;
    const size_t a = util::byte_offset_of_char(s.body, caret - 1);
    s.body.erase(a, util::byte_offset_of_char(s.body, caret) - a);
    s.selection = {caret - 1, caret - 1};
    history.record(before.body, before.selection, s.body, s.selection, EditHistory::Kind::Typing);
  }
  void command(const FormatAction& action) {
    const ComposeState before = s;
    toolbar_action(s, action);
    history.record(before.body, before.selection, s.body, s.selection, EditHistory::Kind::Command);
  }
  // Writes the result back into the state, since the next undo or redo is checked against the
  // current body. With nothing to do, the state stays as it was.
  std::string step(bool back) {
    auto e = back ? history.undo(s.body) : history.redo(s.body);
    if (e) {
      s.body = e->text;
      s.selection = {e->start, e->end};
    }
    return shown(e);
  }
};

TEST(EditHistory, TypedWordsAndCommandsAreStepsOfTheirOwn) {
  Editor ed;
  ed.type("Hé there");
  ed.command(bold());
  // A command after typing takes back only itself.
  EXPECT_EQ(ed.step(true), "Hé there«»");
  // Eight keystrokes were recorded but come back as two steps, parted after the space: first
  // "there" goes, then "Hé ".
  EXPECT_EQ(ed.step(true), "Hé «»");
  EXPECT_EQ(ed.step(true), "«»");
  EXPECT_EQ(ed.step(true), "(nothing)");
  EXPECT_EQ(ed.step(false), "Hé «»");
  EXPECT_EQ(ed.step(false), "Hé there«»");
  EXPECT_EQ(ed.step(false), "Hé there**«bold text»**");
  EXPECT_EQ(ed.step(false), "(nothing)");

  // Typing after an undo drops what was undone, and joins the word before.
  EXPECT_EQ(ed.step(true), "Hé there«»");
  ed.type("!");
  EXPECT_EQ(ed.step(false), "(nothing)");
  // The "!" had joined "there", so one undo takes both away.
  EXPECT_EQ(ed.step(true), "Hé «»");
  EXPECT_EQ(ed.step(false), "Hé there!«»");

  // A run of Backspace is one step.
  ed.backspace();
  ed.backspace();
  EXPECT_EQ(shown(ed.s), "Hé ther«»");
  // Deletions are recorded as typing too, yet they don't join the typed word: undo stops at the
  // full "Hé there!".
  EXPECT_EQ(ed.step(true), "Hé there!«»");

  // A character replaced by one that shares its first byte comes back whole.
  EditHistory h;
  // In UTF-8 é is C3 A9 and è is C3 A8, so a change cut at the first differing byte would begin in
  // the middle of the character.
  h.record("Hé x", {1, 2}, "Hè x", {2, 2}, EditHistory::Kind::Command);
  EXPECT_EQ(shown(h.undo("Hè x")), "H«é» x");
}

TEST(EditHistory, TextChangedBehindItsBackDropsTheSteps) {
  Editor ed;
  ed.type("one");
  ed.command(italic());
  // Changed without a record, so the body no longer matches what the last step left. The first
  // undo gives nothing, and neither does any later call, as the steps are gone for good.
  ed.s.body = "something else";
  EXPECT_EQ(ed.step(true), "(nothing)");
  EXPECT_EQ(ed.step(true), "(nothing)");
  EXPECT_EQ(ed.step(false), "(nothing)");
}

}  // namespace
}  // namespace ui::format
