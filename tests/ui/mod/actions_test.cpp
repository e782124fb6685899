/*
 * Drives the message and folder actions directly and checks what each leaves in the cache, the
 * pending changes, the toasts, the undo stack and the reload flags. No worker reads the channels,
 * so a queued change stays queued and what the tests see is the local half of an action. Reload
 * flags are just marks here: a test calls load_list() itself when the next action must see moved
 * messages. Failures are forced with SQLite triggers, which make one kind of statement abort while
 * the rest of the database keeps working.
 */
#include "ui/mod/actions.hpp"

#include <gtest/gtest.h>

#include "ui/mod/actions_fixture.hpp"

namespace ui::mod {
namespace {

using testing::Actions;
using testing::Ids;
using testing::local_time;

// Follows one change through queue_op: the cached row, the pending change, the wake for the fast
// worker, the count shown to the user and the reload flags.
TEST_F(Actions, QueueOpAppliesQueuesWakesAndMarksReloads) {
  auto r = queue_op(app_, me_, model::Op{model::Op::MarkRead{{"a1"}, true}});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(stored("a1").is_read);
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].mailbox_id, me_);
  // replays() empties the channel as it counts, so each call reports the wakes since the one
  // before.
  EXPECT_EQ(replays(), 1u);
  EXPECT_EQ(app_.pending_count, 1);
  // Marking a message read still flags the calendar, tasks and people: queue_op does not work out
  // which panes a change touches.
  EXPECT_TRUE(app_.list_dirty && app_.folders_dirty && list_.list_dirty);
  EXPECT_TRUE(app_.actions.calendar_dirty && app_.actions.tasks_dirty && app_.actions.people_dirty);
}

TEST_F(Actions, QueueOpFailures) {
  // The local apply fails: nothing queued, nothing woken, nothing to reload.
  exec(
      "CREATE TRIGGER no_updates BEFORE UPDATE ON messages BEGIN SELECT RAISE(ABORT, 'disk says "
      "no'); END");
  // The abort hits the update of the cached row, the step before queueing, so neither a pending
  // change nor a wake may follow.
  auto r = queue_op(app_, me_, model::Op{model::Op::MarkRead{{"a1"}, true}});
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(app_.toasts.size(), 1u);
  // rfind with position 0 tests for a prefix; the text after it comes from the database error.
  EXPECT_EQ(app_.toasts[0].text.rfind("Local update failed: ", 0), 0u) << app_.toasts[0].text;
  EXPECT_EQ(app_.toasts[0].kind, ToastKind::Error);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(replays(), 0u);
  EXPECT_FALSE(app_.list_dirty);
  // The local update has to succeed in the second half, so that the failure comes from the queue
  // insert alone.
  exec("DROP TRIGGER no_updates");
  // Queueing fails: the local change goes with it (a sync would undo it
  // unseen), and the caller hears of it.
  exec(
      "CREATE TRIGGER no_queue BEFORE INSERT ON pending_ops BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  app_.toasts.clear();
  r = queue_op(app_, me_, model::Op{model::Op::MarkRead{{"a1"}, true}});
  EXPECT_FALSE(r.ok());
  // The row had already been updated when the insert failed, so the two writes have to share one
  // transaction for this to read unread again.
  EXPECT_FALSE(stored("a1").is_read);
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text.rfind("Couldn't queue change: ", 0), 0u) << app_.toasts[0].text;
  EXPECT_EQ(replays(), 0u);
  EXPECT_FALSE(app_.list_dirty);
}

TEST_F(Actions, SelectedMessagesGroupsInFirstMetOrder) {
  // Taken out of the list but left in the cache, to force the second lookup.
  list_.messages.erase(std::remove_if(list_.messages.begin(), list_.messages.end(),
                                      [](const auto& m) { return m.id == "a2"; }),
                       list_.messages.end());
  // a2 comes from the cache, "gone" from nowhere.
  const auto groups = selected_messages(app_, {"h1", "a1", "gone", "h2", "a2"});
  // h1 is met first, so the shared mailbox leads, and h2 joins its group although a1 came between.
  // The unknown id is dropped without an error.
  EXPECT_EQ(groups, (std::vector<MailboxGroup>{{help_, {"h1", "h2"}}, {me_, {"a1", "a2"}}}));
}

