// The Remind me pop-up and the Scheduled & Outbox body drawn over a scratch
// cache, frame by frame on a toolkit context without a window.
#include "store/scheduled.hpp"
#include "store/snooze.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/remind.hpp"
#include "ui/remind_ui/headless.hpp"
#include "ui/remind_ui/outbox.hpp"
#include "ui/remind_ui/when_popup.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::mod::testing {
namespace {

namespace r = ui::remind_ui;

// Drives the pop-up and the outbox body against the fixture's store and app state, then checks
// what ended up in both. A test queues or selects something, draws frames through Headless with
// keys, text or clicks, and reads the store back. The body reports a clicked scheduled row through
// an optional action that the caller has to run itself, while a discard reaches the queue during
// the frame. Rows written straight to the store don't show until an engine event announces them,
// so the tests send one after such a write.
class RemindWindow : public Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    // Starts from the folders already stored, so inbox-a is still in the list handed to
    // sync_folders beside the new one.
    auto folders = *store::folders_of_mailbox(db(), me_);
    store::Folder f;
    f.id = "snoozed-a";
    f.mailbox_id = me_;
    f.name = "Snoozed";
    folders.push_back(f);
    ASSERT_TRUE(store::sync_folders(db(), me_, folders).ok());
    // The folder went into the store behind app_, so app_ is reloaded last.
    reload_mailboxes(app_);
  }
  void outbox_frame(r::testing::Headless& h, std::optional<r::ScheduledAction>& action) {
    // The window sits at the origin, so positions inside it are also pointer positions. The caller
    // owns action, and a choice made in one frame is still there after it.
    h.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("Scheduled & Outbox", nullptr, ImGuiWindowFlags_NoDecoration);
      r::scheduled_outbox_body(app_, fonts_, r::outbox_colors(app_.palette), action, now_);
      ImGui::End();
    });
  }
  // Clicks down a column of the window, from the top, until done says the
  // click landed; answers whether it did.
  template <class Done>
  bool click_down_the_column(r::testing::Headless& h, float x,
                             std::optional<r::ScheduledAction>& action, Done done) {
    // A button answers when the mouse is released over it, so each step takes two frames at the
    // same point, down and then up, before done is asked. Steps of 3 pixels hit a button of
    // ordinary height without its exact place being known. The scan ends at the first hit, so the
    // topmost match wins.
    for (float y = 0; y < 400; y += 3) {
      auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Scheduled & Outbox", nullptr, ImGuiWindowFlags_NoDecoration);
        r::scheduled_outbox_body(app_, fonts_, r::outbox_colors(app_.palette), action, now_);
        ImGui::End();
      };
      h.frame(draw, ImGuiKey_COUNT, "", ImVec2(x, y), true);
      h.frame(draw, ImGuiKey_COUNT, "", ImVec2(x, y), false);
      if (done()) return true;
    }
    return false;
  }
  size_t queued_ops_left() { return queued().size(); }
  theme::Fonts fonts_;
};

TEST_F(RemindWindow, TypingATimeAndEnterSnoozesTheSelection) {
  r::testing::Headless h(900, 700);
  list_.selection = {"a1"};
  r::remind_selection(app_);
  ASSERT_TRUE(app_.remind.remind_popup);
  auto draw = [&] { r::show_remind_me_popup(app_, fonts_); };
  h.frame(draw);
  h.frame(draw);  // the field takes the focus
  h.frame(draw, ImGuiKey_COUNT, "tomorrow 9am");
  // Text alone must not close the pop-up; this also guards the dereference below.
  ASSERT_TRUE(app_.remind.remind_popup);
  EXPECT_EQ(app_.remind.remind_popup->phrase, "tomorrow 9am");
  h.frame(draw, ImGuiKey_Enter);
  EXPECT_FALSE(app_.remind.remind_popup);
  EXPECT_EQ(folder_of("a1"), "snoozed-a");
  const auto rows = *store::list_snoozed(db());
  ASSERT_EQ(rows.size(), 1u);
  // The phrase counts from the fixture's now_: tomorrow at nine is 13 March 2025, 9:00 local time.
  EXPECT_EQ(rows[0].due, local_time(2025, 3, 13, 9, 0));

  // The snooze moved a1 to another folder, so the list is loaded again before a1 is brought back.
  load_list();
  r::unsnooze_selected(app_, {"a1"});
  EXPECT_EQ(folder_of("a1"), "inbox-a");
  EXPECT_TRUE(store::list_snoozed(db())->empty());
}

TEST_F(RemindWindow, EscapeClosesThePopUpWithoutSnoozing) {
  r::testing::Headless h;
  r::remind_selected(app_, {"a1"});
  auto draw = [&] { r::show_remind_me_popup(app_, fonts_); };
  // The pop-up is drawn once first, so that Escape arrives at one already open.
  h.frame(draw);
  h.frame(draw, ImGuiKey_Escape);
  EXPECT_FALSE(app_.remind.remind_popup);
  EXPECT_EQ(folder_of("a1"), "inbox-a");
  EXPECT_TRUE(store::list_snoozed(db())->empty());
}

