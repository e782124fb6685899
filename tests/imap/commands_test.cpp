// The command layer against Dovecot (what happens to the messages) and the
// fake (the exact command texts).
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_imap.hpp"
#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "servers.hpp"

namespace imap {
namespace {

using testing::append_message;
using testing::Dovecot;
using testing::FakeImap;
using testing::FakeImapServer;

// Each test drives one change through an ImapSession and then looks at the result from outside.
// The Dovecot tests append messages, pass a FolderGroups value (folder name and UIDs) to the
// change, and read flags or counts back with flags_of and select_folder. The fake tests script
// single answers through the hooks of FakeImap and compare the recorded commands or the kind of
// error. The session's `selected` folder is shared state: changes and helpers select folders as
// they go, so a test can't assume that an earlier selection still holds. UIDs are predictable,
// since a new mailbox numbers its messages from 1.
bool has(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Flags of every message of `folder`, by UID.
std::map<uint32_t, std::vector<std::string>> flags_of(ImapSession& s, const std::string& folder) {
  std::map<uint32_t, std::vector<std::string>> out;
  // UID FETCH works on the selected folder, so this select comes first, and it leaves `folder`
  // selected for whatever the test does next. It is an EXPECT because ASSERT macros can't be used
  // in a function that returns a value.
  EXPECT_TRUE(select_folder(s, folder).ok());
  auto r = s.client.command("UID FETCH 1:* (UID FLAGS)");
  if (!r.ok()) return out;
  // A FETCH record may lack a UID, and without one there is no key to file its flags under, so it
  // is left out.
  for (const auto& rec : fetch_records(*r))
    if (rec.uid()) out[*rec.uid()] = rec.flags();
  return out;
}

// The folder name goes to named_command as its own argument, unquoted, so even a name such as
// Quo"te\d can be given as it is. A failed ASSERT leaves only this helper; the calling test runs
// on.
void create(ImapSession& s, const std::string& folder) {
  auto r = named_command(s, "CREATE", folder);
  ASSERT_TRUE(r.ok()) << r.error().full();
}

class ImapCommandsDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before the running check, so a machine without Dovecot reports a skipped test
    // and not a failed one.
    SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(server_.running()) << server_.log();
  }
  // A plain member, so every test gets its own server with an empty INBOX, and the fixed UIDs in
  // the tests hold.
  Dovecot server_;
};

TEST_F(ImapCommandsDovecot, FlagsStatusAndTagKeywords) {
  ImapSession s = server_.admin();
  // All three messages start with a tag and the completed mark, so the steps below can show both
  // being taken away as well as added.
  for (int i = 1; i <= 3; ++i)
    append_message(s, "INBOX", "m" + std::to_string(i) + "@test", "S", "$Tag_Old $Completed");
  // UID 2 is left out on purpose: it is the control that must stay unchanged.
  FolderGroups inbox{{"INBOX", {1, 3}}};

  ASSERT_TRUE(store_flags(inbox, "+FLAGS.SILENT (\\Seen)", s).ok());
  auto f = flags_of(s, "INBOX");
  EXPECT_TRUE(has(f[1], "\\Seen"));
  EXPECT_FALSE(has(f[2], "\\Seen"));
  EXPECT_TRUE(has(f[3], "\\Seen"));

  // The two statuses exclude each other: setting Flagged removes $Completed, and setting Complete
  // below removes \Flagged again.
  ASSERT_TRUE(set_flag_status(inbox, model::FlagStatus::Flagged, s).ok());
  f = flags_of(s, "INBOX");
  EXPECT_TRUE(has(f[1], "\\Flagged"));
  EXPECT_FALSE(has(f[1], "$Completed"));
  ASSERT_TRUE(set_flag_status(inbox, model::FlagStatus::Complete, s).ok());
  f = flags_of(s, "INBOX");
  EXPECT_FALSE(has(f[1], "\\Flagged"));
  EXPECT_TRUE(has(f[1], "$Completed"));

  // The list replaces the tags a message has, so $Tag_Old disappears although nothing names it.
  // Characters that don't fit a keyword are written as = and their hex code: a space is =20 and &
  // is =26, so "Red & Blue" becomes $Tag_Red=20=26=20Blue.
  ASSERT_TRUE(set_tag_keywords(inbox, {tag_to_keyword("Red & Blue"), "$Tag_New"}, s).ok());
  f = flags_of(s, "INBOX");
  EXPECT_TRUE(has(f[1], "$Tag_Red=20=26=20Blue"));
  EXPECT_TRUE(has(f[1], "$Tag_New"));
  EXPECT_FALSE(has(f[1], "$Tag_Old"));
  EXPECT_TRUE(has(f[2], "$Tag_Old"));  // not in the change
  // An empty list takes away every tag. Only keywords that begin with $Tag_ count as tags, so
  // $Completed has to survive it.
  ASSERT_TRUE(set_tag_keywords(inbox, {}, s).ok());
  f = flags_of(s, "INBOX");
  // rfind with position 0 can match only at the start, so a result of 0 means that the flag begins
  // with $Tag_.
  for (const auto& flag : f[3]) EXPECT_NE(flag.rfind("$Tag_", 0), 0u) << flag;
  EXPECT_TRUE(has(f[3], "$Completed"));
}

TEST_F(ImapCommandsDovecot, MoveFindsTheNewIdsAndQuotesOddNames) {
  ImapSession s = server_.admin();
  // The name is Quo"te\d once the C++ escapes are resolved. Both special characters need a
  // backslash inside an IMAP quoted string.
  const std::string odd = "Quo\"te\\d";
  create(s, odd);
  append_message(s, "INBOX", "a@test", "A");
  append_message(s, "INBOX", "b@test", "B");
  append_message(s, "INBOX", "no-id-here", "C");
  // The old ids contain INBOX's UIDVALIDITY, so it is read here for the comparison below.
  auto inbox = select_folder(s, "INBOX");
  ASSERT_TRUE(inbox.ok());
  std::vector<IdChange> changes;
  // The 4 becomes the leading number of both ids in each change. Message 3 isn't named and must be
  // the one left in INBOX.
  ASSERT_TRUE(move_messages({{"INBOX", {1, 2}}}, odd, 4, changes, s).ok());
  auto dest = select_folder(s, odd);
  ASSERT_TRUE(dest.ok()) << dest.error().full();
  EXPECT_EQ(dest->exists, 2u);
  ASSERT_EQ(changes.size(), 2u);
  // An IdChange is a pair of old id and new id, so sorting puts the changes in the order of the
  // old ids, and the checks below don't depend on the order they were reported in.
  std::sort(changes.begin(), changes.end());
  EXPECT_EQ(changes[0].first, message_id(4, *inbox->uidvalidity, 1, "INBOX"));
  EXPECT_EQ(changes[0].second, message_id(4, *dest->uidvalidity, 1, odd));
  EXPECT_EQ(changes[1].second, message_id(4, *dest->uidvalidity, 2, odd));
  EXPECT_EQ(select_folder(s, "INBOX")->exists, 1u);

  // Moving within one folder sends nothing for that group.
  changes.clear();
  // Source and destination are the same folder here, so the ids stay valid: no change may be
  // reported, and both messages are still there.
  ASSERT_TRUE(move_messages({{odd, {1}}}, odd, 4, changes, s).ok());
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(select_folder(s, odd)->exists, 2u);
}

TEST_F(ImapCommandsDovecot, CopyuidGivesEveryMovedMessageItsNewId) {
  ImapSession s = server_.admin();
  create(s, "Fifty");
  create(s, "FiftyOne");
  for (int i = 1; i <= 101; ++i) append_message(s, "INBOX", "n" + std::to_string(i) + "@test", "N");
  // A message already there shifts the destination's UIDs away from the source's.
  append_message(s, "FiftyOne", "already@test", "A");
  auto inbox = select_folder(s, "INBOX");
  ASSERT_TRUE(inbox.ok());
  std::vector<uint32_t> first50, next51;
  for (uint32_t u = 1; u <= 50; ++u) first50.push_back(u);
  // The second group holds 51 messages, UIDs 51 to 101, one more than the first.
  for (uint32_t u = 51; u <= 101; ++u) next51.push_back(u);
  std::vector<IdChange> changes;
  ASSERT_TRUE(move_messages({{"INBOX", first50}}, "Fifty", 1, changes, s).ok());
  EXPECT_EQ(changes.size(), 50u);
  changes.clear();
  ASSERT_TRUE(move_messages({{"INBOX", next51}}, "FiftyOne", 1, changes, s).ok());
  auto dest = select_folder(s, "FiftyOne");
  ASSERT_TRUE(dest.ok());
  // The 51 moved messages and the one that was there before make 52.
  EXPECT_EQ(dest->exists, 52u);
  ASSERT_EQ(changes.size(), 51u);
  // The changes are compared unsorted, so they must come in the order of the source UIDs. UID 1 of
  // the destination is taken, which puts source UID 51 + i at 2 + i: 51 becomes 2, and 101 becomes
  // 52.
  for (uint32_t i = 0; i < 51; ++i) {
    EXPECT_EQ(changes[i].first, message_id(1, *inbox->uidvalidity, 51 + i, "INBOX"));
    EXPECT_EQ(changes[i].second, message_id(1, *dest->uidvalidity, 2 + i, "FiftyOne"));
  }
}

// A move with a memory: nothing moves before the Message-IDs are kept, and
// a message an earlier try already moved is found in the destination by
// the Message-ID kept then, beside one that COPYUID places.
TEST_F(ImapCommandsDovecot, AMoveKeepsMessageIdsFirstAndFindsWhatAnEarlierTryMoved) {
  ImapSession s = server_.admin();
  create(s, "Kept");
  append_message(s, "INBOX", "earlier@test", "E");
  append_message(s, "INBOX", "now@test", "N");
  // Taken before any move, since the expected old ids are built from it throughout the test.
  const uint32_t validity = *select_folder(s, "INBOX")->uidvalidity;
  std::map<std::string, std::string> kept;
  MoveMemory memory;
  // Looks a Message-ID up by the message's old id; nullopt says that none was kept for it.
  memory.recall = [&](const std::string& id) -> std::optional<std::string> {
    auto it = kept.find(id);
    return it == kept.end() ? std::nullopt : std::optional(it->second);
  };
  // A memory that can't save has to stop the move with its own error. Both messages are still in
  // INBOX afterwards, which shows that `remember` is asked before anything is moved.
  memory.remember = [](const auto&) -> Status { return util::Error("disk full"); };
  std::vector<IdChange> changes;
  auto refused = move_messages({{"INBOX", {1, 2}}}, "Kept", 7, changes, s, &memory);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "disk full");
  EXPECT_EQ(select_folder(s, "INBOX")->exists, 2u);

