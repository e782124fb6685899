// draft_email, send_email, open_in_app and the hand-off to the window.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "mcp_fixture.hpp"
#include "signatures/signatures.hpp"

namespace mcp::testing {
namespace {

// Compared in full, since this is the text an agent gets to read: it has to name both the other
// tool and the setting.
constexpr const char* kSendOff =
    "Sending is turned off for AI agents. Use draft_email so the user can review and send it, or "
    "ask "
    "the user to enable \"Let AI agents send mail\" in Tamsivane > Account Settings > General.";

// A window stand-in on the data folder's endpoint that keeps what it gets.
class FakeWindow {
 public:
  explicit FakeWindow(const std::filesystem::path& data_dir) {
    auto path = endpoint_path(data_dir.string(), kAppEndpoint);
    EXPECT_TRUE(path.ok());
    // The handler stores messages under the mutex, because it may run on another thread than the
    // test that reads them through got().
    auto l = Listener::start(*path, "app", [this](ControlMessage m) {
      std::lock_guard<std::mutex> g(mu_);
      got_.push_back(std::move(m));
    });
    EXPECT_TRUE(l.ok()) << (l.ok() ? "" : l.error().full());
    if (l.ok()) listener_ = std::move(l).value();
  }
  // Hands out a copy made under the lock, so the caller can look through it while further messages
  // arrive.
  std::vector<ControlMessage> got() {
    std::lock_guard<std::mutex> g(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::vector<ControlMessage> got_;
  // Declared last and therefore destroyed first: the listener goes before the mutex and the list
  // that its handler uses.
  std::unique_ptr<Listener> listener_;
};

class ComposeTest : public McpTest {
 protected:
  // Returns the last pending operation, which has to be a send, as std::get throws for any other
  // kind. With an empty queue the test is marked as failed and goes on with a blank message.
  model::Outgoing queued_send() {
    auto l = store::list_pending_ops(db());
    EXPECT_TRUE(l.ok() && !l->empty());
    if (!l.ok() || l->empty()) return {};
    return std::get<model::Op::Send>(l->back().op.value);
  }
  control::Compose drafted(const Json& args) {
    // The window lives for this one call, so exactly one message is expected, and it has to be
    // there by the time the tool has answered.
    FakeWindow window(data_dir());
    Json r = ok("draft_email", args);
    EXPECT_EQ(r["status"], "draft opened for the user to review and send");
    auto got = window.got();
    EXPECT_EQ(got.size(), 1u);
    if (got.empty() || !std::holds_alternative<control::Compose>(got[0])) return {};
    return std::get<control::Compose>(got[0]);
  }
};

TEST_F(ComposeTest, SendNeedsThePermissionFirst) {
  // The permission comes before any look at the arguments: a bad reply_kind must give the refusal
  // and not its own error.
  EXPECT_EQ(fails("send_email", Json{{"reply_kind", "bogus"}}), kSendOff);
  allow_send("true");
  // The setting's value "true" doesn't count as permission, while "1" below does. The refused
  // calls leave neither a queued message nor an audit line.
  EXPECT_EQ(fails("send_email", Json{{"to", "a@example.com"}}), kSendOff);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(audit_lines(), 0u);
  allow_send("1");
  EXPECT_EQ(fails("send_email"), "at least one recipient is required");
  // A bcc recipient alone is enough to send. It isn't named in the audit line, whose to field
  // stays empty.
  Json r = ok("send_email", Json{{"bcc", {"b@example.com"}}, {"subject", "Hi \"you\""}});
  EXPECT_EQ(r["changed"], 1);
  EXPECT_EQ(r["status"], "queued to send");
  EXPECT_NE(audit_text().find("send_email subject=\"Hi \\\\\"you\\\\\"\" to=\n"), std::string::npos)
      << audit_text();
  model::Outgoing o = queued_send();
  EXPECT_EQ(o.from_mailbox, own_);
  EXPECT_TRUE(o.markdown);
  EXPECT_EQ(o.bcc.size(), 1u);
}

TEST_F(ComposeTest, RecipientsFromTextOrArray) {
  allow_send();
  ok("send_email", Json{{"to", "Ann Lee <ann@example.com>, bob@example.com"}});
  auto a = queued_send().to;
  // In an array each entry is one recipient, while the text form above is split at commas. Quotes
  // around a name are removed, so both give the same list.
  ok("send_email", Json{{"to", {"\"Ann Lee\" <ann@example.com>", "bob@example.com"}}});
  auto b = queued_send().to;
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], (model::Recipient{"Ann Lee", "ann@example.com"}));
  EXPECT_EQ(a[1], (model::Recipient{"", "bob@example.com"}));
  EXPECT_EQ(fails("send_email", Json{{"to", "bob"}}), "\"bob\" isn't a valid email address");
  EXPECT_EQ(fails("send_email", Json{{"to", "bo b@example.com"}}),
            "\"bo b@example.com\" isn't a valid email address");
}

TEST_F(ComposeTest, ReplyDefaults) {
  allow_send();
  // With no reply_kind the message is a plain reply: it goes to the sender, and the subject is
  // taken from the original.
  ok("send_email", Json{{"reply_to_message_id", "m1"}});
  model::Outgoing o = queued_send();
  EXPECT_EQ(o.to, (std::vector<model::Recipient>{{"Sender m1", "m1@example.net"}}));
  EXPECT_EQ(o.subject, "RE: Subject m1");
  ASSERT_TRUE(o.reply);
  EXPECT_EQ(o.reply->first, model::ReplyKind::Reply);

  ok("send_email",
     Json{{"reply_to_message_id", "m1"}, {"reply_kind", "reply_all"}, {"cc", "x@example.com"}});
  o = queued_send();
  // The user's own addresses are left out, whatever their case.
  EXPECT_EQ(o.to, (std::vector<model::Recipient>{{"Sender m1", "m1@example.net"},
                                                 {"Pat", "pat@example.org"}}));
  // The cc recipients given in the call come first, followed by those of the original message.
  EXPECT_EQ(o.cc,
            (std::vector<model::Recipient>{{"", "x@example.com"}, {"Lee", "lee@example.org"}}));

  // A forward has no recipients to fall back on, unlike the two kinds of reply above.
  EXPECT_EQ(fails("send_email", Json{{"reply_to_message_id", "m1"}, {"reply_kind", "forward"}}),
            "at least one recipient is required");
  EXPECT_EQ(fails("send_email", Json{{"reply_to_message_id", "zz"}}), "no message zz");
  // Kinds match exactly, and a wrong one is refused even when there is no message to reply to.
  EXPECT_EQ(fails("send_email", Json{{"to", "a@example.com"}, {"reply_kind", "Reply"}}),
            "reply_kind must be reply, reply_all or forward (got Reply)");
  EXPECT_EQ(fails("send_email", Json{{"to", "a@example.com"}, {"from_mailbox_id", 99}}),
            "no mailbox 99; use list_mailboxes");
  ok("send_email",
     Json{{"to", "a@example.com"}, {"from_mailbox_id", shared_}, {"importance", "low"}});
  o = queued_send();
  EXPECT_EQ(o.from_mailbox, shared_);
  // A low importance is accepted without an error but queued as normal.
  EXPECT_EQ(o.importance, model::Importance::Normal);
  ok("send_email",
     Json{{"to", "a@example.com"}, {"reply_kind", "forward"}, {"importance", "high"}});
  o = queued_send();
  // The kind has no effect without a message id: what is queued is a new message.
  EXPECT_FALSE(o.reply);
  EXPECT_EQ(o.importance, model::Importance::High);
}

TEST_F(ComposeTest, ReplySubjects) {
  allow_send();
  // A recipient is always given, because forwards would fail without one. Leaving out the last
  // argument leaves the subject out of the call, which differs from passing an empty one.
  auto subject = [&](const char* id, const char* kind, const Json& given = nullptr) {
    Json args{{"reply_to_message_id", id}, {"reply_kind", kind}, {"to", "a@example.com"}};
    if (!given.is_null()) args["subject"] = given;
    ok("send_email", args);
    return queued_send().subject;
  };
  EXPECT_EQ(subject("m3", "reply"), "RE: Lunch");
  // A prefix that is already there isn't doubled, whatever its case. A reply to a forwarded
  // message still gets one, as the next check shows, since FW is a different prefix.
  EXPECT_EQ(subject("m4", "reply"), "re: Lunch");
  EXPECT_EQ(subject("m5", "reply"), "RE: FW: Lunch");
  EXPECT_EQ(subject("m5", "forward"), "FW: Lunch");
  // An empty subject counts as not given, so the default is used.
  EXPECT_EQ(subject("m3", "reply", ""), "RE: Lunch");
  EXPECT_EQ(subject("m3", "reply", "Mine"), "Mine");
}

TEST_F(ComposeTest, DefaultSenderIsTheFirstMailboxThatCanSend) {
  allow_send();
  // An IMAP account sends; the shared help desk, listed before it by name
  // once no primary mailbox sorts first, does not.
  ASSERT_TRUE(
      db().db().exec("UPDATE mailboxes SET kind = 'imap' WHERE id = " + std::to_string(own_)).ok());
  ok("send_email", Json{{"to", "a@example.com"}});
  EXPECT_EQ(queued_send().from_mailbox, own_);

  // With nothing but shared mailboxes there is no default sender, yet a shared one can still be
  // chosen by its id, as the last send shows.
  ASSERT_TRUE(db().db().exec("UPDATE mailboxes SET kind = 'shared'").ok());
  EXPECT_EQ(fails("send_email", Json{{"to", "a@example.com"}}), "no mailboxes");
  ok("send_email", Json{{"to", "a@example.com"}, {"from_mailbox_id", shared_}});
  EXPECT_EQ(queued_send().from_mailbox, shared_);
}

TEST_F(ComposeTest, SignatureOfTheSendingMailbox) {
  allow_send();
  // Signatures are chosen by mailbox id, separately for new mail and for replies. The replies map
  // is empty, so the reply below goes out without one.
  std::string prefs =
      R"({"items":[{"id":"s1","name":"Work","html":"<p>Morgan</p>"}],"new_mail":{")" +
      std::to_string(own_) + R"(":"s1"},"replies":{}})";
  ASSERT_TRUE(store::set_setting(db(), "signatures", prefs).ok());
  ok("send_email", Json{{"to", "a@example.com"}});
  EXPECT_EQ(queued_send().signature_html, "<p>Morgan</p>");
  ok("send_email", Json{{"reply_to_message_id", "m3"}});
  EXPECT_EQ(queued_send().signature_html, "");
}