TEST_F(RemindWindow, OutboxReadsItsListsOnlyWhenTheyChanged) {
  r::testing::Headless h;
  std::optional<r::ScheduledAction> action;
  r::open_scheduled_outbox(app_);
  outbox_frame(h, action);
  EXPECT_TRUE(app_.remind.scheduled.empty());
  EXPECT_TRUE(app_.remind.pending.empty());

  model::Outgoing out;
  out.from_mailbox = me_;
  out.subject = "Later";
  // Due 600 seconds after now_, so it is still waiting when the lists are read.
  ASSERT_TRUE(store::schedule_send(db(), me_, now_ + 600, out).ok());
  outbox_frame(h, action);
  EXPECT_TRUE(app_.remind.scheduled.empty());  // nothing said it changed
  // The event names another message, yet the row for "Later" appears: the event causes a fresh
  // read of the lists and doesn't carry the row itself.
  handle_engine_event(app_, engine::EngineEvent::ScheduledSent{"Other"});
  outbox_frame(h, action);
  ASSERT_EQ(app_.remind.scheduled.size(), 1u);
  EXPECT_EQ(app_.scheduled_count, 1);
  // Drawing without a click leaves the action empty.
  EXPECT_FALSE(action);

  // Edit reopens the message and closes the window.
  r::run_scheduled_action(app_, {app_.remind.scheduled[0].id, r::ScheduledAction::Kind::Edit});
  EXPECT_FALSE(app_.remind.show_scheduled_outbox);
  ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
  EXPECT_EQ(app_.actions.compose_windows[0].subject, "Later");
  EXPECT_TRUE(app_.toasts.empty());
  // No engine event is sent this time; the edit alone is enough for the row to be gone in the next
  // frame.
  outbox_frame(h, action);
  EXPECT_TRUE(app_.remind.scheduled.empty());
}

// A send that waits without counting a try says why under its row; once a
// try counts, its attempts say it instead.
TEST_F(RemindWindow, AWaitingSendSaysWhyItWaits) {
  r::testing::Headless h;
  model::Outgoing out;
  out.from_mailbox = me_;
  out.subject = "Stuck";
  const int64_t id = *store::add_pending_op(db(), me_, model::Op{out});
  ASSERT_TRUE(store::record_op_waiting(db(), id, "IMAP couldn't send the message: 451 busy").ok());
  std::optional<r::ScheduledAction> action;
  r::open_scheduled_outbox(app_);
  // The log lives for one call, so the texts returned belong to a single frame and nothing from an
  // earlier one can satisfy a check.
  const auto drawn = [&] {
    widgets::DrawLog log;
    outbox_frame(h, action);
    return log.texts();
  };
  const auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  auto texts = drawn();
  EXPECT_TRUE(has(texts, "Waiting: IMAP couldn't send the message: 451 busy"))
      << ::testing::PrintToString(texts);

  // This records a counted failure on the same operation. The event after it is needed for the
  // next frame to read the changed row.
  ASSERT_TRUE(store::record_op_failure(db(), id, "oops").ok());
  handle_engine_event(app_, engine::EngineEvent::PendingChanged{});
  texts = drawn();
  // With a start of 0, rfind looks for a match at the beginning only, so npos means the text
  // doesn't start with the word.
  for (const auto& t : texts) EXPECT_EQ(t.rfind("Waiting:", 0), std::string::npos) << t;
}

TEST_F(RemindWindow, TheRowsButtonsReportAndDiscard) {
  r::testing::Headless h;
  model::Outgoing out;
  out.from_mailbox = me_;
  out.subject = "Later";
  const int64_t row = *store::schedule_send(db(), me_, now_ + 600, out);
  ASSERT_TRUE(store::add_pending_op(db(), me_,
                                    model::Op{model::Op::Flag{{"a1"}, model::FlagStatus::Flagged}})
                  .ok());
  std::optional<r::ScheduledAction> action;
  r::open_scheduled_outbox(app_);
  // The rightmost button of the scheduled row is Cancel.
  ASSERT_TRUE(click_down_the_column(h, 560, action, [&] { return action.has_value(); }));
  // The click has only filled in the action; nothing here runs it. The queued flag change must
  // therefore still be there.
  EXPECT_EQ(*action, (r::ScheduledAction{row, r::ScheduledAction::Kind::Cancel}));
  EXPECT_EQ(queued_ops_left(), 1u);
  // Lower down, the queued change's Discard.
  action.reset();
  // This scan starts at the top again and may click the scheduled row on its way. That doesn't end
  // it, because done looks at the queue and not at the action.
  ASSERT_TRUE(click_down_the_column(h, 580, action, [&] { return queued_ops_left() == 0; }));
  // Discarding also asks the engine for a full sync, which is found here as a command on the
  // channel.
  auto sync = sync_rx_.try_recv();
  ASSERT_TRUE(sync.has_value());
  EXPECT_TRUE(std::holds_alternative<engine::SyncCommand::SyncAll>(sync.value->value));
}

}  // namespace
}  // namespace ui::mod::testing
