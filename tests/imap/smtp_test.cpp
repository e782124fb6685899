// Sending: the SMTP hand-over against a private Postfix (tests/servers/
// postfix-start.sh) delivering to Maildirs, its failure kinds against a
// scripted fake, and the whole send with the Sent copy and the answered
// flag against Postfix and the private Dovecot together.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "imap/backend.hpp"
#include "imap/headers.hpp"
#include "imap/secrets.hpp"
#include "imap/send.hpp"
#include "imap/wire.hpp"
#include "servers.hpp"
#include "store/change_marks.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "stub_ews.hpp"
#include "ui/compose/compose.hpp"
#include "util/unicode.hpp"

namespace imap {
namespace {

namespace fs = std::filesystem;
using testing::FakeConnection;
using testing::FakeServer;
using testing::TempDir;
using testing::TestCa;

using testing::header_of;
using testing::Postfix;
using testing::postfix_can_run;

// One Dovecot and one Postfix for the whole suite, sharing the test CA.
struct Servers {
  // The order matters: the initializer of postfix reads the certificate folder of dovecot, so
  // dovecot has to be built first. Destruction runs the other way round, and Postfix stops before
  // Dovecot does.
  testing::Dovecot dovecot;
  Postfix postfix{dovecot.ca().dir};
};
// Null when the servers can't run here, which SetUp() turns into a skip.
Servers* servers = nullptr;

// SetUpTestSuite() runs once for each suite that uses this fixture, so the suite derived from it
// below gets its own pair of servers. Within a suite the servers are shared, and mail from one
// test is still there in the next.
class SmtpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (testing::Dovecot::can_run() && postfix_can_run()) servers = new Servers();
  }
  static void TearDownTestSuite() {
    delete servers;
    servers = nullptr;
  }
  void SetUp() override {
    if (!servers || !servers->dovecot.running() || !servers->postfix.running())
      SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  }

  static Account account(bool starttls = false) {
    Account a;
    a.provider = "imap";
    a.imap_host = "127.0.0.2";
    a.imap_port = servers->dovecot.imaps_port();
    a.smtp_host = "127.0.0.2";
    // The port and the security name must change together: one port speaks TLS from the first
    // byte, the other starts in plain text and waits for STARTTLS.
    a.smtp_port = starttls ? servers->postfix.submission_port() : servers->postfix.smtps_port();
    a.smtp_security = starttls ? "starttls" : "tls";
    a.username = "alice";
    return a;
  }
  static ConnectOptions options() { return servers->dovecot.options(); }
  static SmtpTransport transport(const Account& a) {
    auto t = smtp_transport(a, "secret", options());
    EXPECT_TRUE(t.ok());
    return *t;
  }
};

model::Outgoing message_to(std::vector<model::Recipient> to, const std::string& subject) {
  model::Outgoing o;
  o.to = std::move(to);
  o.subject = subject;
  // A line holding one dot ends the data in SMTP. The client must double that dot on the way out
  // and the server must take it off again, or the message would be cut after "Hello".
  o.body = "Hello\n.\nwith a lone dot";
  return o;
}

// Sends the same message over both kinds of connection. Carol stands in no header, so her copies
// can only come from the recipients of the envelope.
TEST_F(SmtpTest, DeliveredOverTlsAndStarttlsWithBccOnlyInTheEnvelope) {
  for (bool starttls : {false, true}) {
    std::string subject = starttls ? "over starttls" : "over tls";
    auto o = message_to({{"Bob", "bob@example.test"}}, subject);
    o.bcc = {{"Carol", "carol@example.test"}};
    auto built = build_message(o, "Alice", "alice@example.test", false, std::nullopt);
    ASSERT_TRUE(built.ok());
    auto sent = smtp_send(transport(account(starttls)), built->envelope, built->bytes);
    ASSERT_TRUE(sent.ok()) << sent.error().full();
  }
  // Both Maildirs must be empty before this test for the exact counts below to hold. delivered()
  // waits for two messages, one from each round of the loop.
  auto bob = servers->postfix.delivered("bob", 2);
  auto carol = servers->postfix.delivered("carol", 2);
  ASSERT_EQ(bob.size(), 2u);
  ASSERT_EQ(carol.size(), 2u);
  for (const auto& m : carol) {
    EXPECT_EQ(header_of(m, "Bcc"), std::nullopt);
    EXPECT_EQ(header_of(m, "To"), "Bob <bob@example.test>");
    auto body = parse_fetched_message("x", m);
    ASSERT_TRUE(body);
    EXPECT_NE(body->text.find("Hello\n.\nwith a lone dot"), std::string::npos) << body->text;
  }
}

// One good and one refused recipient in the same message: the refusal fails the whole send, and
// the server's own line has to survive into the error for the user to read.
TEST_F(SmtpTest, RejectedRecipientIsAPermanentFailureWithTheServersText) {
  auto built =
      build_message(message_to({{"", "bob@example.test"}, {"", "nobody@example.test"}}, "two"), "",
                    "alice@example.test", false, std::nullopt);
  ASSERT_TRUE(built.ok());
  auto sent = smtp_send(transport(account()), built->envelope, built->bytes);
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(
      sent.error().message().find("550 5.1.1 <nobody@example.test>: Recipient address rejected"),
      std::string::npos)
      << sent.error().message();
  EXPECT_FALSE(sent.error().is_transient());
}

TEST_F(SmtpTest, NobodyListeningIsAConnectionFailure) {
  Account a = account();
  // The port was free a moment ago, so the connection is refused. That must count as transient,
  // since the server may be back by the next try.
  a.smtp_port = testing::free_port();
  auto built = build_message(message_to({{"", "bob@example.test"}}, "x"), "", "alice@example.test",
                             false, std::nullopt);
  auto sent = smtp_send(transport(a), built->envelope, built->bytes);
  ASSERT_FALSE(sent.ok());
  EXPECT_TRUE(sent.error().is_transient());
}

// ------------------------------------------------------- the scripted fake

struct FakeSmtp {
  // The defaults describe a server that accepts everything, so a test sets only the reply it is
  // about. A multi-line reply has a hyphen after the code on all lines but its last; a changed
  // extensions list must keep that form or the client goes on waiting.
  std::string greeting = "220 fake ESMTP";
  std::string extensions = "250-fake\r\n250-AUTH PLAIN LOGIN\r\n250 STARTTLS";
  std::string auth_reply = "235 2.7.0 ok";
  std::string rcpt_reply = "250 ok";
  std::string certificate = "good";
  std::string host = "127.0.0.2";
  std::string pinned_key;         // the client's pin for a loopback host
  // Also holds the answers to AUTH prompts, and a "." for each message whose data reached its end.
  // The lines of the data itself are left out, so counting "." counts transfers that were
  // completed.
  std::vector<std::string> seen;  // commands the fake received, after STARTTLS
  std::function<void()> on_quit;  // before the goodbye
  std::string data_reply = "250 queued";
  // Around the reply to the data's end.
  std::function<void()> before_data_reply, after_data_reply;
};

