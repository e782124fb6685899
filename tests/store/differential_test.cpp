// Random queries run both as SQL over the cache and in memory over the same
// messages must select the same messages. The fixture keeps to what the two
// evaluators are meant to agree on: ASCII text (SQLite folds only ASCII
// letters, the index drops diacritics), a cached body for every message (SQL
// has no preview fallback), and no to:/cc: words that only the stored JSON
// holds.
#include <random>
#include <set>

#include "../query/tz_guard.hpp"
#include "ops_fixture.hpp"
#include "query/parse.hpp"
#include "store/bodies.hpp"
#include "store/lists.hpp"
#include "store/messages.hpp"

namespace store {
namespace {

// Subjects, previews, bodies and query terms all draw from this one pool, so a random query has a
// fair chance of hitting something. "review" and "report" share the prefix "re", which is also the
// "Re:" that fill() puts before some subjects.
const char* const kWords[] = {"budget",  "review", "lunch", "report", "quarterly", "invoice",
                              "meeting", "travel", "plan",  "draft",  "alpha",     "beta"};
// Each row is a display name, then an address. The third name is empty, so any code that takes
// row[0] must cope with a sender who has no name.
const char* const kPeople[][2] = {{"Ann Lee", "ann.lee@example.com"},
                                  {"Bo Stone", "bo@stone.org"},
                                  {"", "noreply@shop.test"},
                                  {"Carla Diaz", "carla@example.com"}};
// "Red" is the start of "Redwood", so an evaluator that confuses a whole category with a prefix
// gives a different set. "Green Team" holds a space and needs quotes in a query.
const char* const kCategories[] = {"Red", "Redwood", "Blue", "Green Team"};
const char* const kFolders[] = {"inbox", "sent",    "drafts",  "deleted",
                                "junk",  "archive", "projects"};

class DifferentialTest : public testing::MailCacheTest {
 protected:
  // The seed is fixed, so one build draws the same sequence in each run and a failing query comes
  // up again. Adding, removing or reordering a draw changes all the data and queries after it.
  std::mt19937 rng_{20261215};

