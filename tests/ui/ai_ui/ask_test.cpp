// Ask: the search words, the numbered prompt, the answer's citations and
// lines, and a second question replacing the first.
#include "ui/ask_ui/ask.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <sstream>

#include "ai/support.hpp"
#include "scratch.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/widgets/keys.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ask_ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A word is dropped as a repeat only when it equals the term right before it, so "budget budget
// review" gives two terms but "budget review budget" keeps three. Marks are trimmed from a word's
// ends and kept inside it, as in "re-run"; letters are lowered beyond ASCII too; a lone letter
// such as x is dropped, and the thirteenth word of the last case falls to a limit of twelve.
TEST(QuestionTerms, WordsStopWordsRepeatsAndEnds) {
  struct Case {
    const char* question;
    std::vector<std::string> terms;
  } cases[] = {
      {"When does the Q3 budget review start?", {"q3", "budget", "review", "start"}},
      {"what did you say about it?", {}},
      {"budget budget review", {"budget", "review"}},
      {"budget review budget", {"budget", "review", "budget"}},
      {"'o'brien' -re-run- .v1.2. ann@x.org", {"o'brien", "re-run", "v1.2", "ann@x.org"}},
      {"Zürich ÉTÉ x", {"zürich", "été"}},
      {"a1 b2 c3 d4 e5 f6 g7 h8 i9 j10 k11 l12 m13", {"a1", "b2", "c3", "d4", "e5", "f6", "g7",
                                                       "h8", "i9", "j10", "k11", "l12"}},
  };
  for (const auto& c : cases) EXPECT_EQ(question_terms(c.question), c.terms) << c.question;
}

TEST(AskPrompt, NumberedMessagesWithTheirCuts) {
  // Nine messages show both cut lengths: of 2000 characters the eighth entry keeps 1800 and the
  // ninth 500.
  std::vector<store::Message> messages(9);
  std::vector<std::string> texts;
  for (size_t i = 0; i < messages.size(); ++i) {
    messages[i].from_addr = "p" + std::to_string(i) + "@x.example";
    messages[i].subject = "S" + std::to_string(i);
    // Zero is the Unix epoch, which prints as Thu 1 Jan 1970 00:00 once the time zone is set to
    // UTC before the call.
    messages[i].received = 0;
    texts.push_back(std::string(2000, 'a'));
  }
  messages[0].from_name = "Priya";
  // A recipient without a name is listed by address, hence "Dana, ed@x" below. The senders without
  // a name show their address twice, as name and in the angle brackets.
  messages[0].to = {{"Dana", "dana@x"}, {"", "ed@x"}};
  // Runs of spaces, tabs and newlines become one space and the ends are trimmed, so a message body
  // stays on one line of the prompt.
  texts[0] = "  line one\n\n\tline   two ";
  ::setenv("TZ", "UTC", 1);
  const std::string text = numbered_messages(messages, texts);
  EXPECT_EQ(text.substr(0, text.find("[2]")),
            "[1] From: Priya <p0@x.example> | To: Dana, ed@x | Thu 1 Jan 1970 00:00 | Subject: "
            "S0\nline one line two\n\n");
  // Entries count from one, so index 7 is [8]. The subject line before the text and the blank line
  // after it pin the cut at exactly 1800 characters.
  EXPECT_THAT(text, HasSubstr("[8] From: p7@x.example <p7@x.example> | To:  | Thu 1 Jan 1970 "
                              "00:00 | Subject: S7\n" +
                              std::string(1800, 'a') + "\n\n[9]"));
  EXPECT_THAT(text, HasSubstr("Subject: S8\n" + std::string(500, 'a') + "\n\n"));

  const auto prompt = ask_prompt("Dana", "Thursday 1 January 1970", "When?", text);
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix check.
  EXPECT_EQ(prompt.user.rfind("Question: When?\n\n<messages>\n[1] From: ", 0), 0u);
  // 13 is the length of the expected ending: two newlines and the eleven characters of the closing
  // tag.
  EXPECT_EQ(prompt.user.substr(prompt.user.size() - 13), "\n\n</messages>");
  EXPECT_EQ(prompt.system.rfind("You answer Dana's questions about their own email inside their "
                                "mail app. Today is Thursday 1 January 1970. The email text is",
                                0),
            0u);
  EXPECT_THAT(prompt.system, HasSubstr("best matches from Dana's mailbox"));
}