  memory.remember = [&](const std::vector<std::pair<std::string, std::string>>& ids) -> Status {
    // Inserting a range into a map leaves existing keys alone, so a later try can't overwrite the
    // Message-ID an earlier one kept.
    kept.insert(ids.begin(), ids.end());
    return {};
  };
  // The earlier try: UID 1 moves to Kept, and its Message-ID is stored under its old id, without
  // angle brackets.
  ASSERT_TRUE(move_messages({{"INBOX", {1}}}, "Kept", 7, changes, s, &memory).ok());
  EXPECT_EQ(kept[message_id(7, validity, 1, "INBOX")], "earlier@test");
  changes.clear();  // as if the stop came before these were taken over
  // UID 1 is no longer in INBOX, so the server can't report a new UID for it. Its kept ID,
  // earlier@test, leads to UID 1 in Kept, while UID 2 is moved now and becomes UID 2 there.
  ASSERT_TRUE(move_messages({{"INBOX", {1, 2}}}, "Kept", 7, changes, s, &memory).ok());
  const uint32_t kept_validity = *select_folder(s, "Kept")->uidvalidity;
  std::sort(changes.begin(), changes.end());
  EXPECT_EQ(changes,
            (std::vector<IdChange>{
                {message_id(7, validity, 1, "INBOX"), message_id(7, kept_validity, 1, "Kept")},
                {message_id(7, validity, 2, "INBOX"), message_id(7, kept_validity, 2, "Kept")}}));
}

