/*
 * Runs the message list's functions against a scratch store, with settable clocks and a recorder
 * in place of the workers, and checks the rows, the selection, the open message and the worker
 * requests that come out. A test seeds messages, opens a location into the shared model, then
 * changes the store or the model and calls again. Writing to the store does not touch the model: a
 * reload, a refresh or another open has to read it. Lists longer than the first page arrive in two
 * parts, tied together by a load number that the later part must match.
 */
#include "ui/mod/message_list.hpp"

#include <gtest/gtest.h>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/messages.hpp"
#include "store/smart_folders.hpp"
#include "store/snooze.hpp"
#include "store/store_fixture.hpp"
#include "ui/mod/local_time.hpp"

namespace ui::mod {
namespace {

using model::ListSource;
using testing::local_time;

// Records what the list asks of the workers.
struct FakeWorkers : ListEffects {
  // Calls are appended and nothing is answered, so a requested body stays absent from the store.
  // Each prefetch keeps its own entry, which lets a test check both the batch and its order.
  std::vector<std::string> synced;
  std::vector<std::string> fetched;
  std::vector<std::vector<std::string>> prefetched;
  void sync_folder(const std::string& id) override { synced.push_back(id); }
  void fetch_body(const std::string& id) override { fetched.push_back(id); }
  void prefetch_bodies(const std::vector<std::string>& ids) override { prefetched.push_back(ids); }
};

using Ids = std::vector<std::string>;

// Fixture with one mailbox, three folders and a model that starts with no location open. Tests
// change the members directly to set up a state, then call the list functions with m_ and cx_.
class MessageList : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    testing::use_zone();
    mailbox_ = add_mailbox("me@example.com");
    // Snoozed gets no well-known name, so it can be recognised only by its display name.
    auto folder = [&](std::string id, std::optional<std::string> well_known, std::string name) {
      store::Folder f;
      f.id = std::move(id);
      f.mailbox_id = mailbox_;
      f.name = std::move(name);
      f.well_known = std::move(well_known);
      return f;
    };
    ASSERT_TRUE(store::sync_folders(
                    db(), mailbox_,
                    {folder("inbox", "inbox", "Inbox"), folder("archive", "archive", "Archive"),
                     folder("snoozed", std::nullopt, "Snoozed")})
                    .ok());
    // The model's mailboxes and folders are copies of what the store holds, so this has to follow
    // the folder sync.
    reload_mailboxes(m_, cx_);
  }

  // Inbox messages m1 (newest) .. mN, an hour apart, on the day of `now_`.
  void seed_inbox(int n, const std::string& folder = "inbox") {
    std::vector<store::Message> ms;
    for (int i = 1; i <= n; ++i) {
      // Ids depend only on the position, so seeding again with a larger n rewrites the same
      // messages and adds the missing ones. With now_ at 18:00, m1 is at 17:00 and m18 at
      // midnight; longer seeds run into the day before.
      ms.push_back(message("m" + std::to_string(i), mailbox_, folder, now_ - 3600 * i));
    }
    upsert(ms);
  }

  // Reads the ids through the rows, so it gives what is shown and in which order, not merely what
  // is loaded.
  Ids row_ids() const { return list_row_ids(m_.rows, m_.messages); }

  // A context that reads the rest elsewhere, keeping the loads it was asked.
  ListContext asking_rest(std::vector<uint64_t>& asked) const {
    // The copy leaves cx_ without a loader. The callback holds a reference to asked, so the vector
    // must outlive the context. Returning true promises that the rest will be delivered later
    // through take_rest.
    ListContext cx = cx_;
    cx.load_rest = [&asked](const ListModel& m) {
      asked.push_back(m.load);
      return true;
    };
    return cx;
  }

  void open_inbox() {
    open_location(m_, cx_, ListSource{ListSource::Folder{"inbox"}}, "Inbox", mailbox_);
  }

