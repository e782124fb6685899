/*
 * Seeds two mailboxes with messages of known age and checks which ids come back, newest first, for
 * a folder, the unified inbox, flagged mail, a search and a saved query. SetUp writes through add,
 * and the tests read back through list, which reduces a result to its ids. Later tests compare
 * count_messages and count_by_category with the same query language, and run filter_messages over
 * a list already read. The contrast to keep in mind is that a search looks in every folder, while
 * a saved query leaves out junk, deleted and drafts unless its text contains in: or folder:.
 */
#include "store/lists.hpp"
#include "store/bodies.hpp"

#include "ops_fixture.hpp"

namespace store {
namespace {

using model::ListSource;
using Ids = std::vector<std::string>;

class ListsTest : public testing::MailCacheTest {
 protected:
  void SetUp() override {
    MailCacheTest::SetUp();
    // Read once, before the first add, so that the ages count from the same instant and the order
    // can't shift during set-up.
    now_ = unix_now();
    // Newest first: the number is how many hours old the message is.
    add("inbox-unread", work_, "w-inbox", 1, [](Message& m) { m.subject = "Budget review"; });
    // Messages whose edit doesn't set is_read stay unread, which is why flagged and complete turn
    // up in the unread lists below.
    add("inbox-read", work_, "w-inbox", 2, [](Message& m) { m.is_read = true; });
    add("junk-unread", work_, "w-junk", 3, [](Message& m) { m.subject = "Budget offer"; });
    add("deleted", work_, "w-deleted", 4, [](Message& m) { m.subject = "Budget old"; });
    add("draft", work_, "w-drafts", 5, [](Message& m) { m.is_draft = true; });
    add("flagged", home_, "h-inbox", 6, [](Message& m) { m.flag = model::FlagStatus::Flagged; });
    add("complete", home_, "h-projects", 7,
        [](Message& m) { m.flag = model::FlagStatus::Complete; });
    // 240 hours is ten days, well past both the one-day and the one-week bounds used in the
    // queries.
    add("old", home_, "h-archive", 24 * 10, [](Message& m) { m.is_read = true; });
  }
  // The edit runs on the local message before the upsert, so the row is written once with its
  // final values. An age of 5 hours gives a time of now_ - 18000.
  template <class Edit>
  void add(const std::string& id, int64_t mb, const std::string& folder, int64_t hours, Edit edit) {
    Message m = message(id, mb, folder, now_ - hours * 3600);
    edit(m);
    upsert({m});
  }
  // Takes the type of ListSource's value, so a test can pass a Folder or Query directly. A failed
  // read gives "<error>", which keeps it distinct from a successful empty list; expecting Ids{}
  // therefore also demands success. The error text is only evaluated when the expectation fails.
  Ids list(decltype(ListSource::value) source, bool unread = false, int64_t limit = 100) {
    auto r = list_messages(db(), ListSource{std::move(source)}, unread, limit);
    EXPECT_TRUE(r.ok()) << r.error().full();
    return r.ok() ? ids(*r) : Ids{"<error>"};
  }
  int64_t now_ = 0;
};

TEST_F(ListsTest, FolderUnifiedFlagged) {
  EXPECT_EQ(list(ListSource::Folder{"w-inbox"}), (Ids{"inbox-unread", "inbox-read"}));
  EXPECT_EQ(list(ListSource::Folder{"w-inbox"}, true), (Ids{"inbox-unread"}));
  // The limit cuts after ordering, so 1 keeps the newest message. A limit of 0 means no rows, not
  // an unlimited list.
  EXPECT_EQ(list(ListSource::Folder{"w-inbox"}, false, 1), (Ids{"inbox-unread"}));
  EXPECT_EQ(list(ListSource::Folder{"w-inbox"}, false, 0), Ids{});
  // Merges w-inbox and h-inbox by age (1, 2 and 6 hours) instead of listing one mailbox after the
  // other.
  EXPECT_EQ(list(ListSource::Unified{"inbox"}), (Ids{"inbox-unread", "inbox-read", "flagged"}));
  // A flag marked Complete doesn't count as flagged, so "complete" is missing.
  EXPECT_EQ(list(ListSource::Flagged{}), (Ids{"flagged"}));
  EXPECT_EQ(list(ListSource::Flagged{}, true), (Ids{"flagged"}));
  exec("UPDATE messages SET is_read=1 WHERE id='flagged'");
  EXPECT_EQ(list(ListSource::Flagged{}, true), Ids{});

  // A mailbox must be both enabled and in_unified to appear in the unified list. The second update
  // sets in_unified back to 1, so that enabled=0 alone has to hide the home message.
  exec("UPDATE mailboxes SET in_unified=0 WHERE address='home@example.org'");
  EXPECT_EQ(list(ListSource::Unified{"inbox"}), (Ids{"inbox-unread", "inbox-read"}));
  exec("UPDATE mailboxes SET in_unified=1, enabled=0 WHERE address='home@example.org'");
  EXPECT_EQ(list(ListSource::Unified{"inbox"}), (Ids{"inbox-unread", "inbox-read"}));
}

TEST_F(ListsTest, Search) {
  // A blank search and one with an unclosed quote succeed with no rows. A blank saved query
  // behaves differently: it lists mail, as SavedQuery shows.
  EXPECT_EQ(list(ListSource::Search{"", {}, {}}), Ids{});
  EXPECT_EQ(list(ListSource::Search{"  ", {}, {}}), Ids{});
  EXPECT_EQ(list(ListSource::Search{"\"budget", {}, {}}), Ids{});
  // Everywhere: junk, deleted and drafts included.
  EXPECT_EQ(list(ListSource::Search{"budget", {}, {}}),
            (Ids{"inbox-unread", "junk-unread", "deleted"}));
  EXPECT_EQ(list(ListSource::Search{"budget", {}, {}}, true),
            (Ids{"inbox-unread", "junk-unread", "deleted"}));
  EXPECT_EQ(list(ListSource::Search{"subject:draft", {}, {}}), (Ids{"draft"}));
  // The folder wins over the mailbox.
  EXPECT_EQ(list(ListSource::Search{"budget", home_, std::string("w-junk")}), (Ids{"junk-unread"}));
  // Without a folder the mailbox does apply, and the three budget messages are all in work_.
  EXPECT_EQ(list(ListSource::Search{"budget", home_, {}}), Ids{});
  // "old" is read too, but it belongs to home_.
  EXPECT_EQ(list(ListSource::Search{"is:read", work_, {}}), (Ids{"inbox-read"}));
}

TEST_F(ListsTest, SavedQuery) {
  EXPECT_EQ(list(ListSource::Query{""}),
            (Ids{"inbox-unread", "inbox-read", "flagged", "complete", "old"}));
  EXPECT_EQ(list(ListSource::Query{"\"x"}), Ids{});
  EXPECT_EQ(list(ListSource::Query{"is:unread"}), (Ids{"inbox-unread", "flagged", "complete"}));
  EXPECT_EQ(list(ListSource::Query{"is:unread in:junkemail"}), (Ids{"junk-unread"}));
  // No seeded message is in a folder x, so the hits come from the right side of the OR. The folder
  // term still lifts the leave-out for the whole query, even in capitals and on the other branch,
  // which lets junk and deleted in.
  EXPECT_EQ(list(ListSource::Query{"budget FOLDER:x OR budget"}),
            (Ids{"inbox-unread", "junk-unread", "deleted"}));
  // within: holds "in:", so no folder is left out; newer_than: does leave them out.
  EXPECT_EQ(list(ListSource::Query{"within:1d"}), (Ids{"inbox-unread", "inbox-read", "junk-unread",
                                                       "deleted", "draft", "flagged", "complete"}));
  EXPECT_EQ(list(ListSource::Query{"newer_than:1d"}),
            (Ids{"inbox-unread", "inbox-read", "flagged", "complete"}));
  EXPECT_EQ(list(ListSource::Query{"newer_than:1d"}, true),
            (Ids{"inbox-unread", "flagged", "complete"}));
  EXPECT_EQ(list(ListSource::Query{"older_than:1w mb:home"}), (Ids{"old"}));
}

TEST_F(ListsTest, Count) {
  auto n = count_messages(db(), "is:unread", false);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3);
  // An empty query counts the same five messages the empty saved query lists; unread leaves
  // inbox-unread, flagged and complete.
  EXPECT_EQ(*count_messages(db(), "", false), 5);
  EXPECT_EQ(*count_messages(db(), "", true), 3);
  EXPECT_EQ(*count_messages(db(), "in:junk", false), 1);
  // The count reports a parse error to its caller, whereas list_messages turns a query with an
  // unclosed quote into an empty list.
  auto bad = count_messages(db(), "budget \"", false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "A quote isn't closed");
  // The messages are whole hours old: a bound on a whole hour would pass one
  // of them if the clock ticked between the count and the list.
  for (const char* q : {"budget", "is:read OR is:flagged", "within:1d", "-budget", "folder:trash"})
    for (bool unread : {false, true})
      EXPECT_EQ(*count_messages(db(), q, unread),
                static_cast<int64_t>(list(ListSource::Query{q}, unread).size()))
          << q;
}

// One pass over the cache gives every tag the count a tag:"name" query gives.
TEST_F(ListsTest, CategoryCountsAgreeWithTagQueries) {
  // Reads the stored message and writes it back with new categories, so its other fields keep
  // their values. A failed ASSERT here leaves only the lambda, not the test.
  auto tag = [&](const std::string& id, std::vector<std::string> categories) {
    auto m = get_message(db(), id);
    ASSERT_TRUE(m.ok() && *m);
    (*m)->categories = std::move(categories);
    upsert({**m});
  };
  tag("inbox-unread", {"Work", "50% off", "Blue category"});
  // Holds two spellings of one tag, to show that a message is counted once per tag and not once
  // per spelling.
  tag("inbox-read", {"work", "WORK", "a_b"});
  tag("junk-unread", {"Work"});  // left out, as the query leaves junk out
  tag("flagged", {"Ölmühle", "Blue"});
  // Together with "a_b" and "50% off" this covers the LIKE wildcards: an underscore taken as a
  // wildcard would make a_b match axb as well.
  tag("old", {"Q3 \"plan\"", "axb"});
  auto all = count_by_category(db(), false);
  auto unread = count_by_category(db(), true);
  ASSERT_TRUE(all.ok() && unread.ok());
  for (const char* name :
       {"Work", "work", "50% off", "50", "a_b", "axb", "Blue", "Blue category", "Ölmühle",
        "ölmühle", "Q3 \"plan\"", "Q3 plan", " Work ", "\"\"", "None"}) {
    // Quotes are dropped from the name because they would end the quoted term early: Q3 "plan"
    // becomes tag:"Q3 plan". A name made only of quotes becomes tag:"", the term that doesn't
    // parse.
    const std::string query = std::string("tag:\"") + [&] {
      std::string s;
      for (const char* c = name; *c; ++c)
        if (*c != '"') s += *c;
      return s;
    }() + "\"";
    for (bool only_unread : {false, true}) {
      // A term with nothing left doesn't parse; its callers show 0.
      auto n = count_messages(db(), query, only_unread);
      EXPECT_EQ(category_count(only_unread ? *unread : *all, name), n.ok() ? *n : 0)
          << name << (only_unread ? " (unread)" : "");
    }
  }
  // Pins an actual number, since the loop above would also pass if both sides were wrong in the
  // same way. inbox-unread and inbox-read make 2, with the junk message left out.
  EXPECT_EQ(category_count(*all, "Work"), 2);
}

TEST_F(ListsTest, UnreadableRowFailsTheList) {
  // The other message in w-inbox is still readable, but one bad row fails the whole call; it isn't
  // skipped.
  exec("UPDATE messages SET is_read='yes' WHERE id='inbox-read'");
  EXPECT_FALSE(list_messages(db(), ListSource{ListSource::Folder{"w-inbox"}}, false, 10).ok());
}

TEST_F(ListsTest, FilterInMemory) {
  // A search is used to collect the input because it reaches junk, deleted and drafts, giving all
  // eight messages.
  auto all = list_messages(db(), ListSource{ListSource::Search{"is:read OR is:unread", {}, {}}},
                           false, 100);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 8u);
  auto filtered = [&](const char* q) {
    auto r = filter_messages(db(), q, *all, now_);
    EXPECT_TRUE(r.ok());
    return r.ok() ? ids(*r) : Ids{"<error>"};
  };
  EXPECT_EQ(filtered("\"x"), Ids{});
  // Filtering with an empty query keeps everything it was given; the saved query's folder
  // leave-out doesn't apply here.
  EXPECT_EQ(filtered("").size(), 8u);
  EXPECT_EQ(filtered("folder:trash"), (Ids{"deleted"}));
  EXPECT_EQ(filtered("in:projects mb:HOME"), (Ids{"complete"}));
  MessageBody body;
  body.message_id = "old";
  body.text = "the yearly numbers";
  ASSERT_TRUE(put_body(db(), body).ok());
  // The body was stored after the list was read, so the filter has to look it up through db().
  EXPECT_EQ(filtered("body:yearly"), (Ids{"old"}));
  // The seven messages without a stored body match on their preview. "old" has one, and its text
  // lacks the word.
  EXPECT_EQ(filtered("body:preview"), (Ids{"inbox-unread", "inbox-read", "junk-unread", "deleted",
                                           "draft", "flagged", "complete"}));
}

}  // namespace
}  // namespace store