// STARTTLS, then EHLO, AUTH, MAIL, RCPT, DATA as scripted.
FakeServer::Script smtp_script(FakeSmtp& f, const TestCa& ca) {
  // Both objects are captured by reference and used from the server's threads, so they must
  // outlive the FakeServer. Tests get this by declaring them before it.
  return [&f, &ca](FakeConnection& c, int) {
    c.write(f.greeting + "\r\n");
    // A greeting that doesn't begin with 2 turns the client away; returning destroys the
    // connection, which closes the socket.
    if (f.greeting[0] != '2') return;
    bool tls = false;
    for (;;) {
      std::string line = c.read_line();
      if (c.eof()) return;
      // Four letters are enough to tell the commands apart: STARTTLS becomes STAR and "MAIL
      // FROM:<...>" becomes MAIL. Upper case makes the match independent of how the client spells
      // them.
      std::string verb = ascii_upper(line.substr(0, 4));
      if (tls) f.seen.push_back(line);
      if (verb == "EHLO") {
        c.write(f.extensions + "\r\n");
      } else if (verb == "STAR") {
        c.write("220 go ahead\r\n");
        // start_tls() runs only after the go-ahead has been written in the clear, as the client
        // begins its handshake when it sees that reply. A handshake the client breaks off, for
        // example over the certificate, ends the script here.
        if (!c.start_tls(ca, f.certificate)) return;
        tls = true;
      } else if (verb == "AUTH") {
        // PLAIN with or without an initial response, or LOGIN's two prompts.
        std::string mechanism = ascii_upper(line.substr(5, 5));
        // "AUTH PLAIN" is 10 characters long. A line of more than 11 therefore carries the
        // response with it and needs no prompt, while the bare command needs one. LOGIN asks
        // twice, for the name and then for the password.
        size_t prompts = mechanism == "LOGIN" ? 2 : line.size() > 11 ? 0 : 1;
        for (size_t i = 0; i < prompts && !c.eof(); ++i) {
          c.write("334 \r\n");
          f.seen.push_back(c.read_line());
        }
        c.write(f.auth_reply + "\r\n");
      } else if (verb == "MAIL") {
        c.write("250 ok\r\n");
      } else if (verb == "RCPT") {
        c.write(f.rcpt_reply + "\r\n");
      } else if (verb == "DATA") {
        c.write("354 go\r\n");
        // Reads and discards the message. A line that began with a dot arrives with two, so only
        // the real end compares equal to a single dot.
        while (!c.eof() && c.read_line() != ".") {
        }
        if (c.eof()) return;  // the data never ended: nothing was taken
        f.seen.push_back(".");
        // The hooks run on this connection's thread, between reading the data's end and answering
        // it or just after the answer. A test can thus stop the client at a point where the server
        // has the message and the client may not know it.
        if (f.before_data_reply) f.before_data_reply();
        c.write(f.data_reply + "\r\n");
        if (f.after_data_reply) f.after_data_reply();
      } else if (verb == "QUIT") {
        if (f.on_quit) f.on_quit();
        c.write("221 bye\r\n");
        return;
      } else {
        c.write("502 what\r\n");
      }
    }
  };
}

class SmtpFakeTest : public ::testing::Test {
 protected:
  // The certificate authority is made anew for each test. Neither Dovecot nor Postfix is started
  // here, so these tests don't skip themselves.
  void SetUp() override { ca_ = std::make_unique<TestCa>(dir_.path() + "/certs"); }
  util::Status send(FakeSmtp& f, const std::string& password = "s3cret-pw") {
    // Lives only as long as this call: its destructor joins the connection's thread before send()
    // returns, so the caller can read f.seen without a lock.
    FakeServer server(smtp_script(f, *ca_), f.host);
    Account a;
    a.smtp_host = f.host;
    a.smtp_port = server.port();
    a.smtp_security = "starttls";
    a.username = "alice";
    ConnectOptions o;
    o.trust.extra_ca_file = ca_->ca();
    o.pinned_sha256 = f.pinned_key;
    auto t = smtp_transport(a, password, o);
    EXPECT_TRUE(t.ok());
    Envelope e{"alice@example.test", {"bob@example.test"}};
    return smtp_send(*t, e, "Subject: x\r\n\r\nbody\r\n");
  }
  TempDir dir_;
  std::unique_ptr<TestCa> ca_;
};

// Checks which failures are worth another try. Kind Connection means the send may be repeated
// later, kind Refused means repeating it won't help, and each case changes one setting of an
// otherwise willing server.
TEST_F(SmtpFakeTest, FailureKinds) {
  using util::ErrorKind;
  struct Case {
    std::string name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; what
    // they change is the FakeSmtp they are given.
    void (*script)(FakeSmtp&);
    std::optional<ErrorKind> kind;  // none: accepted
    std::string text;               // part of the error's text
  };
  // The first digit of the reply decides for a recipient: 451 is a temporary answer and gives
  // Connection, 550 a permanent one and gives Refused. A refused sign-in is the exception to note:
  // 535 is permanent in SMTP, yet the send is expected to stay repeatable.
  const Case cases[] = {
      {"accepted", [](FakeSmtp&) {}, std::nullopt, ""},
      {"try again later", [](FakeSmtp& f) { f.rcpt_reply = "451 4.3.0 try again later"; },
       ErrorKind::Connection, "451 4.3.0 try again later"},
      {"recipient refused", [](FakeSmtp& f) { f.rcpt_reply = "550 5.1.1 no such user"; },
       ErrorKind::Refused, "550 5.1.1 no such user"},
      {"sign-in refused", [](FakeSmtp& f) { f.auth_reply = "535 5.7.8 authentication failed"; },
       ErrorKind::Connection, ""},
      {"no STARTTLS offered", [](FakeSmtp& f) { f.extensions = "250-fake\r\n250 AUTH PLAIN"; },
       ErrorKind::Connection, ""},
      {"service closing", [](FakeSmtp& f) { f.greeting = "421 4.3.2 closing"; },
       ErrorKind::Connection, ""},
      {"certificate of an unknown authority", [](FakeSmtp& f) { f.certificate = "unknown"; },
       ErrorKind::Connection, ""},
      // No later try passes until the account is added again.
      {"a bridge showing another key than the pinned one",
       [](FakeSmtp& f) {
         f.host = "127.0.0.1";
         // 43 letters and one "=" make 44 characters, the length of a SHA-256 digest of 32 bytes
         // in base64. The pin is thus well formed, and it is the comparison that has to fail, not
         // the parsing.
         f.pinned_key = "sha256//" + std::string(43, 'A') + "=";
       },
       ErrorKind::Refused, "shows a different certificate from the one trusted"},
  };
  std::signal(SIGPIPE, SIG_IGN);  // the fake may still greet a client that hung up
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSmtp f;
    c.script(f);
    auto r = send(f);
    if (!c.kind) {
      EXPECT_TRUE(r.ok()) << r.error().full();
      continue;
    }
    // Needed before the lines below, which read error(): a result that is ok has none.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), *c.kind) << r.error().full();
    EXPECT_NE(r.error().full().find(c.text), std::string::npos) << r.error().full();
    // The password must not turn up in an error text, which may be shown or logged. send() uses
    // this string by default.
    EXPECT_EQ(r.error().full().find("s3cret-pw"), std::string::npos);
    if (c.name == "no STARTTLS offered") {
      for (const auto& cmd : f.seen) EXPECT_NE(cmd.substr(0, 4), "AUTH");
    }
  }
}