  int64_t mailbox_ = 0;
  int64_t now_ = local_time(2025, 3, 10, 18);  // a Monday evening
  // An hour past the clock's zero, so a default time point in the model can't pass for a recorded
  // one.
  Clock::time_point mono_ = Clock::time_point{} + std::chrono::hours(1);
  FakeWorkers workers_;
  // The clocks read mono_ and now_ at each call, so changing those members moves time for a
  // context already built. No loader is set here, so reads through cx_ finish within the call.
  ListContext cx_{db(), workers_, [this] { return mono_; }, [this] { return now_; }, {}, {}};
  ListModel m_;
};

// A long location opened in steps shows its first page at once and the
// whole list once it is read elsewhere, keeping what was selected meanwhile;
// a whole list read for an older load is dropped.
TEST_F(MessageList, ALongLocationOpensInSteps) {
  // Five more than one page, so opening has to stop short and ask for the rest.
  seed_inbox(static_cast<int>(kFirstPage) + 5);
  std::vector<uint64_t> asked;
  const ListContext cx = asking_rest(asked);
  open_location(m_, cx, ListSource{ListSource::Folder{"inbox"}}, "Inbox", mailbox_);
  EXPECT_EQ(m_.messages.size(), static_cast<size_t>(kFirstPage));
  EXPECT_TRUE(m_.rest_pending);
  // The loader sees the model after its load number is set; that number is what take_rest compares
  // later.
  ASSERT_EQ(asked, std::vector<uint64_t>{m_.load});
  EXPECT_EQ(m_.open_message, "m1");
  // Chosen while only the first page is there: the full list must not put the selection back on
  // m1.
  select_message(m_, cx, "m3", true);

  // The test does the loader's part, reading the same source with the full limit.
  auto whole = store::list_messages(db(), m_.list_source, false, kListLimit);
  ASSERT_TRUE(whole.ok());
  // A number that doesn't match is refused and leaves the wait in place, so the right answer can
  // still arrive.
  EXPECT_FALSE(take_rest(m_, cx, asked[0] + 1, *whole, list_fingerprint(*whole)));
  EXPECT_TRUE(m_.rest_pending);
  EXPECT_TRUE(take_rest(m_, cx, asked[0], *whole, list_fingerprint(*whole)));
  EXPECT_FALSE(m_.rest_pending);
  EXPECT_EQ(m_.messages.size(), static_cast<size_t>(kFirstPage) + 5);
  EXPECT_EQ(row_ids().back(), "m" + std::to_string(kFirstPage + 5));
  EXPECT_EQ(m_.selection, Ids{"m3"});
  EXPECT_EQ(m_.open_message, "m3");
  EXPECT_FALSE(take_rest(m_, cx, asked[0], *whole, list_fingerprint(*whole)));  // taken once

  // A reload after asking makes the asked-for list stale.
  reload_in_steps(m_, cx);
  ASSERT_EQ(asked.size(), 2u);
  // A plain reload reads everything at once and ends the wait, so the list asked for just before
  // has no taker.
  reload_message_list(m_, cx);
  EXPECT_FALSE(m_.rest_pending);
  // The empty list makes a wrongly accepted answer visible: the model would drop to no messages.
  EXPECT_FALSE(take_rest(m_, cx, asked[1], {}, 0));
  EXPECT_EQ(m_.messages.size(), static_cast<size_t>(kFirstPage) + 5);
}

