// Folder sync, message reads, queued changes and folder changes of the
// backend against a private Dovecot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <thread>

#include "engine/engine.hpp"
#include "engine/fast.hpp"
#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "imap/registry.hpp"
#include "imap_harness.hpp"
#include "imap_proxy.hpp"
#include "model/sync_state.hpp"
#include "store/bodies.hpp"
#include "store/changes.hpp"
#include "store/queue.hpp"
#include "util/json.hpp"

namespace imap {
namespace {

using testing::append_message;
using testing::append_raw;
using testing::DovecotBackend;
using testing::PageCall;

// Skips where Dovecot can't be used, stops with the server's log if the private server isn't
// running, then lists the folders so that the cache has the folder rows a sync starts from. It
// expands to several statements and its assertion returns from the enclosing function, so it
// belongs at the top level of a void function, never under an unbraced if. A test that must create
// folders before the first listing, or wants no listing, writes out the checks itself.
#define START(h)                                    \
  SKIP_WITHOUT_DOVECOT();                           \
  ASSERT_TRUE((h).running()) << (h).server().log(); \
  (h).list_folders()

// Compares whole strings with case, so a transcript line has to match from end to end and a flag
// has to be spelled exactly as the server sends it.
bool has(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Asks the server itself, not the cache, over the test's own connection, and leaves the folder
// selected there. An empty result can mean no flags, a refused fetch or no such UID.
std::vector<std::string> flags_of(ImapSession& s, const std::string& folder, uint32_t uid) {
  EXPECT_TRUE(select_folder(s, folder).ok());
  auto r = s.client.command("UID FETCH " + std::to_string(uid) + " (UID FLAGS)");
  if (!r.ok()) return {};
  // A server may add FETCH data about other messages to an answer, so the record is picked by its
  // UID and not by its position.
  for (const auto& rec : fetch_records(*r))
    if (rec.uid() == uid) return rec.flags();
  return {};
}

// A failed assertion ends only this helper: the test is marked as failed but the calling code runs
// on.
void command(ImapSession& s, const std::string& line) {
  auto r = s.client.command(line);
  ASSERT_TRUE(r.ok()) << line << ": " << r.error().full();
}

// A multipart/mixed message with two leaves: the text is part 1 and the PDF part 2, which is why
// the fetch test asks for part 2. Subject is the third header, and the test finds it at index 2.
// The encoded line stands for the nine bytes that test compares with.
const char* kReport =
    "From: Ann <ann@example.com>\r\n"
    "To: alice@example.com\r\n"
    "Subject: Report\r\n"
    "Message-ID: <report@test>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "See the attached report.\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf; name=\"r.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--b1--\r\n";

// With pages of a hundred, 250 messages give 100, 100 and 50 rows. The first page holds UIDs 151
// to 250, the second 51 to 150 and the last 1 to 50. Pages run from new to old but the rows inside
// a page ascend, so the newest message is the back of the first page.
TEST(ImapSyncDovecot, PagesOfAHundredNewestFirstThenAnUnchangedPassIsOneSelect) {
  DovecotBackend h;
  START(h);
  {
    ImapSession s = h.server().admin();
    for (int i = 1; i <= 250; ++i)
      append_message(s, "INBOX", "m" + std::to_string(i) + "@test", "Message " + std::to_string(i));
  }
  std::vector<PageCall> calls;
  auto token = h.sync("INBOX", &calls);
  ASSERT_TRUE(token.ok()) << token.error().full();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].rows.size(), 100u);
  EXPECT_EQ(calls[1].rows.size(), 100u);
  EXPECT_EQ(calls[2].rows.size(), 50u);
  for (const auto& c : calls) EXPECT_TRUE(c.removed.empty());
  auto uid_of = [](const store::Message& m) { return parse_message_id(m.id)->uid; };
  EXPECT_EQ(uid_of(calls[0].rows.front()), 151u);
  EXPECT_EQ(uid_of(calls[0].rows.back()), 250u);
  EXPECT_EQ(uid_of(calls[2].rows.front()), 1u);
  const store::Message& newest = calls[0].rows.back();
  EXPECT_EQ(newest.subject, "Message 250");
  EXPECT_EQ(newest.from_addr, "test@example.com");
  EXPECT_EQ(newest.folder_id, h.folder_id("INBOX"));
  // Small mail of the last 30 days comes with its body and preview.
  EXPECT_EQ(newest.preview, "Hello.");
  EXPECT_TRUE(store::has_body(h.store(), newest.id));
  EXPECT_EQ(h.cached_ids("INBOX").size(), 250u);

  auto state = util::json::from_json<model::State>(**token);
  ASSERT_TRUE(state.ok()) << **token;
  EXPECT_EQ(state->e, 250u);
  EXPECT_EQ(state->n, 251u);
  EXPECT_NE(state->m, 0u);
  EXPECT_NE(state->v, 0u);
  // Writing the parsed state out again gives the same text, so two tokens can be compared as plain
  // strings, as the second sync below does.
  EXPECT_EQ(**token, util::json::to_json(*state));

  // The transcript never holds the password.
  auto first = h.transcript().take();
  EXPECT_TRUE(has(first, "LOGIN <redacted>")) << ::testing::PrintToString(first);
  for (const auto& line : first) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  calls.clear();
  auto again = h.sync("INBOX", &calls);
  ASSERT_TRUE(again.ok()) << again.error().full();
  EXPECT_EQ(*again, *token);
  EXPECT_TRUE(calls.empty());
  // The earlier take() emptied the transcript, so this list is the whole cost of an unchanged
  // pass: no login, search or fetch beside the SELECT.
  EXPECT_EQ(h.transcript().take(), (std::vector<std::string>{"SELECT \"INBOX\""}));

  // No reading of a message set \Seen on the server.
  ImapSession s = h.server().admin();
  EXPECT_FALSE(has(flags_of(s, "INBOX", 250), "\\Seen"));
}

// The next page is asked for while this one is stored; a page the cache
// refuses leaves that answer unread, and the pooled session must still be in
// step with the server for the next sync.
TEST(ImapSyncDovecot, TheNextPageIsInFlightWhileAPageIsStored) {
  DovecotBackend h;
  START(h);
  {
    ImapSession s = h.server().admin();
    for (int i = 1; i <= 150; ++i)
      append_message(s, "INBOX", "p" + std::to_string(i) + "@test", "Page " + std::to_string(i));
  }
  auto folder = store::get_folder(h.store(), h.folder_id("INBOX"));
  ASSERT_TRUE(folder.ok() && *folder);
  h.transcript().take();
  std::vector<std::string> sent_before_storing;
  // Takes the place of the callback that stores a page. It records what had been sent when the
  // first page with rows arrived, then refuses that page; a call without rows is let through so
  // that the failure falls on a real page.
  engine::PageFn refuse = [&](const std::vector<store::Message>& rows,
                              const std::vector<std::string>&,
                              const std::vector<store::MessageBody>&) -> util::Status {
    if (rows.empty()) return {};
    sent_before_storing = h.transcript().take();
    return util::Error("disk full");
  };
  // Goes to the backend directly because the harness's sync brings its own page callback, and this
  // test has to supply one that fails.
  auto failed = h.backend().sync_folder(h.mailbox(), **folder, std::nullopt, store::unix_now(),
                                        h.store(), refuse);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "disk full");
  auto header_fetches = std::count_if(sent_before_storing.begin(), sent_before_storing.end(),
                                      [](const std::string& line) {
                                        return line.rfind("UID FETCH", 0) == 0 &&
                                               line.find("BODY.PEEK[HEADER]") != std::string::npos;
                                      });
  // 150 messages make two pages. Two header fetches already sent while the first page is still in
  // the callback prove that the second was requested before the first was stored; a sync that
  // waited would show one.
  EXPECT_EQ(header_fetches, 2) << ::testing::PrintToString(sent_before_storing);