TEST(AnswerLines, BoldMarksGoAndBlankRunsBecomeOne) {
  // Leading blank lines vanish, while a run at the end leaves one empty line. A line of spaces
  // counts as blank, so the last two breaks yield a single "".
  EXPECT_THAT(answer_lines("\n\nThe **budget** is due.\n\n\n\nAsk [2].\n  \n"),
              ElementsAre("The budget is due.", "", "Ask [2].", ""));
}

TEST(SplitCitations, OnlyNumbersOfTheSourcesBecomeLinks) {
  struct Case {
    const char* line;
    // Zero can stand for text because [0] is never taken as a citation. Brackets that name no
    // source stay in one piece with the text around them, and "[ +3 ]" is shown again as "[3]".
    std::vector<std::pair<std::string, int>> pieces;  // 0: text
  } cases[] = {
      {"Due [2][5].", {{"Due ", 0}, {"[2]", 2}, {"[5]", 5}, {".", 0}}},
      {"[0] and [31] and [a] and [ +3 ]", {{"[0] and [31] and [a] and ", 0}, {"[3]", 3}}},
      {"open [ only", {{"open [ only", 0}}},
      {"[[4]]", {{"[", 0}, {"[4]", 4}, {"]", 0}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> got;
    for (const auto& p : split_citations(c.line, 30))
      got.push_back({p.text, p.source ? static_cast<int>(*p.source) : 0});
    EXPECT_EQ(got, c.pieces) << c.line;
  }
}

TEST(StartAsk, SendsTheNewestWithoutWordsAndASecondQuestionStopsTheFirst) {
  assist_test::Scratch s;
  ai_test::GatewayFake fake(false);
  s.set("ai_gateway_url", fake.address());
  ASSERT_TRUE(ai::save_api_key(s.app.data_dir, "key", "gw-KEYMARK").ok());
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("See [1]."), "data: [DONE]"}, 200)});
  // 35 messages are five more than an ask takes, and the number grows with i, so m34 must come
  // first among the 30 sources.
  for (int i = 0; i < 35; ++i) s.message("m" + std::to_string(i), "", 1000 + i);

  s.app.assist.ask.question = "   ";
  start_ask(s.app);
  EXPECT_FALSE(s.app.assist.ask.job);

  // This question leaves no search words, so the sources fall back to the newest messages. The
  // spaces around it are trimmed before it is kept as asked.
  s.app.assist.ask.question = " what did they say? ";
  start_ask(s.app);
  ASSERT_TRUE(s.app.assist.ask.job);
  const uint64_t first = *s.app.assist.ask.job;
  EXPECT_EQ(s.app.assist.ask.asked, "what did they say?");
  ASSERT_EQ(s.app.assist.ask.sources.size(), 30u);
  EXPECT_EQ(s.app.assist.ask.sources.front().id, "m34");
  // The stop handle is copied out now because the second ask erases this job's entry, and the flag
  // could not be reached through the map afterwards.
  auto stop = s.app.assist.ai_jobs.at(first).stop;

  s.app.assist.ask.question = "Budget";
  start_ask(s.app);
  EXPECT_TRUE(stop->load());
  EXPECT_FALSE(s.app.assist.ai_jobs.count(first));
  const auto& job = s.finish(*s.app.assist.ask.job);
  EXPECT_EQ(job.text, "See [1].");
  // The chat that finished carried the question and numbered sources.
  bool sent = false;
  // All requests are searched, since the first ask may have sent one too. The body is JSON, where
  // a newline is written as a backslash and an n, hence the doubled backslashes.
  for (const auto& seen : fake.seen())
    if (seen.path == "/v1/chat/completions" &&
        seen.body.find("Question: Budget\\n\\n<messages>\\n[1] From: ") != std::string::npos)
      sent = true;
  EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace ui::ask_ui