// A change made elsewhere reads the list again elsewhere: the shown list
// stays meanwhile, a read that finds it as shown shows nothing, one that
// finds a change shows it, and without a loader the read is done at once.
TEST_F(MessageList, ARefreshKeepsTheShownListUntilAChangeComes) {
  seed_inbox(5);
  std::vector<uint64_t> asked;
  const ListContext cx = asking_rest(asked);
  open_location(m_, cx, ListSource{ListSource::Folder{"inbox"}}, "Inbox", mailbox_);
  // Five messages fit in the first page, so opening asked for nothing and the first request below
  // is the refresh's own.
  ASSERT_TRUE(asked.empty());
  const uint64_t shown = m_.fingerprint;

  // Falls back to an empty list on failure, because the ASSERT macros can't be used in a function
  // that returns a value.
  auto read = [&] {
    auto whole = store::list_messages(db(), m_.list_source, false, kListLimit);
    EXPECT_TRUE(whole.ok());
    return whole.ok() ? *whole : std::vector<store::Message>{};
  };
  refresh_in_background(m_, cx);
  ASSERT_EQ(asked, std::vector<uint64_t>{m_.load});
  EXPECT_TRUE(m_.refreshing);
  // The shown list is complete, only possibly out of date, so a refresh has its own flag and
  // doesn't count as a missing rest.
  EXPECT_FALSE(m_.rest_pending);
  auto same = read();
  EXPECT_EQ(list_fingerprint(same), shown);
  // False means there is nothing new to show; the answer still ends the refresh.
  EXPECT_FALSE(take_rest(m_, cx, asked[0], same, shown));
  EXPECT_FALSE(m_.refreshing);

  // Read, then a flag changes: the list's fingerprint tells them apart.
  upsert({[&] {
    // The time is the one seed_inbox gave m2, two hours back, so only the read flag differs and m2
    // stays at index 1.
    auto msg = message("m2", mailbox_, "inbox", now_ - 7200);
    msg.is_read = true;
    return msg;
  }()});
  refresh_in_background(m_, cx);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(m_.messages.size(), 5u);
  auto changed = read();
  EXPECT_NE(list_fingerprint(changed), shown);
  EXPECT_TRUE(take_rest(m_, cx, asked[1], changed, list_fingerprint(changed)));
  EXPECT_TRUE(m_.messages[1].is_read);
  EXPECT_EQ(m_.fingerprint, list_fingerprint(changed));

  // An answer saying nothing changed, or that the read failed, ends the wait.
  refresh_in_background(m_, cx);
  rest_settled(m_, asked.back() + 1);  // an older load's
  EXPECT_TRUE(m_.refreshing);
  // Ends the wait without a list, provided the number is the current load's.
  rest_settled(m_, m_.load);
  EXPECT_FALSE(m_.refreshing);

  seed_inbox(7);
  // Without a loader the list is read within the call, so refreshing is already false on return.
  refresh_in_background(m_, cx_);
  EXPECT_FALSE(m_.refreshing);
  EXPECT_EQ(m_.messages.size(), 7u);
}

// A list shorter than the first page, a context that can't read the rest,
// or one that declines, loads whole at once.
TEST_F(MessageList, ListsLoadWholeWhenNoRestIsNeededOrCanBeRead) {
  seed_inbox(static_cast<int>(kFirstPage) - 1);
  int asked = 0;
  ListContext cx = cx_;
  // Counts the call, then accepts it. The count staying at zero shows that a short list never
  // consults the loader.
  cx.load_rest = [&](const ListModel&) { return ++asked, true; };
  open_location(m_, cx, ListSource{ListSource::Folder{"inbox"}}, "Inbox", mailbox_);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(m_.rest_pending);
  EXPECT_EQ(m_.messages.size(), static_cast<size_t>(kFirstPage) - 1);

  // Rewrites the ids already there and adds two, taking the list from one short of a page to one
  // over it.
  seed_inbox(static_cast<int>(kFirstPage) + 1);
  for (bool unset : {true, false}) {
    // The empty std::function on one side gives the conditional its type, and the lambda on the
    // other converts to it.
    cx.load_rest =
        unset ? std::function<bool(const ListModel&)>{} : [](const ListModel&) { return false; };
    reload_in_steps(m_, cx);
    EXPECT_FALSE(m_.rest_pending);
    EXPECT_EQ(m_.messages.size(), static_cast<size_t>(kFirstPage) + 1);
  }
}