TEST_F(ImapCommandsDovecot, DeleteAndAFailedSelect) {
  ImapSession s = server_.admin();
  append_message(s, "INBOX", "d1@test", "D");
  // This message is marked \Deleted from the start but isn't part of the delete below, so a plain
  // EXPUNGE would take it along.
  append_message(s, "INBOX", "d2@test", "D", "\\Deleted");
  ASSERT_TRUE(delete_messages({{"INBOX", {1}}}, s).ok());
  auto f = flags_of(s, "INBOX");
  EXPECT_EQ(f.count(1), 0u);
  EXPECT_EQ(f.count(2), 1u);  // UID EXPUNGE leaves other deleted mail alone

  // A folder is selected first, so that the failed select below has a selection to lose.
  ASSERT_TRUE(ensure_selected(s, "INBOX").ok());
  // Folder names travel in modified UTF-7, where &APw- stands for ü. The error message must show
  // the decoded name, Entwürfe.
  auto missing = select_folder(s, "Entw&APw-rfe");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message().rfind("Couldn't open folder Entwürfe: NO ", 0), 0u)
      << missing.error().message();
  // A failed SELECT leaves the connection with no folder selected. If the session still named
  // INBOX, the next ensure_selected would send nothing and the commands after it would fail.
  EXPECT_FALSE(s.selected);
  // A NO is an answer from a server that is still there, so the same session can go on.
  EXPECT_FALSE(is_connection_dropped(missing.error()));
  ASSERT_TRUE(ensure_selected(s, "INBOX").ok());
  EXPECT_EQ(s.selected, "INBOX");
}