  std::vector<PageCall> calls;
  auto token = h.sync("INBOX", &calls);
  ASSERT_TRUE(token.ok()) << token.error().full();
  // The refused page left nothing in the cache, so this sync delivers the whole folder again, as
  // 100 and 50 rows.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rows.size(), 100u);
  EXPECT_EQ(calls[1].rows.size(), 50u);
  EXPECT_EQ(calls[0].rows.back().subject, "Page 150");
  EXPECT_EQ(h.cached_ids("INBOX").size(), 150u);
  auto second = h.transcript().take();
  // A session left out of step with the server could not be used again. No new LOGIN shows that
  // the answer nobody read was dealt with without giving up the connection.
  EXPECT_FALSE(has(second, "LOGIN <redacted>")) << "the pooled session was reused";
}

// Starts with UIDs 1 to 3 in the cache. Elsewhere 1 is marked deleted, 2 gets flags, 3 is expunged
// and a new message becomes UID 4, so the cache has to end with 2 and 4.
TEST(ImapSyncDovecot, ChangesMadeElsewhereArrive) {
  DovecotBackend h;
  START(h);
  ImapSession other = h.server().admin();
  for (int i = 1; i <= 3; ++i)
    append_message(other, "INBOX", "c" + std::to_string(i) + "@test", "C");
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());

  // The STORE and EXPUNGE commands below act on the selected folder, so this connection has to
  // open INBOX first.
  ASSERT_TRUE(select_folder(other, "INBOX").ok());
  command(other, "UID STORE 2 +FLAGS (\\Seen \\Flagged $Tag_Red)");
  command(other, "UID STORE 3 +FLAGS (\\Deleted)");
  command(other, "UID EXPUNGE 3");
  // Marked for removal but not yet expunged: out of the cache all the same.
  command(other, "UID STORE 1 +FLAGS (\\Deleted)");
  append_message(other, "INBOX", "c4@test", "Fourth");

  h.transcript().take();
  std::vector<PageCall> calls;
  ASSERT_TRUE(h.sync("INBOX", &calls).ok());
  // One call for each kind of change, in this order: removed ids, new mail, then rows whose flags
  // changed. The indexes below depend on that order.
  ASSERT_EQ(calls.size(), 3u);
  auto ids = h.cached_ids("INBOX");
  ASSERT_EQ(calls[0].removed.size(), 2u);
  std::vector<uint32_t> gone{parse_message_id(calls[0].removed[0])->uid,
                             parse_message_id(calls[0].removed[1])->uid};
  // The order of ids within one removal isn't part of what is tested, so they are sorted before
  // the comparison.
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (std::vector<uint32_t>{1, 3}));
  ASSERT_EQ(calls[1].rows.size(), 1u);
  EXPECT_EQ(calls[1].rows[0].subject, "Fourth");
  ASSERT_EQ(calls[2].rows.size(), 1u);
  const store::Message& changed = calls[2].rows[0];
  EXPECT_EQ(parse_message_id(changed.id)->uid, 2u);
  EXPECT_TRUE(changed.is_read);
  EXPECT_EQ(changed.flag, model::FlagStatus::Flagged);
  // The server's keyword $Tag_Red comes back as the category Red, without its prefix.
  EXPECT_EQ(changed.categories, std::vector<std::string>{"Red"});
  EXPECT_EQ(changed.subject, "C");  // the rest as cached
  auto sent = h.transcript().take();
  // CHANGEDSINCE makes the server answer only for messages altered after a given point. That
  // number differs from run to run, so only the text before it is compared.
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& l) {
    return l.rfind("UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE ", 0) == 0;
  })) << ::testing::PrintToString(sent);
  EXPECT_EQ(h.cached_ids("INBOX").size(), 2u);
}

// Pruning keeps flagged mail older than the window, so the window search
// missing it doesn't mean it left the server; only asking for its UIDs does.
TEST(ImapSyncDovecot, FlaggedMailOlderThanTheWindowStaysUntilItLeavesTheServer) {
  DovecotBackend h;
  START(h);
  ImapSession other = h.server().admin();
  auto append_old = [&](int i, const std::string& flags) {
    const std::string raw =
        "From: Old <old@example.com>\r\nTo: alice@example.com\r\nSubject: Old " +
        std::to_string(i) + "\r\nMessage-ID: <old" + std::to_string(i) + "@test>\r\n\r\nOld.\r\n";
    // The two texts stand before and after the one literal. The date in the command becomes the
    // message's internal date, which IMAP's SINCE search goes by; without it the server would use
    // the present time and the mail would count as recent.
    auto r = other.client.command_with_literals(
        {"APPEND INBOX (" + flags + ") \"14-Dec-2020 10:00:00 +0000\" ", ""}, {raw});
    ASSERT_TRUE(r.ok()) << r.error().full();
  };
  // UIDs 1..80: odd ones flagged, so their UID set has no ranges to fold.
  for (int i = 1; i <= 80; ++i) append_old(i, i % 2 ? "\\Flagged" : "");
  append_message(other, "INBOX", "recent1@test", "Recent");
  // Cached while the whole folder was wanted.
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  // 80 old messages and one recent one. This pass is given no start date, so age keeps nothing
  // out.
  ASSERT_EQ(h.cached_ids("INBOX").size(), 81u);

  // One year back, so the mail dated 2020 lies outside the window and the messages appended
  // without a date lie inside it.
  const int64_t since = store::unix_now() - 365 * 86400;
  auto count_flagged = [&] {
    int n = 0;
    for (const auto& id : h.cached_ids("INBOX")) {
      auto m = store::get_message(h.store(), id);
      if (m.ok() && *m && (*m)->flag == model::FlagStatus::Flagged) ++n;
    }
    return n;
  };
  append_message(other, "INBOX", "recent2@test", "Recent 2");
  std::vector<PageCall> calls;
  auto first = h.sync("INBOX", &calls, since);
  ASSERT_TRUE(first.ok()) << first.error().full();
  // All the odd UIDs from 1 to 79 are flagged, which makes 40. With the two recent messages that
  // leaves the 42 rows expected below.
  EXPECT_EQ(count_flagged(), 40);
  // The old unflagged ones go, as pruning would have taken them.
  EXPECT_EQ(h.cached_ids("INBOX").size(), 42u);

  // One flagged expunged, one marked for removal, one unflagged elsewhere.
  ASSERT_TRUE(select_folder(other, "INBOX").ok());
  command(other, "UID STORE 3 +FLAGS (\\Deleted)");
  command(other, "UID EXPUNGE 3");
  command(other, "UID STORE 5 +FLAGS (\\Deleted)");
  command(other, "UID STORE 7 -FLAGS (\\Flagged)");
  append_message(other, "INBOX", "recent3@test", "Recent 3");
  calls.clear();
  auto second = h.sync("INBOX", &calls, since);
  ASSERT_TRUE(second.ok()) << second.error().full();
  ASSERT_FALSE(calls.empty());
  std::vector<uint32_t> gone;
  for (const auto& id : calls[0].removed) gone.push_back(parse_message_id(id)->uid);
  std::sort(gone.begin(), gone.end());
  // UID 7 lost its flag on the server and is old, yet it isn't among the removed: it is still
  // there, and this pass only brings its new flag state.
  EXPECT_EQ(gone, (std::vector<uint32_t>{3, 5}));
  // 3 and 5 left the cache and 7 is no longer flagged, so 40 becomes 37. The total goes from 42 to
  // 41: two rows fewer and one recent message more.
  EXPECT_EQ(count_flagged(), 37);
  // A message id contains the folder's UIDVALIDITY, so the id of UID 7 can be built with the
  // number taken from another cached id of the same folder.
  const uint32_t validity = parse_message_id(h.cached_ids("INBOX").at(0))->uidvalidity;
  auto seven = store::get_message(h.store(), message_id(h.mailbox().id, validity, 7, "INBOX"));
  ASSERT_TRUE(seven.ok() && *seven);
  EXPECT_EQ((*seven)->flag, model::FlagStatus::None);
  EXPECT_EQ(h.cached_ids("INBOX").size(), 41u);
}