TEST_F(ComposeTest, SignatureFollowsTheOrganisationPolicy) {
  allow_send();
  const auto policy = data_dir() / "org.json";
  // The unnamed stream is closed at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(policy)
      << R"({"OrgSignatureHTML":"<p>{{displayName}}</p><p>Tel {{mobilePhone}}</p>",)"
         R"("LockSignature":true})";
  ::setenv("TAMSIVANE_POLICY", policy.c_str(), 1);
  signatures::set_policy_clock([] { return int64_t{0}; });
  // The user's own choice is overruled by the locked template.
  std::string prefs = R"({"items":[{"id":"s1","name":"Work","html":"<p>Mine</p>"}],"new_mail":{")" +
                      std::to_string(own_) + R"(":"s1"},"replies":{}})";
  ASSERT_TRUE(store::set_setting(db(), "signatures", prefs).ok());
  ASSERT_TRUE(store::set_setting(db(), "profile", R"({"displayName":"Morgan Lee"})").ok());
  ok("send_email", Json{{"to", "a@example.com"}});
  // The profile has no mobile phone, so the template's whole second paragraph is dropped and no
  // lone "Tel" is left behind.
  EXPECT_EQ(queued_send().signature_html, "<p>Morgan Lee</p>");
  // The locked template applies to replies as well, although the user's own choices name no
  // signature for them.
  ok("send_email", Json{{"reply_to_message_id", "m3"}});
  EXPECT_EQ(queued_send().signature_html, "<p>Morgan Lee</p>");

  // A file that can't be read is no policy: the user's choice again.
  std::ofstream(policy) << "{";
  signatures::set_policy_clock([] { return int64_t{0}; });
  ok("send_email", Json{{"to", "a@example.com"}});
  EXPECT_EQ(queued_send().signature_html, "<p>Mine</p>");
  ::unsetenv("TAMSIVANE_POLICY");
  // The variable belongs to the whole process, so it is cleared above before the test ends;
  // otherwise later tests would sign with this policy.
  signatures::set_policy_clock([] { return int64_t{0}; });
}

