/*
 * Runs the store's calendar event, contact and task functions against a test database and checks
 * what they read back. Small builders make records with a few fields set; the tests write them
 * with upsert or replace calls, list them again and compare ids, where the order is part of the
 * check. Raw SQL puts in values the typed calls would not write, and looks at tables directly,
 * such as the address book that contacts feed. Two mailboxes are present throughout, so a change
 * to one can be shown to spare the other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/events.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EventsTest : public StoreTest {
 protected:
  void SetUp() override {
    // The test framework calls just this override, so the base setup has to be run by hand, before
    // mailboxes are added.
    StoreTest::SetUp();
    mb = add_mailbox("me@example.com");
    other = add_mailbox("other@example.com");
  }
  static model::CalEvent event(const std::string& id, int64_t mailbox, int64_t start, int64_t end) {
    model::CalEvent e;
    e.id = id;
    e.mailbox_id = mailbox;
    e.subject = "Event " + id;
    e.start = start;
    e.end = end;
    e.show_as = "busy";
    return e;
  }
  static model::Contact contact(const std::string& id, int64_t mailbox, const std::string& name,
                                std::vector<std::string> emails, const std::string& company = "") {
    model::Contact c;
    c.id = id;
    c.mailbox_id = mailbox;
    c.display_name = name;
    c.emails = std::move(emails);
    c.company = company;
    return c;
  }
  // The title repeats the id, and a due of nullopt means undated.
  static model::Task task(const std::string& id, int64_t mailbox, std::optional<int64_t> due,
                          model::Importance imp, bool completed) {
    model::Task t;
    t.id = id;
    t.mailbox_id = mailbox;
    t.list_id = "list";
    t.title = id;
    t.due = due;
    t.importance = imp;
    t.completed = completed;
    return t;
  }
  // A failed result is reported as a test failure and then read as an empty list, so an IsEmpty()
  // check can't hide an error.
  template <class T>
  static std::vector<std::string> ids(const Result<std::vector<T>>& list) {
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error().full());
    std::vector<std::string> out;
    if (list.ok())
      for (const auto& r : *list) out.push_back(r.id);
    return out;
  }
  int64_t mb = 0, other = 0;
};

TEST_F(EventsTest, EventRoundTripsEveryField) {
  // Fields are moved off their defaults before the whole-record comparison, so a column that is
  // not written or not read shows up as a difference. One attendee has no name on purpose.
  model::CalEvent e = event("e1", mb, 100, 200);
  e.location = "Room 1";
  e.all_day = true;
  e.organizer = {"Boss", "boss@x"};
  e.attendees = {{"A", "a@x"}, {"", "b@x"}};
  e.body = "agenda";
  e.response = model::EventResponse::Tentative;
  e.is_online = true;
  e.join_url = "https://meet.example/1";
  e.recurring = true;
  e.categories = {"a", "b"};
  ASSERT_TRUE(upsert_events(db(), {e}).ok());
  // Categories are stored as one string joined by character 31, a control character, so a comma or
  // space inside a name can't split it. The comparison itself yields 1 for the single row.
  EXPECT_EQ(count("SELECT categories = 'a' || char(31) || 'b' FROM events"), 1);
  auto list = events_in_range(db(), 0, 1000, {mb});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], e);
}

TEST_F(EventsTest, RangeIsAnOverlapAndListsOnlyTheGivenMailboxes) {
  // An event is in range when it starts before the end and ends after the start. For 100 to 200,
  // the one ending at 100 and the one starting at 200 are both out, while 0 to 1000 is in.
  ASSERT_TRUE(upsert_events(db(), {event("ends-at-from", mb, 50, 100),
                                   event("starts-at-to", mb, 200, 300), event("spans", mb, 0, 1000),
                                   event("inside", mb, 150, 160), event("other", other, 120, 130)})
                  .ok());
  // Sorted by start: 0 before 150, and the other mailbox's 120 falls between them.
  EXPECT_THAT(ids(events_in_range(db(), 100, 200, {mb})), ElementsAre("spans", "inside"));
  EXPECT_THAT(ids(events_in_range(db(), 100, 200, {mb, other})),
              ElementsAre("spans", "other", "inside"));
  // No mailboxes means no events, not events from all of them.
  EXPECT_THAT(ids(events_in_range(db(), 100, 200, {})), IsEmpty());

  // Replacing removes what overlaps the range, so "spans" goes although it reaches far outside it.
  // The other mailbox's event stays.
  ASSERT_TRUE(replace_events_in_range(db(), mb, 100, 200, {event("new", mb, 110, 120)}).ok());
  EXPECT_THAT(ids(events_in_range(db(), 0, 1000, {mb, other})),
              ElementsAre("ends-at-from", "new", "other", "starts-at-to"));
}

TEST_F(EventsTest, OddStoredValuesStillList) {
  ASSERT_TRUE(upsert_events(db(), {event("e1", mb, 100, 200), event("e2", mb, 150, 250)}).ok());
  // Each of these values has a fallback: an unknown response reads as None, broken JSON as an
  // empty organizer or attendee list, and an empty string as no categories rather than one empty
  // name.
  exec(
      "UPDATE events SET response=6, organizer='nonsense', attendees='{', categories='' WHERE "
      "id='e1'");
  // Text in a numeric field has no fallback. Such an event is dropped and the listing still
  // succeeds, whereas contacts and tasks fail the whole call on a row they can't read.
  exec("UPDATE events SET all_day='no' WHERE id='e2'");
  auto list = events_in_range(db(), 0, 1000, {mb});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);  // the unreadable row is left out
  EXPECT_EQ((*list)[0].response, model::EventResponse::None);
  EXPECT_EQ((*list)[0].organizer, (model::Recipient{"", ""}));
  EXPECT_THAT((*list)[0].attendees, IsEmpty());
  EXPECT_THAT((*list)[0].categories, IsEmpty());
}

TEST_F(EventsTest, FailedRecordLeavesNoneOfTheBatch) {
  // The bad record comes second, so the good one before it must be undone.
  model::CalEvent orphan = event("e2", 999, 1, 2);  // no such mailbox
  EXPECT_FALSE(upsert_events(db(), {event("e1", mb, 1, 2), orphan}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 0);
  EXPECT_FALSE(
      upsert_contacts(db(), {contact("c1", mb, "A", {"a@x"}), contact("c2", 999, "B", {})}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts"), 0);
  // The first contact has an address, so this also shows that the address book entry is rolled
  // back along with its contact.
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book"), 0);
  // A transaction left open here would swallow later writes on the same connection.
  EXPECT_FALSE(db().db().in_transaction());
}

TEST_F(EventsTest, ContactsFeedTheAddressBook) {
  // An address already in the book, used 7 times and last at 99.
  exec("INSERT INTO addr_book VALUES('known@x','Old name',7,99)");
  // KNOWN@x is matched to the lower-case entry. The contact's name replaces the old one even when
  // empty, while hits and last are kept. A new address starts with 5 hits and last 0, and a
  // contact without mail adds no entry, which leaves two.
  ASSERT_TRUE(upsert_contacts(db(), {contact("c1", mb, "", {"KNOWN@x", "new@x"}),
                                     contact("c2", mb, "No mail", {})})
                  .ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book WHERE address='known@x' AND name='' AND hits=7 "
                  "AND last=99"),
            1);
  EXPECT_EQ(
      count(
          "SELECT COUNT(*) FROM addr_book WHERE address='new@x' AND name='' AND hits=5 AND last=0"),
      1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM addr_book"), 2);
}

TEST_F(EventsTest, ContactSearchAndReplace) {
  // The small "b" checks that sorting ignores case: bob has to come between Alice and Carol.
  model::Contact full = contact("c1", mb, "bob Builder", {"bob@x", "b2@x"}, "Acme");
  full.phones = {"+1 555"};
  full.job_title = "Builder";
  full.notes = "n";
  ASSERT_TRUE(
      upsert_contacts(
          db(), {full, contact("c2", mb, "Alice", {"alice@x"}), contact("c3", mb, "Carol", {}),
                 contact("gal:1", mb, "Dir Entry", {"dir@x"}), contact("GAL:2", mb, "Dir Two", {}),
                 contact("o1", other, "Zed", {"zed@x"}, "Acme")})
          .ok());
  EXPECT_THAT(ids(search_contacts(db(), "")),
              ElementsAre("c2", "c1", "c3", "gal:1", "GAL:2", "o1"));
  EXPECT_THAT(ids(search_contacts(db(), "ACME")), ElementsAre("c1", "o1"));
  EXPECT_THAT(ids(search_contacts(db(), "b_b")), ElementsAre("c1"));  // "_" is a wildcard
  // Addresses are stored as JSON text and the search looks at that text, so a quote finds the
  // contacts that have an address. c3 and GAL:2 have none and are not found.
  EXPECT_THAT(ids(search_contacts(db(), "\"")),
              ElementsAre("c2", "c1", "gal:1", "o1"));  // JSON punctuation
  auto back = search_contacts(db(), "bob");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*back)[0], full);

  // Replacing a mailbox's contacts spares those whose id begins with "gal:" in either case, as
  // well as other mailboxes. The directory call below does the reverse: an empty list removes the
  // "gal:" ones and leaves c9.
  ASSERT_TRUE(replace_contacts(db(), mb, {contact("c9", mb, "New", {})}).ok());
  EXPECT_THAT(ids(search_contacts(db(), "")), ElementsAre("gal:1", "GAL:2", "c9", "o1"));
  ASSERT_TRUE(replace_directory_contacts(db(), mb, {}).ok());
  EXPECT_THAT(ids(search_contacts(db(), "")), ElementsAre("c9", "o1"));

  exec("UPDATE contacts SET emails='nonsense' WHERE id='c9'");
  EXPECT_THAT(search_contacts(db(), "New")->at(0).emails, IsEmpty());
  // A blob in a text field can't be read and fails the whole search, unlike the broken address
  // list above, which reads as empty.
  exec("UPDATE contacts SET notes=X'00' WHERE id='o1'");
  EXPECT_FALSE(search_contacts(db(), "").ok());
}

TEST_F(EventsTest, TaskOrderAndReplace) {
  using model::Importance;
  const int64_t day = 86400;
  // Open tasks come before completed ones, dated before undated, then by due date. Among the open
  // undated ones, high importance leads. "done-tomorrow" is due on day 1 yet sorts after each open
  // task.
  ASSERT_TRUE(upsert_tasks(db(), {task("done-undated", mb, std::nullopt, Importance::Low, true),
                                  task("undated-low", mb, std::nullopt, Importance::Low, false),
                                  task("next-week", mb, 7 * day, Importance::Low, false),
                                  task("done-tomorrow", mb, day, Importance::Normal, true),
                                  task("undated-high", mb, std::nullopt, Importance::High, false),
                                  task("tomorrow", mb, day, Importance::Normal, false),
                                  task("other", other, 3 * day, Importance::Normal, false)})
                  .ok());
  EXPECT_THAT(ids(list_tasks(db())), ElementsAre("tomorrow", "other", "next-week", "undated-high",
                                                 "undated-low", "done-tomorrow", "done-undated"));
  auto tasks = list_tasks(db());
  // A missing due date must come back as missing, not as time 0.
  EXPECT_EQ(tasks->at(3).due, std::nullopt);
  EXPECT_EQ(tasks->at(3).importance, Importance::High);

  // An unknown importance reads as Normal.
  exec("UPDATE tasks SET importance=7 WHERE id='tomorrow'");
  EXPECT_EQ(list_tasks(db())->at(0).importance, Importance::Normal);

  ASSERT_TRUE(
      replace_tasks(db(), mb, {task("only", mb, std::nullopt, Importance::Normal, false)}).ok());
  EXPECT_THAT(ids(list_tasks(db())), ElementsAre("other", "only"));
  // Unlike an unreadable event, this row makes the whole listing fail.
  exec("UPDATE tasks SET completed='no' WHERE id='only'");
  EXPECT_FALSE(list_tasks(db()).ok());
}

}  // namespace
}  // namespace store::testing