TEST(ImapSyncDovecot, ANewUidvalidityReplacesTheCachedIds) {
  DovecotBackend h;
  // The checks are written out instead of using START because Work has to exist before the folders
  // are listed.
  SKIP_WITHOUT_DOVECOT();
  ASSERT_TRUE(h.running()) << h.server().log();
  ImapSession other = h.server().admin();
  command(other, "CREATE \"Work\"");
  append_message(other, "Work", "w1@test", "W1");
  append_message(other, "Work", "w2@test", "W2");
  h.list_folders();
  ASSERT_TRUE(h.sync("Work", nullptr).ok());
  auto old_ids = h.cached_ids("Work");
  ASSERT_EQ(old_ids.size(), 2u);

  // A folder created again under the same name gets a new UIDVALIDITY and numbers its mail afresh.
  // An old UID may then name a different message, so ids from before must not be matched by UID
  // alone.
  command(other, "DELETE \"Work\"");
  command(other, "CREATE \"Work\"");
  append_message(other, "Work", "w3@test", "W3");

  // Reads of an old id say the message moved.
  auto body = h.backend().fetch_body(h.mailbox(), old_ids[0], h.store());
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().message(),
            "This message has moved on the server. It will reappear after the next sync.");
  auto headers = h.backend().raw_headers(h.mailbox(), old_ids[0], h.store());
  ASSERT_FALSE(headers.ok());
  EXPECT_EQ(headers.error().message(), "This message has moved on the server.");

  // The reads above ran before this sync on purpose: the cache still held the old ids then, so the
  // refusal came from comparing with the server.
  std::vector<PageCall> calls;
  ASSERT_TRUE(h.sync("Work", &calls).ok());
  // The first call only removes, and takes every old id; the second brings the folder's present
  // mail. Keeping them apart means that no old row remains beside the new ones.
  ASSERT_EQ(calls.size(), 2u);
  auto removed = calls[0].removed;
  std::sort(removed.begin(), removed.end());
  std::sort(old_ids.begin(), old_ids.end());
  EXPECT_EQ(removed, old_ids);
  EXPECT_TRUE(calls[0].rows.empty());
  ASSERT_EQ(calls[1].rows.size(), 1u);
  EXPECT_EQ(calls[1].rows[0].subject, "W3");
  auto ids = h.cached_ids("Work");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(parse_message_id(ids[0])->uidvalidity, parse_message_id(old_ids[0])->uidvalidity);
}

TEST(ImapSyncDovecot, WithoutCondstoreEveryPassComparesFlags) {
  // The list replaces what the server advertises and leaves out CONDSTORE, so the sync can't ask
  // for changes since a known point.
  DovecotBackend h("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE NAMESPACE UIDPLUS MOVE");
  START(h);
  ImapSession other = h.server().admin();
  append_message(other, "INBOX", "n1@test", "N");
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  ASSERT_TRUE(select_folder(other, "INBOX").ok());
  command(other, "UID STORE 1 +FLAGS ($Completed)");
  h.transcript().take();
  std::vector<PageCall> calls;
  ASSERT_TRUE(h.sync("INBOX", &calls).ok());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rows[0].flag, model::FlagStatus::Complete);
  auto sent = h.transcript().take();
  // The full transcript is compared to show the fallback: the search finds which messages are
  // still there, and the flags of those are then fetched without CHANGEDSINCE. The set is just 1
  // because the folder holds one message.
  EXPECT_EQ(sent, (std::vector<std::string>{"SELECT \"INBOX\"", "UID SEARCH UNDELETED ALL",
                                            "UID FETCH 1 (UID FLAGS)"}));
}

// A large Inbox is selected on a second connection while the folders are
// listed, and its sync takes that session: unchanged, a NOOP stands in for
// the SELECT. Whether a change came before the listing (the early SELECT
// saw it) or after it (the NOOP reports it), it reaches the cache.
TEST(ImapSyncDovecot, ALargeInboxSelectedDuringTheListingMissesNoChange) {
  // Lowers the size at which an Inbox counts as large to 3. The folder starts with four messages
  // and holds four or five throughout the rounds below, so it stays large enough for each listing
  // to select it.
  DovecotBackend h("", "imap", nullptr, nullptr,
                   [](BackendOptions& o) { o.preselect_inbox = 3; });
  START(h);
  ImapSession other = h.server().admin();
  for (int i = 1; i <= 4; ++i)
    append_message(other, "INBOX", "p" + std::to_string(i) + "@test", "P" + std::to_string(i));
  h.list_folders();  // the cache learns the Inbox is large
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  // The flag and expunge changes made later by this connection need INBOX selected.
  ASSERT_TRUE(select_folder(other, "INBOX").ok());
  h.transcript().take();
  auto selects = [](const std::vector<std::string>& sent) {
    return std::count(sent.begin(), sent.end(), std::string("SELECT \"INBOX\""));
  };
  // Finds a cached row by UID alone, which is enough within one folder whose UIDVALIDITY doesn't
  // change. nullopt means that the message has left the cache.
  auto row = [&](uint32_t uid) -> std::optional<store::Message> {
    for (const auto& id : h.cached_ids("INBOX"))
      if (parse_message_id(id)->uid == uid) return store::get_message(h.store(), id).value();
    return std::nullopt;
  };

  h.list_folders();
  EXPECT_EQ(selects(h.transcript().take()), 1) << "selected beside the listing";
  // The sync token is kept on the folder row. Getting the same value back, with no page calls,
  // means the pass found nothing to record.
  const auto before = store::get_folder(h.store(), h.folder_id("INBOX")).value()->delta;
  std::vector<PageCall> calls;
  auto token = h.sync("INBOX", &calls);
  ASSERT_TRUE(token.ok()) << token.error().full();
  EXPECT_EQ(*token, before);
  EXPECT_TRUE(calls.empty());
  // The SELECT was already sent during the listing and its lines were taken above, so an unchanged
  // sync costs this one command.
  EXPECT_EQ(h.transcript().take(), std::vector<std::string>{"NOOP"});

  // Each round changes messages of its own: 1 and 2 before the listing,
  // 3 and 4 after it.
  struct Case {
    const char* change;
    std::function<void(uint32_t uid)> make;
    std::function<void(uint32_t uid, size_t cached_before)> check;
  };
  // The expunge case uses uid + 1 so that it doesn't remove the message whose flag was changed in
  // the same round: with uid 1, message 1 is flagged and 2 expunged; with uid 3, 3 is flagged and
  // 4 expunged.
  const Case changes[] = {
      {"a flag",
       [&](uint32_t uid) {
         command(other, "UID STORE " + std::to_string(uid) + " +FLAGS (\\Seen)");
       },
       [&](uint32_t uid, size_t) { EXPECT_TRUE(row(uid) && row(uid)->is_read); }},
      {"a new message", [&](uint32_t) { append_message(other, "INBOX", "new@test", "New"); },
       [&](uint32_t, size_t cached) { EXPECT_EQ(h.cached_ids("INBOX").size(), cached + 1); }},
      {"an expunge",
       [&](uint32_t uid) {
         command(other, "UID STORE " + std::to_string(uid + 1) + " +FLAGS (\\Deleted)");
         command(other, "UID EXPUNGE " + std::to_string(uid + 1));
       },
       [&](uint32_t uid, size_t) { EXPECT_FALSE(row(uid + 1).has_value()); }},
  };
  for (const bool after_listing : {false, true}) {
    const uint32_t uid = after_listing ? 3 : 1;
    for (const Case& c : changes) {
      SCOPED_TRACE(std::string(c.change) + (after_listing ? " after" : " before") +
                   " the listing");
      // Counted anew for each case, since the cases before it have added and removed rows.
      const size_t cached = h.cached_ids("INBOX").size();
      if (!after_listing) c.make(uid);
      h.list_folders();
      if (after_listing) c.make(uid);
      // Drops what the listing sent, so the count below covers the sync alone.
      h.transcript().take();
      calls.clear();
      ASSERT_TRUE(h.sync("INBOX", &calls).ok());
      EXPECT_FALSE(calls.empty());
      auto sent = h.transcript().take();
      // A change made before the listing was already in the early SELECT's answer, so no second
      // one is needed. After the listing the NOOP reveals the change and the folder is selected
      // again, hence one.
      EXPECT_EQ(selects(sent), after_listing ? 1 : 0) << ::testing::PrintToString(sent);
      c.check(uid, cached);
    }
  }
}