TEST_F(ComposeTest, DraftGoesToTheWindow) {
  control::Compose c =
      drafted(Json{{"reply_to_message_id", "m1"}, {"reply_kind", "reply_all"}, {"body", "ok"}});
  EXPECT_EQ(c.mailbox_id, own_);
  // For the window the recipients are joined with semicolons into one text, while the tool's own
  // input is split at commas.
  EXPECT_EQ(c.to, "Sender m1 <m1@example.net>; Pat <pat@example.org>");
  EXPECT_EQ(c.cc, "Lee <lee@example.org>");
  EXPECT_EQ(c.subject, "RE: Subject m1");
  EXPECT_EQ(c.body, "ok");
  // The window's message spells the kind differently from the tool's argument, which was
  // reply_all.
  EXPECT_EQ(c.reply_kind, "ReplyAll");
  EXPECT_EQ(c.reply_to_id, "m1");
  // A draft leaves an audit line but queues nothing: sending is left to the user, which is why
  // this test never gives the permission to send.
  EXPECT_NE(audit_text().find(" draft_email subject=\"RE: Subject m1\"\n"), std::string::npos);
  EXPECT_EQ(queued(), 0);

  control::Compose fwd = drafted(Json{{"reply_to_message_id", "m1"}, {"reply_kind", "forward"}});
  // A forward without recipients is refused by send_email but is fine as a draft, since the user
  // can still fill them in.
  EXPECT_EQ(fwd.to, "");
  EXPECT_EQ(fwd.subject, "FW: Subject m1");
}