namespace ui::ask_ui {
namespace {

TEST(AskWindow, CitedSourcesShowOnceFinishedAndOpenTheirMessage) {
  assist_test::Scratch s;
  s.app.actions.ask_open = true;
  auto& ask = s.app.assist.ask;
  for (const char* id : {"a", "b", "c"}) {
    store::Message m;
    m.id = id;
    m.from_addr = std::string(id) + "@x.example";
    m.subject = std::string("About ") + id;
    ask.sources.push_back(m);
  }
  // The window finds its answer through this id, so an entry placed under the same key in ai_jobs
  // stands in for a running ask without any gateway.
  ask.job = 4;
  ask.asked = "When?";
  auto& job = s.app.assist.ai_jobs[4];
  job.text = "Due [2] and [9], see [2].";
  testing::TestWindow w;
  const auto draw = [&] { ask_window(s.app); };
  w.frame(draw);
  EXPECT_TRUE(w.find("[2]"));
  EXPECT_TRUE(w.find(" and [9], see "));  // no such source: plain text
  EXPECT_FALSE(w.find("Sources"));  // not before the answer has finished

  job.done = true;
  w.frame(draw);
  ASSERT_TRUE(w.find("Sources"));
  // The answer cites [2] twice, yet the source must be listed once.
  size_t listed = 0;
  for (const auto& t : w.texts())
    if (t.rfind("[2]  b@x.example \xc2\xb7 About b \xc2\xb7 ", 0) == 0) ++listed;
  EXPECT_EQ(listed, 1u);
  ASSERT_TRUE(w.click("[2]", draw));
  ASSERT_FALSE(s.app.panes.pane_events.empty());
  // get_if gives null when the last event is of another kind, so the pointer is checked before its
  // id is read.
  const auto* open = std::get_if<mod::pane_event::OpenMessageTab>(&s.app.panes.pane_events.back());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->id, "b");
}

// Citations inside a sentence long enough to wrap: the answer reads as a
// paragraph, every row from the pane's left edge to at most its right one.
TEST(AskWindow, TextAroundACitationRunsOnAndWrapsAtThePaneWidth) {
  assist_test::Scratch s;
  s.app.actions.ask_open = true;
  auto& ask = s.app.assist.ask;
  ask.sources.resize(2);
  ask.sources[0].id = "a";
  ask.sources[1].id = "b";
  ask.job = 4;
  ask.asked = "When?";
  const std::string answer =
      "Priya asked for the third quarter budget review to be finished and sent over by Friday "
      "morning at the latest [1] and she also said that the Northwind team would like a short "
      "summary of the open items before the meeting on Monday afternoon, which Tom offered to "
      "prepare [2]. Nothing else is due.";
  // The job is left unfinished, so no Sources list follows and everything drawn after the question
  // belongs to the answer.
  s.app.assist.ai_jobs[4].text = answer;
  testing::TestWindow w;
  const auto draw = [&] { ask_window(s.app); };
  for (int i = 0; i < 3; ++i) w.frame(draw);  // the answer's height settles
  const auto items = w.frame(draw);
  const auto asked =
      std::find_if(items.begin(), items.end(), [](const auto& i) { return i.text == "When?"; });
  // ImGui takes a window's identity from the part starting at ###, so this lookup works whatever
  // title is shown.
  const ImGuiWindow* window = ImGui::FindWindowByName("###ask-ai");
  ASSERT_TRUE(asked != items.end() && window);
  const std::vector<widgets::DrawnItem> drawn(asked + 1, items.end());
  ASSERT_FALSE(drawn.empty());
  const float left = drawn.front().min.x, right = window->WorkRect.Max.x;
  // The first piece gives the height of one row. The factor 1.5 below leaves room for small
  // differences between text and links but fails a piece that spans two rows.
  const float row = drawn.front().max.y - drawn.front().min.y;
  std::string words;
  size_t rows = 1;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const auto& item = drawn[i];
    SCOPED_TRACE(item.text);
    words += " " + item.text;
    EXPECT_LT(item.max.y - item.min.y, row * 1.5f);  // one row each
    EXPECT_LE(item.max.x, right + 1);
    if (i == 0) continue;
    const auto& before = drawn[i - 1];
    // Pieces with the same top share a row and must touch without a gap; any other top means a new
    // row, which must start at the left edge.
    if (item.min.y == before.min.y) {
      EXPECT_FLOAT_EQ(item.min.x, before.max.x);  // runs on
    } else {
      ++rows;  // right under the last, as a wrapped text's
      EXPECT_NEAR(item.min.y, before.max.y, 1);
      EXPECT_EQ(item.min.x, left);
    }
  }
  EXPECT_GE(rows, 3u);
  // Both citations are links with text after them on their row.
  for (const char* cite : {"[1]", "[2]"}) {
    const auto at =
        std::find_if(drawn.begin(), drawn.end(), [&](const auto& i) { return i.text == cite; });
    ASSERT_TRUE(at != drawn.end() && at + 1 != drawn.end()) << cite;
    EXPECT_EQ(at->kind, widgets::DrawnItem::Kind::Button);
    EXPECT_EQ((at + 1)->min.y, at->min.y) << cite;
  }
  // Nothing lost or doubled at the breaks.
  const auto split = [](const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
  };
  // Words are compared with all whitespace removed, because a piece may end inside a word: "[2]"
  // and ". Nothing" are separate pieces, while the answer has "[2]." as one word.
  std::string joined;
  for (const auto& word : split(words)) joined += word;
  std::string expected;
  for (const auto& word : split(answer)) expected += word;
  EXPECT_EQ(joined, expected);
}