// The account reaches Dovecot through a proxy the test steers, and each
// engine context has a backend (so a connection pool) of its own, as the
// sync and fast workers of one process share theirs but a test needs them
// apart.
class ImapSyncThroughProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(server_.running()) << server_.log();
    // The callback looks at steer for each command, so a test can set it long after the proxy was
    // made. While it is empty, everything passes through and ordinary setup works undisturbed.
    proxy_ = std::make_unique<testing::ImapProxy>(
        server_, [this](int connection, const std::string& command) {
          return steer ? steer(connection, command) : testing::ImapProxy::Action::Pass;
        });
    // The default key store belongs to the whole process. It is replaced before the password is
    // saved below, and TearDown puts the default back so that other tests don't inherit this one.
    set_default_key_store(fixed_key_store(std::nullopt));
    cache_ = dir_.path() + "/cache.db";
    auto opened = store::open(cache_);
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(*opened));
    const std::string address = "alice@example.test";
    auto id = store::add_mailbox(*store_, address, "Alice", store::MailboxKind::Imap, 0);
    ASSERT_TRUE(id.ok());
    mailbox_ = **store::get_mailbox(*store_, *id);
    Account a;
    a.provider = "imap";
    a.imap_host = "127.0.0.2";
    // The account names the proxy's port and not Dovecot's, so the connections made from this
    // account can be steered. server_.admin() goes to the server without passing the proxy.
    a.imap_port = proxy_->port();
    a.imap_security = "tls";
    a.username = "alice";
    ASSERT_TRUE(save_account(*store_, address, a).ok());
    ASSERT_TRUE(set_account_password(dir_.path(), address, "secret").ok());
  }
  void TearDown() override { set_default_key_store(nullptr); }

  // Each call opens the same cache file once more and creates a new backend. Two engines therefore
  // see each other's stored changes but never share a connection, just as two workers with
  // separate pools would.
  engine::Engine engine() {
    auto opened = store::open(cache_);
    EXPECT_TRUE(opened.ok());
    BackendOptions o;
    o.connect = server_.options();
    // The members are filled by position, so this list has to follow the order in which Engine
    // declares them.
    return engine::Engine{events_.first,
                          {},
                          {},
                          std::move(opened).value(),
                          std::make_shared<std::atomic<bool>>(false),
                          ImapBackend::create(dir_.path(), o),
                          std::make_shared<const engine::Repaint>([] {}),
                          nullptr,
                          std::make_shared<const engine::Options>(),
                          std::make_shared<const engine::Services>()};
  }
  // Reads the row afresh each time, so the sync that gets it starts from the token saved last. A
  // folder that isn't cached is reported as a failure and gives an empty row, so nothing is
  // dereferenced.
  store::Folder folder(const std::string& name) {
    auto f = store::get_folder(*store_, folder_id(mailbox_.id, name));
    EXPECT_TRUE(f.ok() && f->has_value()) << name;
    return f.ok() && *f ? **f : store::Folder{};
  }
  std::vector<std::string> cached(const std::string& name) {
    auto ids = store::message_ids_in_folder(*store_, folder_id(mailbox_.id, name));
    return ids.ok() ? *ids : std::vector<std::string>{};
  }

  // Members are destroyed in reverse order: store_ closes before dir_, which holds the cache file,
  // goes away, and proxy_ ends before the server it forwards to.
  testing::Dovecot server_;
  testing::TempDir dir_;
  std::unique_ptr<testing::ImapProxy> proxy_;
  // Decides what happens to each command by connection number and text. Tests set it before
  // starting the thread whose traffic it has to catch.
  std::function<testing::ImapProxy::Action(int, const std::string&)> steer;
  std::string cache_;
  std::optional<store::Store> store_;
  store::Mailbox mailbox_;
  std::pair<util::Sender<engine::EngineEvent>, util::Receiver<engine::EngineEvent>> events_ =
      util::make_channel<engine::EngineEvent>();
};

// The message is moved here while the connection of the next Inbox sync is
// cut at its first command: the sync starts again on a new connection and,
// the move not being on the server yet, finds the message in the Inbox and
// fetches it as new mail. The replay then moves it on the server and gives
// the cached row its new id, before that page is stored. The page must not
// bring the message back into the Inbox beside its moved row.
TEST_F(ImapSyncThroughProxy, APageReadBeforeAReplayedMoveLeavesTheMessageWhereItWent) {
  {
    ImapSession admin = server_.admin();
    // Work has to exist before the listing below, since the queued move names it by its cached
    // folder id.
    ASSERT_TRUE(named_command(admin, "CREATE", "Work").ok());
    append_message(admin, "INBOX", "stays@test", "Stays");
    append_message(admin, "INBOX", "moves@test", "Moves");
  }
  auto syncer = engine();
  auto listed = syncer.backend->list_folders(mailbox_, syncer.store);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  ASSERT_TRUE(store::sync_folders(*store_, mailbox_.id, *listed).ok());
  ASSERT_TRUE(engine::sync_folder(syncer, mailbox_, folder("INBOX")).ok());
  auto before = cached("INBOX");
  ASSERT_EQ(before.size(), 2u);
  // Cached ids come in no order the test relies on. Sorted by UID, index 0 is the message that
  // stays and index 1 the one appended after it, which is to be moved.
  std::sort(before.begin(), before.end(), [](const std::string& a, const std::string& b) {
    return parse_message_id(a)->uid < parse_message_id(b)->uid;
  });
  const std::string moves = before[1];
  {
    ImapSession admin = server_.admin();
    // Gives the next sync something new in the Inbox, so that it has headers to ask for. That
    // request is the point at which the proxy holds the answer.
    append_message(admin, "INBOX", "new@test", "New");
  }
  ASSERT_TRUE(
      store::apply_and_queue(*store_, mailbox_.id,
                             model::Op{model::Op::Move{{moves}, folder_id(mailbox_.id, "Work")}})
          .ok());

  // The sync's pooled connection is number 0; it starts again on number 1.
  steer = [](int connection, const std::string& command) {
    // Cuts the connection left over from the first sync as soon as it is used. The later sync
    // therefore has to start again on a new connection, whose header fetch is the one held below.
    if (connection == 0) return testing::ImapProxy::Action::Cut;
    if (connection == 1 && command.find("BODY.PEEK[HEADER]") != std::string::npos)
      return testing::ImapProxy::Action::HoldAnswer;
    return testing::ImapProxy::Action::Pass;
  };
  util::Status synced;
  // Runs on its own thread because it blocks on the held answer until this thread calls release().
  std::thread sync([&] { synced = engine::sync_folder(syncer, mailbox_, folder("INBOX")); });
  const bool held = proxy_->wait_held(std::chrono::seconds(20));
  // The outcome isn't asserted yet. Returning while the thread is still joinable would terminate
  // the process, so release() and join() have to run first, whether the hold was reached or not.
  if (held) {
    // A separate engine has connections of its own, which the steering lets through. The move can
    // thus reach the server while the sync is stuck with its older view of the Inbox.
    auto replayer = engine();
    (void)engine::replay_pending_ops(replayer);
  }
  proxy_->release();
  sync.join();
  ASSERT_TRUE(held) << "the sync never asked for the new headers";
  // An empty queue shows that the replay really carried out the move; otherwise the checks below
  // would say nothing about the race.
  ASSERT_TRUE(store::list_pending_ops(*store_)->empty());
  EXPECT_TRUE(synced.ok()) << synced.error().full();

  // The replay gave the row a new id, so the old one must not exist. The Inbox holds the message
  // that stayed and the new one, and Work holds the moved message once.
  EXPECT_FALSE(*store::get_message(*store_, moves));
  auto inbox = cached("INBOX");
  EXPECT_EQ(inbox.size(), 2u) << ::testing::PrintToString(inbox);
  EXPECT_TRUE(std::find(inbox.begin(), inbox.end(), before[0]) != inbox.end());
  EXPECT_EQ(cached("Work").size(), 1u);
}