// Without UIDPLUS only a plain EXPUNGE removes mail, and it takes every
// message marked \Deleted: while another client's mark is there, ours stay
// marked instead.
TEST(ImapCommandsDovecotFallbacks, WithoutMoveAndUidplus) {
  SKIP_WITHOUT_DOVECOT();
  // The capability list leaves out MOVE and UIDPLUS, which forces the fallbacks: copy, mark and
  // expunge for a move, and a search for the new id, as there is no COPYUID.
  Dovecot server("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE NAMESPACE CONDSTORE");
  ASSERT_TRUE(server.running()) << server.log();
  ImapSession s = server.admin();
  // A second session on the same mailbox plays the other client.
  ImapSession other = server.admin();
  ASSERT_FALSE(s.has_move);
  ASSERT_FALSE(s.uidplus);
  create(s, "Elsewhere");
  for (int i = 1; i <= 4; ++i) append_message(s, "INBOX", "f" + std::to_string(i) + "@test", "F");
  ASSERT_TRUE(select_folder(other, "INBOX").ok());
  ASSERT_TRUE(other.client.command("UID STORE 3 +FLAGS.SILENT (\\Deleted)").ok());

  std::vector<IdChange> changes;
  // The copy arrives and the id change is reported even though the original can't be expunged yet.
  ASSERT_TRUE(move_messages({{"INBOX", {1}}}, "Elsewhere", 2, changes, s).ok());
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(select_folder(s, "Elsewhere")->exists, 1u);
  ASSERT_TRUE(delete_messages({{"INBOX", {2}}}, s).ok());
  auto f = flags_of(s, "INBOX");
  // UID 3 carries a mark that neither the move nor the delete asked for, so EXPUNGE is held back
  // both times. UIDs 1 and 2 stay in INBOX, marked only.
  ASSERT_EQ(f.size(), 4u) << "nothing expunged while another client's mark is there";
  EXPECT_TRUE(has(f[1], "\\Deleted"));
  EXPECT_TRUE(has(f[2], "\\Deleted"));
  EXPECT_TRUE(has(f[3], "\\Deleted"));
  EXPECT_FALSE(has(f[4], "\\Deleted"));

  // The other client changes its mind; the next delete may expunge.
  ASSERT_TRUE(other.client.command("UID STORE 3 -FLAGS.SILENT (\\Deleted)").ok());
  // UIDs 1 and 2 still have their marks from before, so they are named again together with 4. The
  // marked messages are then exactly the requested ones, and EXPUNGE leaves only UID 3.
  ASSERT_TRUE(delete_messages({{"INBOX", {1, 2, 4}}}, s).ok());
  f = flags_of(s, "INBOX");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f.count(3), 1u);
}

