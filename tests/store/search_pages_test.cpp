// Search pages on a cache stored the way a sync stores it (each folder
// newest first, then newer mail added on top) are the rows and the order of
// the plain ordered query, whichever way the walk tests its rows.
#include <random>

#include "ops_fixture.hpp"
#include "query/parse.hpp"
#include "query/sql.hpp"
#include "store/bodies.hpp"
#include "store/lists.hpp"
#include "store/messages.hpp"

namespace store {
namespace {

// Compares each page from list_messages with the ids that reference() reads for the same text,
// folder and limit. SetUp builds the cache from random filler plus a few words and phrases of
// known frequency, so that common, rare and absent terms all occur.
class SearchPagesTest : public testing::MailCacheTest {
 protected:
  void SetUp() override {
    MailCacheTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so the failure has
    // to be looked for here before the database is used.
    if (HasFatalFailure()) return;
    // The fixed seed repeats the same mail on every run. The distributions may map the generator's
    // numbers differently in another standard library, so the cases rely on rough frequencies and
    // not on exact rows.
    std::mt19937 rng(20261216);
    auto percent = [&] { return std::uniform_int_distribution<int>(0, 99)(rng); };
    const char* filler[] = {"alpha", "beta", "mild", "mint", "review", "plan", "quarterly"};
    auto words = [&](int n) {
      std::string out;
      for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += filler[std::uniform_int_distribution<size_t>(0, 6)(rng)];
      }
      return out;
    };
    const int64_t newest = 1765800000;
    // Runs on across all calls of store_run, so ids stay unique even though w-inbox and h-inbox
    // are each filled twice.
    int serial = 0;
    // Each folder's first sync newest first, then a later pass's newer mail.
    auto store_run = [&](const std::string& folder, int64_t mailbox, int count, int64_t top) {
      std::vector<Message> page;
      std::vector<MessageBody> bodies;
      for (int i = 0; i < count; ++i) {
        const std::string id = "m" + std::to_string(serial++);
        // Two messages a minute, so that ties of received time come up.
        Message m = message(id, mailbox, folder, top - (i / 2) * 60);
        m.subject = (percent() < 30 ? "meeting " : "") + words(2);
        m.from_name = percent() < 20 ? "Ann Lee" : "Bo Stone";
        m.preview = (percent() < 70 ? "the " : "") + words(4);
        m.is_read = percent() < 60;
        page.push_back(m);
        MessageBody b;
        b.message_id = id;
        b.text = words(8);
        // "report" comes from this line alone, and only zanzibar, café, planning or the end of the
        // text can follow it. So the phrase "report pl" finds just bodies that also got
        // "planning", about 0.5% of them, and "report mi" finds none.
        if (percent() < 10) b.text += " quarterly report";
        // serial was already advanced for this message, so the values 5, 1002, 1999 and 2996
        // match: m4, m1001, m1998 and m2995 out of 3500 messages. Two of them are in w-inbox, one
        // in w-archive and one in h-inbox.
        if (serial % 997 == 5) b.text += " zanzibar";
        if (percent() < 3) b.text += " café";
        // "plan" is a whole word and the start of a longer one.
        if (percent() < 5) b.text += " planning";
        bodies.push_back(b);
        // Writes go out 100 at a time. The second condition flushes a shorter last batch, which
        // the counts used below, all multiples of 100, don't produce.
        if (page.size() == 100 || i + 1 == count) {
          upsert(page);
          // A failing ASSERT leaves only the lambda, so later runs still start, but the recorded
          // fatal failure makes GoogleTest skip the test body.
          ASSERT_TRUE(put_bodies(db(), bodies).ok());
          page.clear();
          bodies.clear();
        }
      }
    };
    // The first three runs start a day below newest, and the last two span at most 149 minutes, so
    // all of their mail is newer than the earlier runs. The offsets of 30, 10 and 20 seconds
    // interleave the folders without giving two of them the same received time.
    store_run("w-inbox", work_, 1200, newest - 86400);
    store_run("w-archive", work_, 900, newest - 86400 - 30);
    store_run("h-inbox", home_, 900, newest - 86400 - 10);
    store_run("w-inbox", work_, 300, newest);
    store_run("h-inbox", home_, 200, newest - 20);
    // Phrases in one column, across two (no match), and in the body.
    const struct {
      const char *id, *subject, *preview, *body;
    } placed[] = {
        {"p1", "tangerine harbor", "lantern fog", "alpha beta"},
        {"p2", "beta tangerine", "harbor lantern", "mild mint"},
        {"p3", "review plan", "mint alpha", "the harbor lantern glows"},
        {"p4", "harborage", "tangerines lantern", "harbor"},
    };
    std::vector<Message> headers;
    std::vector<MessageBody> bodies;
    for (size_t i = 0; i < std::size(placed); ++i) {
      // The times newest-3000 to newest-3180 are also those of pairs 50 to 53 in the second
      // w-inbox run, so these rows tie with generated ones that were stored before them.
      Message m = message(placed[i].id, work_, "w-inbox", newest - 3000 - 60 * int64_t(i));
      m.subject = placed[i].subject;
      m.preview = placed[i].preview;
      headers.push_back(m);
      MessageBody b;
      b.message_id = placed[i].id;
      b.text = placed[i].body;
      bodies.push_back(b);
    }
    upsert(headers);
    ASSERT_TRUE(put_bodies(db(), bodies).ok());
  }