TEST(ImapFetchDovecot, BodiesAttachmentsAndHeaders) {
  DovecotBackend h;
  START(h);
  ImapSession other = h.server().admin();
  append_raw(other, "INBOX", kReport);
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  auto ids = h.cached_ids("INBOX");
  ASSERT_EQ(ids.size(), 1u);
  const std::string id = ids[0];

  auto body = h.backend().fetch_body(h.mailbox(), id, h.store());
  ASSERT_TRUE(body.ok()) << body.error().full();
  EXPECT_FALSE(body->is_html);
  EXPECT_NE(body->content.find("See the attached report."), std::string::npos);
  ASSERT_EQ(body->attachments.size(), 1u);
  EXPECT_EQ(body->attachments[0].name, "report.pdf");
  EXPECT_EQ(body->attachments[0].content_type, "application/pdf");

  // The id stored with the body names the same bytes at a later fetch.
  for (const std::string& part : {body->attachments[0].id, std::string("part:+2")}) {
    auto bytes = h.backend().fetch_attachment(h.mailbox(), id, model::Attachment{part});
    ASSERT_TRUE(bytes.ok()) << part << ": " << bytes.error().full();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "%PDF-1.4\n");
  }
  struct Bad {
    std::string attachment;
    std::string error;
  };
  // The first id is well formed but names no part of this message, so it gets an error of its own.
  // The others can't be read as a part number: letters, nothing after the colon, and a wrong
  // prefix.
  for (const auto& bad :
       {Bad{"part:9", "The attachment is no longer there"}, Bad{"part:x", "unknown attachment"},
        Bad{"part:", "unknown attachment"}, Bad{"file:2", "unknown attachment"}}) {
    auto r = h.backend().fetch_attachment(h.mailbox(), id, model::Attachment{bad.attachment});
    ASSERT_FALSE(r.ok()) << bad.attachment;
    EXPECT_EQ(r.error().message(), bad.error);
  }

  auto headers = h.backend().raw_headers(h.mailbox(), id, h.store());
  ASSERT_TRUE(headers.ok()) << headers.error().full();
  ASSERT_GE(headers->size(), 5u);
  EXPECT_EQ((*headers)[2], (std::pair<std::string, std::string>("Subject", "Report")));

  // None of the reads above may mark the mail as seen. flags_of also leaves INBOX selected on this
  // connection, which the STORE and EXPUNGE below need.
  EXPECT_FALSE(has(flags_of(other, "INBOX", 1), "\\Seen"));

  // Another client expunges it.
  command(other, "UID STORE 1 +FLAGS (\\Deleted)");
  command(other, "EXPUNGE");
  // No sync has run since the expunge, so the cache still knows this id and the error has to come
  // from asking the server.
  auto gone = h.backend().fetch_body(h.mailbox(), id, h.store());
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message(), "This message is no longer on the server");
  auto not_imap = h.backend().fetch_body(h.mailbox(), "AAMkAGI2", h.store());
  ASSERT_FALSE(not_imap.ok());
  EXPECT_EQ(not_imap.error().message(), "not an IMAP message");
}

// A list's offer is kept on the row as the sync stores it, and the engine's
// unsubscribe reads the two values back from the server.
TEST(ImapFetchDovecot, ListUnsubscribeKeptAtSyncAndReadForTheEngine) {
  DovecotBackend h;
  START(h);
  ImapSession other = h.server().admin();
  // The header is folded over two lines. The value expected below has both offers on one line with
  // a single space between them, so it has to be unfolded when read.
  append_raw(other, "INBOX",
             "From: News <news@list.example>\r\n"
             "To: alice@example.com\r\n"
             "Subject: Digest\r\n"
             "List-Unsubscribe: <mailto:leave@list.example>,\r\n"
             " <https://list.example/u?id=1>\r\n"
             "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"
             "Content-Type: text/plain\r\n"
             "\r\n"
             "Hello\r\n");
  append_raw(other, "INBOX", "From: Ann <ann@example.com>\r\nSubject: Plain\r\n\r\nHi\r\n");
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  auto ids = h.cached_ids("INBOX");
  ASSERT_EQ(ids.size(), 2u);
  int lists = 0;
  for (const std::string& id : ids) {
    const auto row = store::get_message(h.store(), id);
    ASSERT_TRUE(row.ok() && *row);
    const bool list = (*row)->subject == "Digest";
    lists += list;
    EXPECT_EQ((*row)->list_unsubscribe, list) << (*row)->subject;
    EXPECT_EQ((*row)->one_click_unsubscribe, list) << (*row)->subject;
    auto headers = h.backend().unsubscribe_headers(h.mailbox(), id);
    ASSERT_TRUE(headers.ok()) << headers.error().full();
    // A message without the header gives an empty string and a successful result, not an error.
    EXPECT_EQ(headers->list_unsubscribe,
              list ? "<mailto:leave@list.example>, <https://list.example/u?id=1>" : "");
    EXPECT_EQ(headers->list_unsubscribe_post, list ? "List-Unsubscribe=One-Click" : "");
  }
  // Guards against a loop that proves nothing: if no row had the subject Digest, every comparison
  // above would merely check for false.
  EXPECT_EQ(lists, 1);
}

// Mail older than the prefetch window comes without its body; once the body
// is fetched (opened, or a later prefetch) and stored, the row's preview and
// paperclip are the body's, not the header's guess.
TEST(ImapFetchDovecot, ABodyFetchedLaterGivesTheRowItsPreviewAndPaperclip) {
  struct Case {
    const char* name;
    std::string raw;
    bool header_guess;  // multipart/mixed at the top
    bool attached;
  };
  // The two cases pull in opposite directions. In the first the header shows no attachment and the
  // body has one; in the second the header suggests one and the body has only an inline picture. A
  // row that kept its guess would fail both.
  const Case cases[] = {
      {"an attachment inside multipart/related",
       "Subject: related\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
       "Content-Type: text/plain\r\n\r\nThe minutes,\r\n  attached.\r\n--b\r\n"
       "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=m.pdf\r\n\r\n"
       "x\r\n--b--\r\n",
       false, true},
      {"multipart/mixed with an inline picture only",
       "Subject: mixed\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
       "Content-Type: text/plain\r\n\r\nThe minutes,\r\n  attached.\r\n--b\r\n"
       "Content-Type: image/png\r\nContent-Disposition: inline\r\nContent-ID: <p@x>\r\n\r\n"
       "x\r\n--b--\r\n",
       true, false},
  };
  DovecotBackend h;
  START(h);
  ImapSession other = h.server().admin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    command(other, "SELECT INBOX");
    // The date in 2020 puts the message outside the prefetch window, so the sync brings the row
    // without a body, which the checks before the fetch depend on.
    auto appended = other.client.command_with_literals(
        {"APPEND INBOX () \"14-Dec-2020 10:00:00 +0000\" ", ""}, {c.raw});
    ASSERT_TRUE(appended.ok()) << appended.error().full();
    ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
    auto ids = h.cached_ids("INBOX");
    ASSERT_FALSE(ids.empty());
    // In the second round the folder also holds the first case's message. The highest UID is
    // always the one just appended.
    const std::string id = *std::max_element(ids.begin(), ids.end(), [](auto& a, auto& b) {
      return parse_message_id(a)->uid < parse_message_id(b)->uid;
    });
    auto before = **store::get_message(h.store(), id);
    ASSERT_FALSE(store::has_body(h.store(), id));
    EXPECT_EQ(before.preview, "");
    EXPECT_EQ(before.has_attachments, c.header_guess);

    auto body = h.backend().fetch_body(h.mailbox(), id, h.store());
    ASSERT_TRUE(body.ok()) << body.error().full();
    // Fetching alone doesn't touch the row; storing the body is what is expected to update the
    // preview and the paperclip.
    ASSERT_TRUE(store::put_body(h.store(), *body).ok());
    auto after = **store::get_message(h.store(), id);
    // The text has a line break and two spaces between the words, and the preview folds such a run
    // into one space.
    EXPECT_EQ(after.preview, "The minutes, attached.");
    EXPECT_EQ(after.has_attachments, c.attached);
  }
}