TEST_F(SmtpFakeTest, SignsInWithPlainBeforeSendingAndNeverInTheClear) {
  FakeSmtp f;
  ASSERT_TRUE(send(f, "pw").ok());
  ASSERT_GE(f.seen.size(), 4u);
  // After the handshake a client has to greet again, because what the server announced in the
  // clear no longer counts. The first line seen through TLS is therefore a second EHLO.
  EXPECT_EQ(f.seen[0].substr(0, 4), "EHLO");
  // AUTH PLAIN (or LOGIN) only after STARTTLS: `seen` holds only what came through TLS.
  bool auth = false;
  for (const auto& cmd : f.seen) auth = auth || cmd.rfind("AUTH ", 0) == 0;
  EXPECT_TRUE(auth);
}

// ------------------------------------------------- the whole send, end to end

class SendMessageTest : public SmtpTest {
 protected:
  // A skip in the base SetUp() returns only from that function, so it has to be asked for here.
  // Going on without servers would dereference the null pointer in options().
  void SetUp() override {
    SmtpTest::SetUp();
    if (IsSkipped()) return;
    // The default key store is global to the process, so TearDown() puts it back. It has to be set
    // before save() stores a password.
    set_default_key_store(fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
    auto id =
        store::add_mailbox(*store_, "alice@example.test", "Alice", store::MailboxKind::Imap, 0);
    ASSERT_TRUE(id.ok());
    mailbox_id_ = *id;
    // The roles, not the names, tell the program which folder is which: "sentitems" marks the one
    // where copies of sent mail belong. Tests that want no such folder sync a shorter list.
    ASSERT_TRUE(store::sync_folders(*store_, mailbox_id_,
                                    {folder("INBOX", "inbox"), folder("Sent", "sentitems")})
                    .ok());
    BackendOptions o;
    o.connect = options();
    backend_ = ImapBackend::create(dir_.path(), o);
  }
  void TearDown() override { set_default_key_store(nullptr); }

  store::Folder folder(const std::string& name, const std::string& role) const {
    store::Folder f;
    // The id is built from the mailbox and the name by the program's own function, so rows written
    // here have the ids that add_earlier() uses as well.
    f.id = folder_id(mailbox_id_, name);
    f.mailbox_id = mailbox_id_;
    f.name = name;
    f.well_known = role;
    return f;
  }
  // The account goes into the cache and the password into the data folder, keyed by the same
  // address; send_message() needs both. An ASSERT in here ends only this helper, not the test that
  // called it.
  void save(const Account& a) {
    ASSERT_TRUE(save_account(*store_, "alice@example.test", a).ok());
    ASSERT_TRUE(set_account_password(dir_.path(), "alice@example.test", "secret").ok());
  }
  SendOptions send_options() const {
    SendOptions s;
    s.smtp = options();
    return s;
  }
  // UIDs and flags of a folder as the server has them now.
  static std::vector<std::pair<uint32_t, std::vector<std::string>>> flags_in(
      const std::string& folder) {
    // A new session for each call, so the answer comes from the server's present state and not
    // from what an older session had selected. Flags are read by UID because message ids in the
    // cache are built from UIDs too.
    auto s = servers->dovecot.admin();
    auto selected = s.client.command("SELECT " + testing::must_quote(folder));
    EXPECT_TRUE(selected.ok());
    auto r = s.client.command("UID FETCH 1:* (FLAGS)");
    std::vector<std::pair<uint32_t, std::vector<std::string>>> out;
    if (r.ok())
      for (const auto& rec : fetch_records(*r))
        out.emplace_back(rec.uid().value_or(0), rec.flags());
    return out;
  }

  struct Earlier {
    std::string id;
    uint32_t uid = 0;
  };
  // Appends `raw` to INBOX on the server and, with `cache`, files its row.
  Earlier add_earlier(const std::string& raw, bool cache) {
    auto admin = servers->dovecot.admin();
    EXPECT_TRUE(admin.client.command_with_literals({"APPEND INBOX ", ""}, {raw}).ok());
    // Selected after the append, so UIDNEXT is one above the UID the new message received: with
    // UIDNEXT 8 the message is 7. This holds as long as nothing else adds to INBOX in between.
    auto inbox = admin.client.command("SELECT INBOX");
    EXPECT_TRUE(inbox.ok());
    SelectInfo info = select_info(*inbox);
    Earlier e{message_id(mailbox_id_, info.uidvalidity.value_or(0), info.uidnext - 1, "INBOX"),
              info.uidnext - 1};
    // Without the row the program knows nothing of the message beyond the id it is handed, which
    // is the case of a reply to mail that isn't cached.
    if (cache) {
      store::Message row;
      row.id = e.id;
      row.mailbox_id = mailbox_id_;
      row.folder_id = folder_id(mailbox_id_, "INBOX");
      EXPECT_TRUE(store::upsert_messages(*store_, {row}).ok());
    }
    return e;
  }
  // Sends from a child process with its own cache connection and backend,
  // as a second run of the program would; answers the child's pid (in the
  // child, never returns).
  pid_t send_in_child(const model::Outgoing& o, const SendOptions& so) {
    // Only the calling thread exists in the child. A FakeServer's threads stay behind in the
    // parent, and the parent goes on serving the child's connection.
    pid_t child = fork();
    if (child != 0) return child;
    // The parent's store isn't used here: an SQLite connection must not be carried across a fork.
    auto opened = store::open(dir_.path() + "/cache.db");
    // _exit skips destructors and exit handlers, which in the child would stop the servers the
    // parent still uses. Codes 2 and 3 tell a cache that didn't open from a send that ran to its
    // end; callers expect death by SIGKILL, so either one fails their test.
    if (!opened.ok()) _exit(2);
    BackendOptions bo;
    bo.connect = options();
    auto backend = ImapBackend::create(dir_.path(), bo);
    (void)send_message(backend->sessions(), o, *opened, so);
    _exit(3);
  }
  // How many messages with this subject reached carol, each with the
  // Message-ID: a message sent after them arrives after any second copy.
  size_t copies_at_carol(const std::string& subject, const std::string& id) {
    // Waiting for a copy that should not exist would need an arbitrary delay. Instead a second
    // message follows the first, and once it has arrived an extra copy of the first would be there
    // too.
    auto after = message_to({{"", "carol@example.test"}}, subject + ", then");
    after.from_mailbox = mailbox_id_;
    EXPECT_TRUE(send_message(backend_->sessions(), after, *store_, send_options()).ok());
    EXPECT_TRUE(servers->postfix.with_subject("carol", subject + ", then"));
    size_t copies = 0;
    // A count of 0 takes what is there now, since the wait has already happened above.
    for (const auto& m : servers->postfix.delivered("carol", 0))
      if (header_of(m, "Subject") == subject) {
        ++copies;
        // Checked on each copy: a retry that made up a new Message-ID would look like a different
        // mail to the recipient and couldn't be found again in Sent.
        EXPECT_EQ(header_of(m, "Message-ID"), "<" + id + ">");
      }
    return copies;
  }
  // Copies in Sent with this Message-ID, as the server has them now.
  static size_t copies_in_sent(const std::string& id) {
    auto s = servers->dovecot.admin();
    EXPECT_TRUE(s.client.command("SELECT Sent").ok());
    // The search runs on the server, so a copy counts whoever filed it, the program or the test
    // playing the server's part.
    auto r =
        s.client.command("UID SEARCH HEADER Message-ID " + testing::must_quote("<" + id + ">"));
    EXPECT_TRUE(r.ok());
    return r.ok() ? search_uids(*r).size() : 0;
  }
  // False both when the flag is missing and when no message has this UID.
  static bool answered(uint32_t uid) {
    for (const auto& [u, flags] : flags_in("INBOX"))
      if (u == uid) return std::find(flags.begin(), flags.end(), "\\Answered") != flags.end();
    return false;
  }

  // Declared first and so destroyed last: the store and the backend are gone before the folder
  // that holds their files.
  TempDir dir_;
  std::optional<store::Store> store_;
  int64_t mailbox_id_ = 0;
  std::shared_ptr<ImapBackend> backend_;
};

const char* kQuestion =
    "From: x@example.test\r\nMessage-ID: <earlier@example.test>\r\nSubject: "
    "Question\r\n\r\nDone?\r\n";

TEST_F(SendMessageTest, ReplyGoesOutThreadedIsFiledInSentAndMarksTheEarlierMessage) {
  save(account());
  Earlier earlier = add_earlier(kQuestion, true);
  // Counted before and after because Sent keeps the copies of earlier tests in this suite; only
  // the difference belongs to this one.
  size_t sent_before = flags_in("Sent").size();

  auto o = message_to({{"Bob", "bob@example.test"}}, "Re: Question");
  o.from_mailbox = mailbox_id_;
  o.reply = {{model::ReplyKind::Reply, earlier.id}};
  o.quoted = "Is it <done>?";
  auto sent = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_TRUE(sent.ok()) << sent.error().full();

  auto got = servers->postfix.with_subject("bob", "Re: Question");
  ASSERT_TRUE(got);
  // Both headers name the earlier message by its Message-ID, which the program has to find out
  // itself: the cached row made by add_earlier() sets only the ids.
  EXPECT_EQ(header_of(*got, "In-Reply-To"), "<earlier@example.test>");
  EXPECT_EQ(header_of(*got, "References"), "<earlier@example.test>");

  auto sent_flags = flags_in("Sent");
  ASSERT_EQ(sent_flags.size(), sent_before + 1);
  // The newest copy stands last in the list. It must be marked as read, or the user's own mail
  // would show up as unread in Sent.
  EXPECT_NE(std::find(sent_flags.back().second.begin(), sent_flags.back().second.end(), "\\Seen"),
            sent_flags.back().second.end());
  EXPECT_TRUE(answered(earlier.uid));
}

TEST_F(SendMessageTest, RepliesWithoutAUsableEarlierMessageStillGoOut) {
  save(account());
  // Not cached: no threading headers, but the server's copy is still marked.
  Earlier uncached = add_earlier(kQuestion, false);
  // The two ids fail in different ways: the first has the IMAP form but no row in the cache, the
  // second isn't an IMAP id at all. Neither may keep the reply from going out.
  const std::pair<std::string, model::ReplyKind> cases[] = {
      {uncached.id, model::ReplyKind::ReplyAll},
      {"AAMkADk0ZjM1", model::ReplyKind::Reply},  // a Microsoft 365 message
  };
  for (const auto& [id, kind] : cases) {
    auto o = message_to({{"", "carol@example.test"}}, "Re: " + id);
    o.from_mailbox = mailbox_id_;
    o.reply = {{kind, id}};
    auto sent = send_message(backend_->sessions(), o, *store_, send_options());
    ASSERT_TRUE(sent.ok()) << sent.error().full();
    auto got = servers->postfix.with_subject("carol", "Re: " + id);
    ASSERT_TRUE(got);
    EXPECT_EQ(header_of(*got, "In-Reply-To"), std::nullopt);
    EXPECT_EQ(header_of(*got, "References"), std::nullopt);
  }
  // Holds although nothing was cached: the id carries folder and UID, which is enough to find the
  // message on the server.
  EXPECT_TRUE(answered(uncached.uid));
}

TEST_F(SendMessageTest, ForwardCarriesTheAttachmentsAndMarksNothing) {
  save(account());
  Earlier earlier = add_earlier(
      "From: x@example.test\r\nMessage-ID: <fwd@example.test>\r\nSubject: report\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
      "text/plain\r\n\r\nsee\r\n"
      "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=r.pdf\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n",
      true);
  auto o = message_to({{"", "dave@example.test"}}, "Fwd: report");
  o.from_mailbox = mailbox_id_;
  o.reply = {{model::ReplyKind::Forward, earlier.id}};
  auto sent = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_TRUE(sent.ok()) << sent.error().full();
  auto got = servers->postfix.with_subject("dave", "Fwd: report");
  ASSERT_TRUE(got);
  // A forward starts a message to someone new, so it names the original under References but is no
  // reply to it, and the original keeps its flags.
  EXPECT_EQ(header_of(*got, "In-Reply-To"), std::nullopt);
  EXPECT_EQ(header_of(*got, "References"), "<fwd@example.test>");
  auto body = parse_fetched_message("x", *got);
  ASSERT_TRUE(body);
  ASSERT_EQ(body->attachments.size(), 1u);
  EXPECT_EQ(body->attachments[0].name, "r.pdf");
  // Twelve base64 characters without padding stand for 9 bytes, so the size is that of the decoded
  // file and not of its text form in the mail.
  EXPECT_EQ(body->attachments[0].size, 9);
  EXPECT_FALSE(answered(earlier.uid));
}

// From the compose window's state: the Markdown body goes out as HTML with
// its table, the picked file as an attachment, and the copy lands in Sent.
TEST_F(SendMessageTest, ComposedMarkdownWithATableAndAFileArrivesAsHtml) {
  save(account());
  const size_t sent_before = flags_in("Sent").size();
  auto state = ui::compose::new_compose(mailbox_id_, "Bob <bob@example.test>");
  state.subject = "Table from the composer";
  state.body = "Numbers **below**:\n\n| Item | Count |\n|------|-------|\n| pens | 3 |\n";
  // The bytes are handed over along with the path, and the recipient is to see only the last part
  // of that path, notes.txt.
  ui::compose::attach_files(state, {{"/tmp/notes.txt", std::string("a note\n"), std::nullopt}});
  ASSERT_FALSE(state.error) << *state.error;
  auto out = ui::compose::to_outgoing(state);
  ASSERT_TRUE(out.ok()) << out.error().full();
  auto sent = send_message(backend_->sessions(), *out, *store_, send_options());
  ASSERT_TRUE(sent.ok()) << sent.error().full();

  auto got = servers->postfix.with_subject("bob", "Table from the composer");
  ASSERT_TRUE(got);
  auto body = parse_fetched_message("x", *got);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->is_html);
  // The opening tags are matched without their closing bracket, so attributes such as inline
  // styles may follow. Bold text is matched whole.
  for (const char* part : {"<b>below</b>", "<table", "<th", ">Item</th>", "<td", ">pens</td>"})
    EXPECT_NE(body->content.find(part), std::string::npos) << part << " in " << body->content;
  ASSERT_EQ(body->attachments.size(), 1u);
  EXPECT_EQ(body->attachments[0].name, "notes.txt");
  EXPECT_EQ(flags_in("Sent").size(), sent_before + 1);
}

