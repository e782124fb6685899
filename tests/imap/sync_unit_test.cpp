// The pure parts of sync, fetch and server rules, and the exact commands of
// sync and folder changes against the scripted fake server.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sync.hpp"
#include "fake_imap.hpp"
#include "imap/backend.hpp"
#include "imap/changes.hpp"
#include "imap/commands.hpp"
#include "imap/fetch.hpp"
#include "imap/folder_changes.hpp"
#include "imap/ids.hpp"
#include "imap/secrets.hpp"
#include "imap/sync.hpp"
#include "imap/vnr.hpp"
#include "servers.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/sync_marks.hpp"
#include "stub_ews.hpp"
#include "util/unicode.hpp"

namespace imap {
namespace {

using testing::FakeImap;
using testing::FakeImapServer;
using testing::TempDir;

// Each case pairs an optional lower time bound in Unix seconds with the search text it must give.
// The bound is cut down to its UTC day: 1772668800 is midnight on 5 March 2026, and an hour more
// still gives that day. Rounding goes towards the past, so -1 falls on the last day of 1969 and
// not on the epoch.
TEST(ImapSyncPure, SearchCriterion) {
  struct Case {
    // Without a bound the criterion is ALL. A bound of 0 is a real date, so the two must not be
    // folded into one. INT64_MAX and INT64_MIN have no calendar date that fits, and both fall back
    // to the epoch day.
    std::optional<int64_t> since;
    std::string want;
  } cases[] = {
      {std::nullopt, "ALL"},
      {0, "SINCE 01-Jan-1970"},
      {1772668800 + 3600, "SINCE 05-Mar-2026"},
      {-1, "SINCE 31-Dec-1969"},
      {INT64_MAX, "SINCE 01-Jan-1970"},
      {INT64_MIN, "SINCE 01-Jan-1970"},
  };
  for (const auto& c : cases) EXPECT_EQ(search_criterion(c.since), c.want);
}

// The sync state travels as a small JSON text. Writing and reading back must give the same four
// numbers, and a text that can't be read counts as a default state instead of an error, so a
// folder whose stored token is unusable is treated as one with no known figures.
TEST(ImapSyncPure, TokensReadBackOrCountAsZeros) {
  // The four values are in the order of the keys v, n, m and e. They all differ, so two swapped
  // fields would show up in the exact text below.
  model::State s{7, 12, 99, 11};
  EXPECT_EQ(state_token(s), "{\"v\":7,\"n\":12,\"m\":99,\"e\":11}");
  EXPECT_EQ(stored_state(state_token(s)), s);
  // An extra key is ignored, so a token that carries more than these four values still reads back.
  EXPECT_EQ(stored_state("{\"v\":7,\"n\":12,\"m\":99,\"e\":11,\"x\":1}"), s);
  // The rejected texts are an empty one, one that isn't JSON, one that lacks e, and one with a
  // negative v. A missing or negative number spoils the whole token: the values that could be read
  // are dropped too, since a half-filled state could match a server's figures by chance.
  for (const char* bad :
       {"", "delta-link", "{\"v\":7,\"n\":12,\"m\":99}", "{\"v\":-1,\"n\":1,\"m\":1,\"e\":1}"})
    EXPECT_EQ(stored_state(std::string(bad)), model::State{}) << bad;
  // A folder with no token at all gives the same zeros as a broken one.
  EXPECT_EQ(stored_state(std::nullopt), model::State{});
}

// The number after "part:" may be 0 and may carry a plus sign. A minus sign, a lone plus, trailing
// letters, a missing or different prefix and a number too large to hold each give no value, never
// a partly read number such as 2 from "part:2a".
TEST(ImapFetchPure, AttachmentIds) {
  EXPECT_EQ(parse_attachment_id("part:2"), 2u);
  EXPECT_EQ(parse_attachment_id("part:+2"), 2u);
  EXPECT_EQ(parse_attachment_id("part:0"), 0u);
  for (const char* bad : {"part:", "part:x", "part:-1", "part:+", "part:2a", "file:2", "2",
                          "part:99999999999999999999999"})
    EXPECT_FALSE(parse_attachment_id(bad)) << bad;
}

TEST(ImapChangesPure, GroupingKeepsIdOrderAndSkipsOtherIds) {
  // An id reads as imap, mailbox, UIDVALIDITY, UID and folder name, divided by colons. The name is
  // what remains after the fourth colon, which is why "Work:Old" keeps its own colon. The UIDs 9
  // and 2 stay in the order given instead of being sorted, and "AAMk", which lacks the prefix, is
  // dropped without an error.
  auto g = group_by_folder({"imap:1:5:9:INBOX", "AAMk", "imap:1:5:3:Work:Old", "imap:1:5:2:INBOX"});
  EXPECT_EQ(g, (FolderGroups{{"INBOX", {9, 2}}, {"Work:Old", {3}}}));
}

// A scratch cache with one mailbox and its INBOX.
class ImapSyncFake : public ::testing::Test {
 protected:
  // Opens a new database for each test and files the mailbox before the folder, because the
  // folder's id is built from the mailbox's id. Tests that need an earlier sync state set
  // folder_.delta afterwards; that changes just the copy handed to sync_headers, not the stored
  // folder row.
  void SetUp() override {
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(*opened));
    auto id = store::add_mailbox(*store_, "me@example.com", "Me", store::MailboxKind::Imap, 0);
    ASSERT_TRUE(id.ok());
    // The lookup gives a result that holds an optional, hence the two dereferences. The row was
    // added on the lines above, so it is there.
    mailbox_ = **store::get_mailbox(*store_, *id);
    folder_.id = folder_id(mailbox_.id, "INBOX");
    folder_.mailbox_id = mailbox_.id;
    folder_.name = "Inbox";
    folder_.well_known = "inbox";
    ASSERT_TRUE(store::sync_folders(*store_, mailbox_.id, {folder_}).ok());
  }
  // Puts a bare INBOX row in the cache as if an earlier sync had stored it. The validity is part
  // of the id: a row cached under 4 belongs to an older numbering than the 5 that select_answer
  // reports, even when the UIDs are equal. The row gets no flags, so a message starts out unread.
  void cache(uint32_t validity, uint32_t uid, std::vector<std::string> tags = {}) {
    store::Message m;
    m.id = message_id(mailbox_.id, validity, uid, "INBOX");
    m.mailbox_id = mailbox_.id;
    m.folder_id = folder_.id;
    m.conversation_id = m.id;
    m.categories = std::move(tags);
    ASSERT_TRUE(store::upsert_messages(*store_, {m}).ok());
  }
  // Gives the same id that cache() and the sync build for an INBOX message, so tests can compare
  // rows by UIDVALIDITY and UID.
  std::string id(uint32_t validity, uint32_t uid) {
    return message_id(mailbox_.id, validity, uid, "INBOX");
  }
  // What one sync did, seen from both sides: the pages it handed to the callback and the commands
  // the server received. Entry i of kinds belongs to entry i of calls, and each call pairs the
  // rows with the ids to remove.
  struct Outcome {
    Result<std::string> token = std::string();
    std::vector<std::pair<std::vector<store::Message>, std::vector<std::string>>> calls;
    std::vector<engine::PageKind> kinds;  // of each call
    std::vector<std::string> sent;
  };
  // Runs one whole sync of INBOX against a fake server set up by config and stores the pages in
  // the fixture's cache, so a second run in the same test starts from what the first one left. The
  // clock is passed in as a fixed number, which keeps the age limits for bodies independent of the
  // day the test runs.
  Outcome run(FakeImap config, int64_t now = 1'800'000'000, const SyncLimits& limits = {}) {
    FakeImapServer server(std::move(config));
    Outcome out;
    auto s = connect(server.params(), "pw", server.options());
    // ASSERT macros return without a value and so can't be used in a function that returns an
    // Outcome. EXPECT records the failure and the next line leaves early.
    EXPECT_TRUE(s.ok()) << s.error().full();
    if (!s.ok()) return out;
    // Forgets the commands of the login, so that the lists the tests expect can begin with SELECT.
    server.clear_commands();
    engine::PageFn on_page =
        [&](std::vector<store::Message> rows, const std::vector<std::string>& removed,
            std::vector<store::MessageBody> bodies, engine::PageKind kind) -> util::Status {
      // The rows are copied here before the store takes them by move below. Recording them
      // afterwards would leave moved-from messages in calls.
      out.calls.emplace_back(rows, removed);
      out.kinds.push_back(kind);
      // Pages really go to the store, not just to the record. That lets tests ask has_body
      // afterwards, and its status goes back to the sync as the callback's result.
      return engine::store_page(*store_, folder_.id, std::move(rows), removed, std::move(bodies));
    };
    // No lower time bound is given, which is why the searches in these tests read "UID SEARCH
    // UNDELETED ALL".
    out.token =
        sync_headers(*s, "INBOX", folder_, *store_, std::nullopt, on_page, mailbox_, now, limits);
    out.sent = server.commands();
    return out;
  }
  // A SELECT answer with UIDVALIDITY 5, UIDNEXT 9 and HIGHESTMODSEQ 40, the figures that the
  // tokens and ids in the tests are built around. The extra lines must be complete, with their own
  // line ends, and go before the tagged line, because that one ends the answer.
  static std::string select_answer(const std::string& extra, const std::string& exists = "2") {
    return "* " + exists +
           " EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n* OK [UIDNEXT 9] n\r\n"
           "* OK [HIGHESTMODSEQ 40] m\r\n" +
           extra + "{tag} OK [READ-WRITE] selected\r\n";
  }