TEST_F(Actions, DeleteMovesAndAsksOnlyForMessagesInDeletedItems) {
  // One call splits the selection: a1 is moved, while a5, already in Deleted Items, can just be
  // deleted for good and waits for the user's answer.
  delete_selected(app_, {"a1", "a5"}, false);
  EXPECT_EQ(folder_of("a1"), "deleted-a");
  ASSERT_TRUE(app_.actions.confirm_delete);
  EXPECT_EQ(*app_.actions.confirm_delete, (std::vector<MailboxGroup>{{me_, {"a5"}}}));
  // The three escaped bytes are a right arrow in UTF-8.
  EXPECT_EQ(toast_texts(), Ids{"Deleted: 1 item \xe2\x86\x92 Deleted Items"});
  // Asking changes nothing by itself; the message goes when delete_permanently is called with the
  // groups that were put up for confirmation.
  EXPECT_TRUE(cached("a5"));
  delete_permanently(app_, *app_.actions.confirm_delete);
  EXPECT_FALSE(cached("a5"));
  // Permanent deletion can't be undone; the move can.
  EXPECT_EQ(app_.actions.undo_stack.size(), 1u);
}

TEST_F(Actions, ShiftDeleteAsksForEverything) {
  // With true even messages in an inbox skip Deleted Items. Nothing moves or is queued until the
  // user confirms, and the question keeps the groups per mailbox.
  delete_selected(app_, {"a1", "h1"}, true);
  ASSERT_TRUE(app_.actions.confirm_delete);
  EXPECT_EQ(*app_.actions.confirm_delete,
            (std::vector<MailboxGroup>{{me_, {"a1"}}, {help_, {"h1"}}}));
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(folder_of("a1"), "inbox-a");
}

TEST_F(Actions, ArchiveAcrossTwoMailboxesWhereOneHasNoArchive) {
  // Each mailbox is handled by itself: a1 and a2 share one queued move, and the shared mailbox's
  // messages stay where they are with a toast of their own. One missing folder does not stop the
  // rest.
  archive_selected(app_, {"a1", "h1", "a2", "h2"});
  EXPECT_EQ(folder_of("a1"), "archive-a");
  EXPECT_EQ(folder_of("a2"), "archive-a");
  EXPECT_EQ(folder_of("h1"), "inbox-h");
  EXPECT_EQ(toast_texts(),
            (Ids{"Archived: 2 items \xe2\x86\x92 Archive", "This mailbox has no Archive folder"}));
  EXPECT_EQ(queued().size(), 1u);
}

TEST_F(Actions, MoveBetweenMailboxesIsRefused) {
  // The destination belongs to the user's own mailbox, so the h1 group is refused and the a1 group
  // still moves. The error comes first because h1 was named first.
  move_messages(app_, {"h1", "a1"}, "projects-a", "Moved");
  EXPECT_EQ(folder_of("h1"), "inbox-h");
  EXPECT_EQ(folder_of("a1"), "projects-a");
  EXPECT_EQ(toast_texts(),
            (Ids{"Can't move items between mailboxes. Drop them on a folder in Help Desk.",
                 "Moved: 1 item \xe2\x86\x92 Projects"}));
  EXPECT_EQ(app_.toasts[0].kind, ToastKind::Error);
  // An unknown destination does nothing at all.
  move_messages(app_, {"a2"}, "nowhere", "Moved");
  EXPECT_EQ(folder_of("a2"), "inbox-a");
}