  // The plain ordered query of the page.
  std::vector<std::string> reference(const std::string& text, const std::string& scope,
                                     int64_t limit) {
    // The text must parse to a condition: these checks don't stop the function, and the value is
    // used right after them.
    auto parsed = query::parse(text);
    EXPECT_TRUE(parsed.ok() && parsed->has_value()) << text;
    std::vector<query::SqlParam> params;
    auto cond = query::to_sql(**parsed, params, unix_now());
    EXPECT_TRUE(cond.ok());
    auto stmt = db().db().prepare("SELECT " + std::string(MESSAGE_COLUMNS) + " FROM messages m WHERE " +
                                  *cond + (scope.empty() ? "" : " AND m.folder_id=?") +
                                  " ORDER BY m.received DESC, m.rid DESC LIMIT ?");
    EXPECT_TRUE(stmt.ok()) << stmt.error().full();
    // Parameters are numbered from 1 in the order of their placeholders: those of the condition
    // first, then the folder, then the limit. Equal received times are ordered by the larger rid,
    // which makes the expected order unique.
    int index = 0;
    for (const auto& p : params) {
      if (const auto* s = std::get_if<std::string>(&p))
        EXPECT_TRUE(stmt->bind(++index, *s).ok());
      else
        EXPECT_TRUE(stmt->bind(++index, std::get<int64_t>(p)).ok());
    }
    // The folder's placeholder exists only when a scope is given. Binding it under any other
    // condition would shift the limit into the wrong slot.
    if (!scope.empty()) {
      EXPECT_TRUE(stmt->bind(++index, scope).ok());
    }
    EXPECT_TRUE(stmt->bind(++index, limit).ok());
    auto rows = collect_messages(*stmt);
    EXPECT_TRUE(rows.ok());
    return ids(*rows);
  }
};

TEST_F(SearchPagesTest, PagesAreThoseOfThePlainOrderedQuery) {
  ASSERT_FALSE(HasFatalFailure());
  // The last word of a phrase matches as a prefix, and a phrase must lie within one column.
  // "tangerine harbor" finds p1 by its subject but not p2, where "tangerine" ends the subject and
  // "harbor" starts the preview.
  const struct {
    const char* what;
    const char* text;
    // Guards against a case that passes merely because both sides are empty.
    bool some;  // the query finds something
  } cases[] = {
      {"common word", "the", true},
      {"common word, as a prefix", "meet", true},
      {"two letters", "mi", true},
      {"rare word", "zanzibar", true},
      {"word that starts a longer one", "plan", true},
      {"rare word, as a prefix", "zanzi", true},
      {"start of a rarer word only", "plann", true},
      {"word no other starts", "planning", true},
      {"phrase, no word starting its last", "\"quarterly report\"", true},
      {"field, no word starting its own", "from:stone", true},
      {"two words of one field", "from:ann from:lee", true},
      {"sender, a word starting a longer one", "from:le", true},
      {"subject, a word starting a longer one", "subject:meet", true},
      {"words of two fields and a negation", "from:bo meeting -the quarterly", true},
      {"two rare words", "zanzibar quarterly", true},
      {"phrase, its last word a prefix", "\"quarterly rep\"", true},
      {"phrase that isn't one", "\"report quarterly\"", false},
      // Words but the last in a few rows, the last a common prefix.
      {"phrase ending in a common prefix", "\"report pl\"", true},
      {"the same, found nowhere", "\"report mi\"", false},
      {"the same, with a condition", "\"report pl\" is:unread", true},
      {"the same, in an OR", "\"report pl\" OR from:ann", true},
      {"the same, negated", "-\"report pl\" meeting", true},
      {"the same, of the sender", "from:\"ann le\"", true},
      {"two such phrases", "\"report pl\" \"quarterly report\"", true},
      {"phrase of one column, not across two", "\"tangerine harbor\"", true},
      {"phrase in the preview and in a body", "\"harbor lantern\"", true},
      {"phrase, its last word a prefix of a longer", "\"tangerine harb\"", true},
      {"two phrases, in two columns", "\"tangerine harbor\" \"lantern fog\"", true},
      {"two phrases, one across two columns", "\"tangerine harbor\" \"harbor lantern\"",
       false},
      {"phrase of the body", "body:\"harbor lantern\"", true},
      {"phrase of the subject", "subject:\"tangerine harbor\"", true},
      {"negated", "-the meeting", true},
      {"negated, all words", "NOT mint", true},
      {"field", "subject:meeting", true},
      {"field the word is not in", "from:meeting", false},
      {"sender", "from:ann", true},
      {"two words in different fields", "meeting quarterly", true},
      {"word and a condition", "the is:unread", true},
      {"outside ASCII", "café", true},
      {"one letter", "q", true},
      {"one letter beside a longer word", "quarterly r", true},
      {"one letter before a longer word", "r quarterly", true},
      {"nothing found", "nowherezzz", false},
  };
  for (const auto& c : cases) {
    for (const std::string scope : {"", "w-inbox"}) {
      for (int64_t limit : {1, 50, 200}) {
        // Both settings must give the same page: 16000 is more than the 3504 messages stored,
        // while 40 is fewer than the rows of a page of 50 or 200.
        for (int64_t walk : {16000, 40}) {
          SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\" in '" + scope + "', limit " +
                       std::to_string(limit) + ", walk " + std::to_string(walk));
          const auto want = reference(c.text, scope, limit);
          // The flag speaks of the whole cache, so a search narrowed to one folder isn't held to
          // it.
          if (scope.empty() && limit == 200) {
            EXPECT_EQ(!want.empty(), c.some);
          }
          model::ListSource::Search search{c.text, std::nullopt, std::nullopt};
          if (!scope.empty()) search.folder = scope;
          auto page =
              list_messages(db(), model::ListSource{search}, false, limit, ListPlan{walk});
          ASSERT_TRUE(page.ok()) << page.error().full();
          EXPECT_EQ(ids(*page), want);
        }
      }
    }
  }
}

}  // namespace
}  // namespace store
