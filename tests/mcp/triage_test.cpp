// The triage tools, the change path and the audit log.
#include <sys/stat.h>

#include "mcp_fixture.hpp"

namespace mcp::testing {
namespace {

// The sync text expected when neither the app nor the service is listening. It is compared whole,
// so a change of wording has to be made here too.
constexpr const char* kNoEndpoint =
    "applied to the local cache and queued; it reaches the server the next time Tamsivane or its "
    "background service runs";

class TriageTest : public McpTest {
 protected:
  // Reads the queue in listing order, which the tests rely on when they index it. A failed read
  // gives an empty list, so the size checks in the callers stop the test before any indexing.
  std::vector<store::PendingOp> ops() {
    auto l = store::list_pending_ops(db());
    EXPECT_TRUE(l.ok());
    return l.ok() ? *l : std::vector<store::PendingOp>{};
  }
};

TEST_F(TriageTest, IdsArgument) {
  EXPECT_EQ(fails("mark_read"), "ids (array of message ids) is required");
  EXPECT_EQ(fails("mark_read", Json{{"ids", 5}}), "ids (array of message ids) is required");
  // Entries that aren't text are dropped first, so an array of numbers ends up empty, which is a
  // different error from not being a list.
  EXPECT_EQ(fails("mark_read", Json{{"ids", {1, 2}}}), "ids is empty");
  // One unknown id refuses the whole call, and the message names all the unknown ones in the order
  // given.
  EXPECT_EQ(fails("mark_read", Json{{"ids", {"m1", "x9", "m2", "x8"}}}),
            "unknown message id(s): x9, x8");
  Json many = Json::array();
  // With 501 ids the limit is reported before any id is looked up. Taking one away leaves 500,
  // which passes the limit and fails on the lookup instead.
  for (int i = 0; i < 501; ++i) many.push_back("nope" + std::to_string(i));
  EXPECT_EQ(fails("mark_read", Json{{"ids", many}}), "at most 500 messages per call");
  many.erase(many.begin());
  EXPECT_NE(fails("mark_read", Json{{"ids", many}}).find("unknown message id(s)"),
            std::string::npos);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
  EXPECT_TRUE(message("m1").is_read == false);
}

TEST_F(TriageTest, MarkReadGroupsByMailboxAndAudits) {
  // The 7 is skipped but the repeated m1 isn't merged, so the count is 3: m1, m6 and m1 again.
  Json r = ok("mark_read", Json{{"ids", {"m1", 7, "m6", "m1"}}});
  EXPECT_EQ(r["changed"], 3);
  EXPECT_EQ(r["sync"], kNoEndpoint);
  EXPECT_TRUE(message("m1").is_read);
  EXPECT_TRUE(message("m6").is_read);
  auto q = ops();
  // One change is queued per mailbox, and the repeated id stays in it.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].mailbox_id, own_);
  EXPECT_EQ(std::get<model::Op::MarkRead>(q[0].op.value).ids,
            (std::vector<std::string>{"m1", "m1"}));
  EXPECT_EQ(q[1].mailbox_id, shared_);
  std::string log = audit_text();
  // The time stamp takes the first 19 characters, as in "1970-01-01 00:00:00". After it comes the
  // ids argument as the caller sent it, including the skipped 7.
  EXPECT_EQ(log.substr(19), " mark_read 3 message(s) [\"m1\",7,\"m6\",\"m1\"]\n");

  // A single id may be given as plain text instead of an array.
  ok("mark_read", Json{{"ids", "m1"}, {"read", false}});
  EXPECT_FALSE(message("m1").is_read);
  EXPECT_NE(audit_text().find("mark_read 1 message(s) \"m1\"\n"), std::string::npos);
  // The text "false" is ignored, so the default applies and the message is marked read.
  ok("mark_read", Json{{"ids", "m1"}, {"read", "false"}});
  EXPECT_TRUE(message("m1").is_read) << "only a JSON boolean counts";
}

TEST_F(TriageTest, FlagStatuses) {
  // The status is checked before the ids, so the unknown id isn't what gets reported. Statuses are
  // case-sensitive.
  EXPECT_EQ(fails("flag_messages", Json{{"ids", "nope"}, {"status", "FLAGGED"}}),
            "status must be flagged, complete or none (got FLAGGED)");
  // Without a status the messages are flagged.
  ok("flag_messages", Json{{"ids", "m3"}});
  EXPECT_EQ(message("m3").flag, model::FlagStatus::Flagged);
  ok("flag_messages", Json{{"ids", "m3"}, {"status", "complete"}});
  EXPECT_EQ(message("m3").flag, model::FlagStatus::Complete);
  // "clear" is accepted as another word for none.
  ok("flag_messages", Json{{"ids", "m3"}, {"status", "clear"}});
  EXPECT_EQ(message("m3").flag, model::FlagStatus::None);
}

TEST_F(TriageTest, Categorize) {
  ok("categorize_messages", Json{{"ids", "m3"}, {"categories", {"Blue category", 3, "Work"}}});
  EXPECT_EQ(message("m3").categories, (std::vector<std::string>{"Blue category", "Work"}));
  // Leaving out categories clears the ones already set.
  ok("categorize_messages", Json{{"ids", "m3"}});
  EXPECT_TRUE(message("m3").categories.empty());
}

TEST_F(TriageTest, MoveKeepsToOneMailboxAndSkipsWhatIsThere) {
  EXPECT_EQ(fails("move_messages", Json{{"ids", "m1"}}), "folder_id is required");
  EXPECT_EQ(fails("move_messages", Json{{"ids", "m1"}, {"folder_id", "zz"}}),
            "no folder zz; use list_folders");
  // Puts m3 in the target folder beforehand, so the next call has one message that is already
  // there: three ids are given but only two change.
  ok("move_messages", Json{{"ids", "m3"}, {"folder_id", "projects1"}});
  Json r = ok("move_messages", Json{{"ids", {"m3", "m4", "m5"}}, {"folder_id", "projects1"}});
  EXPECT_EQ(r["changed"], 2);
  EXPECT_EQ(folder("projects1").total, 3);
  auto q = ops();
  ASSERT_EQ(q.size(), 2u);
  // The queued move holds only the messages that really moved, so m3 isn't in it.
  EXPECT_EQ(std::get<model::Op::Move>(q[1].op.value).ids, (std::vector<std::string>{"m4", "m5"}));

  size_t lines = audit_lines();
  // With nothing left to move the call still succeeds and is audited, but queues nothing.
  r = ok("move_messages", Json{{"ids", {"m3"}}, {"folder_id", "projects1"}});
  EXPECT_EQ(r["changed"], 0);
  EXPECT_EQ(ops().size(), 2u);
  EXPECT_EQ(audit_lines(), lines + 1);

  // One group can't go: none of them moves, and nothing is queued or audited.
  EXPECT_EQ(fails("move_messages", Json{{"ids", {"m1", "m6"}}, {"folder_id", "archive1"}}),
            "folder Archive is in a different mailbox; moves stay within one mailbox");
  EXPECT_EQ(message("m1").folder_id, "inbox1");
  EXPECT_EQ(ops().size(), 2u);
  EXPECT_EQ(audit_lines(), lines + 1);
}

TEST_F(TriageTest, ArchiveAndDelete) {
  // m1 could be archived on its own, but m6 is in the shared mailbox, which has no archive folder,
  // so the whole call is refused.
  EXPECT_EQ(fails("archive_messages", Json{{"ids", {"m1", "m6"}}}),
            "that mailbox has no archive folder");
  EXPECT_EQ(message("m1").folder_id, "inbox1") << "nothing moves when one group can't";
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);