TEST_F(Actions, MoveToastsAndUndoStack) {
  move_messages(app_, {"a1", "a2", "a3"}, "projects-a", "Moved");
  // The next calls compare each message's folder with the destination, so the list has to show the
  // move first.
  load_list();
  EXPECT_EQ(toast_texts(), Ids{"Moved: 3 items \xe2\x86\x92 Projects"});
  EXPECT_TRUE(app_.toasts.back().undo);
  // All already there: nothing happens, nothing recorded.
  move_messages(app_, {"a1", "a2"}, "projects-a", "Moved");
  // The three messages moved together share one undo record, and a move that changes nothing adds
  // none.
  EXPECT_EQ(app_.actions.undo_stack.size(), 1u);
  // A second move replaces the first move's toast.
  archive_selected(app_, {"a4"});
  load_list();
  EXPECT_EQ(toast_texts(), Ids{"Archived: 1 item \xe2\x86\x92 Archive"});
  // Undo twice: newest first.
  undo(app_);
  EXPECT_EQ(folder_of("a4"), "inbox-a");
  undo(app_);
  EXPECT_EQ(folder_of("a1"), "inbox-a");
  EXPECT_EQ(folder_of("a3"), "inbox-a");
  // Undo toasts are added after the move's toast rather than replacing it, unlike the toast of a
  // second move.
  EXPECT_EQ(toast_texts(),
            (Ids{"Archived: 1 item \xe2\x86\x92 Archive", "Undid: Archived", "Undid: Moved"}));
  undo(app_);
  EXPECT_EQ(toast_texts().back(), "Nothing to undo");
}

TEST_F(Actions, TheThirtyFirstMoveDropsTheOldest) {
  // The destination alternates because a move to the folder a message is already in records
  // nothing. Even steps go to Projects and odd ones back to the Inbox, which gives 31 real moves,
  // Move 0 to Move 30.
  for (int i = 0; i < 31; ++i) {
    move_messages(app_, {"a1"}, i % 2 ? "inbox-a" : "projects-a", "Move " + std::to_string(i));
    load_list();
  }
  ASSERT_EQ(app_.actions.undo_stack.size(), kUndoRecords);
  // Move 0 was dropped, so Move 1 to Move 30 remain: 30 records.
  EXPECT_EQ(app_.actions.undo_stack.front().verb, "Move 1");
  EXPECT_EQ(app_.actions.undo_stack.back().verb, "Move 30");
}

// After the replay the server may know a moved message by a new id (an IMAP
// MOVE's new UID, Graph and EWS ids); the cache renames it and the undo
// must still find it.
TEST_F(Actions, UndoFollowsMessagesTheServerGaveNewIds) {
  move_messages(app_, {"a1", "a2", "a3"}, "projects-a", "Moved");
  // Clears the queue as a finished replay would, so the one change found after the undo is the
  // undo's own.
  for (const auto& row : queued()) ASSERT_TRUE(store::delete_pending_op(db(), row.id).ok());
  ASSERT_TRUE(store::rename_message_id(db(), "a1", "a1-moved").ok());
  ASSERT_TRUE(store::rename_message_id(db(), "a2", "a2-moved").ok());
  // a2 is renamed twice. The undo has to end at the last id; the middle one no longer exists in
  // the cache.
  ASSERT_TRUE(store::rename_message_id(db(), "a2-moved", "a2-moved-again").ok());
  undo(app_);
  EXPECT_EQ(folder_of("a1-moved"), "inbox-a");
  EXPECT_EQ(folder_of("a2-moved-again"), "inbox-a");
  EXPECT_EQ(folder_of("a3"), "inbox-a");
  const auto waiting = queued();
  ASSERT_EQ(waiting.size(), 1u);
  const auto* back = std::get_if<model::Op::Move>(&waiting[0].op.value);
  ASSERT_NE(back, nullptr);
  // All three go back in a single move, under their present ids and in their original order.
  EXPECT_EQ(back->ids, (Ids{"a1-moved", "a2-moved-again", "a3"}));
  EXPECT_EQ(back->dest, "inbox-a");
  EXPECT_EQ(toast_texts().back(), "Undid: Moved");
}

