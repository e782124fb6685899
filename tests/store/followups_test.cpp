/*
 * Tests reminders for sent mail that got no answer. An entry holds a mailbox, a normalized
 * subject, the recipients, the send time and a due time; a pass over the due entries finds the
 * matching sent message and, unless someone replied in its conversation, brings it back to the
 * inbox unread. The tests build the sent copy, the entry and any replies, run a pass at a chosen
 * time, then check the ids returned and the entries left.
 */
#include "store/followups.hpp"

#include "ops_fixture.hpp"
#include "store/queue.hpp"
#include "store/snooze.hpp"

namespace store {
namespace {

TEST(FollowupSubjectKey, Normalize) {
  // Reply and forward prefixes are stripped again and again, with the spaces around them,
  // including a no-break space, and the rest is lower-cased beyond ASCII. The colon must follow
  // the prefix directly, so "Re :" and "Re[2]:" stay, and "TRIP:" is not taken for a prefix. A
  // subject of nothing but prefixes gives an empty key.
  const struct {
    const char* subject;
    const char* key;
  } cases[] = {
      {"Re: FW: Aw: Hello", "hello"},
      {"  RE:RE:Hello  ", "hello"},
      {"Fwd:  hello", "hello"},
      {"hello", "hello"},
      {"Re : Hello", "re : hello"},
      {"Re[2]: Hello", "re[2]: hello"},
      {"TRIP: x", "trip: x"},
      {"Re:", ""},
      {"   ", ""},
      {"RÉUNION", "réunion"},
      {"sv:tr:wg:x", "x"},
      {"Re:\u00a0Hi", "hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(followup::normalize_subject(c.subject), c.key) << c.subject;
}

constexpr int64_t kSent = 1900000000;
// Entries fall due one day after the send, so a pass at this time finds them two days overdue.
constexpr int64_t kNow = kSent + 3 * 86400;

class FollowupsTest : public testing::MailCacheTest {
 protected:
  // The sent copy in w-sent, and its entry due now.
  Message sent(const std::string& id, int64_t received = kSent,
               const std::string& subject = "Quote") {
    Message m = message(id, work_, "w-sent", received);
    m.subject = subject;
    m.from_addr = "work@example.com";
    // Stored as read, so a message that comes back unread shows a real change.
    m.is_read = true;
    m.conversation_id = "conv";
    upsert({m});
    return m;
  }
  // The key must be in normalized form: the subject "Quote" is looked up as "quote".
  void entry(int64_t sent_at = kSent, const std::string& key = "quote") {
    ASSERT_TRUE(
        add_followup(db(), work_, key, {"a@x.org", "b@y.org"}, sent_at, sent_at + 86400).ok());
  }
  void reply(const std::string& id, const std::string& from, int64_t received, bool draft = false) {
    Message m = message(id, work_, "w-inbox", received);
    m.conversation_id = "conv";
    m.from_addr = from;
    m.is_draft = draft;
    upsert({m});
  }
  // A failed pass returns a marker instead of an empty list, which would look like nothing being
  // due.
  std::vector<std::string> run(int64_t now = kNow) {
    auto r = run_due_followups(db(), now);
    EXPECT_TRUE(r.ok()) << r.error().full();
    return r.ok() ? ids(*r) : std::vector<std::string>{"<error>"};
  }
  int64_t entries() { return count("SELECT COUNT(*) FROM followups"); }
};

TEST_F(FollowupsTest, UnansweredComesBack) {
  sent("s1");
  entry();
  EXPECT_EQ(count("SELECT recipients='a@x.org,b@y.org' FROM followups"), 1);
  EXPECT_EQ(run(), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM messages WHERE id='s1' AND folder_id='w-inbox' AND is_read=0"),
      1);
  auto queue = list_pending_ops(db());
  ASSERT_TRUE(queue.ok());
  ASSERT_EQ(queue->size(), 2u);
  // The local change is queued for the server as well, and in this order: mark unread first, then
  // move.
  EXPECT_EQ((*queue)[0].op, (model::Op{model::Op::MarkRead{{"s1"}, false}}));
  EXPECT_EQ((*queue)[1].op, (model::Op{model::Op::Move{{"s1"}, "w-inbox"}}));
  auto rows = list_snoozed(db());
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].due, kNow);
  EXPECT_EQ((*rows)[0].woke, kNow);
  EXPECT_EQ((*rows)[0].origin_folder, "w-inbox");
}

TEST_F(FollowupsTest, NotDueIsUntouched) {
  sent("s1");
  entry(kSent);
  // One second before the due time of kSent + 86400.
  EXPECT_EQ(run(kSent + 86399), std::vector<std::string>{});
  EXPECT_EQ(entries(), 1);
}

TEST_F(FollowupsTest, WhoCountsAsAnAnswer) {
  const struct {
    const char* from;
    int64_t after;
    bool draft;
    bool answered;
  } cases[] = {
      {"other@x.org", 1, false, false},  // one second after the send: not yet
      {"other@x.org", 2, false, true},
      {"HOME@example.org", 100, false, false},  // the user's own mailboxes
      {"other@x.org", 100, true, false},        // a draft
      {"", 100, false, true},                   // an empty sender is somebody
  };
  for (const auto& c : cases) {
    // Each case reuses the ids s1 and r, so the tables are emptied first.
    exec(
        "DELETE FROM messages; DELETE FROM followups; DELETE FROM pending_ops; DELETE FROM "
        "snoozed");
    sent("s1");
    entry();
    reply("r", c.from, kSent + c.after, c.draft);
    EXPECT_EQ(run().empty(), c.answered) << c.from << " +" << c.after;
    // The entry is gone in both outcomes: answered ones are dropped without bringing anything
    // back.
    EXPECT_EQ(entries(), 0);
  }
}

TEST_F(FollowupsTest, NearestSentCopyWithTheKey) {
  // Distance counts in both directions: "near" is 50 seconds before the send time and beats "far"
  // at 100 after it. "other" is at distance 0 but has the wrong subject.
  sent("far", kSent + 100, "Re: Quote");
  sent("near", kSent - 50, "RE: quote");
  sent("other", kSent, "Something else");
  sent("edge", kSent + 600, "Quote");
  entry();
  EXPECT_EQ(run(), (std::vector<std::string>{"near"}));
}

TEST_F(FollowupsTest, MissingSentCopyWaitsTwoWeeks) {
  entry();
  // 1209600 seconds is 14 days, counted from the send time and not from the due time. At exactly
  // that age the entry still waits; one second later it is given up.
  EXPECT_EQ(run(kSent + 1209600), std::vector<std::string>{});
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(run(kSent + 1209601), std::vector<std::string>{});
  EXPECT_EQ(entries(), 0);
}

TEST_F(FollowupsTest, NoConversationIdAlwaysComesBack) {
  sent("s1");
  exec("UPDATE messages SET conversation_id=''");
  reply("r", "other@x.org", kSent + 100);
  // Repeated because reply() stores its message with a conversation id. Two empty ids must not
  // count as the same conversation.
  exec("UPDATE messages SET conversation_id=''");
  entry();
  EXPECT_EQ(run(), (std::vector<std::string>{"s1"}));
}

// The queue takes the MarkRead but refuses the Move: the message stays where
// it was, read, and the entry stays for the next pass.
TEST_F(FollowupsTest, FailureOnTheWayBackKeepsTheEntry) {
  sent("s1");
  entry();
  exec(
      "CREATE TEMP TRIGGER refuse_move BEFORE INSERT ON pending_ops WHEN NEW.op LIKE '{\"Move\"%' "
      "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
  EXPECT_FALSE(run_due_followups(db(), kNow).ok());
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM messages WHERE id='s1' AND folder_id='w-sent' AND is_read=1"), 1);
  // Zero shows that the MarkRead, which had already been queued, was rolled back with the rest.
  EXPECT_EQ(count_pending_ops(db()), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM snoozed"), 0);
  exec("DROP TRIGGER refuse_move");
  EXPECT_EQ(run(), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(entries(), 0);
}

TEST_F(FollowupsTest, FindFollowup) {
  entry(kSent);
  // The send time may differ by up to 599 seconds; 600 is too far. "Fwd: QUOTE" normalizes to the
  // entry's key, "quote".
  Message m = message("x", work_, "w-sent", kSent + 599);
  m.subject = "Fwd: QUOTE";
  auto found = find_followup(db(), m);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, kSent + 86400);
  m.received = kSent + 600;
  EXPECT_FALSE(find_followup(db(), m));
  m.received = kSent;
  m.mailbox_id = home_;
  EXPECT_FALSE(find_followup(db(), m));
}

}  // namespace
}  // namespace store