// A batch of bodies costs one SELECT and one UID FETCH per folder, however
// the ids alternate between folders; a message that can't be had fails alone.
TEST(ImapFetchDovecot, ABatchOfBodiesIsOneFetchPerFolder) {
  DovecotBackend h;
  START(h);
  {
    ImapSession s = h.server().admin();
    for (int i = 1; i <= 3; ++i) {
      append_message(s, "INBOX", "in" + std::to_string(i) + "@test", "In " + std::to_string(i));
      append_message(s, "Sent", "out" + std::to_string(i) + "@test", "Out " + std::to_string(i));
    }
  }
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  ASSERT_TRUE(h.sync("Sent", nullptr).ok());
  auto inbox = h.cached_ids("INBOX");
  auto sent = h.cached_ids("Sent");
  ASSERT_EQ(inbox.size(), 3u);
  ASSERT_EQ(sent.size(), 3u);
  // Alternates Inbox and Sent, the worst order for a fetch that simply followed the list: it would
  // select a folder six times for these ids.
  std::vector<std::string> ids;
  for (size_t i = 0; i < 3; ++i) {
    ids.push_back(inbox[i]);
    ids.push_back(sent[i]);
  }
  auto in_ref = parse_message_id(inbox[0]);
  auto sent_ref = parse_message_id(sent[0]);
  ASSERT_TRUE(in_ref && sent_ref);
  // Three ids that fail for different reasons: a UID the folder doesn't have, a UIDVALIDITY that
  // isn't the folder's, and text that isn't an IMAP id. They take places 6, 7 and 8, the order of
  // the failure texts below.
  ids.push_back(message_id(h.mailbox().id, in_ref->uidvalidity, 999, "INBOX"));
  ids.push_back(message_id(h.mailbox().id, sent_ref->uidvalidity + 1000, 1, "Sent"));
  ids.push_back("AAMkAGI2");

  h.transcript().take();
  auto got = h.backend().fetch_bodies(h.mailbox(), ids, h.store());
  ASSERT_TRUE(got.ok()) << got.error().full();
  auto lines = h.transcript().take();
  auto count = [&](const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  // Nine ids but two folders, hence two. The id with the wrong UIDVALIDITY must not cost another
  // SELECT.
  EXPECT_EQ(count("SELECT"), 2) << ::testing::PrintToString(lines);
  EXPECT_EQ(count("UID FETCH"), 2) << ::testing::PrintToString(lines);

  ASSERT_EQ(got->size(), ids.size());
  // Results come in the order of the ids asked for, not grouped by folder, so each index is
  // compared directly.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*got)[i].message_id, ids[i]);
    ASSERT_TRUE((*got)[i].body.ok()) << ids[i] << ": " << (*got)[i].body.error().full();
    EXPECT_EQ((*got)[i].body->message_id, ids[i]);
  }
  EXPECT_NE((*got)[1].body->text.find("Hello."), std::string::npos) << (*got)[1].body->text;
  const std::vector<std::string> failures = {
      "This message is no longer on the server",
      "This message has moved on the server. It will reappear after the next sync.",
      "not an IMAP message"};
  for (size_t i = 0; i < failures.size(); ++i) {
    const auto& one = (*got)[6 + i];
    ASSERT_FALSE(one.body.ok()) << one.message_id;
    EXPECT_EQ(one.body.error().message(), failures[i]);
  }
}

// Many bodies of one folder go out as several UID FETCH commands at once;
// each body still lands in the place of its id, one asked for twice in both,
// and the connection is in step for the next batch.
TEST(ImapFetchDovecot, ManyBodiesOfAFolderComeInPiecesEachInItsPlace) {
  DovecotBackend h;
  START(h);
  constexpr int kMessages = 60;
  {
    ImapSession s = h.server().admin();
    for (int i = 1; i <= kMessages; ++i) {
      const std::string subject = "Piece " + std::to_string(i);
      // Every text names its own subject, so a body that lands in another message's place is
      // noticed. With equal texts a mix-up would pass.
      const std::string msg =
          "From: Test <test@example.com>\r\nTo: alice@example.com\r\nSubject: " + subject +
          "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nText of " + subject + ".\r\n";
      ASSERT_TRUE(s.client.command_with_literals({"APPEND INBOX ", ""}, {msg}).ok());
    }
  }
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  auto inbox = h.cached_ids("INBOX");
  ASSERT_EQ(inbox.size(), size_t(kMessages));
  // Asks in the reverse of the cache's order and repeats one id at the end, so the result is right
  // only if bodies are placed by id. The list then has 61 entries for 60 messages.
  std::vector<std::string> ids(inbox.rbegin(), inbox.rend());
  ids.push_back(ids[3]);

  h.transcript().take();
  auto got = h.backend().fetch_bodies(h.mailbox(), ids, h.store());
  ASSERT_TRUE(got.ok()) << got.error().full();
  auto lines = h.transcript().take();
  EXPECT_GT(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("UID FETCH", 0) == 0; }),
            1)
      << ::testing::PrintToString(lines);
  ASSERT_EQ(got->size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE((*got)[i].body.ok()) << ids[i] << ": " << (*got)[i].body.error().full();
    EXPECT_EQ((*got)[i].body->message_id, ids[i]);
    auto row = store::get_message(h.store(), ids[i]);
    ASSERT_TRUE(row.ok() && row->has_value()) << ids[i];
    // The full stop ends the match: without it, the subject Piece 1 would also be found in the
    // text of Piece 10.
    EXPECT_NE((*got)[i].body->text.find("Text of " + (*row)->subject + "."), std::string::npos)
        << ids[i] << " holds " << (*got)[i].body->text;
  }

  // Any answer left unread by the pieces above would be taken for the answer to this fetch, so one
  // more body checks that the connection is in step.
  auto again = h.backend().fetch_bodies(h.mailbox(), {ids[0]}, h.store());
  ASSERT_TRUE(again.ok()) << again.error().full();
  ASSERT_TRUE((*again)[0].body.ok()) << (*again)[0].body.error().full();

  // Taken as they are read: in several groups, each id once, and the ones
  // that can't be had among them with their failure.
  auto ref = parse_message_id(ids[0]);
  ASSERT_TRUE(ref);
  const std::string gone = message_id(h.mailbox().id, ref->uidvalidity, 999, "INBOX");
  std::vector<std::string> asked = ids;
  asked.push_back(gone);
  asked.push_back("AAMkAGI2");
  size_t groups = 0;
  std::map<std::string, int> seen;
  // Here bodies are handed over in groups and their order is left open, so the test counts how
  // often each id arrives instead of comparing positions.
  auto read = h.backend().fetch_bodies_as_read(
      h.mailbox(), asked, h.store(), [&](std::vector<engine::FetchedBody> group) {
        ++groups;
        for (auto& one : group) {
          ++seen[one.message_id];
          const bool fails = one.message_id == gone || one.message_id == "AAMkAGI2";
          EXPECT_EQ(one.body.ok(), !fails) << one.message_id;
          if (one.body.ok()) EXPECT_EQ(one.body->message_id, one.message_id);
        }
      });
  ASSERT_TRUE(read.ok()) << read.error().full();
  // More than two groups shows that bodies are passed on piece by piece and not collected into one
  // final batch.
  EXPECT_GT(groups, 2u);
  // Counted from the request itself: the id asked for twice is expected twice, every other one
  // once, and the two that fail are included.
  std::map<std::string, int> expected;
  for (const auto& id : asked) ++expected[id];
  EXPECT_EQ(seen, expected);
}

