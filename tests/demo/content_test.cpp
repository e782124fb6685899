/*
 * Pins down the generated demo content, from single random steps through templates and bodies to
 * whole mailboxes seeded into a SQLite cache. Everything is drawn from generators seeded by
 * mailbox or message, so one extra or missing draw shifts what follows it, and several tests guard
 * just that. Seeding commits mail in parts and keeps a setting while it is unfinished; the tests
 * stop it with a trigger, run it again and check what was kept. One test compares digests of whole
 * tables, so a change of content anywhere in them shows up.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sqlite3.h>
#include <filesystem>
#include <map>

#include "demo/content.hpp"
#include "util/time.hpp"

#include <date/tz.h>
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;

namespace {

TEST(DemoRng, XorShiftSteps) {
  demo::DemoRng rng(1);
  // From state 1, a left shift by 13, a right shift by 7 and a left shift by 17, each xored in,
  // give 8193, 8257 and 1082269761.
  EXPECT_EQ(rng.next(), 1082269761u);
  EXPECT_EQ(demo::mailbox_seed(1), 0x123456789ABCull ^ 0x9E3779B97F4A7C15ull);
  EXPECT_EQ(demo::message_seed("") , 7u);
  // The hash starts at 7; each character multiplies by 131 and is xored in. For a: 7 * 131 = 917,
  // xor 97 is 1012, and the last bit makes it 1013. Setting that bit keeps the seed from being 0,
  // a state xorshift can never leave.
  EXPECT_EQ(demo::message_seed("a"), ((7u * 131u) ^ 'a') | 1u);
}

// A template without placeholders still uses two draws. What comes after it therefore doesn't
// depend on which template was picked.
TEST(DemoTemplates, AlwaysDrawTwiceAndRepeatTheNumber) {
  demo::DemoRng a(99), b(99);
  EXPECT_EQ(demo::expand_template("W-9 request", a), "W-9 request");
  b.next();
  b.next();
  EXPECT_EQ(a.state, b.state);
  demo::DemoRng c(5);
  std::string s = demo::expand_template("{n} and {n} in {month}", c);
  auto first = s.substr(0, 4);
  // The number has four digits and the joining text five characters, so the second copy starts at
  // 4 + 5 = 9. Both must be the same number, not two draws.
  EXPECT_EQ(s.substr(9, 4), first);
  EXPECT_NE(s.find(" in "), std::string::npos);
}

// Cells are taken as markup and not escaped, so a caller can pass bold text or a link, and has to
// hand over plain text already escaped.
TEST(DemoTemplates, TableCellsGoInUnchanged) {
  EXPECT_EQ(demo::html_table({"A"}, {{"<b>x</b>"}}),
            "<table border=\"1\" cellpadding=\"4\" style=\"border-collapse:collapse\"><thead><tr><th>A</th></tr>"
            "</thead><tbody><tr><td><b>x</b></td></tr></tbody></table>");
}

// Pairs a text the body must contain with one it must lack, so a case shows both that its section
// was chosen and that another one wasn't.
struct BodyCase {
  std::string subject;
  const char* must_hold;
  const char* must_not_hold;
};

TEST(DemoBodies, SectionsFollowTheBaseSubject) {
  const BodyCase cases[] = {
      {"RE: RE: Budget variance for May", "Variance summary by line:", "Invoice INV-"},
      {"Invoice 1234 for approval", "Variance summary by line:", "Invoice INV-"},
      {"Dispute: invoice INV-1234", "summary:</p><table", "Variance summary"},
      {"Weekly digest: 12 updates", "Unsubscribe</a>", "Variance summary"},
      {"RE: Your verification code", "Your verification code is <b>", "Variance summary"},
      {"[Ticket #1234] MFA reset needed", "Ticket details:", "Variance summary"},
      {"Lunch Thursday?", "Thanks,", "<table border=\"1\""},
  };
  for (const auto& c : cases) {
    // Each case starts from the same seed, so the bodies differ through the subject alone.
    demo::DemoRng rng(42);
    std::string body = demo::body_html(rng, "Morgan", "Priya", c.subject);
    EXPECT_NE(body.find(c.must_hold), std::string::npos) << c.subject;
    EXPECT_EQ(body.find(c.must_not_hold), std::string::npos) << c.subject;
    // The two closing tags are 7 characters each, which makes 14.
    EXPECT_EQ(body.substr(body.size() - 14), "</body></html>") << c.subject;
  }
}

TEST(DemoBodies, RepliesQuoteTheBaseSubjectAndVerificationSkipsFillerOnlyWhenUnprefixed) {
  demo::DemoRng rng(7);
  std::string reply = demo::body_html(rng, "Morgan", "Priya", "RE: RE: Budget variance for May");
  EXPECT_NE(reply.find("<b>Subject:</b> Budget variance for May</div>"), std::string::npos);
  // Equal seeds leave the RE: prefix as the one difference between the two bodies.
  demo::DemoRng r1(3), r2(3);
  std::string plain = demo::body_html(r1, "Morgan", "CodeHost", "Your verification code");
  std::string quoted = demo::body_html(r2, "Morgan", "CodeHost", "RE: Your verification code");
  // Looks for any of the stock paragraphs at the start of a body paragraph, whichever one the draw
  // picked.
  auto has_filler = [](const std::string& b) {
    for (const auto& p : demo::PARAGRAPHS)
      if (b.find("<p class=MsoNormal>" + p) != std::string::npos) return true;
    return false;
  };
  EXPECT_FALSE(has_filler(plain));
  EXPECT_TRUE(has_filler(quoted)) << "the skip looks at the subject as given";
  // This marker belongs to the quoted earlier message, which is added only when the subject has a
  // reply prefix.
  EXPECT_EQ(plain.find("divRplyFwdMsg"), std::string::npos);
  EXPECT_NE(quoted.find("divRplyFwdMsg"), std::string::npos);
}

TEST(DemoBodies, SignerMatchesThePeopleTable) {
  demo::DemoRng a(1), b(1), c(1);
  // A first name found in the table is signed with the full name, and an empty one falls back to
  // the first entry. A sender who isn't in the table signs as given, with the title at 8 % 5 = 3.
  EXPECT_NE(demo::body_html(a, "x", "Priya", "Lunch Thursday?").find("Priya Raman</span>"), std::string::npos);
  EXPECT_NE(demo::body_html(b, "x", "", "Lunch Thursday?").find(std::string(demo::PEOPLE[0].name) + "</span>"),
            std::string::npos);
  std::string robot = demo::body_html(c, "x", "CodeHost", "Lunch Thursday?");
  EXPECT_NE(robot.find("<b><span style=\"font-size:11pt;color:#1F497D\">CodeHost</span>"), std::string::npos);
  EXPECT_NE(robot.find(std::string(demo::SIGNATURE_TITLES[8 % 5])), std::string::npos);
}

// Owns a temporary folder and deletes it with everything inside. Declare it before the store that
// lives in it: locals are destroyed in reverse order, so the database closes before its folder
// goes.
class TempCache {
 public:
  TempCache() {
    std::string tmpl = (fs::temp_directory_path() / "tv-demo-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  ~TempCache() { fs::remove_all(dir_); }
  std::string file(const char* name) const { return (fs::path(dir_) / name).string(); }

 private:
  std::string dir_;
};

// Adds a mailbox and returns it as stored, with the id the database gave it. In a new database the
// first one gets 1, which the demo-1- ids in these tests count on.
store::Mailbox add(store::Store& db, std::string_view addr, std::string_view name, store::MailboxKind kind) {
  auto id = store::add_mailbox(db, addr, name, kind, 12);
  EXPECT_TRUE(id.ok());
  auto mb = store::get_mailbox(db, *id);
  return **mb;
}

// Seeds mb as a program closed amid the seed would: every write fails once
// the cache holds `stored` messages.
void seed_stopped_at(store::Store& db, const store::Mailbox& mb, int stored) {
  // The check runs before each insert, so with 500 the first 500 rows go in and the next one
  // fails; with 0 even the first is refused. A TEMP trigger belongs to this connection and leaves
  // nothing in the database file.
  ASSERT_TRUE(db.db()
                  .exec("CREATE TEMP TRIGGER stop_seed BEFORE INSERT ON messages "
                        "WHEN (SELECT count(*) FROM messages) >= " +
                        std::to_string(stored) + " BEGIN SELECT RAISE(ABORT, 'stopped'); END")
                  .ok());
  EXPECT_FALSE(demo::seed_mailbox(mb, db).ok());
  // Without this the next seed on the same store would be stopped as well.
  ASSERT_TRUE(db.db().exec("DROP TRIGGER stop_seed").ok());
}

TEST(DemoSeed, SameMailboxIdGivesTheSameContent) {
  TempCache tmp;
  auto a = store::open(tmp.file("a.db"));
  auto b = store::open(tmp.file("b.db"));
  ASSERT_TRUE(a.ok() && b.ok());
  // Each database is new, so the mailbox has id 1 in both, and the same id must lead to the same
  // mail.
  auto ma = add(*a, demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared);
  auto mb = add(*b, demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared);
  ASSERT_TRUE(demo::seed_mailbox(ma, *a).ok());
  auto folders = demo::seed_mailbox(mb, *b);
  ASSERT_TRUE(folders.ok()) << folders.error().full();
  auto ids_a = store::message_ids_in_folder(*a, "demo-1-inbox");
  auto ids_b = store::message_ids_in_folder(*b, "demo-1-inbox");
  ASSERT_TRUE(ids_a.ok() && ids_b.ok());
  EXPECT_EQ(ids_a->size(), 1100u);
  EXPECT_EQ(*ids_a, *ids_b);
  // Samples the first inbox message, one well past the first part of 500, and one from another
  // folder.
  for (const char* id : {"demo-1-inbox-0", "demo-1-inbox-777", "demo-1-tickets-3"}) {
    auto x = store::get_message(*a, id);
    auto y = store::get_message(*b, id);
    ASSERT_TRUE(x.ok() && y.ok() && x->has_value() && y->has_value()) << id;
    EXPECT_EQ((*x)->subject, (*y)->subject);
    EXPECT_EQ((*x)->from_addr, (*y)->from_addr);
    EXPECT_EQ((*x)->is_read, (*y)->is_read);
    EXPECT_EQ((*x)->categories, (*y)->categories);
  }
  // A mailbox with folders is not seeded again.
  auto again = demo::seed_mailbox(ma, *a);
  ASSERT_TRUE(again.ok());
  // The second call hands back the folders already stored.
  EXPECT_EQ(again->size(), folders->size());
}

// A seed stopped after the folder list, before or amid the mail (the program
// closed or failed), is seeded whole at the next start.
TEST(DemoSeed, AStoppedSeedIsSeededAgain) {
  // 0 stops the seed before any mail is stored, 500 after the first part has gone in.
  for (const int stored_before_stop : {0, 500}) {
    SCOPED_TRACE(stored_before_stop);
    TempCache tmp;
    auto db = store::open(tmp.file("s.db"));
    ASSERT_TRUE(db.ok());
    auto mb = add(*db, demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared);
    seed_stopped_at(*db, mb, stored_before_stop);
    auto folders = demo::seed_mailbox(mb, *db);
    ASSERT_TRUE(folders.ok()) << folders.error().full();
    auto ids = store::message_ids_in_folder(*db, "demo-1-inbox");
    ASSERT_TRUE(ids.ok());
    EXPECT_EQ(ids->size(), 1100u);
    for (const auto& f : *folders)
      if (f.id == "demo-1-inbox") {
        EXPECT_EQ(f.total, 1100);
      }
    // This setting marks a seed as unfinished. It must be gone after a full one: folders alone
    // can't tell a complete mailbox from a stopped one.
    EXPECT_FALSE(store::get_setting(*db, "demo_seeding:" + std::to_string(mb.id)));
  }
}

// One digest per table of everything a cache holds (row ids included), with
// the time each body was written left out.
std::map<std::string, uint64_t> table_digests(store::Store& db) {
  std::map<std::string, uint64_t> out;
  std::vector<std::string> tables;
  {
    // Virtual tables are left out because the search index keeps its data in ordinary tables, the
    // msg_fts_ ones, which are listed and digested. SQLite's own tables are skipped too.
    auto list = db.db().prepare(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
        "AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name");
    EXPECT_TRUE(list.ok());
    while (*list->step()) tables.push_back(*list->text(0));
  }
  for (const auto& table : tables) {
    auto rows = db.db().prepare("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
    // Tables made without row ids reject the first query; they are read in the order of their
    // first two columns instead. A fixed order matters, since the digest depends on it.
    if (!rows.ok()) rows = db.db().prepare("SELECT * FROM \"" + table + "\" ORDER BY 1, 2");
    EXPECT_TRUE(rows.ok()) << table;
    if (!rows.ok()) continue;
    sqlite3_stmt* st = rows->handle();
    uint64_t h = 1469598103934665603ull;
    // Each byte is xored in and the sum then multiplied, so the same bytes in another order give
    // another digest.
    auto mix = [&h](const void* data, size_t n) {
      for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    bool any = false;
    while (*rows->step()) {
      any = true;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (table == "bodies" && std::string_view(sqlite3_column_name(st, c)) == "fetched")
          continue;
        // The type is hashed along with the value, so NULL differs from an empty text and the
        // number 1 from the text 1. It is read before the blob call, which may convert the value
        // and leave its type undefined.
        const unsigned char type = static_cast<unsigned char>(sqlite3_column_type(st, c));
        mix(&type, 1);
        // The pointer is null for NULL and for empty values alike, and the length is then taken as
        // 0.
        const void* blob = sqlite3_column_blob(st, c);
        mix(blob, blob ? static_cast<size_t>(sqlite3_column_bytes(st, c)) : 0);
        // Ends the column, as the other mark ends the row. Without them, ab followed by c would
        // hash like a followed by bc.
        mix("\x1f", 1);
      }
      mix("\x1e", 1);
    }
    // Empty tables are left out, so the expected list names only those the seed fills.
    if (any) out[table] = h;
  }
  return out;
}

// The seeded events fall on local days: one zone wherever the test runs.
[[maybe_unused]] const bool kUtc = ::setenv("TZ", "UTC", 1) == 0;

// What the demo seeds, to the byte, as the window tests and these tests were
// written against; the figures come from the seed that built every
// mailbox's mail in memory before writing any of it.
TEST(DemoSeed, ContentIsUnchanged) {
  TempCache tmp;
  auto db = store::open(tmp.file("d.db"));
  ASSERT_TRUE(db.ok());
  demo::SeedOptions at;
  // A fixed time keeps every seeded date in place; with the real clock the digests would change
  // from run to run.
  at.now = 1'800'000'000;
  // The order is part of the expected content: it gives the mailboxes their ids, and these go into
  // the seeds and the message ids.
  for (auto [addr, name, kind] :
       {std::tuple{demo::kUserAddress, demo::kUserName, store::MailboxKind::Primary},
        {demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared},
        {demo::kBillingAddress, demo::kBillingName, store::MailboxKind::Shared}}) {
    auto seeded = demo::seed_mailbox(add(*db, addr, name, kind), *db, at);
    ASSERT_TRUE(seeded.ok()) << seeded.error().full();
  }
  // Row ids are part of each digest, so the same rows written in another order no longer match.
  const std::map<std::string, uint64_t> expected = {
      {"addr_book", 7658656436730231668ull},     {"bodies", 7466536572127577382ull},
      {"contacts", 11167694416245211681ull},     {"events", 1565920272253419133ull},
      {"folders", 16132180477330768880ull},      {"mailboxes", 5241377650525582723ull},
      {"messages", 13387896505830335795ull},     {"msg_fts_config", 17725491878716768293ull},
      {"msg_fts_data", 15016205657699719493ull}, {"msg_fts_docsize", 8631247761873506824ull},
      {"msg_fts_idx", 11955981612840337789ull},  {"tasks", 6163055980623058291ull},
  };
  const auto got = table_digests(*db);
  // Collects the digests in the form of the table above, so a failure prints entries that can be
  // compared line by line.
  std::string all;
  for (const auto& [table, digest] : got)
    all += "      {\"" + table + "\", " + std::to_string(digest) + "ull},\n";
  EXPECT_EQ(got, expected) << all;
}

// Each part is committed before the next is built, so the window can show
// the newest inbox mail while the rest is still being made; the first part
// comes with the folders and its counts.
TEST(DemoSeed, EachPartIsStoredBeforeTheNextIsBuilt) {
  TempCache tmp;
  auto db = store::open(tmp.file("p.db"));
  ASSERT_TRUE(db.ok());
  auto mb = add(*db, demo::kUserAddress, demo::kUserName, store::MailboxKind::Primary);
  std::vector<size_t> stored_after;
  demo::SeedOptions o;
  // Called after each part with the number of messages built and stored so far; equal numbers mean
  // that nothing waits in memory.
  o.after_part = [&](size_t built, size_t stored) {
    EXPECT_EQ(built, stored) << "built ahead of what is stored";
    // Later calls note their count and leave; the checks below describe the first part only.
    if (!stored_after.empty()) return void(stored_after.push_back(stored));
    stored_after.push_back(stored);
    auto folders = store::folders_of_mailbox(*db, mb.id);
    ASSERT_TRUE(folders.ok());
    EXPECT_EQ(folders->size(), 12u);
    auto inbox = store::get_folder(*db, "demo-1-inbox");
    ASSERT_TRUE(inbox.ok() && inbox->has_value());
    // The full inbox has 2600 messages, but the folder must show the 500 stored so far, not a
    // total that is still to come.
    EXPECT_EQ((*inbox)->total, 500);
    EXPECT_TRUE(store::get_message(*db, "demo-1-inbox-0")->has_value()) << "the newest first";
    // The mark is in place while parts are still missing, so a stop at this point is noticed at
    // the next start.
    EXPECT_TRUE(store::get_setting(*db, "demo_seeding:1"));
  };
  ASSERT_TRUE(demo::seed_mailbox(mb, *db, o).ok());
  ASSERT_GE(stored_after.size(), 2u);
  // Each part but the last holds 500 messages, so the counts run 500, 1000, 1500 and on. The last
  // may be smaller and is compared with the cache's own count instead.
  for (size_t i = 0; i + 1 < stored_after.size(); ++i) EXPECT_EQ(stored_after[i], 500 * (i + 1));
  auto sizes = store::mailbox_cache_size(*db, mb.id);
  ASSERT_TRUE(sizes.ok());
  EXPECT_EQ(static_cast<int64_t>(stored_after.back()), sizes->first);
}

// The window shows the first part while the rest is made, so a user can
// move mail before a stopped seed resumes: what was stored stays theirs.
TEST(DemoSeed, AResumedSeedLeavesStoredMailAsTheUserLeftIt) {
  TempCache tmp;
  auto db = store::open(tmp.file("r.db"));
  ASSERT_TRUE(db.ok());
  auto mb = add(*db, demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared);
  // Leaves the first 500 inbox messages stored and the rest of the mailbox missing.
  seed_stopped_at(*db, mb, 500);
  // Written straight to the table, as if the message had been moved and changed between the two
  // runs.
  ASSERT_TRUE(db->db()
                  .exec("UPDATE messages SET folder_id='demo-1-deleted', subject='Moved' "
                        "WHERE id='demo-1-inbox-0'")
                  .ok());
  auto folders = demo::seed_mailbox(mb, *db);
  ASSERT_TRUE(folders.ok()) << folders.error().full();
  auto moved = store::get_message(*db, "demo-1-inbox-0");
  ASSERT_TRUE(moved.ok() && moved->has_value());
  EXPECT_EQ((*moved)->folder_id, "demo-1-deleted");
  EXPECT_EQ((*moved)->subject, "Moved");
  std::map<std::string, int64_t> totals;
  for (const auto& f : *folders) totals[f.id] = f.total;
  // One of the 1100 inbox messages was moved away, leaving 1099, and Deleted Items counts it on
  // top of its own. Writing the message again would undo the move.
  EXPECT_EQ(totals["demo-1-inbox"], 1099);
  EXPECT_EQ(totals["demo-1-deleted"], 41);
  // Ids count from 0, so 1099 is the last inbox message, far beyond the 500 stored before the
  // stop.
  EXPECT_TRUE(store::get_message(*db, "demo-1-inbox-1099")->has_value())
      << "the rest was not seeded";
}

TEST(DemoSeed, PrimaryMailboxQuantitiesAndRules) {
  TempCache tmp;
  auto db = store::open(tmp.file("c.db"));
  ASSERT_TRUE(db.ok());
  auto mb = add(*db, demo::kUserAddress, demo::kUserName, store::MailboxKind::Primary);
  auto folders = demo::seed_mailbox(mb, *db);
  ASSERT_TRUE(folders.ok()) << folders.error().full();
  std::map<std::string, int64_t> totals;
  for (const auto& f : *folders) totals[f.id] = f.total;
  EXPECT_EQ(totals["demo-1-inbox"], 2600);
  EXPECT_EQ(totals["demo-1-sent"], 433);
  EXPECT_EQ(totals["demo-1-archive"], 650);
  EXPECT_EQ(totals["demo-1-deleted"], 40);
  EXPECT_EQ(totals["demo-1-junk"], 12);
  EXPECT_EQ(totals["demo-1-drafts"], 0);
  EXPECT_EQ(totals["demo-1-outbox"], 0);
  EXPECT_EQ(folders->size(), 12u);

  // The sync pass prunes mail older than the mailbox keeps: none of the
  // seed may be that old, or the first pass takes back what it showed.
  auto before = store::mailbox_cache_size(*db, mb.id);
  ASSERT_TRUE(store::prune_mailbox(*db, mb).ok());
  auto after = store::mailbox_cache_size(*db, mb.id);
  ASSERT_TRUE(before.ok() && after.ok());
  EXPECT_EQ(after->first, before->first);

  // Read after seeding, so ages come out slightly larger than the seed meant them. The extra 60
  // seconds in the limits below absorb that.
  const int64_t now = store::unix_now();
  auto sent = store::message_ids_in_folder(*db, "demo-1-sent");
  ASSERT_TRUE(sent.ok());
  for (const auto& id : *sent) {
    auto m = store::get_message(*db, id);
    ASSERT_TRUE(m.ok() && m->has_value());
    EXPECT_TRUE((*m)->is_read);
    EXPECT_EQ((*m)->from_addr, demo::kUserAddress);
  }
  auto inbox = store::message_ids_in_folder(*db, "demo-1-inbox");
  ASSERT_TRUE(inbox.ok());
  for (const auto& id : *inbox) {
    auto m = **store::get_message(*db, id);
    const int64_t age = now - m.received;
    // Unread mail may be at most four days old; anything older in the inbox must be read.
    if (age > 4 * 86400 + 60) {
      EXPECT_TRUE(m.is_read) << id;
    }
    auto body = store::get_body(*db, id);
    ASSERT_TRUE(body.ok());
    // Past 120 days a message comes without a body, which is then made when someone asks for it.
    if (age > 120 * 86400 + 60) {
      EXPECT_FALSE(body->has_value()) << id;
    }
    if (body->has_value()) {
      for (const auto& a : (*body)->attachments) {
        // Each attachment has the suffix -a0, so a seeded message carries one at most. Sizes cover
        // 2,000,000 values, from 20000 to 2019999.
        EXPECT_EQ(a.id, id + "-a0");
        EXPECT_GE(a.size, 20000);
        EXPECT_LE(a.size, 2019999);
      }
    }
  }
}

}  // namespace

namespace {

TEST(DemoSeed, EventsTasksAndContacts) {
  // The generators need no store: a mailbox with its id, address and name filled in by hand is
  // enough.
  store::Mailbox mb;
  mb.id = 1;
  mb.address = std::string(demo::kUserAddress);
  mb.display_name = std::string(demo::kUserName);
  demo::DemoRng rng(demo::mailbox_seed(1));
  const int64_t now = 1765800000;
  auto events = demo::generate_events(rng, mb, now);
  ASSERT_FALSE(events.empty());
  auto zone = util::local_zone();
  for (const auto& e : events) {
    if (e.start == 0) continue;  // a daylight-saving gap or overlap
    // Weekday and hour are rules of local time, so the UTC start is converted before either is
    // checked.
    auto local = zone->to_local(date::sys_seconds(std::chrono::seconds(e.start)));
    auto day = date::floor<date::days>(local);
    date::weekday wd(day);
    EXPECT_NE(wd, date::Saturday) << e.id;
    EXPECT_NE(wd, date::Sunday) << e.id;
    if (e.all_day) continue;
    auto tod = date::make_time(local - day);
    EXPECT_GE(tod.hours().count(), 8) << e.id;
    // Starts run from 8:00 to 16:30 on the full or half hour; 16:30 passes, 17:00 does not.
    EXPECT_TRUE(tod.hours().count() < 16 || (tod.hours().count() == 16 && tod.minutes().count() <= 30)) << e.id;
    EXPECT_TRUE(tod.minutes().count() == 0 || tod.minutes().count() == 30) << e.id;
    // Takes the number that follows -e in the id, so an id ending in -e70 gives 70. All-day events
    // were skipped above and aren't held to this range.
    const int mid = std::stoi(e.id.substr(e.id.find("-e") + 2));
    EXPECT_GE(mid, 65);
    EXPECT_LE(mid, 169);
  }
  auto tasks = demo::generate_tasks(1, now);
  ASSERT_EQ(tasks.size(), 8u);
  std::vector<int64_t> offsets;
  for (const auto& t : tasks)
    if (t.due) offsets.push_back((*t.due - now) / 86400);
  // Days from now in list order, negative for overdue. Eight tasks give six values, so two have no
  // due date.
  EXPECT_EQ(offsets, (std::vector<int64_t>{-2, -1, 1, 2, 4, 5}));
  EXPECT_TRUE(tasks[5].completed);
  EXPECT_EQ(tasks[3].importance, model::Importance::High);
  auto contacts = demo::generate_contacts(1);
  ASSERT_EQ(contacts.size(), 20u);
  EXPECT_EQ(contacts[7].company, "blue harbor");
  EXPECT_EQ(contacts[0].phones.front(), "+1 (555) 0100-1000");
  // Contact 19 shows the pattern: the middle group grows by 1 per contact, 100 + 19 = 119, and the
  // last by 37, 1000 + 19 * 37 = 1703.
  EXPECT_EQ(contacts[19].phones.front(), "+1 (555) 0119-1703");
}

}  // namespace