  // Declared before store_ so that it is destroyed after it: members go in reverse order, and the
  // database is closed while its directory still exists.
  TempDir dir_;
  std::optional<store::Store> store_;
  store::Mailbox mailbox_;
  store::Folder folder_;
};

TEST_F(ImapSyncFake, AnEmptyFolderReportsEveryCachedMessageRemovedWithoutSearching) {
  // One row has the current UIDVALIDITY and one an older one. Both have to be reported, so the
  // removal can't be limited to ids of the current numbering.
  cache(5, 1);
  cache(4, 2);
  FakeImap config;
  config.capabilities = "IMAP4rev1 CONDSTORE ENABLE";
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("", "0");
    return "";
  };
  auto out = run(config);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  // The token takes v, n and m from the SELECT answer, and e is its EXISTS count of 0. An empty
  // folder gets a full token like any other.
  EXPECT_EQ(*out.token, "{\"v\":5,\"n\":9,\"m\":40,\"e\":0}");
  // EXISTS 0 already says that nothing is left, so SELECT must be the only command.
  EXPECT_EQ(out.sent, (std::vector<std::string>{"SELECT \"INBOX\""}));
  ASSERT_EQ(out.calls.size(), 1u);
  auto removed = out.calls[0].second;
  // The test doesn't depend on the order in which the removed ids come. After sorting, the id with
  // validity 4 comes before the one with 5.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{id(4, 2), id(5, 1)}));
}

TEST_F(ImapSyncFake, SameTokenWithoutCondstoreStillCompares) {
  // These are exactly the figures that select_answer will give: 5, 9, 40 and two messages. Equal
  // figures must not be taken to mean "nothing changed" here, because the server doesn't offer
  // CONDSTORE and a flag can change without any of the other numbers moving.
  folder_.delta = "{\"v\":5,\"n\":9,\"m\":40,\"e\":2}";
  cache(5, 1);
  FakeImap config;
  config.capabilities = "IMAP4rev1";
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("");
    // The search finds one message although EXISTS says two. It asks for UNDELETED mail, so its
    // result may be smaller than the folder's count.
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1\r\n{tag} OK\r\n";
    if (cmd == "UID FETCH 1 (UID FLAGS)") return "* 1 FETCH (UID 1 FLAGS (\\Seen))\r\n{tag} OK\r\n";
    return "";
  };
  auto out = run(config);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  EXPECT_EQ(out.sent, (std::vector<std::string>{"SELECT \"INBOX\"", "UID SEARCH UNDELETED ALL",
                                                "UID FETCH 1 (UID FLAGS)"}));
  ASSERT_EQ(out.calls.size(), 1u);
  // The cached row was unread, so the read state can only have come from the FLAGS answer.
  EXPECT_TRUE(out.calls[0].first[0].is_read);
  // No message is new, so the page is marked as one that carries flags alone and no headers.
  EXPECT_EQ(out.kinds, std::vector<engine::PageKind>{engine::PageKind::FlagsOnly});
}

// A folder too large for its search to answer in one line (the client
// reads none over a megabyte) is searched in UID ranges, and every range's
// mail is fetched.
TEST_F(ImapSyncFake, ALargeFolderIsSearchedInRanges) {
  constexpr uint32_t kMessages = 150'000;
  // Builds a complete SEARCH answer for a run of UIDs with both ends included.
  auto uids = [](uint32_t from, uint32_t to) {
    std::string line = "* SEARCH";
    for (uint32_t uid = from; uid <= to; ++uid) line += " " + std::to_string(uid);
    return line + "\r\n{tag} OK\r\n";
  };
  FakeImap config;
  // Answers both the plain search and the ranged ones, so a sync that used the plain form would
  // get a reply and be caught by the comparison of the commands below, not by a hang.
  config.other = [&](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0)
      return "* " + std::to_string(kMessages) +
             " EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n* OK [UIDNEXT " + std::to_string(kMessages + 1) +
             "] n\r\n{tag} OK [READ-WRITE] selected\r\n";
    const std::string ranged = "UID SEARCH UNDELETED ALL UID ";
    if (cmd == "UID SEARCH UNDELETED ALL") return uids(1, kMessages);  // over a megabyte
    // Takes the bounds from the end of the command. For "UID SEARCH UNDELETED ALL UID 80001:*" the
    // range is "80001:*", from is 80001, and the star stands for the highest UID, here 150000. A
    // numeric end beyond the last message is cut to it, so the fake never reports a UID that
    // doesn't exist.
    if (cmd.rfind(ranged, 0) == 0) {
      const std::string range = cmd.substr(ranged.size());
      const size_t colon = range.find(':');
      const uint32_t from = uint32_t(std::stoul(range.substr(0, colon)));
      const std::string to = range.substr(colon + 1);
      return uids(from, to == "*" ? kMessages : std::min<uint32_t>(kMessages, std::stoul(to)));
    }
    return "";  // header pages answered with nothing
  };
  SyncLimits limits;
  // With 100000 messages to a page the 150000 make just two fetches, which keeps the expected list
  // short.
  limits.page_size = 100'000;
  auto out = run(config, 1'800'000'000, limits);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  std::vector<std::string> searches, fetched;
  for (const auto& line : out.sent) {
    if (line.rfind("UID SEARCH", 0) == 0) searches.push_back(line);
    // Keeps the command up to the set of UIDs and drops the list of items, which this test doesn't
    // check.
    if (line.rfind("UID FETCH", 0) == 0) fetched.push_back(line.substr(0, line.find(" (")));
  }
  EXPECT_EQ(searches, (std::vector<std::string>{"UID SEARCH UNDELETED ALL UID 1:80000",
                                                "UID SEARCH UNDELETED ALL UID 80001:*"}));
  // Pages run from the newest mail down. The first covers the top 100000 UIDs, 50001 to 150000,
  // and so crosses the border between the two search ranges; the second takes the remaining 50000.
  // The pages are therefore cut from the joined result, not from each search on its own.
  EXPECT_EQ(fetched, (std::vector<std::string>{"UID FETCH 50001:150000", "UID FETCH 1:50000"}));
}