TEST_F(MessageList, OpeningAFolderSyncsItAndRemembersIt) {
  // Fourteen leaves one message beyond the furthest window below: seven past m6 is m13, so m14
  // must not be requested.
  seed_inbox(14);
  open_inbox();
  EXPECT_EQ(workers_.synced, Ids{"inbox"});
  EXPECT_EQ(store::get_setting(db(), "last_folder"), "inbox");
  EXPECT_EQ(m_.list_title, "Inbox");
  EXPECT_EQ(m_.current_mailbox, mailbox_);

  // The first message opens, its body is fetched and the seven after it
  // are fetched ahead.
  EXPECT_EQ(m_.open_message, "m1");
  EXPECT_EQ(m_.selection, Ids{"m1"});
  ASSERT_TRUE(m_.open_header.has_value());
  EXPECT_EQ(m_.open_header->subject, "Subject m1");
  EXPECT_EQ(m_.opened_at, mono_);
  EXPECT_EQ(workers_.fetched, Ids{"m1"});
  ASSERT_EQ(workers_.prefetched.size(), 1u);
  EXPECT_EQ(workers_.prefetched[0], (Ids{"m2", "m3", "m4", "m5", "m6", "m7", "m8"}));

  // Further in, the window reaches three back; bodies in flight are left out.
  workers_.prefetched.clear();
  select_message(m_, cx_, "m6", true);
  ASSERT_EQ(workers_.prefetched.size(), 1u);
  // Three back from m6 is m3 and seven ahead is m13. The open message itself is missing because it
  // goes through fetch_body.
  EXPECT_EQ(workers_.prefetched[0],
            (Ids{"m3", "m4", "m5", "m7", "m8", "m9", "m10", "m11", "m12", "m13"}));
  EXPECT_EQ(workers_.fetched, (Ids{"m1", "m6"}));
  EXPECT_EQ(m_.last_list_reload, mono_);
}

TEST_F(MessageList, OpeningAUnifiedListStoresNothing) {
  seed_inbox(2);
  // The list has no single folder or mailbox behind it, so there is nothing to sync or to remember
  // as the last folder.
  open_location(m_, cx_, ListSource{ListSource::Unified{"inbox"}}, "All Inboxes", std::nullopt);
  EXPECT_TRUE(workers_.synced.empty());
  EXPECT_EQ(store::get_setting(db(), "last_folder"), std::nullopt);
  EXPECT_EQ(row_ids(), (Ids{"m1", "m2"}));
}

TEST_F(MessageList, CachedBodyIsNotFetched) {
  seed_inbox(1);
  // Stored before opening, so the open finds the body in the cache. With one message there is no
  // neighbour to prefetch either.
  ASSERT_TRUE(store::put_body(db(), {"m1", false, "hello"}).ok());
  open_inbox();
  ASSERT_TRUE(m_.open_body.has_value());
  EXPECT_EQ(m_.open_body->content, "hello");
  EXPECT_TRUE(workers_.fetched.empty());
  EXPECT_TRUE(workers_.prefetched.empty());
}

TEST_F(MessageList, OpeningAnEmptyLocationClearsTheReadingPane) {
  seed_inbox(2);
  open_inbox();
  ASSERT_TRUE(m_.open_message);
  // Set by hand to look like a search in progress with a place to return to; opening another
  // location must drop both.
  m_.search_text = "old";
  m_.saved_location = SavedLocation{ListSource{ListSource::Folder{"inbox"}}, "Inbox", mailbox_};
  open_location(m_, cx_, ListSource{ListSource::Folder{"archive"}}, "Archive", mailbox_);
  EXPECT_TRUE(m_.rows.empty());
  EXPECT_FALSE(m_.open_message);
  EXPECT_FALSE(m_.open_header);
  EXPECT_FALSE(m_.open_body);
  EXPECT_TRUE(m_.selection.empty());
  EXPECT_TRUE(m_.search_text.empty());
  EXPECT_FALSE(m_.saved_location);
}