TEST(ImapFetchDovecot, AnAttachmentBeforeTheAccountWasResolvedAsksToOpenAgain) {
  // Leaves out START because its listing would prepare the backend. fetch_attachment takes no
  // store, unlike fetch_body, so it can't look up the account here and has to ask the user to open
  // the message again.
  DovecotBackend h;
  SKIP_WITHOUT_DOVECOT();
  ASSERT_TRUE(h.running());
  auto r = h.backend().fetch_attachment(h.mailbox(), message_id(h.mailbox().id, 1, 1, "INBOX"),
                                        model::Attachment{"part:1"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Open the message again and retry");
}

// Read state, follow-up, tags, moves and deletes, with and without MOVE and
// UIDPLUS advertised.
void queued_changes(const std::string& capability) {
  DovecotBackend h(capability);
  START(h);
  ImapSession other = h.server().admin();
  command(other, "CREATE \"Archive\"");
  for (int i = 1; i <= 4; ++i)
    append_message(other, "INBOX", "q" + std::to_string(i) + "@test", "Q");
  h.list_folders();
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  auto ids = h.cached_ids("INBOX");
  // Sorting as text gives UID order here because the ids differ only in a UID of one digit. So
  // ids[0] is UID 1 and ids[3] is UID 4; ten messages would break this.
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids.size(), 4u);
  auto& b = h.backend();
  // Gives the old and new ids for a change that renames messages, and nullopt for one that
  // doesn't. A failed change is reported here and also gives nullopt.
  auto apply = [&](model::Op::Variant v) {
    auto r = b.apply_op(h.mailbox(), model::Op{std::move(v)}, h.store());
    EXPECT_TRUE(r.ok()) << r.error().full();
    return r.ok() ? *r : std::optional<engine::IdRenames>{};
  };

  EXPECT_FALSE(apply(model::op::MarkRead{{ids[0], ids[1]}, true}));
  EXPECT_TRUE(has(flags_of(other, "INBOX", 1), "\\Seen"));
  apply(model::op::MarkRead{{ids[1]}, false});
  EXPECT_FALSE(has(flags_of(other, "INBOX", 2), "\\Seen"));
  apply(model::op::Flag{{ids[2]}, model::FlagStatus::Complete});
  EXPECT_TRUE(has(flags_of(other, "INBOX", 3), "$Completed"));
  // An IMAP keyword can't contain a space, so the second tag goes through tag_to_keyword, and the
  // check asks for that encoded form.
  apply(model::op::Categorize{{ids[2]}, {"Red", "Q3 plans"}});
  auto f = flags_of(other, "INBOX", 3);
  EXPECT_TRUE(has(f, "$Tag_Red"));
  EXPECT_TRUE(has(f, tag_to_keyword("Q3 plans")));
  // The list is the complete new set of tags and not an addition, so an empty one has to remove
  // every tag keyword.
  apply(model::op::Categorize{{ids[2]}, {}});
  f = flags_of(other, "INBOX", 3);
  EXPECT_FALSE(std::any_of(f.begin(), f.end(), [](auto& k) { return k.rfind("$Tag_", 0) == 0; }));

  auto moved =
      apply(model::op::Move{{ids[0], ids[1], "imap:1:5:99:INBOX"}, h.folder_id("Archive")});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->size(), 2u);  // the UID 99 isn't there
  auto archive = select_folder(other, "Archive");
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(archive->exists, 2u);
  std::sort(moved->begin(), moved->end());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*moved)[i].first, ids[i]);
    // Archive was empty, so the moved messages become UIDs 1 and 2 there. The new id is made from
    // Archive's own UIDVALIDITY, and the cache needs it to find the message again.
    EXPECT_EQ((*moved)[i].second,
              message_id(h.mailbox().id, *archive->uidvalidity, uint32_t(i + 1), "Archive"));
    // The new id reads the moved message.
    auto body = b.fetch_body(h.mailbox(), (*moved)[i].second, h.store());
    EXPECT_TRUE(body.ok()) << body.error().full();
  }

  EXPECT_FALSE(apply(model::op::Delete{{ids[3]}}));
  auto inbox = select_folder(other, "INBOX");
  ASSERT_TRUE(inbox.ok());
  // Of four messages two were moved and one deleted, which leaves UID 3.
  EXPECT_EQ(inbox->exists, 1u);

  // Nothing to do: no connection needed, and an empty list for a move.
  auto none = apply(model::op::Move{{"AAMk"}, h.folder_id("Archive")});
  // A move that had nothing to do still returns a list, though an empty one. That tells it apart
  // from changes that rename nothing and return nullopt.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Calls apply_op directly because the helper above expects success. The target isn't an IMAP
  // folder id, so it is taken as belonging to another account.
  auto across =
      b.apply_op(h.mailbox(), model::Op{model::op::Move{{ids[2]}, "AAMkFolder"}}, h.store());
  ASSERT_FALSE(across.ok());
  EXPECT_EQ(across.error().message(), "Can't move between different accounts");
}

TEST(ImapChangesDovecot, WithMoveAndUidplus) { queued_changes(""); }
// Withholds MOVE and UIDPLUS, so the backend gets neither a move command nor the new UIDs from the
// server's reply, yet it must report the same renames.
TEST(ImapChangesDovecot, WithoutMoveAndUidplus) {
  queued_changes("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE NAMESPACE CONDSTORE");
}

TEST(ImapChangesDovecot, CalendarChangesOfAPlainAccountAreRefused) {
  DovecotBackend h;
  SKIP_WITHOUT_DOVECOT();
  ASSERT_TRUE(h.running());
  auto r = h.backend().apply_op(h.mailbox(), model::Op{model::op::DeleteEvent{"e1"}}, h.store());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "IMAP accounts don't have calendars, contacts or tasks in Tamsivane yet");
  model::Outgoing out;
  // No mailbox has this id, so the message is refused for its sender before there is any question
  // of delivery.
  out.from_mailbox = 999;
  auto send = h.backend().apply_op(h.mailbox(), model::Op{out}, h.store());
  ASSERT_FALSE(send.ok());
  EXPECT_EQ(send.error().message(), "Unknown sending account");
}

// An SMTP server that takes every message: TLS from the first byte with the
// Dovecot's test certificate and any sign-in; it counts the messages.
struct AcceptingSmtp {
  // The certificate authority is captured by reference, so it has to exist for as long as
  // connections are being accepted.
  explicit AcceptingSmtp(const testing::TestCa& ca)
      : server(
            [this, &ca](testing::FakeConnection& c, int) {
              if (!c.start_tls(ca, "good")) return;
              c.write("220 fake ESMTP\r\n");
              // Answers one line at a time until the client quits or disconnects. Commands without
              // a branch of their own, such as MAIL and RCPT, get a plain 250.
              for (std::string line = c.read_line(); !c.eof(); line = c.read_line()) {
                if (line.rfind("EHLO", 0) == 0) {
                  c.write("250-fake\r\n250 AUTH PLAIN LOGIN\r\n");
                } else if (line.rfind("AUTH", 0) == 0) {
                  if (line == "AUTH PLAIN") {  // no initial response: ask for it
                    c.write("334 \r\n");
                    c.read_line();
                  }
                  c.write("235 ok\r\n");
                } else if (line == "DATA") {
                  c.write("354 go\r\n");
                  // Skips the message text up to the line with a single dot that ends it. Checking
                  // for the end of input keeps a dropped connection from looping forever.
                  for (std::string l = c.read_line(); !c.eof() && l != "."; l = c.read_line()) {
                  }
                  // Counted before the reply is written, so a client that has seen the 250 can
                  // rely on the count being up to date.
                  messages.fetch_add(1);
                  c.write("250 queued\r\n");
                } else if (line == "QUIT") {
                  c.write("221 bye\r\n");
                  return;
                } else {
                  c.write("250 ok\r\n");
                }
              }
            },
            "127.0.0.2") {}
  // Atomic because the server's side raises it while the test reads it. It is declared before
  // server so that it exists before the first connection and outlives the last.
  std::atomic<int> messages{0};
  testing::FakeServer server;
};