  // Taking the array by reference lets N be deduced. The distribution includes both of its ends,
  // hence N - 1 as the upper one.
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(rng_)];
  }
  // The draw is 0 to 99, so coin(20) is true for 0 to 19, twenty values in a hundred.
  bool coin(int percent = 50) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
  int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Words may repeat, and n = 0 gives an empty string, which is how some messages get an empty
  // preview or body.
  std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::string(pick(kWords));
    return out;
  }

  // Stores 80 random messages, then one body for each. The ASSERT inside leaves just this helper
  // when it fails, so the caller has to check HasFatalFailure() before going on.
  void fill(int64_t now) {
    std::vector<Message> messages;
    std::vector<MessageBody> bodies;
    for (int i = 0; i < 80; ++i) {
      // One flip picks both the mailbox and the folder prefix, so a work message lands in a "w-"
      // folder and a home message in an "h-" folder.
      const bool work = coin();
      Message m = message("m" + std::to_string(i), work ? work_ : home_,
                          std::string(work ? "w-" : "h-") + pick(kFolders),
                          // whole days back plus half a day: never near an age bound
                          now - number(0, 60) * 86400 - 43200);
      m.subject = (coin(20) ? "Re: " : "") + words(number(1, 4));
      const auto& person = pick(kPeople);
      m.from_name = person[0];
      m.from_addr = person[1];
      // Two separate picks: a recipient's name and address may come from different people, unlike
      // the sender's, which share one row.
      m.to = {{pick(kPeople)[0], pick(kPeople)[1]}};
      if (coin()) m.cc = {{pick(kPeople)[0], pick(kPeople)[1]}};
      m.preview = words(number(0, 6));
      m.is_read = coin();
      m.flag = static_cast<model::FlagStatus>(number(0, 2));
      m.importance = static_cast<model::Importance>(number(0, 2));
      m.has_attachments = coin(30);
      // Two independent rolls leave a message with no category, one, two different ones, or the
      // same one twice.
      if (coin(60)) m.categories.push_back(pick(kCategories));
      if (coin(20)) m.categories.push_back(pick(kCategories));
      messages.push_back(m);
      MessageBody b;
      b.message_id = m.id;
      b.text = words(number(0, 10));
      bodies.push_back(b);
    }
    upsert(messages);
    for (const auto& b : bodies) ASSERT_TRUE(put_body(db(), b).ok());
  }

  // Cuts a word to a random length from two letters up to the whole: "budget" with a draw of 3
  // gives "bud". The min() keeps the lower bound from passing the upper one for a word shorter
  // than two letters, which the distribution doesn't allow.
  std::string prefix_of(const std::string& word) {
    const int size = static_cast<int>(word.size());
    return word.substr(0, number(std::min(2, size), size));
  }

  // Draws one search term, each of the 18 kinds equally often; 17 falls to the default. A new case
  // needs a wider range here, or it is not drawn.
  std::string atom() {
    switch (number(0, 17)) {
      case 0:
        return prefix_of(pick(kWords));
      case 1:
        return "\"" + words(2) + "\"";
      case 2:
        // A whole address follows a stricter rule than a part of one, so a quarter of the draws
        // ask for it outright rather than leaving it to a full-length prefix.
        return "from:" + (coin(25) ? std::string(pick(kPeople)[1])
                                   : prefix_of(std::string(pick(kPeople)[1])));
      case 3: {
        const auto& person = pick(kPeople);
        // The first character of an empty name is the terminator, so the nameless person is
        // searched by address and no empty quoted term is made.
        return "from:\"" + std::string(*person[0] ? person[0] : person[1]) + "\"";
      }
      case 4:
        return "subject:" + prefix_of(pick(kWords));
      case 5:
        return "body:" + prefix_of(pick(kWords));
      case 6:
        return "to:" + (coin(25) ? std::string(pick(kPeople)[1])
                                 : prefix_of(std::string(pick(kPeople)[1])));
      case 7:
        return "cc:" + prefix_of(std::string(pick(kPeople)[1]));
      case 8:
        // Cutting to four letters first turns "Green Team" into "Gree", so no space gets into the
        // unquoted term.
        return "cat:" + prefix_of(std::string(pick(kCategories)).substr(0, 4));
      case 9:
        return std::string("tag:\"") + pick(kCategories) + "\"";
      case 10: {
        const char* states[] = {"unread",   "read",      "flagged", "unflagged",
                                "complete", "important", "low"};
        return std::string("is:") + pick(states);
      }
      case 11:
        return coin() ? "has:attachment" : "has:noattachment";
      case 12:
        // Ages run past the 60 days that fill() covers, so some bounds lie beyond the oldest
        // message.
        return (coin() ? "newer_than:" : "older_than:") + std::to_string(number(0, 70)) + "d";
      case 13:
        return (coin() ? "within:" : "older:") + std::to_string(number(1, 8)) + "w";
      case 14:
        return std::string(coin() ? "after:" : "before:") + "2026-" +
               std::to_string(number(1, 12)) + "-15";
      case 15:
        return std::string("mb:") + (coin() ? "work" : "example.org");
      case 16: {
        // "trash", "spam" and "deleted items" are not among kFolders; both evaluators have to
        // resolve them to the same folders.
        const char* names[] = {"inbox",  "trash", "sent", "spam", "projects", "\"deleted items\"",
                               "archive"};
        return std::string("in:") + pick(names);
      }
      default:
        return "importance:" + std::string(coin() ? "high" : "low");
    }
  }

  // Builds a nested query. Each level joins two smaller ones, so depth 3 gives at most eight
  // terms, and about a third of the branches stop early. With "lunch" and "is:read", case 2 gives
  // "NOT (lunch) is:read". The unbracketed forms may be regrouped by the parser's precedence,
  // which does no harm since both evaluators get the same text.
  std::string query(int depth) {
    if (depth == 0 || coin(35)) return (coin(15) ? "-" : "") + atom();
    std::string a = query(depth - 1);
    std::string b = query(depth - 1);
    switch (number(0, 3)) {
      case 0:
        return a + " " + b;
      case 1:
        return a + " OR " + b;
      case 2:
        return "NOT (" + a + ") " + b;
      default:
        return "(" + a + " | " + b + ")";
    }
  }
};

