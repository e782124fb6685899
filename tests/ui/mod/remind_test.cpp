// Reminders, held sends and send later, over a scratch cache with the fake
// host's clock and channels in place of the workers.
#include <sys/stat.h>

#include "store/changes.hpp"
#include "store/scheduled.hpp"
#include "store/snooze.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/remind.hpp"

namespace ui::mod::testing {
namespace {

using namespace std::chrono_literals;
namespace r = ui::remind_ui;

// Adds helpers for reminders and delayed sends to the Actions fixture. With a delay set, a message
// is kept twice: in the window's held_sends, for Undo, and as a row in the store's schedule. Time
// moves through host_.advance, and a held message leaves only when a test flushes, closes the
// window or releases the schedule itself.
class Remind : public Actions {
 protected:
  // A user folder called Snoozed in the mailbox, loaded by the window.
  std::string add_snoozed_folder(int64_t mailbox, bool reload = true) {
    // The current folders are read first and passed back with the new one, since sync_folders
    // takes the mailbox's list and not a single addition.
    auto folders = *store::folders_of_mailbox(db(), mailbox);
    store::Folder f;
    f.id = "snoozed-" + std::to_string(mailbox);
    f.mailbox_id = mailbox;
    f.name = "Snoozed";
    folders.push_back(f);
    EXPECT_TRUE(store::sync_folders(db(), mailbox, folders).ok());
    // Without the reload the folder exists in the store while the window still doesn't know it, a
    // state some tests need.
    if (reload) reload_mailboxes(app_);
    return f.id;
  }

  model::Outgoing outgoing(std::string subject, std::string to = "grace@example.com") {
    model::Outgoing out;
    out.from_mailbox = me_;
    out.to = {{"Grace Hopper", to}};
    out.subject = std::move(subject);
    out.body = "Hello";
    return out;
  }
  compose::ComposeState compose_of(const model::Outgoing& out) {
    auto state = compose::from_outgoing(out);
    // The same id for each message, so windows opened again have to be given fresh ones to be told
    // apart.
    state.id = 99;
    state.closed = true;  // the window went away when Send was pressed
    return state;
  }
  void send(const std::string& subject) {
    auto out = outgoing(subject);
    auto sent = r::send_with_undo(app_, out, compose_of(out));
    EXPECT_TRUE(sent.ok()) << sent.error().full();
  }
  void set_delay(const char* text) {
    ASSERT_TRUE(store::set_setting(db(), "undo_send_secs", text).ok());
  }