TEST_F(MessageList, OpenMessageStaysWhileTheStoreHasIt) {
  seed_inbox(4);
  open_inbox();
  select_message(m_, cx_, "m2", true);

  // Archived elsewhere: gone from the Inbox but still cached.
  auto moved = message("m2", mailbox_, "archive", now_ - 7200);
  upsert({moved});
  reload_message_list(m_, cx_);
  EXPECT_EQ(row_ids(), (Ids{"m1", "m3", "m4"}));
  EXPECT_EQ(m_.open_message, "m2");
  EXPECT_TRUE(m_.selection.empty());  // it's no longer listed

  // The keyboard starts again from the first row, whatever the step.
  for (int64_t step : {1, -1, 1000000}) {
    // The pass before opened m1, so m2 has to be opened again. It can be, though no row shows it,
    // and with no row there is no position to step from.
    select_message(m_, cx_, "m2", true);
    move_selection(m_, cx_, step, false);
    EXPECT_EQ(m_.open_message, "m1") << step;
  }
}

TEST_F(MessageList, MessageAtTheSamePositionOpensWhenTheOpenOneIsGone) {
  seed_inbox(4);
  open_inbox();
  select_message(m_, cx_, "m2", true);
  // A neighbour opens by itself only while nothing is selected, so the test starts from an empty
  // selection.
  m_.selection.clear();

  // The server gave it a new id: the old one is gone from the store.
  ASSERT_TRUE(store::rename_message_id(db(), "m2", "m2-new").ok());
  upsert({message("m2-new", mailbox_, "archive", now_ - 7200)});
  reload_message_list(m_, cx_);
  // m2 was at index 1 of m1 to m4; after the reload index 1 holds m3.
  EXPECT_EQ(m_.open_message, "m3");
  EXPECT_EQ(m_.selection, Ids{"m3"});

  // Deleted at the end of the list: the new last one opens.
  select_message(m_, cx_, "m4", true);
  m_.selection.clear();
  ASSERT_TRUE(store::delete_messages_in_folder(db(), {"m4"}, "inbox").ok());
  reload_message_list(m_, cx_);
  // m4 was at index 2 of m1, m3, m4. Only two rows are left, so the position is cut back to index
  // 1, which is m3.
  EXPECT_EQ(m_.open_message, "m3");
}

TEST_F(MessageList, NothingOpensByItselfWhileSomethingIsSelected) {
  seed_inbox(3);
  open_inbox();
  select_message(m_, cx_, "m2", true);
  // Set directly, so m2 stays open while only m3 is selected.
  m_.selection = {"m3"};
  ASSERT_TRUE(store::delete_messages_in_folder(db(), {"m2"}, "inbox").ok());
  reload_message_list(m_, cx_);
  // The reading pane empties: neither the neighbour of m2 nor the selected m3 is opened in its
  // place.
  EXPECT_FALSE(m_.open_message);
  EXPECT_EQ(m_.selection, Ids{"m3"});
}

TEST_F(MessageList, SelectingInsideAMultipleSelectionKeepsIt) {
  seed_inbox(3);
  open_inbox();
  m_.selection = {"m1", "m3"};
  // With false, a message inside the current selection opens without changing it; with true, as
  // below, the selection shrinks to that message.
  select_message(m_, cx_, "m3", false);
  EXPECT_EQ(m_.selection, (Ids{"m1", "m3"}));
  EXPECT_EQ(m_.open_message, "m3");
  EXPECT_EQ(m_.anchor, "m3");
  select_message(m_, cx_, "m1", true);
  EXPECT_EQ(m_.selection, Ids{"m1"});
  // m2 lies outside the selection, so even false replaces it.
  select_message(m_, cx_, "m2", false);
  EXPECT_EQ(m_.selection, Ids{"m2"});
  EXPECT_EQ(selected_ids(m_), Ids{"m2"});
  m_.selection.clear();
  // With nothing selected, the open message counts as the selection.
  EXPECT_EQ(selected_ids(m_), Ids{"m2"});
}