TEST_F(ImapSyncFake, PrefetchLimitsAndEmptyPages) {
  const int64_t now = 1'800'000'000;
  // Items: UID 4 at the size limit, 3 one byte over, 2 without a size, 1 a
  // month old; UID 5 the server doesn't return at all.
  auto date = [](int64_t t) {
    std::time_t tt = t;
    char buf[64];
    std::strftime(buf, sizeof buf, "%d-%b-%Y %H:%M:%S +0000", std::gmtime(&tt));
    return std::string(buf);
  };
  // One day old is well within the age for which bodies are fetched ahead, and 31 days is outside
  // it.
  const std::string yesterday = date(now - 86400), old = date(now - 31 * 86400);
  FakeImap config;
  config.other = [&](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("", "5");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2 3 4 5\r\n{tag} OK\r\n";
    if (cmd.find("BODY.PEEK[HEADER]") != std::string::npos) {
      std::string h = "Subject: s\r\n\r\n";
      // Builds one header record. The size argument carries its own leading space and item name,
      // so an empty string leaves RFC822.SIZE out altogether instead of sending a size of nothing.
      auto item = [&](int uid, const std::string& when, const std::string& size) {
        return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
               " FLAGS () INTERNALDATE \"" + when + "\"" + size + " BODY[HEADER] {" +
               std::to_string(h.size()) + "}\r\n" + h + ")\r\n";
      };
      // The limit is 163840 bytes and is inclusive: UID 4 has exactly that and qualifies, UID 3
      // with 163841 doesn't. UID 2 has no size, and an unknown size counts as too large. UID 1 is
      // tiny, but its age rules it out.
      return item(1, old, " RFC822.SIZE 10") + item(2, yesterday, "") +
             item(3, yesterday, " RFC822.SIZE 163841") + item(4, yesterday, " RFC822.SIZE 163840") +
             "{tag} OK\r\n";
    }
    if (cmd.find("BODY.PEEK[]") != std::string::npos) {
      std::string m = "Subject: s\r\n\r\nThe body.\r\n";
      return "* 4 FETCH (UID 4 BODY[] {" + std::to_string(m.size()) + "}\r\n" + m +
             ")\r\n{tag} OK\r\n";
    }
    return "";
  };
  auto out = run(config, now);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  // The exact command shows that UID 4 alone was asked for. Checking the stored bodies wouldn't
  // reveal a needless request for one of the others.
  EXPECT_TRUE(std::find(out.sent.begin(), out.sent.end(), "UID FETCH 4 (UID BODY.PEEK[])") !=
              out.sent.end())
      << ::testing::PrintToString(out.sent);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.kinds, std::vector<engine::PageKind>{engine::PageKind::Headers});
  // Five UIDs were found and four came back. The missing one makes no row and doesn't fail the
  // page.
  ASSERT_EQ(out.calls[0].first.size(), 4u);
  EXPECT_TRUE(store::has_body(*store_, id(5, 4)));
  EXPECT_FALSE(store::has_body(*store_, id(5, 3)));
  // The rows were recorded before they were stored, so the preview must already be filled in when
  // the page is handed over.
  for (const auto& row : out.calls[0].first)
    EXPECT_EQ(row.preview, row.id == id(5, 4) ? "The body." : "") << row.id;

  // A page the server answers with nothing is still handed over; the mail
  // cached above is no longer found, so it goes first.
  FakeImap empty;
  // Runs against the same cache, which now holds UIDs 1 to 4. The search names UID 7 alone, and
  // its header fetch brings no record.
  empty.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("", "9");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 7\r\n{tag} OK\r\n";
    return "";
  };
  auto none = run(empty, now);
  ASSERT_TRUE(none.token.ok());
  ASSERT_EQ(none.calls.size(), 2u);
  // The first call removes the four old rows. The second is the page for UID 7, with neither rows
  // nor removals.
  EXPECT_EQ(none.calls[0].second.size(), 4u);
  EXPECT_TRUE(none.calls[1].first.empty());
  EXPECT_TRUE(none.calls[1].second.empty());
}

// A server may run pipelined fetches at once, so records of a later page
// can come before an earlier fetch's end: here the body fetch of the first
// page also brings the second page's body and the third page's header.
// Each page still gets its own rows and bodies, and nothing is lost.
TEST_F(ImapSyncFake, RecordsOfLaterPagesArrivingEarlyWaitForTheirPage) {
  const int64_t now = 1'800'000'000;
  std::time_t yesterday = now - 86400;
  char when[64];
  std::strftime(when, sizeof when, "%d-%b-%Y %H:%M:%S +0000", std::gmtime(&yesterday));
  // Each header is a day old and small, so each of the three messages qualifies for having its
  // body fetched along.
  auto header = [&](int uid) {
    std::string h = "Subject: Message " + std::to_string(uid) + "\r\n\r\n";
    return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
           " FLAGS () INTERNALDATE \"" + when + "\" RFC822.SIZE 40 BODY[HEADER] {" +
           std::to_string(h.size()) + "}\r\n" + h + ")\r\n";
  };
  auto body = [](int uid) {
    std::string m =
        "Subject: Message " + std::to_string(uid) + "\r\n\r\nBody " + std::to_string(uid) + ".\r\n";
    return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " BODY[] {" +
           std::to_string(m.size()) + "}\r\n" + m + ")\r\n";
  };
  FakeImap config;
  config.other = [&](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("", "3");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2 3\r\n{tag} OK\r\n";
    // The answer to the first body fetch holds four records: its own body, the body of the second
    // page, the header of the third, and a bare flag update for UID 3. The first belongs to this
    // page, the next two must be kept for later, and the last must not become a second row for UID
    // 3.
    if (cmd == "UID FETCH 3 (UID BODY.PEEK[])")
      return body(3) + body(2) + header(1) + "* 3 FETCH (UID 3 FLAGS (\\Seen))\r\n{tag} OK\r\n";
    // This answer and the header answer for UID 1 below hold no record, because both came early. A
    // sync that dropped the early ones would lose the body of 2 and the whole row of 1.
    if (cmd == "UID FETCH 2 (UID BODY.PEEK[])") return "{tag} OK\r\n";
    if (cmd == "UID FETCH 1 (UID BODY.PEEK[])") return body(1) + "{tag} OK\r\n";
    if (cmd.find("BODY.PEEK[HEADER]") != std::string::npos) {
      // "UID FETCH " is 10 characters long, so the set of UIDs starts at index 10 and runs to the
      // next space. With one message to a page it is a single number, which the stoi below relies
      // on.
      const std::string uid = cmd.substr(10, cmd.find(' ', 10) - 10);
      return (uid == "1" ? "" : header(std::stoi(uid))) + "{tag} OK\r\n";
    }
    return "";
  };
  SyncLimits limits;
  limits.page_size = 1;
  auto out = run(config, now, limits);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  ASSERT_EQ(out.calls.size(), 3u);
  for (size_t page = 0; page < 3; ++page) {
    // Pages go from the newest down: page 0 holds UID 3, page 2 holds UID 1.
    const uint32_t uid = uint32_t(3 - page);
    ASSERT_EQ(out.calls[page].first.size(), 1u) << page;
    const store::Message& row = out.calls[page].first[0];
    EXPECT_EQ(row.id, id(5, uid));
    EXPECT_EQ(row.subject, "Message " + std::to_string(uid));
    EXPECT_EQ(row.preview, "Body " + std::to_string(uid) + ".");
    EXPECT_TRUE(store::has_body(*store_, row.id)) << uid;
  }
}