  std::vector<std::string> queued_sends() {
    std::vector<std::string> out;
    // Keeps the queue's order and skips other operations, such as moves.
    for (const auto& op : queued())
      if (const auto* s = std::get_if<model::Op::Send>(&op.op.value)) out.push_back(s->subject);
    return out;
  }
  std::vector<std::string> reopened_subjects() {
    std::vector<std::string> out;
    for (const auto& c : app_.actions.compose_windows) out.push_back(c.subject);
    return out;
  }
  void refuse(const std::string& table) {
    // Makes SQLite itself fail each insert into the table, so the real error path runs and its
    // text reaches the toast or stderr. Reads and deletes still work, and rows already there stay.
    exec("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
         " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  }
  std::vector<std::string> snoozed_ids() {
    std::vector<std::string> out;
    const auto rows = *store::list_snoozed(db());
    for (const auto& row : rows) out.push_back(row.message_id);
    // Sorted, so tests don't depend on the order in which the store lists reminders.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Remind, UndoSendDelayReadsTheSetting) {
  // Text that isn't wholly a number falls back to 5: a leading space or a trailing unit is enough,
  // while a plus sign is allowed. Zero is valid and means no delay. The last case is 2^64, one
  // more than an unsigned 64-bit number can hold.
  const std::vector<std::pair<std::optional<std::string>, uint64_t>> cases = {
      {std::nullopt, 5},
      {"", 5},
      {"-3", 5},
      {"+7", 7},
      {"0", 0},
      {"30", 30},
      {"abc", 5},
      {"7s", 5},
      {"+", 5},
      {" 7", 5},
      {"18446744073709551616", 5},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(r::parse_undo_send_secs(text), want) << text.value_or("(absent)");

  set_delay("+7");
  EXPECT_EQ(r::undo_send_secs(app_), 7u);
  // Fits an unsigned 64-bit number, but not the monotonic clock.
  set_delay("18446744073709551615");
  // The text parses, but that many seconds can't be added to the clock, so this second check also
  // falls back to 5.
  EXPECT_EQ(r::undo_send_secs(app_), 5u);
}

TEST_F(Remind, TwoHeldSendsGoWhenDueAndCtrlZTakesThemBackInOrder) {
  // With the default delay, First is due at 5 s and Second, sent at 2 s, at 7 s.
  send("First");
  host_.advance(2s);
  send("Second");
  // Only the latest Undo toast stays; the first message is still held.
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text, "Sending: Second");
  ASSERT_TRUE(app_.toasts[0].action);
  // Held sends are numbered as they are made, so the toast's Undo names Second by its own number,
  // not by its place in a list.
  EXPECT_EQ(app_.toasts[0].action->held_send, 2);
  EXPECT_EQ(toast_lifetime(app_.toasts[0]), 5s);
  EXPECT_EQ(app_.remind.held_sends.size(), 2u);

  // Each call takes back the latest message still held: Second, then First, although the toast for
  // First is gone.
  r::undo_last(app_);
  r::undo_last(app_);
  EXPECT_EQ(reopened_subjects(), (Ids{"Second", "First"}));
  EXPECT_FALSE(app_.actions.compose_windows[0].closed);
  EXPECT_NE(app_.actions.compose_windows[0].id, app_.actions.compose_windows[1].id);
  EXPECT_EQ(toast_texts().back(), "Send undone. Your message is open again.");
  host_.advance(10s);
  // The clock is now past both due times, so a message left behind by Undo would be queued here.
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_TRUE(queued_sends().empty());
  // Taken out of the schedule too: the sync worker has nothing to send.
  EXPECT_EQ(*store::count_scheduled_sends(db()), 0);
}

// The window may die inside the delay; the message is already in the
// schedule, due when the delay ends, and is queued once whoever releases it.
TEST_F(Remind, AHeldSendIsScheduledAtOnceAndQueuedOnce) {
  send("Durable");
  const auto rows = *store::list_scheduled_sends(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].outgoing.subject, "Durable");
  EXPECT_EQ(rows[0].mailbox_id, me_);
  EXPECT_EQ(rows[0].due, host_.wall + 5);
  EXPECT_TRUE(queued_sends().empty());

  // The sync worker's timer releases it just before the window's frame does.
  EXPECT_EQ(*store::send_due_scheduled(db(), host_.wall + 5), (Ids{"Durable"}));
  host_.advance(5s);
  // The schedule row is gone by now. The window takes that as sent and drops its held copy without
  // queueing it a second time.
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_EQ(queued_sends(), (Ids{"Durable"}));
  EXPECT_TRUE(app_.remind.held_sends.empty());

  // Released by the window: out of the schedule and into the queue.
  send("By the window");
  host_.advance(5s);
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_EQ(queued_sends(), (Ids{"Durable", "By the window"}));
  EXPECT_EQ(*store::count_scheduled_sends(db()), 0);
  EXPECT_TRUE(store::send_due_scheduled(db(), host_.wall + 5)->empty());
}

TEST_F(Remind, UndoAfterTheSyncWorkerReleasedTheMessageSaysItIsTooLate) {
  send("Raced");
  ASSERT_EQ(store::send_due_scheduled(db(), host_.wall + 5)->size(), 1u);
  // One second of the delay remains, so the window still holds its copy and Undo has something to
  // try.
  host_.advance(4s);
  r::undo_last(app_);
  EXPECT_TRUE(app_.actions.compose_windows.empty());
  // The held copy goes even though Undo failed, and no window opens: editing a message that is
  // already queued could send it twice.
  EXPECT_TRUE(app_.remind.held_sends.empty());
  EXPECT_EQ(toast_texts(), (Ids{"Too late to undo: the message is already on its way."}));
  host_.advance(1s);
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_EQ(queued_sends(), (Ids{"Raced"}));
}

TEST_F(Remind, HeldSendsAreQueuedByTheFrameAtTheirDueInstants) {
  send("First");
  host_.advance(2s);
  send("Second");
  // Sending asks for repaints too; clearing them leaves only what the flush requests.
  host_.delayed_repaints.clear();
  host_.advance(2s);  // 1 s before the first is due
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_TRUE(queued_sends().empty());
  ASSERT_EQ(host_.delayed_repaints.size(), 1u);
  // At 4 s, First is 1 s away. The extra 20 ms make the frame run just after the due time and not
  // just before it.
  EXPECT_EQ(host_.delayed_repaints[0], 1s + 20ms);

  host_.advance(1s);
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_EQ(queued_sends(), (Ids{"First"}));
  // At 5 s the next message is Second, due at 7 s, so the wait is measured again from there.
  EXPECT_EQ(host_.delayed_repaints.back(), 2s + 20ms);
  EXPECT_EQ(replays(), 1u);
  host_.advance(2s);
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_EQ(queued_sends(), (Ids{"First", "Second"}));
  EXPECT_TRUE(app_.remind.held_sends.empty());
  EXPECT_EQ(app_.pending_count, 2);
}

TEST_F(Remind, UndoAfterTheDueInstantDoesNothing) {
  send("Late");
  // Taken before the flush, as the id the drawn toast would still pass on.
  const auto id = app_.toasts.back().action->held_send;
  host_.advance(5s);
  r::flush_pending_sends(app_, &host_, false);
  r::undo_send(app_, static_cast<uint64_t>(id));  // the toast is still drawn this frame
  EXPECT_EQ(queued_sends(), (Ids{"Late"}));
  EXPECT_TRUE(app_.actions.compose_windows.empty());
  // Nothing is held under that id any more, so the late click adds neither a window nor a toast.
  EXPECT_EQ(toast_texts(), (Ids{"Sending: Late"}));
}

TEST_F(Remind, WindowCloseQueuesHeldMessagesWithoutWakingTheEngine) {
  send("At close");
  host_.advance(1s);
  // Four seconds of the delay remain, but closing doesn't wait for them: the message goes into the
  // queue at once.
  close_app(app_);
  EXPECT_EQ(queued_sends(), (Ids{"At close"}));
  EXPECT_EQ(replays(), 0u);
  EXPECT_TRUE(app_.remind.held_sends.empty());
  // Queueing also records the recipients, so the address can be completed the next time.
  auto known = store::complete_address(db(), "grace", 5);
  ASSERT_TRUE(known.ok());
  ASSERT_EQ(known->size(), 1u);
  EXPECT_EQ((*known)[0].second, "grace@example.com");
}

TEST_F(Remind, WindowCloseLeavesAMessageTheQueueRefusesScheduled) {
  send("Still due");
  refuse("pending_ops");
  ::testing::internal::CaptureStderr();
  close_app(app_);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Still due"), std::string::npos) << err;
  EXPECT_NE(err.find("It stays scheduled."), std::string::npos) << err;
  // The row leaves the schedule only if the message gets into the queue, so after the refusal it
  // is still there to be sent.
  ASSERT_EQ(store::list_scheduled_sends(db())->size(), 1u);
}

// Without its row (held while the cache wasn't open, and carried into a
// window that has it) the message is kept as a draft and a file.
TEST_F(Remind, WindowCloseKeepsAMessageTheQueueRefuses) {
  const auto out = outgoing("Kept");
  // The final 0 means there is no schedule row behind this message, so the schedule can't be what
  // keeps it.
  app_.remind.held_sends.push_back(HeldSend{1, compose_of(out), out, host_.now() + 5s, 0});
  refuse("pending_ops");
  ::testing::internal::CaptureStderr();
  close_app(app_);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Kept"), std::string::npos) << err;
  EXPECT_NE(err.find("the disk is full"), std::string::npos) << err;
  const auto folder = app_.data_dir / "unsent";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    // The mask leaves only the permission bits of the mode; 0600 lets just the owner read and
    // write the unsent mail.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(Remind, SendWithoutDelay) {
  set_delay("0");
  // Being offline changes only the toast's wording: the message is queued either way.
  app_.offline->store(true);
  send("Offline");
  app_.offline->store(false);
  // The placeholder is for display; the queued message keeps its empty subject.
  send("");
  EXPECT_EQ(queued_sends(), (Ids{"Offline", ""}));
  EXPECT_EQ(toast_texts(), (Ids{"Queued (offline): Offline", "Sending: (no subject)"}));
  EXPECT_TRUE(app_.remind.held_sends.empty());
}

TEST_F(Remind, ASendTheQueueRefusesOpensItsWindowAgain) {
  set_delay("0");
  refuse("pending_ops");
  // The helper expects success even here: a refusal by the queue is reported by a toast and an
  // open window, not by the returned result.
  send("Refused now");
  set_delay("5");
  // Held without trouble, because only the queue refuses inserts; the failure comes when the flush
  // tries to queue it.
  send("Refused later");
  host_.advance(5s);
  r::flush_pending_sends(app_, &host_, false);
  EXPECT_EQ(reopened_subjects(), (Ids{"Refused now", "Refused later"}));
  ASSERT_FALSE(app_.toasts.empty());
  EXPECT_EQ(app_.toasts.back().kind, ToastKind::Error);
  EXPECT_NE(app_.toasts.back().text.find("Couldn't queue change: "), std::string::npos);
}

TEST_F(Remind, ScheduleEditCancelAndSendNow) {
  // The fixture's now_ is 10:10 AM, so an hour later reads 11:10 AM in the toast.
  const int64_t due = now_ + 3600;
  r::schedule_send(app_, outgoing("Edit me"), due);
  r::schedule_send(app_, outgoing("Cancel me"), due + 60);
  r::schedule_send(app_, outgoing(""), due + 120);
  EXPECT_EQ(app_.scheduled_count, 3);
  EXPECT_EQ(toast_texts()[0], "Scheduled  \xc2\xb7  sends Today 11:10 AM");
  EXPECT_TRUE(queued_sends().empty());
  // The recipients are known at once, although nothing is queued yet.
  EXPECT_EQ(store::complete_address(db(), "grace", 5)->size(), 1u);

  auto rows = *store::list_scheduled_sends(db());
  ASSERT_EQ(rows.size(), 3u);
  app_.toasts.clear();
  // With true the message leaves the schedule and opens for editing, without a toast; with false
  // it is dropped and a toast says so.
  r::cancel_scheduled_send(app_, rows[0].id, true);
  EXPECT_EQ(reopened_subjects(), (Ids{"Edit me"}));
  EXPECT_TRUE(app_.toasts.empty());
  r::cancel_scheduled_send(app_, rows[1].id, false);
  EXPECT_EQ(toast_texts(), (Ids{"Scheduled message cancelled"}));
  r::cancel_scheduled_send(app_, rows[1].id, false);  // already gone
  EXPECT_EQ(toast_texts().size(), 1u);
  // This message was due in the future; it moves to the queue at once and leaves the schedule,
  // which brings the count to zero.
  r::send_scheduled_now(app_, rows[2].id);
  EXPECT_EQ(toast_texts().back(), "Sending: ");
  EXPECT_EQ(queued_sends(), (Ids{""}));
  EXPECT_EQ(app_.scheduled_count, 0);
}

TEST_F(Remind, AFailedScheduleOpensTheMessageAgain) {
  refuse("scheduled_sends");
  r::schedule_send(app_, outgoing("Not lost"), now_ + 600);
  EXPECT_EQ(reopened_subjects(), (Ids{"Not lost"}));
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].kind, ToastKind::Error);
  // Finding the prefix at position 0 means the text starts with it; the store's own error follows.
  EXPECT_EQ(app_.toasts[0].text.rfind("Couldn't schedule the message: ", 0), 0u);
}

TEST_F(Remind, SnoozingTwoMailboxesMovesEachIntoItsOwnFolder) {
  const auto mine = add_snoozed_folder(me_);
  const auto theirs = add_snoozed_folder(help_);
  // The ids mix two mailboxes in turn, h1 being the other one's, so they have to be sorted by
  // mailbox before moving.
  r::ensure_snoozed_folder(app_, {"a1", "h1", "a2"}, now_ + 7200);
  EXPECT_EQ(folder_of("a1"), mine);
  EXPECT_EQ(folder_of("a2"), mine);
  EXPECT_EQ(folder_of("h1"), theirs);
  EXPECT_EQ(snoozed_ids(), (Ids{"a1", "a2", "h1"}));
  // One undo step and one queued move per mailbox, so a1 and a2 share theirs.
  EXPECT_EQ(app_.actions.undo_stack.size(), 2u);
  size_t moves = 0;
  for (const auto& op : queued()) moves += std::holds_alternative<model::op::Move>(op.op.value);
  EXPECT_EQ(moves, 2u);
  // Both folders were already loaded, so the engine isn't asked to make one.
  EXPECT_TRUE(fast_commands().empty());
  // The reminder text takes the move toast's place and keeps its Undo.
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text, "Reminder set  \xc2\xb7  back Today 12:10 PM");
  EXPECT_TRUE(app_.toasts[0].undo);
}

TEST_F(Remind, ManyRemindersCountThemselves) {
  add_snoozed_folder(me_);
  r::ensure_snoozed_folder(app_, {"a1", "a2", "a3"}, now_ + 7200);
  EXPECT_EQ(toast_texts(), (Ids{"3 reminders set  \xc2\xb7  back Today 12:10 PM"}));
}

TEST_F(Remind, AMissingFolderIsAskedForOnce) {
  r::remind_selected(app_, {});
  EXPECT_EQ(toast_texts(), (Ids{"Select a message to set a reminder"}));
  EXPECT_FALSE(app_.remind.remind_popup);

  r::ensure_snoozed_folder(app_, {"a1"}, now_ + 3600);
  EXPECT_EQ(app_.status, "Setting up the Snoozed folder\xe2\x80\xa6");
  // The first request is still unanswered, so this one waits beside it and no second command goes
  // out.
  r::ensure_snoozed_folder(app_, {"a2"}, now_ + 7200);
  const auto asked = fast_commands();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(std::get<engine::FastCommand::EnsureSnoozedFolder>(asked[0]).mailbox_id, me_);
  // Until the folder exists the message stays where it was.
  EXPECT_EQ(folder_of("a1"), "inbox-a");

  // Stored without a reload, so the event handler has to load the folder itself before it can move
  // anything.
  const auto folder = add_snoozed_folder(me_, false);
  // One answer settles both waiting requests for the mailbox.
  handle_engine_event(app_, engine::EngineEvent::SnoozedFolderReady{me_, folder, std::nullopt});
  EXPECT_EQ(app_.status, "Reminder set.");
  EXPECT_EQ(folder_of("a1"), folder);
  EXPECT_EQ(folder_of("a2"), folder);
  EXPECT_TRUE(app_.remind.snooze_requests.empty());
}

TEST_F(Remind, AFolderInTheCacheButNotLoadedCountsAsMissing) {
  add_snoozed_folder(me_, false);
  // What counts is the window's own folder list, not the store, so the engine is asked even though
  // the folder is there.
  r::ensure_snoozed_folder(app_, {"a1"}, now_ + 3600);
  EXPECT_EQ(fast_commands().size(), 1u);
  EXPECT_EQ(folder_of("a1"), "inbox-a");
}

TEST_F(Remind, AFailedFolderRequestDropsItsSnoozes) {
  r::ensure_snoozed_folder(app_, {"a1"}, now_ + 3600);
  const std::string offline = "You're working offline.";
  // No folder and an error text is how a failure arrives. The request is dropped, so a folder that
  // turns up later won't snooze the message unexpectedly.
  handle_engine_event(app_, engine::EngineEvent::SnoozedFolderReady{me_, std::nullopt, offline});
  EXPECT_EQ(toast_texts(), (Ids{"Couldn't set the reminder: " + offline}));
  EXPECT_TRUE(snoozed_ids().empty());
  EXPECT_TRUE(app_.remind.snooze_requests.empty());
}

TEST_F(Remind, SnoozingAgainKeepsTheFirstOrigin) {
  const auto folder = add_snoozed_folder(me_);
  r::ensure_snoozed_folder(app_, {"a1"}, now_ + 3600);
  // The list now has a1 in Snoozed, so taking its current folder as the origin would bring it back
  // to Snoozed.
  load_list();
  r::ensure_snoozed_folder(app_, {"a1"}, now_ + 7200);
  const auto rows = *store::list_snoozed(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].origin_folder, "inbox-a");
  // Only the due time is replaced by the second reminder.
  EXPECT_EQ(rows[0].due, now_ + 7200);
  EXPECT_EQ(folder_of("a1"), folder);
}