TEST(ImapCommandsFake, ExactCommandTexts) {
  FakeImap config;
  config.capabilities = "IMAP4rev1";  // no MOVE, no UIDPLUS
  // An empty string leaves the command to the fake's usual answer. Any command that mentions
  // $Completed, whether it adds or removes the mark, gets a NO.
  config.other = [](const std::string& cmd) -> std::string {
    if (cmd.find("$Completed") != std::string::npos) return "{tag} NO keywords not allowed\r\n";
    return "";
  };
  FakeImapServer server(config);
  auto connected = connect(server.params(), "pw", server.options());
  ASSERT_TRUE(connected.ok()) << connected.error().full();
  ImapSession& s = *connected;
  // Set by hand, so that changes to INBOX need no SELECT and the expected lists hold only the
  // commands of the change itself.
  s.selected = "INBOX";
  server.clear_commands();

  // The UIDs are given out of order and sent sorted, 12,15.
  ASSERT_TRUE(store_flags({{"INBOX", {15, 12}}}, "+FLAGS.SILENT (\\Seen)", s).ok());
  EXPECT_EQ(server.commands(),
            (std::vector<std::string>{"UID STORE 12,15 +FLAGS.SILENT (\\Seen)"}));

  // A refused completed mark fails the change and leaves the flag alone.
  server.clear_commands();
  // The mark is stored before \Flagged is removed. When the server refuses the mark, the second
  // command is never sent, and the message keeps its old status.
  auto completed = set_flag_status({{"INBOX", {3}}}, model::FlagStatus::Complete, s);
  ASSERT_FALSE(completed.ok());
  EXPECT_EQ(completed.error().kind(), util::ErrorKind::Refused);
  EXPECT_EQ(server.commands(),
            (std::vector<std::string>{"UID STORE 3 +FLAGS.SILENT ($Completed)"}));
  server.clear_commands();
  // The other way round, \Flagged is what matters: the NO to removing $Completed doesn't fail the
  // change.
  ASSERT_TRUE(set_flag_status({{"INBOX", {3}}}, model::FlagStatus::Flagged, s).ok());
  EXPECT_EQ(server.commands(),
            (std::vector<std::string>{"UID STORE 3 +FLAGS.SILENT (\\Flagged)",
                                      "UID STORE 3 -FLAGS.SILENT ($Completed)"}));

  server.clear_commands();
  // Without UIDPLUS the search for marked messages has to come between the STORE and the EXPUNGE,
  // because a plain EXPUNGE can't be limited to certain UIDs.
  ASSERT_TRUE(delete_messages({{"INBOX", {1, 2, 3}}}, s).ok());
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"UID STORE 1:3 +FLAGS.SILENT (\\Deleted)",
                                                         "UID SEARCH DELETED", "EXPUNGE"}));

  server.clear_commands();
  std::vector<IdChange> changes;
  std::vector<uint32_t> many;
  for (uint32_t u = 1; u <= 51; ++u) many.push_back(u);
  // The source isn't the selected folder, so a SELECT comes first. A"b\c is sent as "A\"b\\c", and
  // the 51 UIDs shrink to the single range 1:51.
  ASSERT_TRUE(move_messages({{"A\"b\\c", many}}, "D\"e\\f", 1, changes, s).ok());
  EXPECT_EQ(server.commands(),
            (std::vector<std::string>{"SELECT \"A\\\"b\\\\c\"", "UID COPY 1:51 \"D\\\"e\\\\f\"",
                                      "UID STORE 1:51 +FLAGS.SILENT (\\Deleted)",
                                      "UID SEARCH DELETED", "EXPUNGE"}));

  server.clear_commands();
  // A line break inside a name would end the command early and turn the rest into another one, so
  // such names fail before anything is sent. For the move that includes the SELECT of its source
  // folder.
  EXPECT_FALSE(select_folder(s, "bad\r\nname").ok());
  EXPECT_FALSE(move_messages({{"INBOX", {1}}}, "x\ny", 1, changes, s).ok());
  EXPECT_TRUE(server.commands().empty());
}