// Whether a body comes along is decided before the row is made (the rows
// are made on another thread): by INTERNALDATE, and where the server gave
// none that can be read, by the Date header as the row's arrival time is,
// else by now.
TEST_F(ImapSyncFake, WithoutAnInternalDateTheDateHeaderDecidesWhetherTheBodyComesAlong) {
  const int64_t now = 1'800'000'000;
  // Formats a time as a Date header is written, again in UTC with a matching offset.
  auto rfc_date = [](int64_t t) {
    std::time_t tt = t;
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&tt));
    return std::string(buf);
  };
  // received is the arrival time the row must end up with, and body says whether the body must
  // come along. Both follow from the same date, so the table would show it if the two decisions
  // used different ones.
  struct Case {
    uint32_t uid;
    std::string internal_date;  // as sent; empty for none
    std::string date_header;    // empty for none
    int64_t received;
    bool body;
  };
  // Listed from UID 5 down, the order in which the rows arrive, so that entry i can be compared
  // with row i. Headers of one day and one hour ago bring the body, those of 40 and 60 days ago
  // don't. An INTERNALDATE of "soon" can't be read and counts as none. UID 1 has no date of either
  // kind and is taken as having arrived now, so its body comes along.
  const std::vector<Case> cases = {
      {5, "", rfc_date(now - 86400), now - 86400, true},
      {4, "", rfc_date(now - 40 * 86400), now - 40 * 86400, false},
      {3, " INTERNALDATE \"soon\"", rfc_date(now - 3600), now - 3600, true},
      {2, " INTERNALDATE \"soon\"", rfc_date(now - 60 * 86400), now - 60 * 86400, false},
      {1, "", "", now, true},
  };
  FakeImap config;
  config.other = [&](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("", "5");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2 3 4 5\r\n{tag} OK\r\n";
    std::string out;
    // One loop serves both kinds of fetch. A header request gets a record for each case, a body
    // request just for those whose body is wanted. Any other command gets a plain OK.
    for (const auto& c : cases) {
      const std::string n = std::to_string(c.uid);
      const std::string h = "Subject: m" + n + "\r\n" +
                            (c.date_header.empty() ? "" : "Date: " + c.date_header + "\r\n") +
                            "\r\n";
      if (cmd.find("BODY.PEEK[HEADER]") != std::string::npos) {
        out += "* " + n + " FETCH (UID " + n + " FLAGS ()" + c.internal_date +
               " RFC822.SIZE 40 BODY[HEADER] {" + std::to_string(h.size()) + "}\r\n" + h + ")\r\n";
      } else if (cmd.find("BODY.PEEK[]") != std::string::npos && c.body) {
        const std::string m = h + "Body " + n + ".\r\n";
        out += "* " + n + " FETCH (UID " + n + " BODY[] {" + std::to_string(m.size()) + "}\r\n" +
               m + ")\r\n";
      }
    }
    return out + "{tag} OK\r\n";
  };
  auto out = run(config, now);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  // One request names all three wanted bodies. The set is written in ascending order although the
  // rows come in descending order.
  EXPECT_NE(std::find(out.sent.begin(), out.sent.end(), "UID FETCH 1,3,5 (UID BODY.PEEK[])"),
            out.sent.end())
      << ::testing::PrintToString(out.sent);
  ASSERT_EQ(out.calls.size(), 1u);
  ASSERT_EQ(out.calls[0].first.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const store::Message& row = out.calls[0].first[i];
    SCOPED_TRACE(c.uid);
    EXPECT_EQ(row.id, id(5, c.uid));
    EXPECT_EQ(row.received, c.received);
    EXPECT_EQ(store::has_body(*store_, row.id), c.body);
    EXPECT_EQ(row.preview, c.body ? "Body " + std::to_string(c.uid) + "." : "");
  }
}

// A first sync asks for its first pages before it writes the folder's
// interim state (that write may wait for the cache writer), but no page is
// handed over before the state is there: rows cached without it would be
// compared against a later SELECT's figures.
TEST_F(ImapSyncFake, TheInterimStateIsWrittenBeforeTheFirstPageIsHandedOver) {
  const std::string h = "Subject: s\r\n\r\n";
  FakeImap config;
  config.other = [&](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("", "3");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2 3\r\n{tag} OK\r\n";
    // Answers whatever is neither a SELECT, a search nor a header fetch with a plain OK. The
    // headers below are dated 2020, years before the sync's clock, so no bodies are due.
    if (cmd.find("BODY.PEEK[HEADER]") == std::string::npos) return "{tag} OK\r\n";
    const std::string uid = cmd.substr(10, cmd.find(' ', 10) - 10);
    return "* " + uid + " FETCH (UID " + uid +
           " FLAGS () INTERNALDATE \"01-Jan-2020 00:00:00 +0000\" RFC822.SIZE 40 BODY[HEADER] {" +
           std::to_string(h.size()) + "}\r\n" + h + ")\r\n{tag} OK\r\n";
  };
  // Set up by hand instead of through run(), because this callback has to look into the store at
  // the moment a page arrives. Afterwards the state could have been written at any time during the
  // sync.
  FakeImapServer server(config);
  auto s = connect(server.params(), "pw", server.options());
  ASSERT_TRUE(s.ok()) << s.error().full();
  std::vector<std::optional<std::string>> state_at_page;
  engine::PageFn on_page = [&](std::vector<store::Message> rows,
                               const std::vector<std::string>& removed,
                               std::vector<store::MessageBody> bodies) -> util::Status {
    // Read before store_page, so the value shows what was in the cache before this page's rows
    // went in.
    auto state = store::interim_state(*store_, folder_.id);
    state_at_page.push_back(state.ok() ? *state : std::nullopt);
    return engine::store_page(*store_, folder_.id, std::move(rows), removed, std::move(bodies));
  };
  SyncLimits limits;
  // Three messages with one to a page make three callbacks, and the state is checked at each of
  // them.
  limits.page_size = 1;
  auto token = sync_headers(*s, "INBOX", folder_, *store_, std::nullopt, on_page, mailbox_,
                            1'800'000'000, limits);
  ASSERT_TRUE(token.ok()) << token.error().full();
  ASSERT_EQ(state_at_page.size(), 3u);
  for (const auto& state : state_at_page) {
    ASSERT_TRUE(state);
    // The interim state keeps UIDVALIDITY 5 and HIGHESTMODSEQ 40 from the SELECT but has zeros
    // where a finished token has UIDNEXT 9 and the message count 3. It therefore doesn't equal a
    // finished state, yet still says from which MODSEQ later changes must be asked for.
    EXPECT_EQ(stored_state(*state), (model::State{5, 0, 40, 0}));
  }
}

TEST_F(ImapSyncFake, WithoutKeywordPermissionTagsStayAsCached) {
  // Each figure but the validity differs from what SELECT will report, so the folder counts as
  // changed and the flags are compared.
  folder_.delta = "{\"v\":5,\"n\":8,\"m\":39,\"e\":1}";
  cache(5, 1, {"Mine"});
  FakeImap config;
  // PERMANENTFLAGS lists neither a keyword nor \*, so the server won't keep tags. Those in the
  // cache are then the only copy, and taking over the server's keywords would wipe out what the
  // user set.
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0)
      return select_answer("* OK [PERMANENTFLAGS (\\Seen \\Flagged)] p\r\n");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1\r\n{tag} OK\r\n";
    if (cmd == "UID FETCH 1 (UID FLAGS)")
      return "* 1 FETCH (UID 1 FLAGS (\\Seen $Tag_Theirs))\r\n{tag} OK\r\n";
    return "";
  };
  auto out = run(config);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].first[0].categories, std::vector<std::string>{"Mine"});
  // The same answer still updates the read state. Just the tags are held back.
  EXPECT_TRUE(out.calls[0].first[0].is_read);
}

