// "Draft with AI" in a headless compose window: what a submission needs,
// the body following the stream, Stop, Undo and Try again, a failed job,
// the quick answers and the model row.
#include "ui/ai_ui/compose_draft.hpp"

#include <gtest/gtest.h>

#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_ui/scratch.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ai_ui {
namespace {

using assist_test::Scratch;
using compose::ComposeState;

// A compose window whose jobs never start a thread: the test writes what
// they streamed.
struct Composer {
  Scratch s;
  ComposeState c;
  Composer() {
    set_thread_starter([](std::function<void()>) {});
    s.app.assist.connection.started = s.host.now();  // no connection check
    c.id = 7;
    c.from_mailbox = 1;
  }
  ~Composer() { set_thread_starter({}); }
  mod::AiJob& job() { return s.app.assist.ai_jobs.at(*c.assist_draft.job); }
  void stream(const std::string& text, bool done = false,
              std::optional<std::string> error = std::nullopt) {
    job().text = text;
    job().model = "Model A";
    job().done = done;
    job().error = std::move(error);
    apply_draft(s.app, c);
  }
};

TEST(ComposeDraft, WhatASubmissionNeeds) {
  {
    Composer t;  // a new message with nothing typed anywhere
    EXPECT_FALSE(submit_draft(t.s.app, t.c));
    EXPECT_EQ(t.c.error, "Say what the message should be about, then choose Draft.");
    EXPECT_FALSE(t.c.assist_draft.job);
  }
  {
    Composer t;  // some body text is enough
    t.c.body = "notes: budget friday";
    EXPECT_TRUE(submit_draft(t.s.app, t.c));
    EXPECT_TRUE(t.c.assist_draft.job);
    EXPECT_EQ(t.c.assist_draft.before, "notes: budget friday");
  }
  {
    Composer t;  // a reply to a cached message drafts with an empty box
    t.s.message("m1", "c1", 1'000, "Can you send the budget?");
    t.c.reply = std::pair{model::ReplyKind::Reply, std::string("m1")};
    t.c.error = "earlier";
    t.c.assist_draft.open = true;
    EXPECT_TRUE(submit_draft(t.s.app, t.c));
    EXPECT_FALSE(t.c.error);
    EXPECT_FALSE(t.c.assist_draft.open);
    EXPECT_EQ(t.c.assist_draft.before, "");
  }
  {
    Composer t;  // a reply whose message is gone drafts like a new one
    t.c.reply = std::pair{model::ReplyKind::Reply, std::string("gone")};
    EXPECT_FALSE(submit_draft(t.s.app, t.c));
  }
}

TEST(ComposeDraft, TheBodyFollowsTheStreamTrimmed) {
  Composer t;
  t.c.body = "old";
  t.c.assist_draft.prompt = "say yes";
  ASSERT_TRUE(submit_draft(t.s.app, t.c));
  t.stream(" \n Hi");
  EXPECT_EQ(t.c.body, "Hi");
  EXPECT_EQ(t.c.assist_draft.model, "Model A");
  // An emoji before the end: the cursor is counted in characters.
  t.stream("\n\xf0\x9f\x98\x80 Sure, Friday works.\n\n", true);
  EXPECT_EQ(t.c.body, "\xf0\x9f\x98\x80 Sure, Friday works.");
  ASSERT_TRUE(t.c.restore_selection);
  EXPECT_EQ(t.c.restore_selection->first, 21u);
  EXPECT_FALSE(t.c.assist_draft.job);
  EXPECT_TRUE(t.s.app.assist.ai_jobs.empty());
  EXPECT_EQ(t.c.assist_draft.before, "old");  // until kept or undone
  undo_draft(t.c);
  EXPECT_EQ(t.c.body, "old");
  EXPECT_FALSE(t.c.assist_draft.before);
}

TEST(ComposeDraft, UndoAndTryAgainPutBackExactlyTheEarlierBody) {
  for (const std::string& before : {std::string(), std::string("  spaced \n")}) {
    Composer t;
    t.c.body = before;
    t.c.assist_draft.prompt = "tell them no";
    ASSERT_TRUE(submit_draft(t.s.app, t.c));
    t.stream("No, thanks.", true);
    try_draft_again(t.c);
    EXPECT_EQ(t.c.body, before);
    EXPECT_TRUE(t.c.assist_draft.open);
    EXPECT_TRUE(t.c.assist_draft.focus);
    EXPECT_EQ(t.c.assist_draft.prompt, "tell them no");
  }
}

TEST(ComposeDraft, AFailedJobRestoresTheBodyWithTheSentence) {
  Composer t;
  t.c.body = "mine";
  t.c.assist_draft.prompt = "x";
  ASSERT_TRUE(submit_draft(t.s.app, t.c));
  t.stream("partial", true, "The gateway is not reachable.");
  EXPECT_EQ(t.c.body, "mine");
  EXPECT_EQ(t.c.error, "The gateway is not reachable.");
  EXPECT_FALSE(t.c.assist_draft.before);
}

TEST(ComposeDraft, StopKeepsWhatStreamedOrPutsBackABlankBody) {
  Composer t;
  t.c.body = "mine";
  t.c.assist_draft.prompt = "x";
  ASSERT_TRUE(submit_draft(t.s.app, t.c));
  t.stream("  ");
  stop_draft(t.s.app, t.c);
  EXPECT_EQ(t.c.body, "mine");
  EXPECT_FALSE(t.c.assist_draft.before);

  ASSERT_TRUE(submit_draft(t.s.app, t.c));
  t.stream("Half a");
  stop_draft(t.s.app, t.c);
  EXPECT_EQ(t.c.body, "Half a");
  EXPECT_EQ(t.c.assist_draft.before, "mine");
  EXPECT_TRUE(t.s.app.assist.ai_jobs.empty());
}

TEST(ComposeDraft, TheButtonTogglesThePopUpButNotWhileDrafting) {
  Composer t;
  testing::TestWindow w;
  const auto draw = [&] {
    compose_draft_button(t.s.app, t.c);
    draft_dialog(t.s.app, t.c);
  };
  ASSERT_TRUE(w.click(theme::icon::kSparkles, draw));
  EXPECT_TRUE(t.c.assist_draft.open);
  EXPECT_TRUE(w.find("Connecting\xe2\x80\xa6"));
  EXPECT_FALSE(w.find("Yes"));  // quick answers only in a reply
  EXPECT_TRUE(w.find("Sends this conversation to your organization's Ylvan gateway."));
  ASSERT_TRUE(w.click(theme::icon::kSparkles, draw));
  EXPECT_FALSE(t.c.assist_draft.open);

  t.c.body = "text";
  ASSERT_TRUE(submit_draft(t.s.app, t.c));
  ASSERT_TRUE(w.click(theme::icon::kSparkles, draw));
  EXPECT_FALSE(t.c.assist_draft.open);
  EXPECT_TRUE(w.find("Stop"));

  t.s.app.assist.connection.error = "No connection.";
  t.c.assist_draft.open = true;
  w.frame(draw);
  EXPECT_TRUE(w.find("Not connected"));
}

TEST(ComposeDraft, AQuickAnswerFillsTheBoxAndDraftsInOneClick) {
  Composer t;
  testing::TestWindow w;
  t.s.message("m1", "c1", 1'000, "Lunch Friday?");
  t.c.reply = std::pair{model::ReplyKind::Reply, std::string("m1")};
  t.c.assist_draft.open = true;
  const auto draw = [&] { draft_dialog(t.s.app, t.c); };
  ASSERT_TRUE(w.click("Need more time", draw));
  EXPECT_EQ(t.c.assist_draft.prompt, "Say I need a bit more time and will come back to them.");
  EXPECT_TRUE(t.c.assist_draft.job);
  EXPECT_FALSE(t.c.assist_draft.open);
  w.frame(draw);
  EXPECT_TRUE(w.find("Drafting\xe2\x80\xa6"));
}

}  // namespace
}  // namespace ui::ai_ui