  // Each message goes to its own mailbox's deleted folder. d1 is already in one, so it isn't
  // counted.
  Json r = ok("delete_messages", Json{{"ids", {"m2", "m6", "d1"}}});
  EXPECT_EQ(r["changed"], 2);
  EXPECT_EQ(message("m2").folder_id, "deleted1");
  EXPECT_EQ(message("m6").folder_id, "deleted2");
  EXPECT_EQ(message("d1").folder_id, "deleted1");
  EXPECT_EQ(queued(), 2);  // one move per mailbox
}

TEST_F(TriageTest, StoreFailureStopsBeforeQueueing) {
  // A trigger makes the cache refuse changes to the shared mailbox's rows.
  auto st = db().db().exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON messages WHEN OLD.mailbox_id = " +
      std::to_string(shared_) + " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  ASSERT_TRUE(st.ok()) << st.error().full();
  // m1's group is written first and m6's then hits the trigger. SQLite's ABORT undoes only the
  // failing statement, so m1 stays unread only if the change path rolls back the earlier group
  // itself.
  std::string e = fails("mark_read", Json{{"ids", {"m1", "m6"}}});
  EXPECT_EQ(e.rfind("apply to local cache: ", 0), 0u) << e;
  EXPECT_FALSE(message("m1").is_read) << "the first group is undone with the second";
  EXPECT_FALSE(message("m6").is_read);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
}

TEST_F(TriageTest, AuditLinesCannotBeForged) {
  // The text tries to start a second entry with a newline, and adds the other characters that can
  // break a line: a carriage return, U+0085 and U+2028. All are written as escapes, and the
  // backslash is doubled so that a typed \n can't be taken for an escaped newline.
  std::string line =
      audit_line(0, "create_task",
                 "buy milk\n1970-01-01 00:00:00 send_email fake\r\x01\xC2\x85\xE2\x80\xA8x\\");
  EXPECT_EQ(line,
            "1970-01-01 00:00:00 create_task buy milk\\n1970-01-01 00:00:00 send_email "
            "fake\\r\\x01\\u0085\\u2028x\\\\\n");
  // The same escaping seen through a real tool call: a title of two lines still makes one audit
  // line.
  ok("create_task", Json{{"title", "one\ntwo"}});
  EXPECT_EQ(audit_lines(), 1u);
  EXPECT_NE(audit_text().find("create_task one\\ntwo\n"), std::string::npos);
}

TEST_F(TriageTest, AuditFailureDoesNotFailTheChange) {
  std::filesystem::create_directory(data_dir() / "mcp-audit.log");  // can't be opened as a file
  Json r = ok("mark_read", Json{{"ids", "m1"}});
  EXPECT_EQ(r["changed"], 1);
  EXPECT_EQ(queued(), 1);
}

TEST_F(TriageTest, SyncTextNamesWhoAnswers) {
  auto svc = endpoint_path(data_dir().string(), kServiceEndpoint);
  ASSERT_TRUE(svc.ok());
  // The callback does nothing because only the listener's presence matters: something answering at
  // the endpoint is what counts as running.
  auto s = Listener::start(*svc, "service", [](ControlMessage) {});
  ASSERT_TRUE(s.ok());
  // change_result is called directly, so nothing is really changed; the 3 is just passed through
  // to the answer.
  EXPECT_EQ(change_result(data_dir(), 3)["sync"],
            "applied; the background service is syncing it to the server now");
  auto app = endpoint_path(data_dir().string(), kAppEndpoint);
  auto a = Listener::start(*app, "app", [](ControlMessage) {});
  ASSERT_TRUE(a.ok());
  // The service is still listening here, so this shows that the app is named first when both are
  // running.
  Json r = change_result(data_dir(), 3);
  EXPECT_EQ(r.dump(),
            R"({"changed":3,"sync":"applied; the Tamsivane app is syncing it to the server now"})");
  Json st = ok("get_status");
  EXPECT_EQ(st["app_running"], true);
  EXPECT_EQ(st["service_running"], true);
}

}  // namespace
}  // namespace mcp::testing