// A tag or follow-up change still queued (the server refused the completed
// mark, say, and the change waits for its next try): the cache keeps what
// the user chose for that message, and takes the server's state for others.
TEST_F(ImapSyncFake, AQueuedChangeKeepsItsCachedStateUntilTheServerHasIt) {
  // A tag change and a flag change, tried one after the other, both for UID 1. UID 2 has the same
  // cached tags and the same answer from the server but nothing queued, which makes it the row to
  // compare with.
  const model::Op changes[] = {
      model::Op{model::op::Categorize{{id(5, 1)}, {"New"}}},
      model::Op{model::op::Flag{{id(5, 1)}, model::FlagStatus::None}},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.fmt());
    // Both rounds share one store, so the change queued in the first would otherwise still protect
    // UID 1 in the second.
    for (const auto& r : *store::list_pending_ops(*store_))
      ASSERT_TRUE(store::delete_pending_op(*store_, r.id).ok());
    folder_.delta = "{\"v\":5,\"n\":8,\"m\":39,\"e\":2}";
    // Also resets the rows that the round before it overwrote, since an upsert replaces what is
    // stored under the same id.
    cache(5, 1, {"New"});
    cache(5, 2, {"New"});
    ASSERT_TRUE(store::add_pending_op(*store_, mailbox_.id, change).ok());
    FakeImap config;
    config.other = [](const std::string& cmd) -> std::string {
      if (cmd.rfind("SELECT", 0) == 0) return select_answer("");
      if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2\r\n{tag} OK\r\n";
      if (cmd == "UID FETCH 1:2 (UID FLAGS)")
        return "* 1 FETCH (UID 1 FLAGS (\\Seen \\Flagged $Tag_Old))\r\n"
               "* 2 FETCH (UID 2 FLAGS (\\Seen \\Flagged $Tag_Old))\r\n{tag} OK\r\n";
      return "";
    };
    auto out = run(config);
    ASSERT_TRUE(out.token.ok()) << out.token.error().full();
    ASSERT_EQ(out.calls.size(), 1u);
    ASSERT_EQ(out.calls[0].first.size(), 2u);
    // UID 1 keeps the tag New and stays unflagged in both rounds, so either kind of change holds
    // back tags and flag together. UID 2 takes Old and Flagged from the server. The read state
    // isn't part of either change and is taken over for both.
    for (const auto& row : out.calls[0].first) {
      const bool queued = row.id == id(5, 1);
      EXPECT_TRUE(row.is_read);
      EXPECT_EQ(row.categories, std::vector<std::string>{queued ? "New" : "Old"});
      EXPECT_EQ(row.flag, queued ? model::FlagStatus::None : model::FlagStatus::Flagged);
    }
  }
}

TEST_F(ImapSyncFake, FlagUpdatesTheServerVolunteersAreNotNewRows) {
  // UID 1 is already cached and UID 2 is new, so the sync fetches headers for 2 and compares the
  // flags of 1.
  cache(5, 1, {});
  FakeImap config;
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2\r\n{tag} OK\r\n";
    // The answer to the header fetch for UID 2 opens with a record for UID 1 that has flags but no
    // header. Making a row from it would give a known message an empty subject. The literal's 14
    // bytes are "Subject: n" plus two line ends.
    if (cmd.find("BODY.PEEK[HEADER]") != std::string::npos)
      return "* 1 FETCH (UID 1 FLAGS (\\Seen))\r\n"
             "* 2 FETCH (UID 2 FLAGS () BODY[HEADER] {14}\r\nSubject: n\r\n\r\n)\r\n"
             "{tag} OK\r\n";
    // The reply for UID 1 has a MODSEQ but no FLAGS, so it says nothing about the flags and must
    // not be read as "no flags set".
    if (cmd == "UID FETCH 1 (UID FLAGS)") return "* 1 FETCH (UID 1 MODSEQ (41))\r\n{tag} OK\r\n";
    return "";
  };
  auto out = run(config);
  ASSERT_TRUE(out.token.ok()) << out.token.error().full();
  ASSERT_EQ(out.calls.size(), 1u);
  ASSERT_EQ(out.calls[0].first.size(), 1u);
  EXPECT_EQ(out.calls[0].first[0].id, id(5, 2));
  EXPECT_EQ(out.calls[0].first[0].subject, "n");
}

TEST_F(ImapSyncFake, AFailedFetchEndsTheSyncWithTheServersText) {
  FakeImap config;
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return select_answer("");
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 1 2\r\n{tag} OK\r\n";
    // Refuses every UID FETCH, whichever items it asks for.
    if (cmd.rfind("UID FETCH", 0) == 0) return "{tag} NO [SERVERBUG] try later\r\n";
    return "";
  };
  auto out = run(config);
  ASSERT_FALSE(out.token.ok());
  // The error carries the server's words with the response code but without the tag.
  EXPECT_EQ(out.token.error().message(), "NO [SERVERBUG] try later");
  EXPECT_TRUE(out.calls.empty());
}

// The UIDs a set text of a command names ("1:5,9", "1:*") among 1..last.
std::vector<uint32_t> uids_named(const std::string& set, uint32_t last) {
  // Used by the scripted server to work out how many messages a command asks for. The text must be
  // a valid set: std::stoul throws on an empty or non-numeric piece.
  std::vector<uint32_t> uids;
  size_t at = 0;
  while (at < set.size()) {
    size_t end = set.find(',', at);
    // The last range has no comma after it and runs to the end of the text.
    if (end == std::string::npos) end = set.size();
    const std::string range = set.substr(at, end - at);
    const size_t colon = range.find(':');
    auto number = [&](const std::string& t) { return t == "*" ? last : uint32_t(std::stoul(t)); };
    const uint32_t from = number(range.substr(0, colon));
    // Without a colon the range is a single UID; substr with npos above has then taken the whole
    // piece as from.
    const uint32_t to = colon == std::string::npos ? from : number(range.substr(colon + 1));
    // IMAP lets the ends of a range come in either order, so "5:1" means the same as "1:5". UIDs
    // above last are left out: with last at 7, "1:5,9" gives 1 to 5 and nothing for 9.
    for (uint32_t uid = std::min(from, to); uid <= std::max(from, to) && uid <= last; ++uid)
      uids.push_back(uid);
    at = end + 1;
  }
  return uids;
}

