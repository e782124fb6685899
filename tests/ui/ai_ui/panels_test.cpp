// The summary and the reply assists on a scratch cache, drawn in headless
// frames: when a summary is offered and started, the panel's actions, the
// follow-up and draft bars and Instant Reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scratch.hpp"
#include "store/assistant.hpp"
#include "store/followups.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_ui/reply_bars.hpp"
#include "ui/ai_ui/summary.hpp"
#include "ui/assist/replies.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ai_ui {
namespace {

using assist_test::Scratch;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Job threads that never run: what they would send is put on by hand.
struct NoThreads {
  NoThreads() { set_thread_starter([](std::function<void()>) {}); }
  // Runs even when an ASSERT leaves the test early, so later tests get real threads again.
  ~NoThreads() { set_thread_starter({}); }
};

// Puts a job in the state a drain would leave it in. An unknown id gets a new entry; for a job
// made by start_ai_job the text, the end and the error are overwritten and its stop flag is left
// alone.
mod::AiJob& fake_job(mod::App& app, uint64_t id, std::string text, bool done,
                     std::optional<std::string> error = {}) {
  auto& job = app.assist.ai_jobs[id];
  job.text = std::move(text);
  job.done = done;
  job.error = std::move(error);
  return job;
}

TEST(WorthSummarizing, ThreeMessagesOrALongBodyDecidedOncePerMessage) {
  Scratch s;
  store::MessageBody body;
  body.text = std::string(1800, 'x');
  const auto two = s.message("two", "c2", 10);
  s.message("two-b", "c2", 11);
  // Without a body the length isn't known yet. Storing a "no" here would stick once the body
  // arrives.
  EXPECT_FALSE(worth_summarizing(s.app, two, nullptr));  // no body yet: not stored
  EXPECT_FALSE(worth_summarizing(s.app, two, &body));    // 1,800 is not enough
  // Forgets the stored "no"; otherwise the longer body would never be measured for this message.
  s.app.assist.summary_check = {};
  body.text = std::string(1800, 'x') + "\xc3\xa9";  // 1,801 characters, 1,802 bytes
  EXPECT_TRUE(worth_summarizing(s.app, two, &body));
  s.message("two-c", "c2", 12);
  body.text = "short";
  EXPECT_TRUE(worth_summarizing(s.app, two, &body));  // kept while the message stays

  const auto three = s.message("three", "c3", 10);
  s.message("three-b", "c3", 11);
  s.message("three-c", "c3", 12);
  // The body is still "short", so the three messages of the conversation are enough by themselves.
  EXPECT_TRUE(worth_summarizing(s.app, three, &body));
}

TEST(StartSummary, TwiceLeavesOneJobAndOffWhenTheUserTurnedItOff) {
  Scratch s;
  NoThreads none;
  const auto m = s.message("m", "c", 10, "Please review the budget.");
  start_summary(s.app, m);
  const uint64_t first = s.app.assist.summary_jobs.at("m");
  // The flag is kept apart from the job, which the second start removes.
  auto stop = s.app.assist.ai_jobs.at(first).stop;
  start_summary(s.app, m);
  EXPECT_EQ(s.app.assist.summary_jobs.size(), 1u);
  // The second start replaces the first: the old job is told to stop and leaves the list, and the
  // message points to a new id.
  EXPECT_NE(s.app.assist.summary_jobs.at("m"), first);
  EXPECT_TRUE(stop->load());
  EXPECT_EQ(s.app.assist.ai_jobs.size(), 1u);

  s.set("ai_enabled", "0");
  start_summary(s.app, m);
  ASSERT_FALSE(s.app.toasts.empty());
  EXPECT_EQ(s.app.toasts.back().text, "Turn the assistant on in Settings \xe2\x96\xb8 Assistant");
  testing::TestWindow w;
  // An empty frame means nothing was drawn: switched off, the assistant doesn't even offer a
  // summary.
  EXPECT_TRUE(w.frame([&] { reading_pane_ai_bar(s.app, m); }).empty());
  s.set("ai_enabled", "1");
  EXPECT_FALSE(w.frame([&] { reading_pane_ai_bar(s.app, m); }).empty());
}

TEST(SummaryPrompt, NamesTheUserAndCarriesTheThread) {
  const auto p = summary_prompt("Dana", "THREAD");
  EXPECT_EQ(p.user, "Summarize this email thread.\n\n<thread>\nTHREAD\n</thread>");
  // rfind with position 0 matches at the very start only, so this checks how the prompt begins.
  EXPECT_EQ(p.system.rfind("You summarize email for Dana, a busy professional", 0), 0u);
  EXPECT_THAT(p.system, HasSubstr("starting with \"\xe2\x80\xa2 \": decisions made, what is being "
                                  "asked of Dana, deadlines"));
}

TEST(SummaryPanel, ActionsFollowTheJobAndHideStopsIt) {
  Scratch s;
  const auto m = s.message("m", "c", 10);
  // The panel goes from the message id to a job id here, then to the job in ai_jobs. Both entries
  // are needed, and 7 is just a free number.
  s.app.assist.summary_jobs["m"] = 7;
  // A reference into ai_jobs: what is written through it below is what the next frame draws.
  auto& job = fake_job(s.app, 7, "", false);
  testing::TestWindow w;
  const auto draw = [&] { reading_pane_ai_bar(s.app, m); };
  w.frame(draw);
  EXPECT_TRUE(w.find("Reading the thread\xe2\x80\xa6"));
  EXPECT_FALSE(w.find("Copy"));
  // The same icon closes the panel in each state; only its hover text tells stopping from hiding.
  EXPECT_EQ(w.find(theme::icon::kClose)->hover, "Stop");

  job.text = "  The budget is late.\n";
  job.done = true;
  w.frame(draw);
  EXPECT_EQ(w.find(theme::icon::kClose)->hover, "Hide");
  ASSERT_TRUE(w.click("Copy", draw));
  // The spaces and the line break around the answer are dropped for the clipboard as well as on
  // screen.
  EXPECT_EQ(s.host.clipboard_text, "The budget is late.");
  EXPECT_TRUE(w.find("The budget is late."));

  // The job still has its text, but an error takes over the panel: Copy goes and the two ways to
  // mend it come.
  job.error = "The gateway said no.";
  w.frame(draw);
  EXPECT_FALSE(w.find("Copy"));
  EXPECT_TRUE(w.find("Try again"));
  EXPECT_TRUE(w.find("Fix the connection\xe2\x80\xa6"));

  ASSERT_TRUE(w.click(theme::icon::kClose, draw));
  // Closing removes both the link from the message and the job itself, so nothing is left in
  // ai_jobs without a panel.
  EXPECT_FALSE(s.app.assist.summary_jobs.count("m"));
  EXPECT_FALSE(s.app.assist.ai_jobs.count(7));
}

TEST(SummaryPanel, FixTheConnectionOpensTheSetUpForTheEngine) {
  Scratch s;
  // Replaces the set-up's diagnostics with a report that only repeats the kind it was asked for,
  // so the test can see which engine was passed on.
  ai_setup_ui::set_diagnostics({[](auto kind, const auto&, const auto&) {
                                   selftest::SetupReport r;
                                   r.kind = kind;
                                   return r;
                                 },
                                 {},
                                 {}});
  const auto m = s.message("m", "c", 10);
  s.app.assist.summary_jobs["m"] = 3;
  fake_job(s.app, 3, "", true, "No connection.");
  // The job knows nothing of the engine; the set-up takes it from this setting when the button is
  // clicked.
  s.set("ai_engine", "codex-api");
  testing::TestWindow w;
  ASSERT_TRUE(w.click("Fix the connection\xe2\x80\xa6", [&] { reading_pane_ai_bar(s.app, m); }));
  ASSERT_TRUE(s.app.assist.setup);
  EXPECT_EQ(s.app.assist.setup->kind, ai_engines::EngineKind::CodexApi);
  EXPECT_EQ(s.app.assist.setup->generation, 1u);
}

TEST(QuickReplies, ParsedFromTheAnswer) {
  using V = std::vector<std::string>;
  // nullopt means no usable list was found, while an empty list is a real answer with nothing to
  // suggest. Text around the brackets is ignored. Blank entries go before the limit of three
  // applies, so " ", a, "", b, c, d, e gives a, b, c. Entries that aren't strings spoil the whole
  // list.
  struct Case {
    const char* answer;
    std::optional<V> replies;
  } cases[] = {
      {"Sure. [\"Yes, Friday works.\", \"Can we do Monday?\"] Thanks",
       V{"Yes, Friday works.", "Can we do Monday?"}},
      {"[]", V{}},
      {"[\" \", \"a\", \"\", \"b\", \"c\", \"d\", \"e\"]", V{"a", "b", "c"}},
      {"no array here", std::nullopt},
      {"[1, 2]", std::nullopt},
      {"] backwards [", std::nullopt},
      {"[\"unclosed]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(assist::parse_quick_replies(c.answer), c.replies) << c.answer;
}

TEST(QuickReplies, LabelsAndPreviews) {
  EXPECT_EQ(assist::quick_reply_chars(100, 3), 12u);
  EXPECT_EQ(assist::quick_reply_chars(2000, 1), 70u);
  const std::string long_reply(200, 'r');
  // The limit counts the reply's own characters; the "…" comes on top of the 12.
  EXPECT_EQ(assist::quick_reply_label(long_reply, 12), std::string(12, 'r') + "\xe2\x80\xa6");
  // The greeting and blank lines are skipped and the first line after them is trimmed. A draft
  // with only a greeting has no preview.
  EXPECT_EQ(assist::draft_preview("Hi Priya,\n\n  Friday works for me.  \nBest"), "Friday works for me.");
  EXPECT_EQ(assist::draft_preview("Hi Priya,\n\n"), "");
}

TEST(DraftBar, FollowUpFirstThenTheReplyAndReviewChoosesWhoGetsIt) {
  Scratch s;
  s.mailbox(1, "Me", "me@example.com");
  const auto m = s.message("m", "c", 10);
  // Both drafts wait in state 1, and the bar shows one at a time.
  ASSERT_TRUE(store::put_ai_draft(*s.app.store, "m", "followup", 1, "Hi,\nAny news?").ok());
  ASSERT_TRUE(store::put_ai_draft(*s.app.store, "m", "reply", 1, "Hi,\nFriday works.").ok());
  testing::TestWindow w;
  const auto draw = [&] { assist::ai_draft_bar(s.app, m); };
  w.frame(draw);
  EXPECT_TRUE(w.find(std::string(theme::icon::kSparkles) + "  Follow-up drafted"));
  EXPECT_TRUE(w.find("Any news?"));
  ASSERT_TRUE(w.click(theme::icon::kClose, draw));
  // Dismissing keeps the row and moves it to state 3, which is what lets the reply take its place
  // in the next frame.
  EXPECT_EQ(store::get_ai_draft(*s.app.store, "m", "followup")->state, 3);
  w.frame(draw);
  EXPECT_TRUE(w.find(std::string(theme::icon::kSparkles) + "  Reply drafted"));

  // One sender, nobody on Cc: a plain reply with the draft as its body.
  ASSERT_TRUE(w.click("Review draft", draw));
  const auto reply = store::get_ai_draft(*s.app.store, "m", "reply");
  EXPECT_EQ(reply->state, 3);
  // Reviewing also ends in state 3, but the draft's text stays in the store.
  EXPECT_EQ(reply->text, "Hi,\nFriday works.");
  ASSERT_FALSE(s.app.actions.compose_windows.empty());
  const auto& opened = s.app.actions.compose_windows.back();
  EXPECT_EQ(opened.body, "Hi,\nFriday works.");
  ASSERT_TRUE(opened.reply);
  EXPECT_EQ(opened.reply->first, model::ReplyKind::Reply);
  EXPECT_TRUE(w.frame(draw).empty());

  // A follow-up always goes to everyone.
  ASSERT_TRUE(store::put_ai_draft(*s.app.store, "m", "followup", 1, "Hi,\nNudge.").ok());
  // Putting a draft over the row in state 3 made it wait again. The message is the same one that
  // got a plain reply above, so the kind of draft decides who receives it.
  ASSERT_TRUE(w.click("Review draft", draw));
  EXPECT_EQ(s.app.actions.compose_windows.back().reply->first, model::ReplyKind::ReplyAll);
}

// Draws `body` in a reading pane `width` points wide; `right` is its edge.
std::function<void()> in_pane(float width, float& right, std::function<void()> body) {
  // The width and the body are kept by value because the function returned outlives this call.
  // `right` is a reference, so the caller's variable must last as long as the drawing.
  return [width, &right, body = std::move(body)] {
    ImGui::BeginChild("pane", ImVec2(width, 0));
    // Measured before the body, whose widgets move the cursor. It is a screen position, like the
    // corners of the drawn items it is compared with.
    right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    body();
    // ImGui needs EndChild after every BeginChild, whatever BeginChild returned.
    ImGui::EndChild();
  };
}

const widgets::DrawnItem* drawn(const std::vector<widgets::DrawnItem>& items,
                                const std::string& text) {
  // Only the exact text matches, so a shortened item isn't found. The pointer goes into `items`
  // and is good only as long as that vector.
  for (const auto& i : items)
    if (i.text == text) return &i;
  return nullptr;
}

// One character but three bytes in UTF-8; the sizes below count bytes.
const std::string kDots = "\xe2\x80\xa6";

bool ends_in_dots(const std::string& shown) {
  // The length is checked first, since the subtraction would wrap around for a text shorter than
  // the dots.
  return shown.size() >= kDots.size() &&
         shown.compare(shown.size() - kDots.size(), kDots.size(), kDots) == 0;
}

// Whether `shown` is a start of `whole` with "…" after it.
bool shortened_from(const std::string& shown, const std::string& whole) {
  // "Fri…" is six bytes; less the three of the dots, "Fri" is compared with the start of "Friday".
  // ends_in_dots must come first so that the subtraction can't wrap around.
  return ends_in_dots(shown) &&
         whole.compare(0, shown.size() - kDots.size(), shown, 0, shown.size() - kDots.size()) == 0;
}

TEST(DraftBar, ButtonsStayInsideTheBarAndTheTextsGiveWay) {
  Scratch s;
  const auto m = s.message("m", "c", 10);
  // Three rounds make 177 characters, too long for even the widest pane below, so the preview has
  // to give way each time.
  std::string line;
  while (line.size() < 160) line += "Friday at ten works, and I will bring the revised figures. ";
  const std::string preview = assist::draft_preview("Hi,\n" + line);
  ASSERT_TRUE(store::put_ai_draft(*s.app.store, "m", "reply", 1, "Hi,\n" + line).ok());
  const std::string title = std::string(theme::icon::kSparkles) + "  Reply drafted";
  testing::TestWindow w;
  for (float width : {220.0f, 300.0f, 420.0f, 560.0f, 760.0f, 1000.0f, 1300.0f}) {
    SCOPED_TRACE(width);
    float right = 0;
    const auto items = w.frame(in_pane(width, right, [&] { assist::ai_draft_bar(s.app, m); }));
    const float inner = right - 10;  // the bar's margin
    ASSERT_EQ(items.size(), 4u);
    // The title and the preview are taken by position because their texts may be shortened. The
    // buttons are looked up by their full text, which also shows that they never are.
    const auto &shown_title = items[0], &shown_preview = items[1];
    const auto* review = drawn(items, "Review draft");
    const auto* dismiss = drawn(items, theme::icon::kClose);
    ASSERT_TRUE(review && dismiss);
    // From here the checks go from right to left: the dismiss icon inside the margin, then each
    // item ending before the next one begins.
    EXPECT_LE(dismiss->max.x, inner + 0.5f);
    EXPECT_LE(review->max.x, dismiss->min.x);
    EXPECT_LE(shown_preview.max.x, review->min.x);
    EXPECT_LE(shown_title.max.x, shown_preview.min.x + 0.5f);
    // Each text whole, or its start with "…".
    EXPECT_TRUE(shown_title.text == title || shortened_from(shown_title.text, title))
        << shown_title.text;
    EXPECT_TRUE(shortened_from(shown_preview.text, preview)) << shown_preview.text;
  }
  // Where there is room, both whole.
  ASSERT_TRUE(store::put_ai_draft(*s.app.store, "m", "reply", 1, "Hi,\nFriday works.").ok());
  float right = 0;
  // At 420 the long preview had to be cut; this one has 13 characters and fits beside the title
  // and both buttons.
  const auto wide = w.frame(in_pane(420, right, [&] { assist::ai_draft_bar(s.app, m); }));
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[0].text, title);
  EXPECT_EQ(wide[1].text, "Friday works.");
}

TEST(QuickReplyChooser, SuggestionsWholeWrappingInsideThePane) {
  Scratch s;
  const auto m = s.message("m", "c", 10);
  const std::vector<std::string> replies{"Yes, Friday at ten works for me.",
                                         "Could we move it to Monday afternoon instead?",
                                         "Sorry, I can't make it this week."};
  testing::TestWindow w;
  for (float width : {360.0f, 420.0f, 600.0f, 760.0f, 1000.0f, 1300.0f}) {
    SCOPED_TRACE(width);
    float right = 0;
    const auto draw =
        in_pane(width, right, [&] { assist::quick_reply_chooser(s.app, m, replies); });
    std::vector<widgets::DrawnItem> chips;
    // The chooser draws more than the suggestions, so only buttons count as chips.
    for (const auto& item : w.frame(draw))
      if (item.kind == widgets::DrawnItem::Kind::Button) chips.push_back(item);
    ASSERT_EQ(chips.size(), 3u);
    for (size_t i = 0; i < chips.size(); ++i) {
      EXPECT_EQ(chips[i].text, replies[i]);
      EXPECT_LE(chips[i].max.x, right + 0.5f);
      if (i == 0) continue;
      const auto& before = chips[i - 1];
      if (chips[i].min.y == before.min.y) {
        EXPECT_GT(chips[i].min.x, before.max.x);
      } else {  // a new row, under the first
        EXPECT_GE(chips[i].min.y, before.max.y);
        EXPECT_EQ(chips[i].min.x, chips[0].min.x);
        // A chip may wrap only when it had no room: the end of the one before, the gap of 6 and
        // its own width must pass the edge. With an edge at 420, one ending at 300 and a next one
        // 120 wide, 426 is too far.
        EXPECT_GT(before.max.x + 6 + (chips[i].max.x - chips[i].min.x), right);
      }
    }
  }

  // One wider than a whole row: shortened, the whole of it as hover and in
  // the reply.
  std::string speech;
  while (speech.size() < 300) speech += "I'd be glad to, once the figures are in. ";
  float right = 0;
  const auto draw = in_pane(360, right, [&] { assist::quick_reply_chooser(s.app, m, {speech}); });
  const auto items = w.frame(draw);
  ASSERT_EQ(items.size(), 2u);
  // The first item is the one that isn't a chip.
  const auto& chip = items[1];
  EXPECT_LE(chip.max.x, right + 0.5f);
  EXPECT_EQ(chip.hover, speech);
  EXPECT_TRUE(shortened_from(chip.text, speech)) << chip.text;
  // The dots alone would also pass shortened_from, so some of the reply must be left before them.
  EXPECT_GT(chip.text.size(), kDots.size());
  // Clicked by its place, as its text on screen is no longer the reply.
  w.click_at(chip, draw);
  ASSERT_FALSE(s.app.actions.compose_windows.empty());
  // The reply carries the whole suggestion and not the shortened label.
  EXPECT_EQ(s.app.actions.compose_windows.back().body, speech);
}

TEST(FollowupBar, CancelForgetsTheReminder) {
  Scratch s;
  auto m = s.message("sent", "", 5'000);
  // The reminder is stored under the mailbox, the normalized subject and the recipient, without
  // the message's id, so the bar has to find it by those.
  ASSERT_TRUE(store::add_followup(*s.app.store, m.mailbox_id, followup::normalize_subject(m.subject),
                                  {"priya@northwind.example"}, 5'010, 90'000)
                  .ok());
  testing::TestWindow w;
  const auto draw = [&] { assist::followup_reminder_bar(s.app, m); };
  ASSERT_FALSE(w.frame(draw).empty());
  EXPECT_THAT(w.texts().front(), HasSubstr("Comes back to your Inbox "));
  ASSERT_TRUE(w.click("Cancel", draw));
  // Cancel deletes the reminder, unlike a dismissed draft, which stays in the store with another
  // state.
  EXPECT_FALSE(store::find_followup(*s.app.store, m));
  EXPECT_TRUE(w.frame(draw).empty());
}

TEST(FollowupBar, CancelStaysInsideTheBarAndTheTextGivesWay) {
  Scratch s;
  auto m = s.message("sent", "", 5'000);
  ASSERT_TRUE(store::add_followup(*s.app.store, m.mailbox_id,
                                  followup::normalize_subject(m.subject),
                                  {"priya@northwind.example"}, 5'010, 90'000)
                  .ok());
  testing::TestWindow w;
  for (float width : {220.0f, 300.0f, 420.0f, 560.0f, 1000.0f}) {
    SCOPED_TRACE(width);
    float right = 0;
    const auto items =
        w.frame(in_pane(width, right, [&] { assist::followup_reminder_bar(s.app, m); }));
    ASSERT_EQ(items.size(), 2u);
    const auto& says = items[0];
    const auto* cancel = drawn(items, "Cancel");
    ASSERT_TRUE(cancel);
    // The bar keeps the same margin of 10 as the draft bar.
    EXPECT_LE(cancel->max.x, right - 10 + 0.5f);
    EXPECT_LE(says.max.x, cancel->min.x);
    // The date it names differs from day to day; the room for it doesn't.
    if (width >= 1000) {
      EXPECT_FALSE(ends_in_dots(says.text)) << says.text;
    }
    // Only the ends are certain: at 300 and below the text must be cut and at 1,000 it must not.
    // Between them it depends on the length of the date, so those widths check positions alone.
    if (width <= 300) {
      EXPECT_TRUE(ends_in_dots(says.text)) << says.text;
    }
  }
}

TEST(InstantReplies, StartedOnlyWhenOnAndForOthersMailThenRecorded) {
  Scratch s;
  NoThreads none;
  s.mailbox(1, "Me", "me@example.com");
  auto m = s.message("m", "", 10, "Can you make Friday?");
  store::MessageBody body;
  body.text = "Can you make Friday?";
  testing::TestWindow w;
  const auto draw = [&] { assist::instant_replies(s.app, m, &body); };

  // Without the setting nothing is started, so the feature is off until it is switched on.
  w.frame(draw);  // "instant_replies" unset
  EXPECT_TRUE(s.app.assist.instant_jobs.empty());
  s.set("instant_replies", "1");
  auto own = m;
  // Addresses are compared without regard to case, so this still counts as the user's own mail.
  own.from_addr = "ME@example.com";
  w.frame([&] { assist::instant_replies(s.app, own, &body); });
  ASSERT_TRUE(store::set_autolabel(*s.app.store, "labelled", "Newsletter").ok());
  auto labelled = s.message("labelled", "", 10);
  w.frame([&] { assist::instant_replies(s.app, labelled, &body); });
  // Checked after both frames: neither the user's own mail nor labelled mail starts a job, though
  // the setting is on.
  EXPECT_TRUE(s.app.assist.instant_jobs.empty());

  w.frame(draw);
  ASSERT_EQ(s.app.assist.instant_jobs.size(), 1u);
  const uint64_t id = s.app.assist.instant_jobs.at("m");
  w.frame(draw);
  EXPECT_EQ(s.app.assist.instant_jobs.size(), 1u);  // one job per message
  // Fills in the job the frame above started, under its own id. Five replies come in and the next
  // frame stores the first three.
  fake_job(s.app, id, "Here: [\"Yes.\", \"No.\", \"Maybe.\", \"Later.\", \"Never.\"]", true);
  w.frame(draw);
  // The finished answer moves from the job to a draft row of kind "instant", as a JSON list in
  // state 1.
  const auto row = store::get_ai_draft(*s.app.store, "m", "instant");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->state, 1);
  EXPECT_EQ(row->text, R"(["Yes.","No.","Maybe."])");
  std::vector<std::string> buttons;
  // This frame draws the buttons from what was recorded.
  for (const auto& item : w.frame(draw))
    if (item.kind == widgets::DrawnItem::Kind::Button) buttons.push_back(item.text);
  EXPECT_THAT(buttons, ElementsAre("Yes.", "No.", "Maybe."));
  ASSERT_TRUE(w.click("No.", draw));
  EXPECT_EQ(s.app.actions.compose_windows.back().body, "No.");

  // "[]" is recorded as nothing to suggest.
  auto other = s.message("other", "", 10);
  // The first frame starts the job and the one after the answer records it, so two are needed for
  // each message.
  w.frame([&] { assist::instant_replies(s.app, other, &body); });
  fake_job(s.app, s.app.assist.instant_jobs.at("other"), "[]", true);
  w.frame([&] { assist::instant_replies(s.app, other, &body); });
  // State 2 instead of 1 tells an answer without suggestions from one with replies to show.
  EXPECT_EQ(store::get_ai_draft(*s.app.store, "other", "instant")->state, 2);
}

}  // namespace
}  // namespace ui::ai_ui