// The question box as the toolkit sees it: whether its text field holds
// the keyboard.
bool box_has_keys() {
  // The test for zero matters: with no field active and none edited yet both ids are 0 and would
  // compare equal. The text state also keeps the id of the last edited field, so it proves nothing
  // alone.
  const ImGuiContext* g = ImGui::GetCurrentContext();
  return g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
}

TEST(AskWindow, TheQuestionBoxKeepsTheKeyboardAfterEnterAndTheAskButton) {
  assist_test::Scratch s;
  s.app.actions.ask_open = true;
  s.app.actions.ask_focus_pending = true;
  testing::TestWindow w;
  const auto draw = [&] { ask_window(s.app); };
  w.frame(draw);
  // Keyboard focus requested in one ImGui frame takes hold in a later one, so a second frame is
  // drawn before the check.
  w.frame(draw);
  ASSERT_TRUE(box_has_keys());
  for (char c : std::string("budget")) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    w.frame(draw);
  }
  ASSERT_EQ(s.app.assist.ask.question, "budget");

  // Enter sends; the next letters still go into the box.
  w.key(ImGuiKey_Enter, draw);
  EXPECT_EQ(s.app.assist.ask.asked, "budget");
  w.frame(draw);
  EXPECT_TRUE(box_has_keys()) << "Enter left the question box without the keyboard";
  ImGui::GetIO().AddInputCharacter('s');
  w.frame(draw);
  // The question stays in the box after sending and typing goes on at its end; had the text been
  // selected, the letter would have replaced it.
  EXPECT_EQ(s.app.assist.ask.question, "budgets");

  // So does a click on Ask, which takes the keyboard for the click.
  ASSERT_TRUE(w.click("Ask", draw));
  EXPECT_EQ(s.app.assist.ask.asked, "budgets");
  w.frame(draw);
  w.frame(draw);
  EXPECT_TRUE(box_has_keys()) << "Ask left the question box without the keyboard";
}

// The list's keys stay off while the window over it has the keyboard, and
// come back with a click on what lies behind it.
TEST(AskWindow, HoldsTheKeyboardAwayFromTheWindowBehindUntilThatIsClicked) {
  assist_test::Scratch s;
  s.app.actions.ask_open = true;
  s.app.actions.ask_focus_pending = true;
  testing::TestWindow w;
  bool elsewhere = false;
  // The body is drawn in the window named "test"; the Ask window comes
  // over it, and a notice card that takes no keys over both.
  const auto draw = [&] {
    // This is read before the Ask window is drawn, so it tells how the earlier frames left the
    // keyboard. That is why another frame is drawn after each click before the value is checked.
    elsewhere = widgets::keyboard_elsewhere("test");
    widgets::button("row", {});
    ask_window(s.app);
  };
  w.frame(draw);
  w.frame(draw);
  w.frame(draw);
  EXPECT_TRUE(elsewhere) << "the Ask window has the keyboard";
  // Cleared so that no pending request can pull the focus back to the Ask window after the click.
  s.app.actions.ask_focus_pending = false;
  ASSERT_TRUE(w.click("row", draw));
  w.frame(draw);
  EXPECT_FALSE(elsewhere) << "a click on the window behind gives it the keys back";

  // A window that takes no keys, clicked, leaves them where they were.
  const auto with_notice = [&] {
    draw();
    ImGui::SetNextWindowPos(ImVec2(900, 400));
    ImGui::Begin("notices-like", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav);
    widgets::button("notice", {});
    ImGui::End();
  };
  // The click needs the drawing function that includes the notice. The value was false before it,
  // so staying false shows that the click did not move the keyboard.
  ASSERT_TRUE(w.click("notice", with_notice));
  w.frame(with_notice);
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace ui::ask_ui