TEST_F(SendMessageTest, NoSentFolderMeansNoCopyAndNoError) {
  save(account());
  // Takes Sent out of the cached folder list only. The server still has the folder, so the count
  // at the end would show a copy filed there by mistake.
  ASSERT_TRUE(store::sync_folders(*store_, mailbox_id_, {folder("INBOX", "inbox")}).ok());
  size_t sent_before = flags_in("Sent").size();
  auto o = message_to({{"", "bob@example.test"}}, "no sent folder");
  o.from_mailbox = mailbox_id_;
  auto sent = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_TRUE(sent.ok()) << sent.error().full();
  EXPECT_EQ(flags_in("Sent").size(), sent_before);
}

TEST_F(SendMessageTest, ServerKeepsTheCopyWhenItSaysSo) {
  Account a = account(true);
  // Tells the program that the server files sent mail itself. The private Postfix does no such
  // thing, so Sent must stay as it was; a growing count would mean the program had filed a second
  // copy.
  a.smtp_saves_sent = true;
  save(a);
  size_t sent_before = flags_in("Sent").size();
  auto o = message_to({{"", "dave@example.test"}}, "no copy");
  o.from_mailbox = mailbox_id_;
  auto sent = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_TRUE(sent.ok()) << sent.error().full();
  EXPECT_TRUE(servers->postfix.with_subject("dave", "no copy"));
  EXPECT_EQ(flags_in("Sent").size(), sent_before);
}