TEST_F(Actions, UndoReportsSuccessOnlyWhenAMoveWasQueued) {
  // The message left the cache, and a newer one took over its freed row.
  upsert({message("a6", me_, "inbox-a", now_ - 5)});
  load_list();
  move_messages(app_, {"a6"}, "projects-a", "Moved");
  // Deleted behind the App's back, so the undo record still refers to it. a6 was the last row
  // inserted, and SQLite can give its row number to the next insert, here a7. An undo that trusted
  // the row number alone would move a7 to the Inbox.
  exec("DELETE FROM messages WHERE id='a6'");
  upsert({message("a7", me_, "projects-a", now_ - 3)});
  const size_t before = queued().size();
  undo(app_);
  EXPECT_EQ(queued().size(), before);
  EXPECT_EQ(folder_of("a7"), "projects-a");
  // The last toast is still the one from the move: with no message left to move back, no "Undid"
  // may appear.
  EXPECT_EQ(toast_texts().back(), "Moved: 1 item \xe2\x86\x92 Projects");
  // The local apply fails: its toast stands alone.
  move_messages(app_, {"a2"}, "projects-a", "Moved");
  exec(
      "CREATE TRIGGER no_updates BEFORE UPDATE ON messages BEGIN SELECT RAISE(ABORT, 'disk says "
      "no'); END");
  app_.toasts.clear();
  undo(app_);
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text.rfind("Local update failed: ", 0), 0u);
  EXPECT_EQ(folder_of("a2"), "projects-a");
}

TEST_F(Actions, RemovingTheOpenMessageOpensTheNextOne) {
  // Rows: h1, a1, a2, a3, a4, a5, h2.
  list_.open_message = "a2";
  list_.selection = {"a2"};
  // a2 is open and leaves the list, so the row below it, a3, is opened, selected and scrolled to.
  archive_selected(app_, {"a2"});
  EXPECT_EQ(list_.open_message, "a3");
  EXPECT_EQ(list_.selection, Ids{"a3"});
  EXPECT_TRUE(list_.scroll_to_selection);
  // The last row: the one above.
  list_.open_message = "h2";
  std::vector<std::string> opened;
  // With a callback set, opening goes through it, so the test records the ids it is given.
  app_.actions.select_message = [&](App&, const std::string& id) { opened.push_back(id); };
  delete_selected(app_, {"h2"}, false);
  EXPECT_EQ(opened, Ids{"a5"});
  // Nothing left: the reading pane empties.
  list_.rows = {MessageRow{0}};
  list_.open_message = list_.messages[0].id;
  list_.open_header = list_.messages[0];
  select_after_removal(app_, {list_.messages[0].id});
  EXPECT_FALSE(list_.open_message || list_.open_header);
}

TEST_F(Actions, ReadStateQueuesOnlyWhatChanges) {
  set_read_state(app_, {"a1", "h1"}, false);  // all unread already
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(replays(), 0u);
  // Changed in the list alone; the cache still says unread. The action decides from the list, so
  // a1 is left out of the queued ids.
  list_.messages[1].is_read = true;  // a1
  set_read_state(app_, {"a1", "a2", "h1"}, true);
  const auto q = queued();
  // One change per mailbox: a2 for the user's own, h1 for the shared one.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(std::get<model::Op::MarkRead>(q[0].op.value).ids, (Ids{"a2"}));
  EXPECT_EQ(std::get<model::Op::MarkRead>(q[1].op.value).ids, (Ids{"h1"}));
}