// A large first sync on a program that restarts every few seconds: each
// start gets through a bounded amount of the server's answers before it
// stops (here the connection ends once a start asked for more than 700
// messages' items). Every start stores more header pages, and once they are
// all there the folder finishes: no start asks again for the flags of every
// message an earlier unfinished start stored. With CONDSTORE the finishing
// start asks for what changed since the first start's SELECT, so a change
// made meanwhile to a message stored early still arrives; without it, the
// next pass compares every message's flags as any pass does.
TEST_F(ImapSyncFake, AFirstSyncCutShortAtEveryStartStillFinishes) {
  constexpr uint32_t kMessages = 2000;
  // Below the 2000 that a comparison of all flags would cost. A sync that began each start that
  // way would be cut off every time and never finish.
  constexpr size_t kItemsPerStart = 700;
  for (const bool condstore : {true, false}) {
    SCOPED_TRACE(condstore ? "CONDSTORE" : "no CONDSTORE");
    // Each of the two rounds gets its own database, so the second doesn't find the first one's
    // messages.
    TempDir dir;
    auto opened = store::open(dir.path() + "/cache.db");
    ASSERT_TRUE(opened.ok());
    store::Store cache = std::move(*opened);
    auto mailbox = store::add_mailbox(cache, "me@example.com", "Me", store::MailboxKind::Imap, 0);
    ASSERT_TRUE(mailbox.ok());
    // The fixture's mailbox_ and folder_ are reused with this separate database. Their ids contain
    // the mailbox number, so it has to come out the same here.
    ASSERT_EQ(*mailbox, mailbox_.id);
    store::Folder folder = folder_;
    ASSERT_TRUE(store::sync_folders(cache, mailbox_.id, {folder}).ok());

    // After the first start another client reads message 1990, which the
    // first start stored as unread: HIGHESTMODSEQ goes from 40 to 41.
    int starts = 0;
    size_t asked = 0;
    bool cut_short = true;
    // Depends on the number of starts: 40 during the first, 41 from the second on. The server's
    // state thus changes between connections and never within one.
    auto modseq = [&] { return starts > 1 ? 41 : 40; };
    auto item = [&](uint32_t uid, bool header) {
      const bool seen = uid == 1990 && starts > 1;
      std::string out = "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
                        " FLAGS (" + (seen ? "\\Seen" : "") + ")";
      if (header) {
        const std::string h = "Subject: m" + std::to_string(uid) + "\r\n\r\n";
        out += " INTERNALDATE \"01-Jan-2020 00:00:00 +0000\" RFC822.SIZE 900 BODY[HEADER] {" +
               std::to_string(h.size()) + "}\r\n" + h;
      }
      return out + ")\r\n";
    };
    // What a command asks for: the UIDs it returns and whether with headers.
    auto answer_of = [&](const std::string& cmd, std::vector<uint32_t>& uids) {
      // Commands other than a fetch name no messages and cost nothing.
      if (cmd.rfind("UID FETCH ", 0) != 0) return false;
      const std::string set = cmd.substr(10, cmd.find(' ', 10) - 10);
      // With CHANGEDSINCE the set in the command doesn't matter: message 1990 is the only one that
      // ever changes, and it is named once the server has moved past 40. A request with any other
      // number falls through both branches and gets no messages.
      if (cmd.find("CHANGEDSINCE 40") != std::string::npos) {
        if (modseq() > 40) uids = {1990};
      } else if (cmd.find("CHANGEDSINCE") == std::string::npos) {
        uids = uids_named(set, kMessages);
      }
      return cmd.find("BODY.PEEK[HEADER]") != std::string::npos;
    };
    FakeImap config;
    config.capabilities = condstore ? "IMAP4rev1 CONDSTORE ENABLE" : "IMAP4rev1";
    // Called with each command before it is answered. The cost is added first, so the command that
    // takes the total over 700 is itself left without an answer.
    config.close_before = [&](const std::string& cmd) {
      std::vector<uint32_t> uids;
      (void)answer_of(cmd, uids);
      asked += uids.size();
      // cut_short is turned off for the last pass without CONDSTORE, which compares all 2000 flags
      // and would go over the limit.
      return cut_short && asked > kItemsPerStart;
    };
    config.other = [&](const std::string& cmd) -> std::string {
      if (cmd.rfind("SELECT", 0) == 0)
        return "* " + std::to_string(kMessages) +
               " EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n* OK [UIDNEXT 2001] n\r\n"
               "* OK [HIGHESTMODSEQ " +
               std::to_string(modseq()) + "] m\r\n{tag} OK [READ-WRITE] selected\r\n";
      if (cmd.rfind("UID SEARCH", 0) == 0) {
        std::string found = "* SEARCH";
        for (uint32_t uid = 1; uid <= kMessages; ++uid) found += " " + std::to_string(uid);
        return found + "\r\n{tag} OK\r\n";
      }
      std::vector<uint32_t> uids;
      // Uses the same reading of the command as close_before, so the messages counted are the ones
      // sent.
      const bool headers = answer_of(cmd, uids);
      std::string out;
      for (uint32_t uid : uids) out += item(uid, headers);
      return out + "{tag} OK\r\n";
    };
    FakeImapServer server(config);
    engine::PageFn on_page = [&](std::vector<store::Message> rows,
                                 const std::vector<std::string>& removed,
                                 std::vector<store::MessageBody> bodies) -> util::Status {
      return engine::store_page(cache, folder.id, std::move(rows), removed, std::move(bodies));
    };
    std::vector<std::string> last_start;
    // A start that is cut off leaves delta empty, and the loop connects again. The bound of 12
    // turns a sync that makes no progress into a failed check instead of an endless loop.
    while (!folder.delta && starts < 12) {
      // Raised before connecting, because modseq() and item() read it while the server answers.
      // The first start must already count as 1.
      ++starts;
      asked = 0;
      auto s = connect(server.params(), "pw", server.options());
      ASSERT_TRUE(s.ok()) << s.error().full();
      server.clear_commands();
      auto token =
          sync_headers(*s, "INBOX", folder, cache, std::nullopt, on_page, mailbox_, 1'800'000'000);
      last_start = server.commands();
      // A failed sync is expected here and isn't checked. What counts is that the pages it stored
      // remain for the next start.
      if (token.ok()) folder.delta = *token;
    }
    ASSERT_TRUE(folder.delta) << "no start finished the folder";
    auto cached = store::message_ids_in_folder(cache, folder.id);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached->size(), size_t(kMessages));
    // Looks at the start that finished. A plain flags request ends in "(UID FLAGS)"; one limited
    // by CHANGEDSINCE has that text in the middle and passes.
    for (const auto& line : last_start) EXPECT_FALSE(line.ends_with("(UID FLAGS)")) << line;
    const std::string changed = message_id(mailbox_.id, 5, 1990, "INBOX");
    if (condstore) {
      // The number is the 40 of the first start's SELECT, not the 41 of the current one. Asking
      // from 41 would miss the change to message 1990.
      EXPECT_NE(std::find(last_start.begin(), last_start.end(),
                          "UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE 40)"),
                last_start.end())
          << ::testing::PrintToString(last_start);
      EXPECT_TRUE((*store::get_message(cache, changed))->is_read);
    } else {
      EXPECT_FALSE((*store::get_message(cache, changed))->is_read);
      // The next pass has a token and compares every message.
      cut_short = false;
      // delta is set now, so this is an ordinary later pass. starts stays above 1, and the server
      // still reports message 1990 as read.
      auto s = connect(server.params(), "pw", server.options());
      ASSERT_TRUE(s.ok());
      auto token =
          sync_headers(*s, "INBOX", folder, cache, std::nullopt, on_page, mailbox_, 1'800'000'000);
      ASSERT_TRUE(token.ok()) << token.error().full();
      EXPECT_TRUE((*store::get_message(cache, changed))->is_read);
    }
  }
}

// Moves mail on a server that has UIDPLUS but not MOVE, so the messages are copied. The copy's
// answer already tells the new UIDs, and the changes must be worked out from it.
TEST(ImapMoveFake, CopyuidOnTheTaggedAnswerGivesTheIdsWithoutSearching) {
  FakeImap config;
  config.capabilities = "IMAP4rev1 UIDPLUS";
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return "* OK [UIDVALIDITY 5] ok\r\n{tag} OK selected\r\n";
    // The two sets pair up position by position: 3 became 20, 4 became 21 and 9 became 22. 77 is
    // the UIDVALIDITY of the destination and goes into the new ids in place of the source's 5.
    if (cmd.rfind("UID COPY", 0) == 0) return "{tag} OK [COPYUID 77 3:4,9 20:22] copied\r\n";
    return "";
  };
  FakeImapServer server(config);
  auto s = connect(server.params(), "pw", server.options());
  ASSERT_TRUE(s.ok()) << s.error().full();
  std::vector<IdChange> changes;
  ASSERT_TRUE(move_messages({{"INBOX", {9, 3, 4}}}, "Dest", 2, changes, *s).ok());
  // The changes follow the order of the request, 9, 3, 4, although the server lists the UIDs in
  // ascending order. Pairing by request order instead would give message 9 the UID 20.
  EXPECT_EQ(changes, (std::vector<IdChange>{{"imap:2:5:9:INBOX", "imap:2:77:22:Dest"},
                                            {"imap:2:5:3:INBOX", "imap:2:77:20:Dest"},
                                            {"imap:2:5:4:INBOX", "imap:2:77:21:Dest"}}));
  for (const auto& c : server.commands()) EXPECT_EQ(c.find("SEARCH"), std::string::npos) << c;
}