TEST_F(MessageList, MoveSelectionClampsAtTheEnds) {
  seed_inbox(4);
  open_inbox();
  struct Step {
    int64_t step;
    const char* lands;
  };
  // Each step starts where the one before landed: the first from m1, INT64_MIN from m3 and
  // INT64_MAX from m1. INT64_MIN has no positive counterpart in 64 bits, so the step can't simply
  // be negated.
  const Step steps[] = {{-1, "m1"},       {1, "m2"}, {1000000, "m4"},   {1, "m4"},
                        {-1000000, "m1"}, {2, "m3"}, {INT64_MIN, "m1"}, {INT64_MAX, "m4"}};
  for (const auto& s : steps) {
    // Cleared each time, because the list must ask to scroll even when the step stays on the same
    // row.
    m_.scroll_to_selection = false;
    move_selection(m_, cx_, s.step, false);
    EXPECT_EQ(m_.open_message, s.lands) << s.step;
    EXPECT_EQ(m_.selection, Ids{s.lands});
    EXPECT_TRUE(m_.scroll_to_selection);
  }
}

TEST_F(MessageList, ShiftMovesExtendAndKeepTheAnchor) {
  seed_inbox(4);
  open_inbox();
  // Opening the Inbox left m1 as the anchor. Each extending step opens the next message and adds
  // it to the selection.
  move_selection(m_, cx_, 1, true);
  move_selection(m_, cx_, 1, true);
  EXPECT_EQ(m_.selection, (Ids{"m1", "m2", "m3"}));
  EXPECT_EQ(m_.anchor, "m1");
  EXPECT_EQ(m_.open_message, "m3");
  move_selection(m_, cx_, -1, true);  // moving back doesn't deselect
  EXPECT_EQ(m_.selection, (Ids{"m1", "m2", "m3"}));
  EXPECT_EQ(m_.open_message, "m2");
  EXPECT_EQ(m_.anchor, "m1");
}

TEST_F(MessageList, NoOpenMessageMovesToTheFirst) {
  seed_inbox(3);
  open_inbox();
  m_.open_message.reset();
  // Without an open message the step has no start, so 2 lands on the first row and not on m3.
  move_selection(m_, cx_, 2, false);
  EXPECT_EQ(m_.open_message, "m1");

  ListModel empty;
  move_selection(empty, cx_, 1, false);
  EXPECT_FALSE(empty.open_message);
  EXPECT_FALSE(empty.scroll_to_selection);
}

TEST_F(MessageList, Conversations) {
  std::vector<store::Message> ms;
  for (int i = 1; i <= 3; ++i) {
    auto msg = message("c" + std::to_string(i), mailbox_, "inbox", now_ - 60 * i);
    msg.conversation_id = "thread";
    ms.push_back(msg);
  }
  auto lone = message("lone", mailbox_, "inbox", now_ - 30);
  // An empty conversation id means no conversation, so this message must get a row of its own.
  lone.conversation_id = "";
  ms.push_back(lone);
  ms.push_back(message("single", mailbox_, "inbox", now_ - 600));
  upsert(ms);

  m_.conversations = true;
  // By date the messages are lone, c1, c2, c3, single at indexes 0 to 4. Rows refer to messages by
  // index, so single is still 4 although the thread takes only one row.
  open_inbox();
  // lone (newest), then the thread as one row, then a one-message thread.
  EXPECT_EQ(m_.rows,
            (std::vector<ListRow>{HeadingRow{"Today"}, MessageRow{0, false},
                                  ConversationRow{"thread", 3, false, 1}, MessageRow{4, false}}));
  m_.expanded_conversations.insert("thread");
  // Changing the set of expanded threads doesn't touch the rows until they are rebuilt. The
  // thread's own row stands for c1, so the row after it, rows[3], is c2 at message index 2.
  rebuild_list_rows(m_, cx_);
  EXPECT_EQ(row_ids(), (Ids{"lone", "c1", "c2", "c3", "single"}));
  EXPECT_EQ(m_.rows[3], (ListRow{MessageRow{2, true}}));

  // A search shows every message on its own.
  open_location(
      m_, cx_,
      ListSource{ListSource::Search{"from:sender@example.com", std::nullopt, std::nullopt}},
      "Search", std::nullopt);
  // Conversations are still switched on and the thread still expanded; it is the kind of source
  // that turns grouping off.
  EXPECT_EQ(row_ids().size(), 5u);
  for (const auto& row : m_.rows) EXPECT_FALSE(std::holds_alternative<ConversationRow>(row));
}