TEST_F(DifferentialTest, SqlAndMemoryAgree) {
  TzGuard tz("UTC");
  // filter_messages() is handed this time, while list_messages() takes none. Message ages end in
  // half a day, so a message 3.5 days old stays on the same side of "newer_than:3d" however long
  // the test runs.
  const int64_t now = unix_now();
  fill(now);
  ASSERT_FALSE(HasFatalFailure());
  // The in-memory side works on rows read back from the table, not on the structs fill() built, so
  // both sides judge the stored values.
  auto stmt = db().db().prepare("SELECT " + std::string(MESSAGE_COLUMNS) + " FROM messages");
  ASSERT_TRUE(stmt.ok());
  auto all = collect_messages(*stmt);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 80u);

  int nonempty = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string q = query(3);
    auto parsed = query::parse(q);
    ASSERT_TRUE(parsed.ok() && parsed->has_value()) << q;
    // The limit of 1000 is far above the 80 messages, so the SQL side is not cut short.
    auto by_sql =
        list_messages(db(), model::ListSource{model::ListSource::Search{q, {}, {}}}, false, 1000);
    ASSERT_TRUE(by_sql.ok()) << q << ": " << by_sql.error().full();
    auto in_memory = filter_messages(db(), q, *all, now);
    ASSERT_TRUE(in_memory.ok()) << q;
    auto sql_ids = ids(*by_sql);
    auto mem_ids = ids(*in_memory);
    // Compared as sets, because the rows in `all` were read without an ORDER BY and their order
    // means nothing.
    EXPECT_EQ(std::set<std::string>(sql_ids.begin(), sql_ids.end()),
              std::set<std::string>(mem_ids.begin(), mem_ids.end()))
        << q;
    // A query that selects nothing or all 80 messages proves little, so it isn't counted.
    if (!sql_ids.empty() && sql_ids.size() < all->size()) ++nonempty;

    // A short walk leaves the older rows to the other plan; the page must be
    // the same rows in the same order as the head of the whole list.
    for (int64_t limit : {1, 3, 10}) {
      auto page = list_messages(db(), model::ListSource{model::ListSource::Search{q, {}, {}}},
                                false, limit, ListPlan{2});
      ASSERT_TRUE(page.ok()) << q << ": " << page.error().full();
      auto head = sql_ids;
      if (head.size() > static_cast<size_t>(limit)) head.resize(static_cast<size_t>(limit));
      EXPECT_EQ(ids(*page), head) << q << " limit " << limit;
    }
  }
  // The generator must produce queries that tell messages apart.
  EXPECT_GT(nonempty, 100);
}

// A whole address in from:, to: or cc: names one address; blocking a sender
// must reach none of the look-alikes, through SQL or in memory.
TEST_F(DifferentialTest, AWholeAddressMatchesOnlyThatAddress) {
  const int64_t now = unix_now();
  const char* const senders[][3] = {{"bob", "Bob", "bob@x.com"},
                                    {"dotted", "Alice", "alice.bob@x.com"},
                                    {"longer", "Bob", "bob@x.community"},
                                    {"named", "Bob X Company", "news@company.example"},
                                    {"other", "Carol", "carol@y.org"}};
  std::vector<Message> messages;
  for (const auto& s : senders) {
    Message m = message(s[0], work_, "w-inbox", now - 3600);
    m.from_name = s[1];
    m.from_addr = s[2];
    m.to = {{s[1], s[2]}};
    m.cc = {{"", std::string("Copy.") + s[2]}};
    messages.push_back(m);
  }
  messages[0].from_addr = "Bob@X.com";  // case never matters
  upsert(messages);
  auto stmt = db().db().prepare("SELECT " + std::string(MESSAGE_COLUMNS) + " FROM messages");
  ASSERT_TRUE(stmt.ok());
  auto all = collect_messages(*stmt);
  ASSERT_TRUE(all.ok());

  // Both sides are checked against a fixed answer, which also catches the two agreeing on a wrong
  // one. "from:bob@x" is not taken as a whole address, so it reaches four of the five senders.
  const struct {
    const char* query;
    std::set<std::string> want;
  } cases[] = {
      {"from:bob@x.com", {"bob"}},
      {"from:\"BOB@x.com\"", {"bob"}},
      {"to:bob@x.com", {"bob"}},
      {"cc:copy.bob@x.com", {"bob"}},
      {"from:carol@y.org", {"other"}},
      {"from:nobody@x.com", {}},
      // Not a whole address: the word rule as before.
      {"from:bob", {"bob", "dotted", "longer", "named"}},
      {"from:bob@x", {"bob", "dotted", "longer", "named"}},
  };
  for (const auto& c : cases) {
    auto by_sql = list_messages(db(), model::ListSource{model::ListSource::Search{c.query, {}, {}}},
                                false, 100);
    ASSERT_TRUE(by_sql.ok()) << c.query << ": " << by_sql.error().full();
    auto in_memory = filter_messages(db(), c.query, *all, now);
    ASSERT_TRUE(in_memory.ok()) << c.query;
    const auto sql_ids = ids(*by_sql);
    const auto mem_ids = ids(*in_memory);
    EXPECT_EQ(std::set<std::string>(sql_ids.begin(), sql_ids.end()), c.want) << c.query;
    EXPECT_EQ(std::set<std::string>(mem_ids.begin(), mem_ids.end()), c.want) << c.query;
  }
}

}  // namespace
}  // namespace store