TEST_F(SendMessageTest, FailuresNameTheProvider) {
  save(account());
  auto o = message_to({{"", "nobody@example.test"}}, "refused");
  o.from_mailbox = mailbox_id_;
  auto refused = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_FALSE(refused.ok());
  // The text begins with the provider's name and goes on with the server's reply, so the user sees
  // who refused and why.
  EXPECT_EQ(refused.error().message().rfind("IMAP couldn't send the message: 550", 0), 0u)
      << refused.error().message();
  EXPECT_FALSE(refused.error().is_transient());

  // The cache is new for each test and holds one mailbox, so an id 100 higher belongs to nobody.
  o.from_mailbox = mailbox_id_ + 100;
  auto unknown = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Unknown sending account");

  o.from_mailbox = mailbox_id_;
  o.to = {{"", "not an address"}};
  auto invalid = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().message(), "\"not an address\" isn't a valid email address");
}

// The bridge's key changed: the mailbox says so, in the pinning's words,
// and the change counts as refused rather than waiting for a connection.
TEST_F(SendMessageTest, AnotherKeyThanThePinnedOneIsTheMailboxsError) {
  std::signal(SIGPIPE, SIG_IGN);
  FakeSmtp f;
  // The fake shows a certificate from the authority the options trust, and the pin names another
  // key. Trust in the authority must not outweigh the pin.
  FakeServer impostor(smtp_script(f, servers->dovecot.ca()), "127.0.0.1");
  Account a = account(true);
  a.smtp_host = "127.0.0.1";
  a.smtp_port = impostor.port();
  a.smtp_saves_sent = true;
  save(a);
  SendOptions s = send_options();
  s.smtp.pinned_sha256 = "sha256//" + std::string(43, 'A') + "=";
  model::Outgoing o = message_to({{"", "bob@example.test"}}, "pinned");
  o.from_mailbox = mailbox_id_;
  auto sent = send_message(backend_->sessions(), o, *store_, s);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().kind(), util::ErrorKind::Refused);
  const std::string sentence = net::pinned_key_mismatch("127.0.0.1", impostor.port());
  EXPECT_EQ(sent.error().message(), "IMAP couldn't send the message: " + sentence);
  auto mailbox = store::get_mailbox(*store_, mailbox_id_);
  ASSERT_TRUE(mailbox.ok() && *mailbox);
  // The mailbox keeps the bare sentence, while the error returned above puts "IMAP couldn't send
  // the message" in front of it. Both are built from the same function, so they can't drift apart.
  EXPECT_EQ((*mailbox)->last_error, sentence);
}