// What kind of failure each answer to a change is: a NO or BAD is the
// server's refusal, unless its code says the cause will pass; a BYE or a
// dropped connection is a connection failure.
TEST(ImapCommandsFake, FailureKindsOfAnswers) {
  struct Case {
    const char* answer;  // to the STORE; empty closes the connection instead
    util::ErrorKind kind;
  };
  const Case cases[] = {
      {"{tag} NO [CANNOT] not here\r\n", util::ErrorKind::Refused},
      {"{tag} NO no such message\r\n", util::ErrorKind::Refused},
      {"{tag} BAD unknown command\r\n", util::ErrorKind::Refused},
      {"{tag} NO [UNAVAILABLE] try later\r\n", util::ErrorKind::Other},
      {"{tag} NO [INUSE] mailbox locked\r\n", util::ErrorKind::Other},
      {"{tag} NO [OVERQUOTA] full\r\n", util::ErrorKind::Other},
      {"{tag} NO [SERVERBUG] oops\r\n", util::ErrorKind::Other},
      {"* BYE going away\r\n{tag} NO going\r\n", util::ErrorKind::Connection},
      {"", util::ErrorKind::Connection},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeImap config;
    std::string answer = c.answer;
    // Only the STORE gets the scripted answer; signing in and selecting INBOX must succeed, or the
    // test would never reach it.
    config.other = [answer](const std::string& cmd) -> std::string {
      return cmd.rfind("UID STORE", 0) == 0 ? answer : "";
    };
    // An empty answer already means the fake's usual reply, so the dropped connection needs this
    // separate hook.
    config.close_before = [answer](const std::string& cmd) {
      return answer.empty() && cmd.rfind("UID STORE", 0) == 0;
    };
    FakeImapServer server(config);
    auto s = connect(server.params(), "pw", server.options());
    ASSERT_TRUE(s.ok()) << s.error().full();
    auto done = store_flags({{"INBOX", {1}}}, "+FLAGS.SILENT (\\Seen)", *s);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind(), c.kind) << done.error().full();
  }
}