TEST_F(Remind, BringBack) {
  add_snoozed_folder(me_);
  add_snoozed_folder(help_);
  r::ensure_snoozed_folder(app_, {"a1", "a2", "h1"}, now_ + 3600);
  // a1 came from Projects, since deleted: it goes to the Inbox. h1's origin
  // and its mailbox's Inbox aren't loaded: it is skipped.
  auto rows = *store::list_snoozed(db());
  ASSERT_EQ(rows.size(), 3u);
  for (auto& s : rows) {
    // a2 keeps its row as written; it isn't selected below and shows that other reminders are left
    // alone.
    if (s.message_id == "a2") continue;
    s.origin_folder = s.message_id == "a1" ? "projects-gone" : "elsewhere";
    ASSERT_TRUE(store::put_snoozed_row(db(), s, now_).ok());
  }
  load_list();
  // Removed from the window's folders only, which leaves h1 without the fallback that a1 uses.
  std::erase_if(app_.folders[help_],
                [](const store::Folder& f) { return f.well_known == "inbox"; });
  app_.toasts.clear();
  // a3 was never snoozed and is passed over, so the toast counts one item.
  r::unsnooze_selected(app_, {"a1", "h1", "a3"});
  EXPECT_EQ(folder_of("a1"), "inbox-a");
  EXPECT_EQ(folder_of("h1"), "snoozed-" + std::to_string(help_));
  // The skipped message keeps its reminder and still wakes when due.
  EXPECT_EQ(snoozed_ids(), (Ids{"a2", "h1"}));
  EXPECT_EQ(toast_texts(), (Ids{"Back in the inbox: 1 item \xe2\x86\x92 Inbox"}));

  app_.toasts.clear();
  // h1 has a reminder but nowhere to go and a4 has none, so nothing moves and the message is the
  // same as for an empty choice.
  r::unsnooze_selected(app_, {"h1", "a4"});
  EXPECT_EQ(snoozed_ids(), (Ids{"a2", "h1"}));
  EXPECT_EQ(toast_texts(), (Ids{"Nothing snoozed is selected"}));
}