TEST_F(MessageList, DateHeadingsOverTheLoadedList) {
  // With now_ on Monday 10 March, the 9th is Yesterday, while the 8th already falls in Last Week
  // because a new week has begun.
  upsert({message("today", mailbox_, "inbox", local_time(2025, 3, 10, 8)),
          message("sunday", mailbox_, "inbox", local_time(2025, 3, 9, 8)),
          message("saturday", mailbox_, "inbox", local_time(2025, 3, 8, 8)),
          message("older", mailbox_, "inbox", local_time(2024, 12, 1))});
  open_inbox();
  EXPECT_EQ(m_.rows,
            (std::vector<ListRow>{HeadingRow{"Today"}, MessageRow{0}, HeadingRow{"Yesterday"},
                                  MessageRow{1}, HeadingRow{"Last Week"}, MessageRow{2},
                                  HeadingRow{"Older"}, MessageRow{3}}));
}

TEST_F(MessageList, WokenReminderSortsToTheTopOfTheInboxOnly) {
  upsert({message("new", mailbox_, "inbox", local_time(2025, 3, 10, 8)),
          message("woken", mailbox_, "inbox", local_time(2025, 1, 2)),
          message("parked", mailbox_, "snoozed", local_time(2025, 1, 3)),
          message("stale", mailbox_, "inbox", local_time(2025, 1, 1))});
  // The fifth value is set only for a reminder that has fired; the others leave it empty because
  // they are still waiting.
  store::SnoozedMessage woken{"woken", mailbox_, "inbox", now_ - 100, now_ - 50, "", "", 0};
  store::SnoozedMessage parked{"parked", mailbox_, "inbox", now_ + 100, std::nullopt, "", "", 0};
  // Waiting, but the message is back in an ordinary folder: not marked.
  store::SnoozedMessage stale{"stale", mailbox_, "inbox", now_ + 100, std::nullopt, "", "", 0};
  // Waiting for a message this list doesn't hold: marked.
  store::SnoozedMessage elsewhere{"gone", mailbox_, "inbox", now_ + 100, std::nullopt, "", "", 0};
  for (const auto& row : {woken, parked, stale, elsewhere}) {
    ASSERT_TRUE(store::put_snoozed_row(db(), row, 0).ok());
  }

  open_inbox();
  // woken leads despite its January date, and the rest follow by date. parked is absent because it
  // lies in the Snoozed folder.
  EXPECT_EQ(row_ids(), (Ids{"woken", "new", "stale"}));
  EXPECT_EQ(m_.rows.front(), ListRow{HeadingRow{"Reminders"}});
  EXPECT_EQ(m_.snoozed_marks.count("woken"), 1u);
  EXPECT_EQ(m_.snoozed_marks.count("gone"), 1u);
  EXPECT_EQ(m_.snoozed_marks.count("stale"), 0u);

  open_location(m_, cx_, ListSource{ListSource::Folder{"snoozed"}}, "Snoozed", mailbox_);
  EXPECT_EQ(m_.snoozed_marks.count("parked"), 1u);

  open_location(m_, cx_, ListSource{ListSource::Query{"from:sender@example.com"}}, "Mine",
                std::nullopt);
  // By date alone woken comes third, after 10 March and 3 January: a query list doesn't lift it.
  const Ids by_date{"new", "parked", "woken", "stale"};
  EXPECT_EQ(row_ids(), by_date);
  for (const auto& row : m_.rows) EXPECT_NE(row, ListRow{HeadingRow{"Reminders"}});
}