// A process killed at each step of a queued send, then the send tried again
// by another: the message reaches its recipient once. At "handed over" the
// server has it but nothing local says so; the try finds it in Sent, where
// a server that keeps its own copy filed it.
TEST_F(SendMessageTest, AStopAtAnyStepOfASendDeliversItOnce) {
  struct Case {
    const char* step;
    bool server_files_copy;
  };
  // The private Postfix files no copies, so the test does it in the one case where the program has
  // to learn from Sent that the message went. After "in transfer" the message never left and is
  // sent again; after "accepted" the mark alone prevents that.
  const Case cases[] = {{"in transfer", false}, {"handed over", true}, {"accepted", false}};
  Account a = account();
  a.smtp_saves_sent = true;
  save(a);
  int64_t queue_id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string subject = std::string("stopped at ") + c.step;
    auto o = message_to({{"", "carol@example.test"}}, subject);
    o.from_mailbox = mailbox_id_;
    // The queue number grows with each case so that the three messages get different ids. The same
    // id is used for both tries of a case, which is what ties the second to the first.
    auto id = store::queued_change_id(*store_, queue_id++, 1'800'000'000);
    ASSERT_TRUE(id.ok());
    o.message_id = *id;

    SendOptions so = send_options();
    // Called in the child at each named step. SIGKILL can't be caught, so nothing is flushed or
    // cleaned up, as in a real crash.
    so.reached = [&c](std::string_view step) {
      if (step == c.step) ::kill(::getpid(), SIGKILL);
    };
    pid_t child = send_in_child(o, so);
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An ordinary exit here would mean that the step was never reached, and the rest of the case
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // Plays the server's part, filing the copy between the two tries under the id the retry will
    // look for.
    if (c.server_files_copy) {
      auto admin = servers->dovecot.admin();
      std::string copy = "Message-ID: <" + *id + ">\r\nSubject: " + subject + "\r\n\r\nHello\r\n";
      ASSERT_TRUE(admin.client.command_with_literals({"APPEND Sent ", ""}, {copy}).ok());
    }
    auto again = send_message(backend_->sessions(), o, *store_, send_options());
    ASSERT_TRUE(again.ok()) << again.error().full();
    EXPECT_EQ(*store::change_mark(*store_, *id), store::ChangeMark::Accepted);

    EXPECT_EQ(copies_at_carol(subject, *id), 1u);
  }
}