TEST(ImapChangesDovecot, AReplyGoesOutIsFiledInSentAndMarksTheEarlierMessageAnswered) {
  SKIP_WITHOUT_DOVECOT();
  std::unique_ptr<AcceptingSmtp> smtp;
  DovecotBackend h("", "imap", nullptr, [&](Account& a) {
    a.smtp_host = "127.0.0.2";
    a.smtp_security = "tls";
    // Says that the sending server files no copy itself, so the backend has to put one into Sent,
    // which the count of 1 below confirms.
    a.smtp_saves_sent = false;
  });
  ASSERT_TRUE(h.running()) << h.server().log();
  // Needs the certificate authority of the Dovecot inside h, so it can't be made before h,
  // although the account was set up there already.
  smtp = std::make_unique<AcceptingSmtp>(h.server().ca());
  // The port is only known now.
  auto account = account_for(h.store(), h.mailbox().address);
  ASSERT_TRUE(account);
  account->smtp_port = smtp->server.port();
  // The port has to be saved before the folders are listed, so that the backend works with the
  // complete account from its first use.
  ASSERT_TRUE(save_account(h.store(), h.mailbox().address, *account).ok());
  h.list_folders();
  ImapSession other = h.server().admin();
  append_message(other, "INBOX", "earlier@test", "Question");
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  auto ids = h.cached_ids("INBOX");
  ASSERT_EQ(ids.size(), 1u);

  model::Outgoing out;
  out.from_mailbox = h.mailbox().id;
  out.to = {{"Test", "test@example.com"}};
  out.subject = "Re: Question";
  out.body = "Answer.";
  // Names the cached message being answered. This link lets the backend set \Answered on the
  // original once the reply is sent.
  out.reply = std::pair(model::ReplyKind::Reply, ids[0]);
  auto sent = h.backend().apply_op(h.mailbox(), model::Op{out}, h.store());
  ASSERT_TRUE(sent.ok()) << sent.error().full();
  EXPECT_FALSE(*sent);
  EXPECT_EQ(smtp->messages.load(), 1);
  EXPECT_TRUE(has(flags_of(other, "INBOX", 1), "\\Answered"));
  auto copy = select_folder(other, "Sent");
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->exists, 1u);
  EXPECT_TRUE(has(flags_of(other, "Sent", 1), "\\Seen"));
}

// Create, rename and delete; the deleted folder's mail goes to Trash, and
// mail marked deleted in an unrelated selected folder is never expunged.
void folder_changes(const std::string& capability, const std::string& provider) {
  DovecotBackend h(capability, provider);
  START(h);
  ImapSession other = h.server().admin();
  command(other, "CREATE \"Work\"");
  // A trap: if the backend expunged or closed INBOX while deleting another folder, this marked
  // message would vanish, and the count of 1 below would fail.
  append_message(other, "INBOX", "keep@test", "Keep", "\\Deleted");
  h.list_folders();
  auto& b = h.backend();
  auto& st = h.store();
  const auto& mb = h.mailbox();

  // The spaces around the name have to be trimmed, because the rename below looks for the folder
  // as Work/Projekte 2024.
  ASSERT_TRUE(b.create_folder(mb, h.folder_id("Work"), "  Projekte 2024 ", st).ok());
  // Without a parent the folder goes to the top level. IMAP writes names beyond ASCII in modified
  // UTF-7, so the server lists this one as &AMQ-nderungen, and its folder id uses that form too.
  ASSERT_TRUE(b.create_folder(mb, std::nullopt, "Änderungen", st).ok());
  ASSERT_TRUE(b.rename_folder(mb, h.folder_id("Work/Projekte 2024"), "Alt", st).ok());
  auto listed = other.client.command("LIST \"\" \"*\"");
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> names;
  for (const auto& r : listed->untagged)
    if (auto e = list_entry(r)) names.push_back(e->name);
  EXPECT_TRUE(has(names, "Work/Alt")) << ::testing::PrintToString(names);
  EXPECT_TRUE(has(names, "&AMQ-nderungen"));
  EXPECT_FALSE(has(names, "Work/Projekte 2024"));

  append_message(other, "Work/Alt", "a1@test", "A1");
  append_message(other, "Work/Alt", "a2@test", "A2");
  // The pooled session sits in INBOX, where another client marked mail deleted.
  h.list_folders();
  ASSERT_TRUE(h.sync("INBOX", nullptr).ok());
  // Clears the transcript after the sync has left INBOX selected on the pooled session, so the
  // lines checked later belong to the two deletions only.
  h.transcript().take();
  ASSERT_TRUE(b.delete_folder(mb, h.folder_id("Work/Alt"), st).ok());
  ASSERT_TRUE(b.delete_folder(mb, h.folder_id("&AMQ-nderungen"), st).ok());
  auto sent = h.transcript().take();
  auto trash = select_folder(other, "Trash");
  ASSERT_TRUE(trash.ok());
  // Elsewhere both messages of the deleted folder have to be saved in Trash. On Gmail a folder is
  // a label, so deleting it loses no mail and nothing is moved.
  EXPECT_EQ(trash->exists, provider == "gmail" ? 0u : 2u);
  auto inbox = select_folder(other, "INBOX");
  ASSERT_TRUE(inbox.ok());
  EXPECT_EQ(inbox->exists, 1u) << ::testing::PrintToString(sent);
  // CLOSE only ever ends the selection of the folder being deleted.
  if (capability.empty() || provider == "gmail") {
    // CLOSE expunges all marked mail in the selected folder without saying so. It isn't needed
    // where UNSELECT is offered, nor on Gmail, where the folder isn't opened.
    EXPECT_FALSE(has(sent, "CLOSE"));
  }
  if (provider == "gmail") {
    // Gmail's deletion goes straight to the folder's name; selecting it first would mean that its
    // mail was being handled.
    EXPECT_FALSE(has(sent, "SELECT \"Work/Alt\""));
  }
  listed = other.client.command("LIST \"\" \"*\"");
  names.clear();
  for (const auto& r : listed->untagged)
    if (auto e = list_entry(r)) names.push_back(e->name);
  EXPECT_FALSE(has(names, "Work/Alt"));
  EXPECT_FALSE(has(names, "&AMQ-nderungen"));

  auto refused = b.delete_folder(mb, h.folder_id("NoSuchFolder"), st);
  ASSERT_FALSE(refused.ok());
  // The two ways fail at different steps: Gmail at the deletion itself, the others when opening
  // the folder to move its mail. Only the start is compared because the server's own words follow
  // the NO.
  const char* reason = provider == "gmail" ? "Couldn't delete the folder: NO"
                                           : "Couldn't open folder NoSuchFolder: NO";
  EXPECT_EQ(refused.error().message().rfind(reason, 0), 0u) << refused.error().message();
  auto not_imap = b.rename_folder(mb, "AAMkFolder", "x", st);
  ASSERT_FALSE(not_imap.ok());
  EXPECT_EQ(not_imap.error().message(), "not an IMAP folder");
}

TEST(ImapFolderChangesDovecot, WithUnselect) { folder_changes("", "imap"); }
TEST(ImapFolderChangesDovecot, WithoutUnselectOrMoveOnGmail) {
  folder_changes("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE NAMESPACE CONDSTORE UIDPLUS", "gmail");
}
// Neither UNSELECT nor MOVE is offered here, so mail has to reach Trash by other commands and
// CLOSE is allowed. The marked message in INBOX still has to survive.
TEST(ImapFolderChangesDovecot, WithoutUnselectOrMove) {
  folder_changes("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE NAMESPACE CONDSTORE UIDPLUS", "imap");
}

}  // namespace
}  // namespace imap