TEST_F(Actions, ToggleFlagComplete) {
  // The flag is set in the list alone, which is where the toggle looks.
  for (auto& m : list_.messages)
    if (m.id == "a2") m.flag = model::FlagStatus::Flagged;
  // One flagged message is enough to complete the whole selection, including a1 and h1, which had
  // no flag. With none flagged, as for a3 below, the toggle flags instead.
  toggle_flag_complete(app_, {"a1", "a2", "h1"});
  EXPECT_EQ(stored("a1").flag, model::FlagStatus::Complete);
  EXPECT_EQ(stored("h1").flag, model::FlagStatus::Complete);
  toggle_flag_complete(app_, {"a3"});
  EXPECT_EQ(stored("a3").flag, model::FlagStatus::Flagged);
  // Sets the given state on one message, without looking at what a selection carries.
  queue_op_for_item(app_, stored("a3"), model::FlagStatus::Complete);
  EXPECT_EQ(stored("a3").flag, model::FlagStatus::Complete);
}

TEST_F(Actions, ReplyAllLeavesOutTheUsersOwnAddresses) {
  // A changed copy that is not written back: the reply is built from the message passed in.
  store::Message m = stored("h1");
  m.from_addr = "carol@example.com";
  m.to = {{"Help", "HELP@example.com"}, {"Dan", "dan@example.com"}};
  m.cc = {{"Ada", "Ada@Example.com"}};
  start_reply(app_, m, model::ReplyKind::ReplyAll);
  ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
  const auto& draft = app_.actions.compose_windows[0];
  EXPECT_EQ(draft.id, 1u);
  EXPECT_EQ(draft.to.find("help@"), std::string::npos) << draft.to;
  EXPECT_EQ(draft.cc.find("Ada@"), std::string::npos) << draft.cc;
  EXPECT_NE(draft.to.find("carol@example.com"), std::string::npos) << draft.to;
  // Either field will do for Dan; the test requires just that he is not lost.
  EXPECT_TRUE(draft.to.find("dan@example.com") != std::string::npos ||
              draft.cc.find("dan@example.com") != std::string::npos);
}

TEST_F(Actions, ReplyMarksOnlyOnSharedMailboxes) {
  // The ids of messages this user has marked, stored as a JSON list. Empty text means the setting
  // was never written, while "[]" means it was written and emptied.
  auto marks = [&] { return store::get_setting(db(), "replying_marks").value_or(""); };
  // The mark tells others who share a mailbox that someone is answering. The user's own mailbox
  // gets none, and neither does forwarding from a shared one.
  start_reply(app_, stored("a1"), model::ReplyKind::Reply);
  EXPECT_TRUE(stored("a1").categories.empty());
  EXPECT_EQ(marks(), "");
  start_reply(app_, stored("h1"), model::ReplyKind::Forward);
  EXPECT_TRUE(stored("h1").categories.empty());
  start_reply(app_, stored("h1"), model::ReplyKind::Reply);
  start_reply(app_, stored("h1"), model::ReplyKind::ReplyAll);
  // Two replies to the same message leave one mark and one id. The name in it is the first word of
  // the primary mailbox's display name, "Ada Lovelace".
  EXPECT_EQ(stored("h1").categories, Ids{"Replying: Ada"});
  EXPECT_EQ(marks(), "[\"h1\"]");
  // Another user's mark stays when this user's goes.
  ASSERT_TRUE(queue_op(app_, help_,
                       model::Op{model::Op::Categorize{{"h1"}, {"Replying: Bob", "Replying: Ada"}}})
                  .ok());
  mark_replying(app_, stored("h1"), false);
  EXPECT_EQ(stored("h1").categories, Ids{"Replying: Bob"});
  EXPECT_EQ(marks(), "[]");
  // A mark left by a run that ended early is taken off at the next start.
  mark_replying(app_, stored("h2"), true);
  EXPECT_EQ(marks(), "[\"h2\"]");
  clear_stale_replying_marks(app_);
  EXPECT_TRUE(stored("h2").categories.empty());
  EXPECT_EQ(marks(), "[]");
  // Without a first name the mark says "Someone".
  exec("UPDATE mailboxes SET display_name='  ' WHERE id=" + std::to_string(me_));
  // The App works from its own copy of the mailboxes, so the blank name has no effect until this
  // reload.
  reload_mailboxes(app_);
  mark_replying(app_, stored("h2"), true);
  EXPECT_EQ(stored("h2").categories, Ids{"Replying: Someone"});
}