TEST_F(Remind, OutboxListsAndDiscard) {
  r::schedule_send(app_, outgoing("Later"), now_ + 600);
  set_delay("0");
  send("Now");
  r::open_scheduled_outbox(app_);
  r::refresh_outbox(app_);
  ASSERT_EQ(app_.remind.scheduled.size(), 1u);
  ASSERT_EQ(app_.remind.pending.size(), 1u);
  EXPECT_EQ(r::attempts_text(app_.remind.pending[0]), "");
  ASSERT_TRUE(store::record_op_failure(db(), app_.remind.pending[0].id, "timed out").ok());
  ASSERT_TRUE(store::record_op_failure(db(), app_.remind.pending[0].id, "refused").ok());
  // Read again only once something says the lists changed.
  r::refresh_outbox(app_);
  // Still zero although two failures are stored: the outbox shows its own copy until
  // PendingChanged marks it stale.
  EXPECT_EQ(app_.remind.pending[0].attempts, 0);
  handle_engine_event(app_, engine::EngineEvent::PendingChanged{});
  r::refresh_outbox(app_);
  // The count covers both failures, but only the latest reason is shown.
  EXPECT_EQ(r::attempts_text(app_.remind.pending[0]), "2 attempt(s): refused");

  r::discard_pending(app_, app_.remind.pending[0].id);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(app_.pending_count, 0);
  auto sync = sync_rx_.try_recv();
  ASSERT_TRUE(sync.has_value());
  // Discarding a change also asks the sync worker for a full sync, besides removing it from the
  // queue.
  EXPECT_TRUE(std::holds_alternative<engine::SyncCommand::SyncAll>(sync.value->value));
  r::retry_now(app_);
  EXPECT_EQ(replays(), 2u);  // the send's own, then Retry now

  store::ScheduledSend bare;
  bare.due = now_ + 600;
  bare.outgoing.to = {{"", "bare@example.com"}};
  bare.outgoing.cc = {{"Named", "n@example.com"}};
  // To comes before Cc, and a recipient without a name is shown by address. Ten minutes after
  // 10:10 gives 10:20 AM.
  EXPECT_EQ(r::scheduled_second_line(bare, now_),
            "Today 10:20 AM  \xc2\xb7  To bare@example.com, Named");
  bare.outgoing.to.clear();
  bare.outgoing.cc.clear();
  EXPECT_EQ(r::scheduled_second_line(bare, now_), "Today 10:20 AM  \xc2\xb7  To (no recipients)");
}

}  // namespace
}  // namespace ui::mod::testing