// A tag or completed mark the server didn't keep must fail, so the change
// stays queued (or is dropped as refused) instead of looking applied.
TEST(ImapCommandsFake, KeywordChangesTheServerDidntKeepFail) {
  struct Case {
    const char* name;
    // Without this line the change is simply tried. With it, a keyword must be listed, as none of
    // the lists below has the \* that allows new ones; otherwise the change fails after the SELECT
    // alone.
    std::string permanent;              // the SELECT's PERMANENTFLAGS line, if any
    std::string failing;                // commands containing this answer NO
    std::vector<std::string> keywords;  // {"$Completed"}: a completed mark instead of tags
    std::string error;                  // empty: success
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"fetch fails",
       "",
       " 7 (UID FLAGS)",
       {},
       "NO broken folder",
       {"SELECT \"A\"", "UID FETCH 7 (UID FLAGS)"}},
      {"store fails",
       "",
       "+FLAGS.SILENT ($Tag_New)",
       {"$Tag_New"},
       "NO broken folder",
       {"SELECT \"A\"", "UID FETCH 7 (UID FLAGS)", "UID STORE 7 -FLAGS.SILENT ($Tag_Gone)",
        "UID STORE 7 +FLAGS.SILENT ($Tag_New)"}},
      {"no new keywords",
       "* OK [PERMANENTFLAGS (\\Seen \\Flagged)] limited\r\n",
       "",
       {"$Tag_New"},
       "The server can't keep tags in A.",
       {"SELECT \"A\""}},
      {"listed keyword",
       "* OK [PERMANENTFLAGS (\\Seen $Tag_New)] limited\r\n",
       "",
       {"$Tag_New"},
       "",
       {"SELECT \"A\"", "UID FETCH 7 (UID FLAGS)", "UID STORE 7 -FLAGS.SILENT ($Tag_Gone)",
        "UID STORE 7 +FLAGS.SILENT ($Tag_New)"}},
      {"removing all is always possible",
       "* OK [PERMANENTFLAGS (\\Seen)] limited\r\n",
       "",
       {},
       "",
       {"SELECT \"A\"", "UID FETCH 7 (UID FLAGS)", "UID STORE 7 -FLAGS.SILENT ($Tag_Gone)"}},
      {"completed mark not kept",
       "* OK [PERMANENTFLAGS (\\Seen \\Flagged)] limited\r\n",
       "",
       {"$Completed"},
       "The server can't keep the completed mark in A.",
       {"SELECT \"A\""}},
      {"completed mark refused",
       "",
       "($Completed)",
       {"$Completed"},
       "NO broken folder",
       {"SELECT \"A\"", "UID STORE 7 +FLAGS.SILENT ($Completed)"}},
      {"completed mark listed",
       "* OK [PERMANENTFLAGS (\\Seen \\Flagged $Completed)] limited\r\n",
       "",
       {"$Completed"},
       "",
       {"SELECT \"A\"", "UID STORE 7 +FLAGS.SILENT ($Completed)",
        "UID STORE 7 -FLAGS.SILENT (\\Flagged)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImap config;
    // The order of the checks matters: the failing text is looked for before the FETCH answer, or
    // " 7 (UID FLAGS)" would get its normal reply and the fetch could never fail.
    config.other = [c](const std::string& cmd) -> std::string {
      if (cmd.rfind("SELECT", 0) == 0)
        return "* OK [UIDVALIDITY 9] ok\r\n" + c.permanent + "{tag} OK selected\r\n";
      // An empty string is found in every command, so without the first check the cases that name
      // no failing command would answer NO to everything.
      if (!c.failing.empty() && cmd.find(c.failing) != std::string::npos)
        return "{tag} NO broken folder\r\n";
      // The message has one tag and the completed mark, so a tag change has to remove $Tag_Gone
      // and leave $Completed out of its STORE.
      if (cmd.find("(UID FLAGS)") != std::string::npos)
        return "* 1 FETCH (UID 7 FLAGS ($Tag_Gone $Completed))\r\n{tag} OK fetched\r\n";
      return "";
    };
    FakeImapServer server(config);
    auto s = connect(server.params(), "pw", server.options());
    ASSERT_TRUE(s.ok()) << s.error().full();
    server.clear_commands();
    // The expected lists cover folder A only. Where A succeeds, the commands for B follow them.
    const FolderGroups groups{{"A", {7}}, {"B", {8}}};
    auto done = c.keywords == std::vector<std::string>{"$Completed"}
                    ? set_flag_status(groups, model::FlagStatus::Complete, *s)
                    : set_tag_keywords(groups, c.keywords, *s);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().full();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message(), c.error);
      // This also holds where the command layer itself gives up after reading PERMANENTFLAGS,
      // without a NO from the server.
      EXPECT_EQ(done.error().kind(), util::ErrorKind::Refused) << "retrying won't change it";
    }
    auto sent = server.commands();
    // Cuts off what follows the expected commands, such as those for B. The min keeps resize from
    // padding a shorter list with empty strings.
    sent.resize(std::min(sent.size(), c.sent.size()));
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(ImapCommandsFake, MessageIdsFromMailAreQuotedInSearches) {
  FakeImap config;
  config.other = [](const std::string& cmd) -> std::string {
    // Every folder gets UIDVALIDITY 5, which is why both ids in the expected change contain it.
    if (cmd.rfind("SELECT", 0) == 0) return "* OK [UIDVALIDITY 5] ok\r\n{tag} OK selected\r\n";
    // The literal's length must be exact: 12 characters of "Message-ID: ", 13 of the ID with its
    // brackets, and two line ends of 2 make 29.
    if (cmd.find("HEADER.FIELDS") != std::string::npos)
      return "* 1 FETCH (UID 4 BODY[HEADER.FIELDS (MESSAGE-ID)] {29}\r\nMessage-ID: "
             "<we\"ird\\id@x>\r\n\r\n)\r\n{tag} OK\r\n";
    // The search in the destination finds UID 9, and that becomes the UID in the new id.
    if (cmd.rfind("UID SEARCH", 0) == 0) return "* SEARCH 9\r\n{tag} OK\r\n";
    return "";
  };
  FakeImapServer server(config);
  auto s = connect(server.params(), "pw", server.options());
  ASSERT_TRUE(s.ok()) << s.error().full();
  std::vector<IdChange> changes;
  ASSERT_TRUE(move_messages({{"INBOX", {4}}}, "Dest", 3, changes, *s).ok());
  auto sent = server.commands();
  // The ID in the mail is <we"ird\id@x>. In the search its double quote is gone and its backslash
  // is doubled, so nothing in it can end the quoted string early.
  EXPECT_TRUE(has(sent, "UID SEARCH HEADER Message-ID \"<weird\\\\id@x>\""))
      << ::testing::PrintToString(sent);
  ASSERT_EQ(changes.size(), 1u);
  // An id reads imap, the number given to move_messages, UIDVALIDITY, UID and folder, joined by
  // colons.
  EXPECT_EQ(changes[0], IdChange("imap:3:5:4:INBOX", "imap:3:5:9:Dest"));
}

}  // namespace
}  // namespace imap