TEST_F(Actions, EventDraftedFromAMessage) {
  struct Case {
    const char* subject;
    const char* expected;
  };
  // The subject is trimmed, then one reply prefix is removed and after it one forward prefix. So
  // "RE: FW: Budget" loses both, but "FW: RE: Budget" loses just the FW. Case and the space after
  // the colon count: "re: Budget" and "Fwd:Budget" stay whole.
  const Case subjects[] = {
      {"  RE: FW: Budget  ", "Budget"}, {"FW: RE: Budget", "RE: Budget"},
      {"re: Budget", "re: Budget"},     {"Fwd:Budget", "Fwd:Budget"},
      {"Fwd: Budget", "Budget"},
  };
  for (const auto& c : subjects) {
    store::Message m = stored("a1");
    m.subject = c.subject;
    event_from_message(app_, m);
    ASSERT_TRUE(app_.actions.calendar.editor);
    EXPECT_EQ(app_.actions.calendar.editor->subject, c.expected) << c.subject;
  }
  // From the user to the user alone: an appointment.
  store::Message m = stored("a1");
  // With the user's own address left out nobody remains, so the draft is no meeting. The preview
  // is emptied so that neither a body nor a time can come from it.
  m.from_addr = "ada@example.com";
  m.to = {{"", "ADA@example.com"}};
  m.preview = "";
  event_from_message(app_, m);
  EXPECT_EQ(app_.actions.calendar.editor->attendees, "");
  EXPECT_FALSE(app_.actions.calendar.editor->is_meeting);
  EXPECT_EQ(app_.actions.calendar.editor->body, "");
  EXPECT_EQ(app_.actions.calendar.editor->mailbox_id, me_);
  // No time was found in the message, so the draft starts at the next half hour: it is 10:10 in
  // the fixture, which gives 10:30.
  EXPECT_EQ(app_.actions.calendar.editor->time_text, "10:30");
  EXPECT_EQ(toast_texts().back(), "Event drafted from the message. Pick a time.");
  // The same address twice in a row is listed once; with one between, twice.
  m.from_addr = "bob@example.com";
  m.to = {{"", "carol@example.com"}};
  m.cc = {{"", "carol@example.com"}, {"", "help@example.com"}, {"", "bob@example.com"}};
  event_from_message(app_, m);
  // Before this the addresses run bob, carol, carol, help, bob. help@ is the user's own and goes,
  // the two neighbouring carols become one, and the last bob stays because carol stands between.
  EXPECT_EQ(app_.actions.calendar.editor->attendees,
            "bob@example.com; carol@example.com; bob@example.com");
  EXPECT_TRUE(app_.actions.calendar.editor->is_meeting);
  // The cached body: a time in it, lines without trailing blanks, the first
  // 1,500 characters (each "é" is two bytes).
  std::string text = "Shall we meet tomorrow at 3pm, or later?  \r\nThanks \n";
  while (util::char_count(text) < 5000) text += "\xc3\xa9";
  store::MessageBody body;
  body.message_id = "a1";
  body.text = text;
  ASSERT_TRUE(store::put_body(db(), body).ok());
  event_from_message(app_, stored("a1"));
  const auto& draft = *app_.actions.calendar.editor;
  EXPECT_EQ(util::char_count(draft.body), 1500u);
  // The two blanks and the carriage return after "later?" are gone, as is the blank after
  // "Thanks", but the line breaks stay.
  EXPECT_EQ(draft.body.rfind("Shall we meet tomorrow at 3pm, or later?\nThanks\n\xc3\xa9", 0), 0u);
  // The fixture's day and the day a1 arrived are both 2025-03-12, so "tomorrow" is the 13th, and
  // 3pm becomes 15:00.
  EXPECT_EQ(draft.date_text, "2025-03-13");
  EXPECT_EQ(draft.time_text, "15:00");
  EXPECT_EQ(toast_texts().back(),
            "Event drafted with the time from the message. Check it before saving.");
}