TEST_F(ComposeTest, DraftFailsWithoutAWindowAndWritesNoAudit) {
  std::string e = fails("draft_email", Json{{"subject", "x"}});
  // With no window listening the tool tries to start the program, and that failure is what the
  // agent gets to see. The audit line belongs to a delivered draft, so none is written.
  EXPECT_EQ(e.rfind("launch Tamsivane: ", 0), 0u) << e;
  EXPECT_EQ(audit_lines(), 0u);
}

TEST_F(ComposeTest, OpenInApp) {
  // The message is looked up first, and a wrong id isn't passed over in favour of the valid
  // folder. Neither failure needs a window, so none has been set up yet.
  EXPECT_EQ(fails("open_in_app", Json{{"message_id", "zz"}, {"folder_id", "inbox1"}}),
            "no message zz");
  EXPECT_EQ(fails("open_in_app", Json{{"folder_id", "zz"}}), "no folder zz");
  FakeWindow window(data_dir());
  EXPECT_TRUE(
      ok("open_in_app", Json{{"message_id", "m1"}, {"folder_id", "inbox1"}})["status"].is_string());
  // A message_id that isn't a string is treated as missing, so the folder is shown. With no
  // arguments at all the next call just raises the window.
  ok("open_in_app", Json{{"message_id", 5}, {"folder_id", "inbox1"}});
  ok("open_in_app");
  auto got = window.got();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::get<control::ShowMessage>(got[0]).id, "m1");
  EXPECT_EQ(std::get<control::ShowFolder>(got[1]).id, "inbox1");
  EXPECT_TRUE(std::holds_alternative<control::Raise>(got[2]));
  // Showing something in the window changes no mail, so it isn't recorded.
  EXPECT_EQ(audit_lines(), 0u);
}

// The program a hand-off starts is a stand-in script that records its
// arguments; a window comes up on the endpoint a little later.
class LaunchTest : public McpTest {
 protected:
  // The script needs the execute permission, which a newly written file doesn't have. A second
  // call would overwrite the first script.
  std::filesystem::path stand_in(const std::string& body) {
    auto path = data_dir() / "stand-in.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

TEST_F(LaunchTest, StartsTheProgramWithoutArgumentsAndWaitsForTheWindow) {
  auto marker = data_dir() / "launched";
  // The script appends its argument count to the marker, which serves both as the sign that it ran
  // and as the record checked at the end.
  server().launch.program = stand_in("echo \"$#\" >> '" + marker.string() + "'").string();
  server().launch.timeout_ms = 5000;
  server().launch.retry_interval_ms = 20;
  std::unique_ptr<FakeWindow> window;
  // Waits for the marker, up to 500 times 10 ms, before it opens the window. The first attempts to
  // deliver therefore find nobody, and the message can arrive only through a retry after the
  // start.
  std::thread later([&] {
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    window = std::make_unique<FakeWindow>(data_dir());
  });
  auto r = deliver_or_launch(server(), control::Raise{});
  // Joined before the assertion, because returning from the test with the thread still joinable
  // would end the whole process. It also makes the window pointer ready to be read here.
  later.join();
  ASSERT_TRUE(r.ok()) << r.error().full();
  std::ifstream in(marker);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "0");
  // The retries must not deliver the message twice.
  EXPECT_EQ(window->got().size(), 1u);
}

TEST_F(LaunchTest, GivesUpWhenNoWindowComes) {
  // The program starts and ends successfully but opens no window, so a good exit code isn't
  // enough: the hand-off has to wait until its time is up and then fail.
  server().launch.program = stand_in("exit 0").string();
  server().launch.timeout_ms = 100;
  server().launch.retry_interval_ms = 20;
  auto r = deliver_or_launch(server(), control::Raise{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().full(), "Tamsivane didn't start in time");
}

}  // namespace
}  // namespace mcp::testing