// Where the program files the Sent copy itself, nothing on the server
// shows that the message went: a process killed once the server has the
// data's end (before its 250, as the 250 goes out, read or not, or as the
// client says QUIT) must leave a mark that keeps the next try from sending
// it again, and that try files the one Sent copy. Eight runs of each, as
// the kill lands at a slightly other moment on each.
TEST_F(SendMessageTest, AKillAfterTheServerTookTheMessageSendsItOnceAndFilesOneCopy) {
  std::signal(SIGPIPE, SIG_IGN);
  FakeSmtp f;
  // Lets the hook strike once per run. exchange() clears it in the same step that reads it, so the
  // second and third tries pass the same hook unharmed.
  std::atomic<bool> armed{false};
  // 0 while the child's pid isn't known yet, the pid while it may be killed, and -1 once it has
  // been waited for.
  std::atomic<pid_t> victim{0};
  const auto kill_the_sender = [&] {
    if (!armed.exchange(false)) return;
    // The child can reach the server before fork() has handed its pid to the parent's main thread,
    // so the hook waits for it, up to 2000 times 5 ms, or 10 seconds.
    for (int i = 0; i < 2000 && victim == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (victim > 0) ::kill(victim, SIGKILL);
  };
  FakeServer smtp(smtp_script(f, servers->dovecot.ca()), "127.0.0.2");
  Account a = account(true);
  a.smtp_port = smtp.port();
  save(a);
  int64_t queue_id = 1;
  for (const std::string when : {"before its 250", "at its 250", "at QUIT"}) {
    const auto kill_if = [&](const char* here) {
      // An empty function for the two points not under test, which the script checks for before it
      // calls a hook.
      return when == here ? std::function<void()>(kill_the_sender) : nullptr;
    };
    f.before_data_reply = kill_if("before its 250");
    f.after_data_reply = kill_if("at its 250");
    f.on_quit = kill_if("at QUIT");
    for (int run = 0; run < 8; ++run) {
      SCOPED_TRACE(when + ", run " + std::to_string(run));
      auto o = message_to({{"", "carol@example.test"}}, "killed");
      o.from_mailbox = mailbox_id_;
      auto id = store::queued_change_id(*store_, queue_id++, 1'800'000'000);
      ASSERT_TRUE(id.ok());
      o.message_id = *id;
      // The fake serves all runs and its list keeps growing, so each run counts from where the
      // last one ended.
      const auto data_before = std::count(f.seen.begin(), f.seen.end(), ".");

      // Set back before arming: left at -1 from the run before, the hook would skip its wait and
      // kill nobody.
      victim = 0;
      armed = true;
      pid_t child = send_in_child(o, send_options());
      ASSERT_GE(child, 0);
      victim = child;
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      victim = -1;  // reaped: its pid may be another process's by now
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      // Holds even for a kill before the 250, because the mark is written as the data's end goes
      // out and not when the answer comes in. Marking later would leave a gap in which a stop
      // leads to a second delivery.
      EXPECT_EQ(*store::change_mark(*store_, *id), store::ChangeMark::Accepted);

      auto again = send_message(backend_->sessions(), o, *store_, send_options());
      ASSERT_TRUE(again.ok()) << again.error().full();
      // The child completed its data once; the retry must add nothing to that.
      EXPECT_EQ(std::count(f.seen.begin(), f.seen.end(), "."), data_before + 1) << "delivered once";
      EXPECT_EQ(copies_in_sent(*id), 1u);
      // A third try after a stop before the row left the queue: still one of each.
      ASSERT_TRUE(send_message(backend_->sessions(), o, *store_, send_options()).ok());
      // A finished send may be asked for again with no effect: no new transfer, and no second copy
      // in Sent.
      EXPECT_EQ(std::count(f.seen.begin(), f.seen.end(), "."), data_before + 1);
      EXPECT_EQ(copies_in_sent(*id), 1u);
    }
  }
}

// A "try again later" to the data takes back the mark made as the data's
// end went out: nothing was taken, so the next try sends it.
TEST_F(SendMessageTest, ALaterPleaseToTheDataLetsTheNextTrySendIt) {
  std::signal(SIGPIPE, SIG_IGN);
  FakeSmtp f;
  f.data_reply = "451 4.3.0 try again later";
  FakeServer smtp(smtp_script(f, servers->dovecot.ca()), "127.0.0.2");
  Account a = account(true);
  a.smtp_port = smtp.port();
  save(a);
  auto o = message_to({{"", "carol@example.test"}}, "later");
  o.from_mailbox = mailbox_id_;
  auto id = store::queued_change_id(*store_, 1, 1'800'000'000);
  ASSERT_TRUE(id.ok());
  o.message_id = *id;

  auto first = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().kind(), util::ErrorKind::Connection) << first.error().full();
  // Back from Accepted to InTransfer, as the server said it took nothing. Had the mark stayed, the
  // next try would believe the message delivered and it would be lost.
  EXPECT_EQ(*store::change_mark(*store_, *id), store::ChangeMark::InTransfer);
  EXPECT_EQ(copies_in_sent(*id), 0u);

  f.data_reply = "250 queued";
  auto second = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_TRUE(second.ok()) << second.error().full();
  // Two ends of data, one for the 451 and one for the 250, so the second try really sent the
  // message.
  EXPECT_EQ(std::count(f.seen.begin(), f.seen.end(), "."), 2);
  EXPECT_EQ(*store::change_mark(*store_, *id), store::ChangeMark::Accepted);
  EXPECT_EQ(copies_in_sent(*id), 1u);
}
// A mark that can't be written (another writer holds the cache past its
// busy time) ends the transfer before the data does: the server keeps
// nothing, the send waits uncounted, and the next try sends it once.
TEST_F(SendMessageTest, AMarkThatCantBeWrittenKeepsTheDataFromEnding) {
  std::signal(SIGPIPE, SIG_IGN);
  FakeSmtp f;
  FakeServer smtp(smtp_script(f, servers->dovecot.ca()), "127.0.0.2");
  Account a = account(true);
  a.smtp_port = smtp.port();
  save(a);
  auto o = message_to({{"", "carol@example.test"}}, "unmarked");
  o.from_mailbox = mailbox_id_;
  auto id = store::queued_change_id(*store_, 1, 1'800'000'000);
  ASSERT_TRUE(id.ok());
  o.message_id = *id;
  // A second connection to the same cache, there to hold its write lock against the program.
  auto blocker = store::open(dir_.path() + "/cache.db");
  ASSERT_TRUE(blocker.ok());

  SendOptions so = send_options();
  so.reached = [&](std::string_view step) {
    if (step == "in transfer") {
      // BEGIN IMMEDIATE takes SQLite's write lock at once, while a plain BEGIN would wait for the
      // first write. The InTransfer mark is already stored by this step; it is the next one, due
      // before the data ends, that can't be written.
      ASSERT_TRUE(blocker->db().exec("BEGIN IMMEDIATE").ok());
    }
  };
  auto first = send_message(backend_->sessions(), o, *store_, so);
  // Releases the lock before anything else needs to write, the second try above all.
  ASSERT_TRUE(blocker->db().exec("ROLLBACK").ok());
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().kind(), util::ErrorKind::Connection);
  EXPECT_EQ(first.error().message().rfind("Couldn't note the send in the cache", 0), 0u)
      << first.error().full();
  // The fake adds "." only when the data is complete. A connection dropped in the middle leaves
  // nothing, and a server treats such a message as never sent.
  EXPECT_EQ(std::count(f.seen.begin(), f.seen.end(), "."), 0) << "the data never ended";
  EXPECT_EQ(*store::change_mark(*store_, *id), store::ChangeMark::InTransfer);

  auto second = send_message(backend_->sessions(), o, *store_, send_options());
  ASSERT_TRUE(second.ok()) << second.error().full();
  EXPECT_EQ(std::count(f.seen.begin(), f.seen.end(), "."), 1);
  EXPECT_EQ(copies_in_sent(*id), 1u);
}

// A server that files its own copy may do so a while after its 250: a send
// found in transfer looks in Sent again for a while before going again, and
// goes again once that time is up.
TEST_F(SendMessageTest, ASendInTransferWaitsForTheServersLateCopy) {
  Account a = account();
  a.smtp_saves_sent = true;
  save(a);
  int64_t queue_id = 1;
  for (bool copy_appears : {true, false}) {
    SCOPED_TRACE(copy_appears ? "the copy appears" : "no copy appears");
    const std::string subject = copy_appears ? "copied late" : "never copied";
    auto o = message_to({{"", "carol@example.test"}}, subject);
    o.from_mailbox = mailbox_id_;
    auto id = store::queued_change_id(*store_, queue_id++, 1'800'000'000);
    ASSERT_TRUE(id.ok());
    o.message_id = *id;
    // Puts the send where a stopped run would have left it, without a child process: begun, with
    // no word on whether it arrived.
    ASSERT_TRUE(store::set_change_mark(*store_, *id, store::ChangeMark::InTransfer).ok());

    int looks = 0;
    SendOptions so = send_options();
    so.sent_copy_every = std::chrono::milliseconds(10);
    // Generous when the copy comes (found at the second look), short when not.
    so.sent_copy_wait = copy_appears ? std::chrono::minutes(2) : std::chrono::milliseconds(50);
    so.reached = [&](std::string_view step) {
      // Acts after the first look only, so that look finds nothing and a later one finds the copy.
      // A program that looked once would send the message again and fail the count below.
      if (step != "looked in sent" || ++looks > 1 || !copy_appears) return;
      auto admin = servers->dovecot.admin();
      std::string copy = "Message-ID: <" + *id + ">\r\nSubject: " + subject + "\r\n\r\nHello\r\n";
      ASSERT_TRUE(admin.client.command_with_literals({"APPEND Sent ", ""}, {copy}).ok());
    };
    auto sent = send_message(backend_->sessions(), o, *store_, so);
    ASSERT_TRUE(sent.ok()) << sent.error().full();
    EXPECT_EQ(*store::change_mark(*store_, *id), store::ChangeMark::Accepted);
    EXPECT_GE(looks, 1);

    // With the copy found, the message counts as sent and carol gets nothing, since no real
    // transfer took place in this test. Without it the 50 ms run out and the message goes to her
    // once.
    EXPECT_EQ(copies_at_carol(subject, *id), copy_appears ? 0u : 1u);
  }
}

TEST_F(SendMessageTest, VintrelayRoadKeepsBccAndGoesThroughTheService) {
  Account a = account();
  a.provider = "vintrelay";
  a.ews_url = "https://vnr.example.test/EWS/Exchange.asmx";
  a.smtp_saves_sent = true;
  save(a);
  SendOptions s = send_options();
  // The service's client stands in for the real one: it takes the account's
  // sign-in and keeps what it was handed.
  struct Service : testing::StubEws {
    std::string handed;
    util::Status answer;
    Result<EwsClient> client_for_mailbox(const std::string& url, const std::string& user,
                                         const std::string& pw) override {
      return EwsClient{url, user, pw, ""};
    }
    util::Status send_mime(const EwsClient& c, const std::string& mime, EarlierSend) override {
      EXPECT_EQ(c.user, "alice");
      handed = mime;
      return answer;
    }
  } service;
  // Only the address is stored, so service has to outlive both sends.
  s.ews = &service;
  auto o = message_to({{"", "bob@example.test"}}, "via service");
  o.bcc = {{"", "carol@example.test"}};
  o.from_mailbox = mailbox_id_;
  ASSERT_TRUE(send_message(backend_->sessions(), o, *store_, s).ok());
  // The service is handed the message and no separate list of recipients, so the Bcc line is its
  // only way to learn about carol. Over SMTP the envelope carries her and the line is left out.
  EXPECT_EQ(header_of(service.handed, "Bcc"), "carol@example.test");

  // The error keeps the service's own text and names this provider, not IMAP, although the same
  // function did the sending.
  service.answer = util::Error("refused");
  auto failed = send_message(backend_->sessions(), o, *store_, s);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Vintrelay couldn't send the message: refused");
}

// The whole road: sent over SMTP through Postfix, handed to Dovecot over
// LMTP, and found again by the IMAP sync of the recipients' mailboxes.
TEST(SmtpEndToEnd, SentMailArrivesByImapSyncAndBccStaysOutOfTheHeaders) {
  if (!testing::Dovecot::can_run() || !postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot and postfix");
  // A pair of its own, because the mail has to reach Dovecot over LMTP, while the suite's Postfix
  // keeps it in Maildirs.
  testing::Dovecot dovecot("", /*lmtp=*/true);
  ASSERT_TRUE(dovecot.running()) << dovecot.log();
  Postfix postfix(dovecot.ca().dir, "lmtp:inet:127.0.0.1:" + std::to_string(dovecot.lmtp_port()));
  ASSERT_TRUE(postfix.running());

  TempDir dir;
  auto opened = store::open(dir.path() + "/cache.db");
  ASSERT_TRUE(opened.ok());
  store::Store db = std::move(*opened);
  // Uses EXPECT throughout, as an ASSERT returns without a value and can't stand in a lambda that
  // returns a mailbox.
  auto add = [&](const std::string& user, const std::string& password) {
    const std::string address = user + "@example.test";
    auto id = store::add_mailbox(db, address, user, store::MailboxKind::Imap, 0);
    EXPECT_TRUE(id.ok());
    Account a;
    a.provider = "imap";
    a.imap_host = "127.0.0.2";
    a.imap_port = dovecot.imaps_port();
    a.smtp_host = "127.0.0.2";
    a.smtp_port = postfix.smtps_port();
    a.smtp_security = "tls";
    a.username = user;
    EXPECT_TRUE(save_account(db, address, a).ok());
    EXPECT_TRUE(set_account_password(dir.path(), address, password).ok());
    store::Folder inbox;
    inbox.id = folder_id(*id, "INBOX");
    inbox.mailbox_id = *id;
    inbox.name = "INBOX";
    inbox.well_known = "inbox";
    EXPECT_TRUE(store::sync_folders(db, *id, {inbox}).ok());
    return **store::get_mailbox(db, *id);
  };
  set_default_key_store(fixed_key_store(std::nullopt));
  const store::Mailbox alice = add("alice", "secret");
  const store::Mailbox bob = add("bob", "secret");
  // A quote and a backslash both need escaping in an IMAP quoted string, so carol's sign-in fails
  // if the password is passed on unescaped.
  const store::Mailbox carol = add("carol", "pa\"ss\\word");
  BackendOptions options;
  options.connect = dovecot.options();
  auto backend = ImapBackend::create(dir.path(), options);

  // Each recipient's INBOX opened once before the delivery: Dovecot's LMTP
  // creating it while an IMAP session creates it too can end in a locking
  // panic and no delivery.
  for (const store::Mailbox* m : {&bob, &carol}) {
    auto folder = store::get_folder(db, folder_id(m->id, "INBOX"));
    ASSERT_TRUE(folder.ok() && folder->has_value());
    auto r = backend->sync_folder(
        *m, **folder, std::nullopt, store::unix_now(), db,
        [&](const std::vector<store::Message>& page, const std::vector<std::string>&,
            const std::vector<store::MessageBody>&) { return store::upsert_messages(db, page); });
    ASSERT_TRUE(r.ok()) << r.error().full();
  }

  auto o = message_to({{"Bob", "bob@example.test"}}, "End to end");
  o.bcc = {{"", "carol@example.test"}};
  o.from_mailbox = alice.id;
  SendOptions send;
  send.smtp = dovecot.options();
  auto sent = send_message(backend->sessions(), o, db, send);
  ASSERT_TRUE(sent.ok()) << sent.error().full();

  // Delivery is asynchronous: sync until the message is there (bounded).
  auto arrived = [&](const store::Mailbox& m) -> std::optional<store::Message> {
    // 200 rounds with 50 ms between them, so at least 10 seconds before the message is given up.
    // Both recipients start from INBOXes that were synced before the send.
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto folder = store::get_folder(db, folder_id(m.id, "INBOX"));
      EXPECT_TRUE(folder.ok() && folder->has_value());
      std::optional<store::Message> found;
      auto r = backend->sync_folder(
          m, **folder, std::nullopt, store::unix_now(), db,
          [&](const std::vector<store::Message>& page, const std::vector<std::string>&,
              const std::vector<store::MessageBody>&) {
            // Picks the message out of the page as it passes through to the cache, so no second
            // query is needed to find it.
            for (const auto& msg : page)
              if (msg.subject == "End to end") found = msg;
            return store::upsert_messages(db, page);
          });
      EXPECT_TRUE(r.ok()) << r.error().full();
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  };
  auto at_bob = arrived(bob);
  ASSERT_TRUE(at_bob) << "no delivery to bob; Dovecot log:\n" << dovecot.log();
  EXPECT_EQ(at_bob->from_addr, "alice@example.test");
  // The list of recipients Bob sees must not betray that carol received the message too.
  ASSERT_EQ(at_bob->to.size(), 1u);
  EXPECT_EQ(at_bob->to[0].address, "bob@example.test");
  auto at_carol = arrived(carol);
  ASSERT_TRUE(at_carol) << "a Bcc recipient receives the message";
  for (const auto& [m, msg] : {std::pair{bob, *at_bob}, std::pair{carol, *at_carol}}) {
    // Reads the headers of both delivered copies, since a Bcc line left in either would reveal a
    // hidden recipient. The comparison ignores case because header names do.
    auto headers = backend->raw_headers(m, msg.id, db);
    ASSERT_TRUE(headers.ok()) << headers.error().full();
    for (const auto& [name, value] : *headers)
      EXPECT_FALSE(util::ascii_iequals(name, "Bcc")) << value;
  }
  set_default_key_store(nullptr);
}

}  // namespace
}  // namespace imap