TEST_F(Actions, NewFolderDialogTargets) {
  // With a folder open, the dialog offers a subfolder of it, in the mailbox that owns the folder.
  list_.list_source = model::ListSource{model::ListSource::Folder{"projects-a"}};
  open_new_folder_dialog(app_);
  ASSERT_TRUE(app_.actions.new_folder);
  EXPECT_EQ(app_.actions.new_folder->target,
            (FolderTarget{FolderTarget::Kind::Subfolder, "projects-a"}));
  EXPECT_EQ(app_.actions.new_folder->mailbox, me_);
  // A unified view has no single folder to put a new one under, so the target goes back to its
  // default. The mailbox then follows current_mailbox, as the switch to help_ shows.
  list_.list_source = model::ListSource{model::ListSource::Unified{"inbox"}};
  open_new_folder_dialog(app_);
  EXPECT_EQ(app_.actions.new_folder->target, FolderTarget{});
  EXPECT_EQ(app_.actions.new_folder->mailbox, me_);
  app_.current_mailbox = help_;
  open_new_folder_dialog(app_);
  EXPECT_EQ(app_.actions.new_folder->mailbox, help_);
  // A folder that isn't known leaves the dialog as it was.
  app_.actions.new_folder.reset();
  list_.list_source = model::ListSource{model::ListSource::Folder{"gone"}};
  open_new_folder_dialog(app_);
  EXPECT_FALSE(app_.actions.new_folder);
}

TEST_F(Actions, DeleteFolderAndFavorites) {
  // Refused because the folder has a well-known name, so no confirmation is opened.
  delete_folder(app_, "inbox-a");
  EXPECT_FALSE(app_.actions.delete_folder);
  EXPECT_EQ(toast_texts(), Ids{"Outlook's built-in folders can't be deleted."});
  // A folder of the user's own just opens the confirmation here.
  delete_folder(app_, "projects-a");
  ASSERT_TRUE(app_.actions.delete_folder);
  EXPECT_EQ(app_.actions.delete_folder->name, "Projects");
  // Favourites keep the order in which they were added, and each toggle saves the whole list at
  // once, so the setting and the list in memory agree after every step.
  toggle_favorite_folder(app_, "inbox-a");
  toggle_favorite_folder(app_, "projects-a");
  EXPECT_EQ(store::get_setting(db(), "favorites"), "[\"inbox-a\",\"projects-a\"]");
  toggle_favorite_folder(app_, "inbox-a");
  EXPECT_EQ(app_.actions.favorites, Ids{"projects-a"});
  EXPECT_EQ(store::get_setting(db(), "favorites"), "[\"projects-a\"]");
}

TEST_F(Actions, MarkAllAsReadMarksTheNewestHundredThousand) {
  // Adds 150,000 unread messages straight into the cache. The received time falls as the number
  // rises, so bulk1 is the newest, bulk100000 the last within the limit and bulk100001 the first
  // beyond it.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<150000) "
      "INSERT INTO messages(id, mailbox_id, folder_id, received) SELECT 'bulk'||i, " +
      std::to_string(me_) + ", 'projects-a', 1700000000 - i FROM n");
  mark_folder_read(app_, "projects-a");
  EXPECT_EQ(toast_texts(), Ids{"Marked 100000 item(s) as read"});
  // The other 50,000 stay unread; a second call would be needed to reach them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE folder_id='projects-a' AND is_read=1"),
            100000);
  EXPECT_TRUE(stored("bulk1").is_read);
  EXPECT_FALSE(stored("bulk100001").is_read);
  // All 100,000 ids travel in a single queued change.
  ASSERT_EQ(queued().size(), 1u);
  // Nothing unread: nothing queued, no toast.
  app_.toasts.clear();
  mark_folder_read(app_, "archive-a");
  EXPECT_TRUE(app_.toasts.empty());
  EXPECT_EQ(queued().size(), 1u);
}

}  // namespace
}  // namespace ui::mod