// Exact command texts of folder create, rename and delete.
TEST(ImapFolderChangesFake, CommandTexts) {
  // selected is the folder the session believes to be open before the change. sent must match
  // exactly, order included. An empty error means the change has to succeed.
  struct Case {
    const char* name;
    std::string capabilities;
    std::optional<std::string> selected;
    std::function<Status(ImapSession&)> run;
    std::vector<std::string> sent;
    std::string error;
  };
  // The cases fix the order of steps: an open folder is closed before it is renamed or deleted, by
  // UNSELECT where offered and otherwise CLOSE, and mail goes to the deleted-items folder before
  // DELETE. A new name is trimmed and keeps its parent's prefix; Ä is the UTF-16 unit 00C4, which
  // modified UTF-7 writes as "&AMQ-". An empty folder needs no copy, and Gmail and the
  // deleted-items folder itself skip that step. UNSUBSCRIBE goes out before DELETE, so it has been
  // sent even when the delete is refused.
  const std::vector<Case> cases = {
      {"create under a parent with its delimiter",
       "IMAP4rev1",
       std::nullopt,
       [](ImapSession& s) { return create_mailbox("imap:1:INBOX", " Reports ", s); },
       {"LIST \"\" \"INBOX\"", "CREATE \"INBOX.Reports\"", "SUBSCRIBE \"INBOX.Reports\""}},
      {"create at the top in modified UTF-7",
       "IMAP4rev1",
       std::nullopt,
       [](ImapSession& s) { return create_mailbox("AAMk", "Änderungen", s); },
       {"CREATE \"&AMQ-nderungen\"", "SUBSCRIBE \"&AMQ-nderungen\""}},
      {"rename the selected folder",
       "IMAP4rev1",
       "INBOX.Old",
       [](ImapSession& s) { return rename_mailbox("INBOX.Old", "New", s); },
       {"LIST \"\" \"INBOX.Old\"", "CLOSE", "RENAME \"INBOX.Old\" \"INBOX.New\"",
        "SUBSCRIBE \"INBOX.New\""}},
      {"rename with UNSELECT",
       "IMAP4rev1 UNSELECT",
       "INBOX.Old",
       [](ImapSession& s) { return rename_mailbox("INBOX.Old", "New", s); },
       {"LIST \"\" \"INBOX.Old\"", "UNSELECT", "RENAME \"INBOX.Old\" \"INBOX.New\"",
        "SUBSCRIBE \"INBOX.New\""}},
      {"delete with MOVE",
       "IMAP4rev1 MOVE",
       std::nullopt,
       [](ImapSession& s) { return delete_mailbox("Deleted Items", "Full", "imap", s); },
       {"SELECT \"Full\"", "UID MOVE 1:* \"Deleted Items\"", "CLOSE", "UNSUBSCRIBE \"Full\"",
        "DELETE \"Full\""}},
      {"delete without MOVE",
       "IMAP4rev1",
       std::nullopt,
       [](ImapSession& s) { return delete_mailbox("Deleted Items", "Full", "imap", s); },
       {"SELECT \"Full\"", "UID COPY 1:* \"Deleted Items\"",
        "UID STORE 1:* +FLAGS.SILENT (\\Deleted)", "EXPUNGE", "CLOSE", "UNSUBSCRIBE \"Full\"",
        "DELETE \"Full\""}},
      {"delete an empty folder",
       "IMAP4rev1 UNSELECT",
       std::nullopt,
       [](ImapSession& s) { return delete_mailbox("Trash", "Empty", "imap", s); },
       {"SELECT \"Empty\"", "UNSELECT", "UNSUBSCRIBE \"Empty\"", "DELETE \"Empty\""}},
      {"gmail leaves an unrelated folder selected",
       "IMAP4rev1",
       "INBOX",
       [](ImapSession& s) { return delete_mailbox("Trash", "Full", "gmail", s); },
       {"UNSUBSCRIBE \"Full\"", "DELETE \"Full\""}},
      {"the deleted-items folder itself",
       "IMAP4rev1 UNSELECT",
       "INBOX",
       [](ImapSession& s) { return delete_mailbox("Trash", "Trash", "imap", s); },
       {"UNSELECT", "UNSUBSCRIBE \"Trash\"", "DELETE \"Trash\""}},
      {"a refused delete",
       "IMAP4rev1",
       std::nullopt,
       [](ImapSession& s) { return delete_mailbox(std::nullopt, "Refuse", "imap", s); },
       {"UNSUBSCRIBE \"Refuse\"", "DELETE \"Refuse\""},
       "Couldn't delete the folder: NO [CANNOT] not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImap config;
    config.capabilities = c.capabilities;
    // The delimiter is a dot, so a child of INBOX is written "INBOX.Reports". The same line
    // answers each LIST, whichever folder was asked about.
    config.list_lines = {"* LIST () \".\" INBOX"};
    config.other = [](const std::string& cmd) -> std::string {
      // Must be tested before the general SELECT below, whose prefix matches this command too. The
      // count of 3 makes the folder worth emptying.
      if (cmd.rfind("SELECT \"Full\"", 0) == 0) return "* 3 EXISTS\r\n{tag} OK selected\r\n";
      if (cmd.rfind("SELECT", 0) == 0) return "* 0 EXISTS\r\n{tag} OK selected\r\n";
      if (cmd == "DELETE \"Refuse\"") return "{tag} NO [CANNOT] not allowed\r\n";
      return "";
    };
    FakeImapServer server(config);
    auto s = connect(server.params(), "pw", server.options());
    ASSERT_TRUE(s.ok()) << s.error().full();
    // Sets the client's own record without sending a SELECT, so the expected commands hold nothing
    // but those of the change itself.
    s->selected = c.selected;
    server.clear_commands();
    auto done = c.run(*s);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().full();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message(), c.error);
    }
    // Compared for refused changes as well: what was sent before the refusal matters too.
    EXPECT_EQ(server.commands(), c.sent);
  }
}

// The hosted service, scripted: records each call and answers from a table.
class ScriptedVnr final : public testing::StubEws {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  std::vector<std::string> calls;
  // Has to be set before the first request, since calling an empty std::function throws.
  std::function<Reply(const VnrRequest&)> answer;

  // Records the call as method, path and, if there is one, body, divided by spaces, before asking
  // the script. A 2xx reply gives its body and leaves status at 0; any other gives an error and
  // the HTTP status, by which the caller can tell a missing rule (404) from other refusals.
  Result<std::string> vnr_request(const VnrRequest& r, int* status) override {
    calls.push_back(r.method + " " + r.path + (r.body ? " " + *r.body : ""));
    Reply reply = answer(r);
    *status = 0;
    if (reply.status >= 200 && reply.status < 300) return reply.body;
    *status = reply.status;
    return util::Error("refused " + std::to_string(reply.status));
  }
};

class ImapVnrRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the backend is created and before any password is saved. TearDown takes it away
    // again, so it doesn't carry over into other tests.
    set_default_key_store(fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
    BackendOptions o;
    // The backend and the fixture share this object, which lets a test change the answers and read
    // the recorded calls while the backend is in use.
    o.ews = vnr_;
    backend_ = ImapBackend::create(dir_.path(), o);
  }
  void TearDown() override { set_default_key_store(nullptr); }
  // Saves an account with its password and returns a mailbox for it. The mailbox isn't added to
  // the store; it just gets the next number as its id. For a shared mailbox the password is filed
  // under the owner's address, because that is the account that signs in.
  store::Mailbox file(const std::string& address, const std::string& provider,
                      const std::string& ews_url, const std::string& shared_of = "") {
    Account a = preset_account(provider, address, "", false);
    a.ews_url = ews_url;
    a.shared_of = shared_of;
    EXPECT_TRUE(save_account(*store_, address, a).ok());
    EXPECT_TRUE(
        set_account_password(dir_.path(), shared_of.empty() ? address : shared_of, "pw").ok());
    store::Mailbox m;
    m.id = ++next_id_;
    m.address = address;
    m.kind = store::MailboxKind::Imap;
    return m;
  }

  TempDir dir_;
  std::optional<store::Store> store_;
  std::shared_ptr<ScriptedVnr> vnr_ = std::make_shared<ScriptedVnr>();
  std::shared_ptr<ImapBackend> backend_;
  int64_t next_id_ = 0;
};

TEST_F(ImapVnrRules, OnlyOwnVintrelayAccountsWithAServerQualify) {
  const std::string refusal =
      "Only Microsoft 365 and Vintrelay accounts can run rules on the server.";
  // Gives every request an empty success, so a call that got past the check would be recorded and
  // seen in calls at the end.
  vnr_->answer = [](const VnrRequest&) { return ScriptedVnr::Reply{}; };
  // The four that must be refused: Gmail, plain IMAP, a Vintrelay account without a server URL,
  // and one that has a URL but is shared from another owner. The last shows that having a URL
  // isn't enough.
  for (const auto& mb :
       {file("g@gmail.com", "gmail", ""), file("p@example.com", "imap", ""),
        file("v@vintrelay.test", "vintrelay", ""),
        file("s@vintrelay.test", "vintrelay", "https://v.test/ews", "o@vintrelay.test")}) {
    auto listed = backend_->list_server_rules(mb, *store_);
    ASSERT_FALSE(listed.ok()) << mb.address;
    EXPECT_EQ(listed.error().message(), refusal);
    auto saved = backend_->save_server_rule(mb, std::nullopt, "{}", *store_);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), refusal);
    EXPECT_FALSE(backend_->delete_server_rule(mb, "1", *store_).ok());
  }
  EXPECT_TRUE(vnr_->calls.empty());
}

TEST_F(ImapVnrRules, ListSaveAndDelete) {
  auto mb = file("me@vintrelay.test", "vintrelay", "https://v.test/ews/exchange.asmx");
  std::string list_body = "{\"rules\":[{\"id\":1,\"name\":\"a\"},{\"id\":2}]}";
  // The order of the checks matters: the PUT for rule 7 is answered with 404 before the general
  // PUT below could accept it. list_body is captured by reference, so changing it later changes
  // what the next GET returns.
  vnr_->answer = [&](const VnrRequest& r) -> ScriptedVnr::Reply {
    EXPECT_EQ(r.ews_url, "https://v.test/ews/exchange.asmx");
    EXPECT_EQ(r.password, "pw");
    if (r.method == "GET") return {200, list_body};
    if (r.method == "PUT" && r.path == "/mail/api/app/rules/7") return {404, ""};
    if (r.method == "POST") return {200, "{\"rule\":{\"id\":12}}"};
    if (r.method == "PUT") return {200, "{\"rule\":{\"id\":-3}}"};
    return {200, "{}"};
  };
  auto listed = backend_->list_server_rules(mb, *store_);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  // Each rule comes back as its own JSON text, in the server's order. A rule without a name is
  // kept as it is.
  EXPECT_EQ(*listed, (std::vector<std::string>{"{\"id\":1,\"name\":\"a\"}", "{\"id\":2}"}));
  // Valid JSON in which "rules" is missing or isn't a list, or whose top level is an array, counts
  // as having no rules and isn't an error.
  for (const char* odd : {"{}", "{\"rules\":{}}", "[1]"}) {
    list_body = odd;
    auto none = backend_->list_server_rules(mb, *store_);
    ASSERT_TRUE(none.ok()) << odd;
    EXPECT_TRUE(none->empty()) << odd;
  }

  // A rule gone from the server is made anew, when it says what it matches.
  vnr_->calls.clear();
  // The id is trimmed, so " 7 " asks for rule 7. After the 404 the same body is sent again as a
  // POST, and the caller gets the new id, 12, which replaces the one it held.
  auto remade =
      backend_->save_server_rule(mb, std::string(" 7 "), "{\"query\":\"from:a\"}", *store_);
  ASSERT_TRUE(remade.ok()) << remade.error().full();
  EXPECT_EQ(*remade, "12");
  EXPECT_EQ(vnr_->calls,
            (std::vector<std::string>{"PUT /mail/api/app/rules/7 {\"query\":\"from:a\"}",
                                      "POST /mail/api/app/rules {\"query\":\"from:a\"}"}));
  // Without a query the text is just a partial change and can't make a whole rule, so the 404 is
  // passed on and nothing is created.
  auto lost = backend_->save_server_rule(mb, std::string("7"), "{\"name\":\"x\"}", *store_);
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error().message(), "refused 404");

  // A plus sign is accepted, and "+8" goes to rule 8. A negative id in the server's answer is
  // returned as it came, although the loop below refuses "-3" as an id to change.
  auto negative = backend_->save_server_rule(mb, std::string("+8"), "{}", *store_);
  ASSERT_TRUE(negative.ok());
  EXPECT_EQ(*negative, "-3");
  vnr_->calls.clear();
  // Refused before any request is made, as the empty list of calls shows afterwards. The last
  // value is 2 to the power of 64, one more than an unsigned 64-bit number can hold.
  for (const char* bad : {"-3", "abc", "", "+", "18446744073709551616"}) {
    auto r = backend_->save_server_rule(mb, std::string(bad), "{}", *store_);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message(), "That isn't a Vintrelay rule.");
    auto d = backend_->delete_server_rule(mb, bad, *store_);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().message(), "That isn't a Vintrelay rule.");
  }
  EXPECT_TRUE(vnr_->calls.empty());

  // The id must be a whole JSON number that fits a signed 64-bit value. A string, a fraction, a
  // missing id and a missing rule are refused, and so is the last one, the largest unsigned value.
  // The server accepted the rule in each case, but without an id the caller couldn't refer to it
  // later.
  for (const char* answer : {"{\"rule\":{\"id\":\"5\"}}", "{\"rule\":{\"id\":1.5}}",
                             "{\"rule\":{}}", "{}", "{\"rule\":{\"id\":18446744073709551615}}"}) {
    vnr_->answer = [&](const VnrRequest&) { return ScriptedVnr::Reply{200, answer}; };
    auto r = backend_->save_server_rule(mb, std::nullopt, "{}", *store_);
    ASSERT_FALSE(r.ok()) << answer;
    EXPECT_EQ(r.error().message(), "The Vintrelay server didn't say which rule it saved.");
  }
  vnr_->calls.clear();
  ASSERT_TRUE(backend_->delete_server_rule(mb, " 44", *store_).ok());
  // The id is trimmed here as well, and since a delete has no body nothing follows the path.
  EXPECT_EQ(vnr_->calls, std::vector<std::string>{"DELETE /mail/api/app/rules/44"});
}

}  // namespace
}  // namespace imap