TEST_F(MessageList, SplitTabsOfAnInbox) {
  seed_inbox(4);
  upsert({message("a1", mailbox_, "archive", now_ - 10)});
  // Offers tabs for whatever location it is asked about, so the lack of tabs on Archive below is
  // the list's own decision.
  cx_.split_inbox = [](const ListModel&) {
    SplitInbox s;
    s.tabs = {"vip", "other"};
    s.classify = [](const store::Message& msg) {
      return msg.id == "m2" || msg.id == "m4" ? std::string("vip") : std::string("other");
    };
    return std::optional<SplitInbox>(s);
  };
  using Counts = std::vector<std::pair<std::string, int64_t>>;

  m_.split_tab = "vip";
  open_inbox();
  // The counts cover the whole Inbox, though the rows hold only the two messages of the chosen
  // tab.
  EXPECT_EQ(m_.split_counts, (Counts{{"vip", 2}, {"other", 2}}));
  EXPECT_EQ(row_ids(), (Ids{"m2", "m4"}));

  m_.split_tab = "team";  // a tab that no longer exists
  reload_message_list(m_, cx_);
  // An unknown tab falls back to the empty name, which shows every message, so a removed tab can't
  // hide mail.
  EXPECT_EQ(m_.split_tab, "");
  EXPECT_EQ(row_ids().size(), 4u);

  // Not an Inbox: no tabs at all.
  m_.split_tab = "vip";
  open_location(m_, cx_, ListSource{ListSource::Folder{"archive"}}, "Archive", mailbox_);
  EXPECT_TRUE(m_.split_counts.empty());
  EXPECT_EQ(m_.split_tab, "");
  EXPECT_EQ(row_ids(), Ids{"a1"});
}

TEST_F(MessageList, MailboxesFoldersAndSmartFolders) {
  seed_inbox(2);
  ASSERT_NE(find_folder(m_, "archive"), nullptr);
  EXPECT_EQ(find_folder(m_, "archive")->name, "Archive");
  EXPECT_EQ(find_folder(m_, "nowhere"), nullptr);
  ASSERT_EQ(m_.mailboxes.size(), 1u);
  EXPECT_EQ(m_.folders[mailbox_].size(), 3u);
  EXPECT_FALSE(m_.folders_dirty);

  ASSERT_TRUE(
      store::save_smart_folders(db(), {{"sf1", "Unread", "is:unread"}, {"sf2", "Broken", "from:("}})
          .ok());
  reload_smart_folders(m_, cx_);
  // The folder whose query can't be counted stays in the list; only its count is missing.
  ASSERT_EQ(m_.smart_folders.size(), 2u);
  EXPECT_EQ(m_.smart_folder_counts.at("sf1"), 2);
  EXPECT_EQ(m_.smart_folder_counts.count("sf2"), 0u);  // a count that fails is left out
}

// The backend counts only while it serves a mailbox: with IMAP accounts
// alone the bar names them, not the demo.
TEST_F(MessageList, AccountKindsText) {
  ListModel none;
  EXPECT_EQ(account_kinds_text(none, false, "Demo (offline)"), "no accounts");
  EXPECT_EQ(account_kinds_text(none, true, "Microsoft 365"), "no accounts");

  // These join the fixture's mailbox, which is of another kind and gets no provider name from the
  // callback below.
  add_mailbox("a@gmail.com", store::MailboxKind::Imap);
  add_mailbox("b@gmail.com", store::MailboxKind::Imap);
  cx_.provider_of = [](const store::Mailbox& mb) -> std::optional<std::string> {
    if (mb.kind != store::MailboxKind::Imap) return std::nullopt;
    return std::string("Gmail");
  };
  reload_mailboxes(m_, cx_);
  // The backend comes first and stands for the fixture's mailbox; the two Gmail accounts share one
  // mention.
  EXPECT_EQ(account_kinds_text(m_, true, "Microsoft 365"), "Microsoft 365, Gmail");
  EXPECT_EQ(account_kinds_text(m_, false, "Demo (offline)"), "Demo (offline), Gmail");
  ListModel imap_only = m_;
  std::erase_if(imap_only.mailboxes,
                [](const store::Mailbox& mb) { return mb.kind != store::MailboxKind::Imap; });
  EXPECT_EQ(account_kinds_text(imap_only, false, "Demo (offline)"), "Gmail");
}

}  // namespace
}  // namespace ui::mod
