/*
 * Runs the tag actions (create, rename, delete, recolour, apply to messages) on the scratch cache.
 * A typical test seeds the tag list with save(), puts categories on messages through the real
 * queue, calls an action, then compares the stored list, the messages, the pending changes and the
 * commands sent to the fast channel. Nothing consumes that channel but the tests: fast_commands()
 * empties it and drops the replay wakes, so what it returns is the category requests since the
 * last drain. Tests that change messages call load_list() before an action that should see the
 * change, since list_ is a snapshot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tags/tags.hpp"
#include "ui/mod/actions_fixture.hpp"

namespace ui::mod {
namespace {

using testing::Actions;
using testing::Ids;

// Adds helpers to the fixture for seeding and reading tags. save() writes the list directly, while
// set_categories() goes through queue_op, so just the second leaves pending changes and replay
// wakes behind.
class TagActions : public Actions {
 protected:
  // The names come back in name order, whatever order save() was given, and the tests that index
  // into the list rely on this: Work and Local are read as Local, Work.
  std::vector<std::string> tag_names() {
    std::vector<std::string> out;
    for (const auto& t : tags::load_tags(db())) out.push_back(t.name);
    return out;
  }
  // Replaces the message's whole category list, in the cache and as one queued change. Tests that
  // count queued changes therefore take the queue's size after their setup. The mailbox must be
  // the one that owns the message.
  void set_categories(const std::string& id, int64_t mailbox, Ids categories) {
    ASSERT_TRUE(
        queue_op(app_, mailbox, model::Op{model::Op::Categorize{{id}, std::move(categories)}})
            .ok());
  }
  // The categories changes queued since the start, as (id, list).
  std::vector<std::pair<std::string, Ids>> categorized() {
    std::vector<std::pair<std::string, Ids>> out;
    for (const auto& p : queued())
      if (const auto* c = std::get_if<model::Op::Categorize>(&p.op.value)) {
        EXPECT_EQ(c->ids.size(), 1u);
        out.emplace_back(c->ids.front(), c->categories);
      }
    return out;
  }
  // Replaces the stored list without sending a server request, so a test can seed tags with server
  // ids and still expect an exact number of commands later.
  void save(std::vector<settings::Tag> list) { ASSERT_TRUE(tags::save_tags(db(), list).ok()); }
};

TEST_F(TagActions, CreateValidatesAndTrims) {
  save({});
  auto made = create_tag(app_, " Work ", 3);
  ASSERT_TRUE(made.ok());
  // The result is the name as stored, after trimming, not the text that was typed.
  EXPECT_EQ(*made, "Work");
  EXPECT_EQ(tag_names(), Ids{"Work"});
  // The copy held in memory follows the save at once; no tags_reload() is needed.
  EXPECT_EQ(app_.actions.tags.size(), 1u);
  auto commands = fast_commands();
  ASSERT_EQ(commands.size(), 1u);
  const auto* sync = std::get_if<engine::FastCommand::SyncCategories>(&commands[0]);
  ASSERT_TRUE(sync);
  // A new tag has no server id yet, so a general refresh is sent rather than a change aimed at one
  // category.
  EXPECT_TRUE(std::holds_alternative<engine::CategoryChange::Refresh>(sync->change.value));
  struct Case {
    const char* name;
    const char* message;
  };
  // Names are compared after trimming and without regard to case: "work" collides with "Work", and
  // three blanks count as no name. The duplicate message quotes the name as typed, not the
  // existing tag's.
  const Case refused[] = {
      {"work", "There's already a tag called \"work\"."},
      {"   ", "Give the tag a name."},
      {"a,b", "Tag names can't contain commas or semicolons."},
      {"a;b", "Tag names can't contain commas or semicolons."},
  };
  for (const auto& c : refused) {
    auto r = create_tag(app_, c.name, 0);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().full(), c.message);
  }
  // 256 plain letters are already too many.
  EXPECT_FALSE(create_tag(app_, std::string(256, 'x'), 0).ok());
  EXPECT_EQ(tag_names(), Ids{"Work"});
}

TEST_F(TagActions, RenameCarriesTheTagToItsMessages) {
  // The fields are name, colour and server id. An empty id marks a tag the server has not given
  // one, which decides below whether a request is sent.
  save({{"Work", 4, "srv-1"}, {"Home", 2, ""}});
  set_categories("a1", me_, {"work", "Urgent"});
  load_list();
  // "home" is taken by "Home", but the next call may turn "Work" into "WORK": a tag does not
  // collide with itself, so changing just the case is allowed.
  EXPECT_FALSE(rename_tag(app_, "Work", "home").ok());
  ASSERT_TRUE(rename_tag(app_, "Work", "WORK").ok());
  // The message carried "work", which still counts as the tag "Work". The new name goes to the end
  // of the list, after "Urgent".
  EXPECT_EQ(stored("a1").categories, (Ids{"Urgent", "WORK"}));
  EXPECT_EQ(toast_texts().back(), "Renamed to \"WORK\" on 1 message");
  const auto list = tags::load_tags(db());
  ASSERT_EQ(list.size(), 2u);
  // The colour stays and the server id is cleared, because that id belongs to the category being
  // deleted under the old name. WORK is second since Home sorts before it.
  EXPECT_EQ(list[1], (settings::Tag{"WORK", 4, ""}));
  // The server's category goes, the new one is made by the reconcile.
  auto commands = fast_commands();
  ASSERT_EQ(commands.size(), 2u);
  const auto& del = std::get<engine::FastCommand::SyncCategories>(commands[0]).change.value;
  EXPECT_EQ(std::get<engine::CategoryChange::Delete>(del).id, "srv-1");
  EXPECT_TRUE(std::holds_alternative<engine::CategoryChange::Refresh>(
      std::get<engine::FastCommand::SyncCategories>(commands[1]).change.value));
  EXPECT_TRUE(app_.list_dirty);
}

TEST_F(TagActions, DeleteShowsTheShortNameAndTheCount) {
  save(tags::default_tags());
  // With false the tag leaves the list and messages are not touched. The toast drops the word
  // "category" from the name.
  delete_tag(app_, "Blue category", false);
  EXPECT_EQ(toast_texts().back(), "Tag \"Blue\" deleted");
  // Never on the server: no request.
  EXPECT_TRUE(fast_commands().empty());
  save({{"Red category", 0, "srv-red"}});
  // The first letter of the id picks the owning mailbox, so the tag ends up on messages in both
  // mailboxes and the count of 3 below has to span them.
  for (const char* id : {"a1", "a2", "h1"})
    set_categories(id, id[0] == 'h' ? help_ : me_, {"Red category", "Keep"});
  delete_tag(app_, "Red category", true);
  EXPECT_EQ(toast_texts().back(), "Tag \"Red\" deleted and removed from 3 messages");
  EXPECT_EQ(stored("h1").categories, Ids{"Keep"});
  EXPECT_TRUE(tag_names().empty());
  const auto commands = fast_commands();
  ASSERT_FALSE(commands.empty());
  // The id is sent from the tag as it was before the delete; the stored list no longer holds it by
  // then.
  EXPECT_EQ(std::get<engine::CategoryChange::Delete>(
                std::get<engine::FastCommand::SyncCategories>(commands[0]).change.value)
                .id,
            "srv-red");
}

// A list that can't be written: each change says so and does nothing
// else, no server request and no message changed.
TEST_F(TagActions, AFailedSaveIsAFailureWithNothingAfterIt) {
  save({{"Work", 1, "srv-1"}});
  set_categories("a1", me_, {"Work"});
  (void)fast_commands();
  app_.toasts.clear();
  // Blocks both an insert and an update of the row, so the save fails whichever statement it uses.
  // The triggers are part of the database file, so they also stop the App's own connection, and
  // the condition on the key leaves other settings writable.
  for (const char* when : {"INSERT", "UPDATE"})
    exec(std::string("CREATE TRIGGER no_tags_") + when + " BEFORE " + when +
         " ON settings WHEN NEW.k = 'tags' BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  // Creating and renaming hand the error to the caller and show no toast. The delete and the
  // recolour return nothing, so each shows its own: that is why two toasts are expected from four
  // failures.
  auto made = create_tag(app_, "Home", 2);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "Couldn't save the tags");
  auto renamed = rename_tag(app_, "Work", "Job");
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error().message(), "Couldn't save the tags");
  delete_tag(app_, "Work", true);
  set_tag_color(app_, "Work", 5);
  EXPECT_EQ(tags::load_tags(db()), (std::vector<settings::Tag>{{"Work", 1, "srv-1"}}));
  // The list is saved before messages are changed. In the other order, a failed save would leave
  // a1 without a tag that still exists.
  EXPECT_EQ(stored("a1").categories, Ids{"Work"});
  EXPECT_TRUE(fast_commands().empty());
  ASSERT_EQ(app_.toasts.size(), 2u) << toast_texts().back();
  for (const auto& toast : app_.toasts) {
    EXPECT_EQ(toast.kind, ToastKind::Error);
    EXPECT_EQ(toast.text.rfind("Couldn't save the tags: ", 0), 0u) << toast.text;
  }
}

// Another writer (the category pass or the auto-label worker) is in the
// middle of its own change of the list: the window's tag and its own are
// both kept.
TEST_F(TagActions, AWriterInMidChangeAndTheWindowBothKeepTheirTags) {
  save({{"Work", 1, ""}});
  std::atomic<bool> locked{false};
  std::thread other([&] {
    auto opened = store::open(path());
    // Declared after the connection, so it is destroyed first and never outlives the database it
    // runs on.
    std::optional<store::sql::Transaction> tx;
    if (opened.ok())
      if (auto begun = store::sql::Transaction::begin(opened->db()); begun.ok())
        tx.emplace(std::move(begun).value());
    auto list = opened.ok() ? tags::load_tags(*opened) : std::vector<settings::Tag>{};
    // Set even when the open or the lock failed, and before the assertion that may leave the
    // lambda; otherwise the main thread would wait forever.
    locked = true;
    ASSERT_TRUE(tx) << "no write lock";
    // Keeps the lock long enough for create_tag to run into it. The list read above is still
    // {Work} and is written back with Other added.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    list.push_back({"Other", 2, ""});
    EXPECT_TRUE(tags::save_tags(*opened, list).ok());
    EXPECT_TRUE(tx->commit().ok());
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Has to hold the write lock before it reads the list. Had it read {Work} while the other writer
  // was busy, its save would have dropped Other.
  auto made = create_tag(app_, "Window", 3);
  // Joined before any assertion that can return: destroying a thread that is still joinable ends
  // the process.
  other.join();
  ASSERT_TRUE(made.ok()) << made.error().full();
  EXPECT_EQ(tag_names(), (Ids{"Other", "Window", "Work"}));
}

TEST_F(TagActions, RecolourSendsTheColourOfAServerCategory) {
  save({{"Work", 1, "srv-1"}, {"Local", 2, ""}});
  set_tag_color(app_, "Work", 7);
  // Saved without a request, as there is no server category to recolour. The unknown name after it
  // changes nothing and sends nothing, so one command remains.
  set_tag_color(app_, "Local", 8);
  set_tag_color(app_, "Missing", 9);
  const auto list = tags::load_tags(db());
  EXPECT_EQ(list[0].color, 8);
  EXPECT_EQ(list[1].color, 7);
  const auto commands = fast_commands();
  ASSERT_EQ(commands.size(), 1u);
  const auto& set = std::get<engine::CategoryChange::SetColor>(
      std::get<engine::FastCommand::SyncCategories>(commands[0]).change.value);
  EXPECT_EQ(set.id, "srv-1");
  EXPECT_EQ(set.color, 7);
}

TEST_F(TagActions, ToggleAddsToThoseWithoutThenRemovesFromAll) {
  save({{"Work", 1, ""}});
  set_categories("a1", me_, {"work"});
  set_categories("h1", help_, {"Work", "Other"});
  load_list();
  const size_t before = queued().size();
  // Toggle looks at the whole selection. a1 and h1 carry the tag and a2 does not, so it is added
  // where absent: one change, for a2. a1 keeps its own spelling, "work".
  set_message_categories(app_, {"a1", "a2", "h1"}, "Work", TagMode::Toggle);
  EXPECT_EQ(queued().size(), before + 1);
  EXPECT_EQ(stored("a2").categories, Ids{"Work"});
  EXPECT_EQ(stored("a1").categories, Ids{"work"});
  load_list();
  // Now all three carry it, so it is removed from each, in either spelling, and h1 keeps Other.
  set_message_categories(app_, {"a1", "a2", "h1"}, "Work", TagMode::Toggle);
  EXPECT_TRUE(stored("a1").categories.empty());
  EXPECT_TRUE(stored("a2").categories.empty());
  EXPECT_EQ(stored("h1").categories, Ids{"Other"});
  // Adding a tag carried in another case queues nothing.
  load_list();
  set_categories("a3", me_, {"work"});
  load_list();
  const size_t n = queued().size();
  set_message_categories(app_, {"a3"}, "Work", TagMode::Add);
  EXPECT_EQ(queued().size(), n);
}

TEST_F(TagActions, TheTagsMenu) {
  set_categories("a1", me_, {"X"});
  set_categories("a2", me_, {"Y", "Z"});
  set_categories("h1", help_, {"X"});
  load_list();
  const size_t before = queued().size();
  // The ids are grouped by mailbox in the order first met, so h1 goes last although it was named
  // second: a1, a2, h1.
  apply_message_action(app_, {"a1", "h1", "a2"}, TagMenuAction{TagMenuAction::ClearAll{}});
  const auto q = queued();
  // The setup queued three changes of its own, hence the offset into the queue.
  ASSERT_EQ(q.size(), before + 3);
  // One change per message, each with its own mailbox, in group order.
  EXPECT_EQ(q[before].mailbox_id, me_);
  EXPECT_EQ(std::get<model::Op::Categorize>(q[before].op.value).ids, Ids{"a1"});
  EXPECT_EQ(std::get<model::Op::Categorize>(q[before + 1].op.value).ids, Ids{"a2"});
  EXPECT_EQ(q[before + 2].mailbox_id, help_);
  EXPECT_TRUE(stored("a2").categories.empty());
  apply_message_action(app_, {"a1"}, TagMenuAction{TagMenuAction::NewTag{}});
  // New tag opens the picker for the same messages, from its first row.
  ASSERT_TRUE(app_.reading.tag_picker);
  EXPECT_EQ(app_.reading.tag_picker->targets, Ids{"a1"});
  EXPECT_EQ(app_.reading.tag_picker->filter, "");
  EXPECT_EQ(app_.reading.tag_picker->counters[0], 0);
  apply_message_action(app_, {"a1"}, TagMenuAction{TagMenuAction::ManageTags{}});
  EXPECT_TRUE(app_.settings_open);
  EXPECT_EQ(app_.settings_tab, SettingsTab::Tags);
  load_list();
  // This test saved no tag called New; the toggle puts the name on the message regardless.
  apply_message_action(app_, {"a1"}, TagMenuAction{TagMenuAction::Toggle{"New"}});
  EXPECT_EQ(stored("a1").categories, Ids{"New"});
}

// A name from a server holding a quote, a backslash or query words still
// finds exactly the messages carrying that tag.
TEST_F(TagActions, OddNamesMatchOnlyTheirOwnTag) {
  const std::string odd = "Q3 \"plan\" OR from:x \\ -done";
  save({{odd, 1, ""}, {"Q3", 2, ""}});
  // The other three are near misses: a2 has just the first word, a3 the same words without quotes,
  // a4 the beginning of the name.
  set_categories("a1", me_, {odd});
  set_categories("a2", me_, {"Q3"});
  set_categories("a3", me_, {"Q3 plan OR from:x \\ -done"});
  set_categories("a4", me_, {"Q3 \"plan\""});
  tags_reload(app_);
  // All four names contain Q3, so matching by word would count 4 here instead of 1.
  EXPECT_EQ(app_.actions.tag_unread[odd], 1);
  EXPECT_EQ(app_.actions.tag_unread["Q3"], 1);
  load_list();
  ASSERT_TRUE(rename_tag(app_, odd, "Renamed").ok());
  EXPECT_EQ(stored("a1").categories, Ids{"Renamed"});
  EXPECT_EQ(stored("a2").categories, Ids{"Q3"});
  EXPECT_EQ(stored("a3").categories, Ids{"Q3 plan OR from:x \\ -done"});
  EXPECT_EQ(stored("a4").categories, Ids{"Q3 \"plan\""});
  // A backslash in a name: the exact term finds it.
  save({{"back\\slash", 1, ""}});
  set_categories("a2", me_, {"back\\slash"});
  load_list();
  delete_tag(app_, "back\\slash", true);
  EXPECT_EQ(toast_texts().back(), "Tag \"back\\slash\" deleted and removed from 1 message");
}

// The server's category list merged in changes the tags, not the messages:
// a tag new to the list gets the unread count its name already had, and a
// message changed since the last count waits for the next one.
TEST_F(TagActions, APushedTagListTakesItsCountsFromTheLastCount) {
  save({{"Q3", 2, ""}});
  set_categories("a1", me_, {"Q3"});
  set_categories("a2", me_, {"From the server"});
  tags_reload(app_);
  EXPECT_EQ(app_.actions.tag_unread["Q3"], 1);
  // Uses count() because indexing the map would add the name with a zero.
  EXPECT_EQ(app_.actions.tag_unread.count("From the server"), 0u);
  set_categories("a3", me_, {"Q3"});
  save({{"Q3", 2, "s1"}, {"From the server", 3, "s2"}});
  handle_engine_event(app_, engine::EngineEvent::TagsChanged{});
  EXPECT_EQ(app_.actions.tag_unread["From the server"], 1);
  // a1 and a3 are both unread with Q3 by now, but the event reuses the count taken before a3 was
  // tagged. The reload below counts again and gets 2.
  EXPECT_EQ(app_.actions.tag_unread["Q3"], 1);
  tags_reload(app_);
  EXPECT_EQ(app_.actions.tag_unread["Q3"], 2);
}

}  // namespace
}  // namespace ui::mod
