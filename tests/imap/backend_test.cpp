// The backend object: account contexts, the session pool and its
// reconnect, the fixed answers and the reads that go to the hosted service.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <thread>

#include "fake_imap.hpp"
#include "imap/backend.hpp"
#include "imap/ids.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/store.hpp"

namespace imap {
namespace {

using testing::FakeImap;
using testing::FakeImapServer;
using testing::TempDir;

// Stands in for the hosted service without any network. Each list it returns has its own length (2
// events, 1 contact, 3 tasks, 4 address book entries), so a test can tell from the size alone
// which call supplied it.
class FakeEws final : public EwsService {
 public:
  // Only some methods add a line here, so `back()` gives the last recorded call, which need not be
  // the last one made. The tests read it straight after the call they check.
  std::vector<std::string> calls;
  Result<EwsClient> client_for_mailbox(const std::string& url, const std::string& user,
                                       const std::string& password) override {
    calls.push_back("client " + url + " " + user);
    return EwsClient{url, user, password, ""};
  }
  Result<std::string> soap_call(const EwsClient&, const std::string&) override {
    return std::string("<ok/>");
  }
  Result<std::vector<model::CalEvent>> find_events(const EwsClient& c, int64_t mailbox_id,
                                                   int64_t start, int64_t end) override {
    calls.push_back("events " + c.user + " " + std::to_string(mailbox_id) + " " +
                    std::to_string(start) + " " + std::to_string(end));
    return std::vector<model::CalEvent>(2);
  }
  Result<std::vector<model::Contact>> find_contacts(const EwsClient&, int64_t) override {
    return std::vector<model::Contact>(1);
  }
  Result<std::vector<model::Task>> find_tasks(const EwsClient&, int64_t) override {
    return std::vector<model::Task>(3);
  }
  // The optional inside the result separates having no address book from an empty one; this fake
  // always has one.
  Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
      const std::string& url, const std::string& user, const std::string&, int64_t mailbox_id,
      const std::string& address) override {
    calls.push_back("book " + url + " " + user + " " + std::to_string(mailbox_id) + " " + address);
    return std::optional(std::vector<model::Contact>(4));
  }
  // The sign-in and discovery methods fail, so a test that came to depend on them would notice.
  Result<Autodiscovered> autodiscover(const std::string&, const std::string&) override {
    return util::Error("no autodiscover here");
  }
  Result<VintrelayServer> discover_vintrelay_server(const std::string&) override {
    return util::Error("none");
  }
  Result<VintrelayConnection> vintrelay_browser_sign_in(
      const VintrelayServer&, const std::function<void(const std::string&)>&,
      const std::atomic<bool>&) override {
    return util::Error("none");
  }
  Result<std::vector<SharedMailboxOffer>> list_shared_mailboxes(const std::string&,
                                                                const std::string&,
                                                                const std::string&) override {
    return std::vector<SharedMailboxOffer>{};
  }
};

class ImapBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_key_store(fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(*opened));
  }
  // The key store is set through a free function and not held by the fixture, so it has to be
  // reset here or it would carry over into the next test.
  void TearDown() override { set_default_key_store(nullptr); }

  // Files an account for `address` that points at the fake.
  void add_account(const std::string& address, FakeImapServer& server,
                   const std::string& password = "pw", const std::string& provider = "imap") {
    // The preset supplies the provider's usual settings, and the next three lines turn its IMAP
    // side to the fake server. The username stays as the preset made it. ASSERT leaves only this
    // helper and not the test that called it.
    Account a = preset_account(provider, address, "", false);
    a.imap_host = server.params().host;
    a.imap_port = server.port();
    a.imap_security = "tls";
    ASSERT_TRUE(save_account(*store_, address, a).ok());
    ASSERT_TRUE(set_account_password(dir_.path(), address, password).ok());
  }
  // Each call makes a new backend with an empty session pool and no cached accounts. The fake
  // service is shared, so a test can look at its calls through `ews_`.
  std::shared_ptr<ImapBackend> backend(FakeImapServer& server) {
    BackendOptions o;
    o.connect = server.options();
    o.ews = ews_;
    return ImapBackend::create(dir_.path(), o);
  }
  // Built by hand, with no row in the store. Settings are found by address and pooled sessions are
  // counted by id, so these two have to be consistent within a test.
  static store::Mailbox mailbox(int64_t id, const std::string& address) {
    store::Mailbox m;
    m.id = id;
    m.address = address;
    m.kind = store::MailboxKind::Imap;
    return m;
  }
  static FakeImap inbox_only() {
    FakeImap f;
    f.list_lines = {"* LIST () \"/\" INBOX"};
    return f;
  }

  TempDir dir_;
  std::optional<store::Store> store_;
  std::shared_ptr<FakeEws> ews_ = std::make_shared<FakeEws>();
};

TEST_F(ImapBackendTest, TheSecondOperationReusesTheFirstConnection) {
  FakeImapServer server(inbox_only());
  add_account("me@example.com", server);
  auto b = backend(server);
  auto mb = mailbox(1, "me@example.com");
  auto first = b->list_folders(mb, *store_);
  ASSERT_TRUE(first.ok()) << first.error().full();
  EXPECT_EQ(first->size(), 1u);
  ASSERT_TRUE(b->list_folders(mb, *store_).ok());
  EXPECT_EQ(server.connections(), 1);
  // The session is back in the pool after the second call too: borrowing takes it out and success
  // returns it.
  EXPECT_EQ(b->sessions().idle_sessions(1), 1u);
}

TEST_F(ImapBackendTest, AtMostThreeIdleSessionsPerMailbox) {
  FakeImapServer server(inbox_only());
  add_account("me@example.com", server);
  auto b = backend(server);
  auto mb = mailbox(1, "me@example.com");
  // Holds every borrower until all four have a session. Without it a fast thread could return its
  // session for another to reuse, and fewer than four connections would be made. The count has to
  // equal the number of threads, as too few arrivals would block for good.
  std::latch all_borrowed(4);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // Every thread opens the cache file for itself, so no store handle is used from two threads
      // at once.
      auto own = store::open(store_->path());
      auto r = b->sessions().with_session<int>(mb, &*own, [&](ImapSession&) -> Result<int> {
        all_borrowed.arrive_and_wait();
        return 1;
      });
      if (r.ok()) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
  EXPECT_EQ(server.connections(), 4);
  // All four sessions come back in good order; three fill the pool and the fourth is closed.
  EXPECT_EQ(b->sessions().idle_sessions(1), 3u);
}

TEST_F(ImapBackendTest, ChangedPasswordDropsIdleSessionsAndTheBorrowedOneIsNotReturned) {
  FakeImapServer server(inbox_only());
  add_account("me@example.com", server, "old-pw");
  auto b = backend(server);
  auto mb = mailbox(1, "me@example.com");
  ASSERT_TRUE(b->list_folders(mb, *store_).ok());
  // The first call left connection 1 in the pool and this borrows it, so the pool is empty while
  // the callback runs.
  auto borrowed = b->sessions().with_session<int>(mb, &*store_, [&](ImapSession&) -> Result<int> {
    // The user changes the password while this session is out.
    EXPECT_TRUE(set_account_password(dir_.path(), "me@example.com", "new-pw").ok());
    // With nothing idle, this opens connection 2 and logs in with the new password. It is pooled
    // as soon as the call returns, before the outer session is given back.
    EXPECT_TRUE(b->list_folders(mb, *store_).ok());
    return 1;
  });
  ASSERT_TRUE(borrowed.ok());
  EXPECT_EQ(server.connections(), 2);
  // Connection 1 still works, but it was logged in with the old password, so it is closed on
  // return and not pooled.
  EXPECT_EQ(b->sessions().idle_sessions(1), 1u);  // only the one made with the new password
  auto logins = server.commands();
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "LOGIN \"me@example.com\" \"new-pw\""), 1);
  ASSERT_TRUE(b->list_folders(mb, *store_).ok());
  // The last listing reuses connection 2. A third connection here would mean that the wrong
  // session had been kept.
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(ImapBackendTest, APooledConnectionTheServerClosedIsRetriedOnce) {
  FakeImap config = inbox_only();
  // Shared and atomic because the callback is copied along with the config and runs on server
  // threads. All the copies have to count the same LIST commands.
  auto lists = std::make_shared<std::atomic<int>>(0);
  config.close_before = [lists](const std::string& cmd) {
    // The old value is compared: the first LIST sees 0 and passes, the second sees 1 and is cut
    // off, the retry sees 2 and passes. Other commands stop at the first test and aren't counted.
    return cmd.rfind("LIST", 0) == 0 && (*lists)++ == 1;
  };
  FakeImapServer server(config);
  add_account("me@example.com", server);
  auto b = backend(server);
  auto mb = mailbox(1, "me@example.com");
  ASSERT_TRUE(b->list_folders(mb, *store_).ok());
  auto again = b->list_folders(mb, *store_);
  ASSERT_TRUE(again.ok()) << again.error().full();
  // One connection for the first listing and one for the retry. The caller never sees the drop,
  // and only the second connection remains in the pool.
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(b->sessions().idle_sessions(1), 1u);
}

TEST_F(ImapBackendTest, AFreshConnectionThatBreaksIsNeitherRetriedNorPooled) {
  FakeImap config = inbox_only();
  // Closes before every LIST, so a retry would fail as well, but it would show up as a second
  // connection.
  config.close_before = [](const std::string& cmd) { return cmd.rfind("LIST", 0) == 0; };
  FakeImapServer server(config);
  add_account("me@example.com", server);
  auto b = backend(server);
  auto r = b->list_folders(mailbox(1, "me@example.com"), *store_);
  ASSERT_FALSE(r.ok());
  // The drop is reported as such only because the connection was new. A reused one may merely have
  // been closed while idle, which is why that case earns a second try and this one doesn't.
  EXPECT_TRUE(is_connection_dropped(r.error()));
  EXPECT_TRUE(r.error().is_transient());
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(b->sessions().idle_sessions(1), 0u);
}

TEST_F(ImapBackendTest, AServerErrorKeepsTheSession) {
  FakeImap config = inbox_only();
  // A tagged NO is a complete answer: the command failed, but client and server still agree on
  // where the next answer begins.
  config.other = [](const std::string&) { return std::string("{tag} NO not here\r\n"); };
  FakeImapServer server(config);
  add_account("me@example.com", server);
  auto b = backend(server);
  auto r = b->sessions().with_session<int>(mailbox(1, "me@example.com"), &*store_,
                                           [](ImapSession& s) -> Result<int> {
                                             auto answer = s.client.command("SELECT \"Nope\"");
                                             // The error leaves through `with_session`, which must
                                             // pass it on to the caller and still put the session
                                             // back.
                                             if (!answer.ok()) return std::move(answer).error();
                                             return 0;
                                           });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(b->sessions().idle_sessions(1), 1u);
}

TEST_F(ImapBackendTest, MissingSettingsPasswordsAndCacheEntries) {
  FakeImapServer server(inbox_only());
  auto b = backend(server);
  auto none = b->list_folders(mailbox(1, "who@example.com"), *store_);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(),
            "No server settings for who@example.com. Remove the account and add it again.");

  // Neither the owner nor the shared mailbox gets a password here. The lookup therefore gets past
  // the settings and stops at the password, and the message names the mailbox that was opened, not
  // its owner.
  Account owner = preset_account("vintrelay", "boss@example.com", "", false);
  ASSERT_TRUE(save_account(*store_, "boss@example.com", owner).ok());
  Account shared = owner;
  shared.username = shared_mailbox_key(owner.username, "team@example.com");
  shared.shared_of = "boss@example.com";
  ASSERT_TRUE(save_account(*store_, "team@example.com", shared).ok());
  auto no_password = b->list_folders(mailbox(2, "team@example.com"), *store_);
  ASSERT_FALSE(no_password.ok());
  EXPECT_EQ(no_password.error().message(),
            "The password for team@example.com is missing. Remove the account and add it again.");
  // Both failures come from local data, before any connection is attempted.
  EXPECT_EQ(server.connections(), 0);

  // With a null store there is nowhere to load settings from, so only an account context cached
  // earlier could help, and this mailbox has none.
  auto uncached = b->sessions().account_context(mailbox(3, "x@example.com"), nullptr);
  ASSERT_FALSE(uncached.ok());
  EXPECT_EQ(uncached.error().message(), "Open the message again and retry");
}

TEST_F(ImapBackendTest, FixedAnswersAndHostedServiceReads) {
  FakeImapServer server(inbox_only());
  auto b = backend(server);
  auto gmail = mailbox(1, "me@gmail.com");
  EXPECT_EQ(b->kind_name(), "IMAP");
  // These calls need neither an account nor a server: none has been saved for the address at this
  // point.
  EXPECT_EQ(b->signed_in_user().error().message(), "not used for IMAP accounts");
  EXPECT_TRUE(b->my_profile()->empty());
  EXPECT_EQ(b->resolve_shared_mailbox("x@y.z").error().message(),
            "Shared mailboxes are a Microsoft 365 feature");
  EXPECT_FALSE(b->list_categories(gmail, *store_).value());
  EXPECT_EQ(b->create_category(gmail, "n", "c", *store_).error().message(),
            "This account doesn't support tags");
  EXPECT_EQ(b->update_category(gmail, "n", "c", *store_).error().message(),
            "This account doesn't support tags");
  EXPECT_EQ(b->delete_category(gmail, "n", *store_).error().message(),
            "This account doesn't support tags");
  // Read from the server with the settings a session of the account had:
  // none yet, so no connection (the engine reads a failure as no offer).
  const int before = server.connections();
  auto unsub = b->unsubscribe_headers(gmail, "imap:1:1:1:INBOX");
  ASSERT_FALSE(unsub.ok());
  EXPECT_EQ(unsub.error().message(), "Open the message again and retry");
  EXPECT_EQ(server.connections(), before);

  add_account("me@gmail.com", server, "pw", "gmail");
  auto tasks = b->list_tasks(gmail, *store_);
  ASSERT_TRUE(tasks.ok());
  // Success with an empty optional says that this account offers no tasks, which callers have to
  // tell apart from both an error and an empty list.
  EXPECT_FALSE(tasks.value());

  // Nothing here points at the fake IMAP server: the reads below go to `FakeEws`, with an address
  // that comes from the preset.
  Account vnr = preset_account("vintrelay", "me@vnr.example", "", false);
  ASSERT_TRUE(save_account(*store_, "me@vnr.example", vnr).ok());
  ASSERT_TRUE(set_account_password(dir_.path(), "me@vnr.example", "pw").ok());
  auto own = mailbox(5, "me@vnr.example");
  auto book = b->list_directory(own, *store_);
  ASSERT_TRUE(book.ok());
  ASSERT_TRUE(book.value());
  EXPECT_EQ(book.value()->size(), 4u);
  // The user and the mailbox address are the same for an account of one's own. They are passed
  // separately because a shared mailbox signs in under a different name.
  EXPECT_EQ(ews_->calls.back(),
            "book https://mail.vnr.example/EWS/Exchange.asmx me@vnr.example 5 me@vnr.example");
  EXPECT_EQ(b->list_tasks(own, *store_).value()->size(), 3u);
  // The account context is cached now, so the store-less read works.
  auto events = b->list_events(own, 100, 200);
  ASSERT_TRUE(events.ok());
  EXPECT_EQ(events.value()->size(), 2u);
  EXPECT_EQ(ews_->calls.back(), "events me@vnr.example 5 100 200");

  // The owner's password is stored by now, so the empty result isn't caused by a missing one: a
  // shared mailbox gets no directory of its own.
  Account shared = vnr;
  shared.username = shared_mailbox_key(vnr.username, "team@vnr.example");
  shared.shared_of = "me@vnr.example";
  ASSERT_TRUE(save_account(*store_, "team@vnr.example", shared).ok());
  auto shared_book = b->list_directory(mailbox(6, "team@vnr.example"), *store_);
  ASSERT_TRUE(shared_book.ok());
  EXPECT_FALSE(shared_book.value());
}

// Bodies read as they come reach the caller on its own thread, each id once:
// where the pooled connection drops before the second folder, a fresh one
// asks again only for what wasn't answered, while the first folder's answer
// may still be parsing.
TEST_F(ImapBackendTest, BodiesReadAsTheyComeReachTheCallerOnItsThreadEachOnce) {
  // Uses the UID as the sequence number too, and takes the literal's count from the message
  // itself, so the two always agree.
  auto body = [](const std::string& uid) {
    std::string m = "Subject: Message " + uid + "\r\n\r\nBody " + uid + ".\r\n";
    return "* " + uid + " FETCH (UID " + uid + " BODY[] {" + std::to_string(m.size()) + "}\r\n" +
           m + ")\r\n";
  };
  FakeImap config = inbox_only();
  config.list_lines.push_back("* LIST () \"/\" Sent");
  // Captures `body` by reference, which holds because `body` is declared before the server and
  // outlives it.
  config.other = [&](const std::string& cmd) -> std::string {
    if (cmd.rfind("SELECT", 0) == 0) return "* 3 EXISTS\r\n{tag} OK [READ-WRITE] done\r\n";
    // Compares whole commands, so the test also requires that neighbouring UIDs are joined into
    // one range: 1, 2 and 3 become `1:3`.
    if (cmd == "UID FETCH 1:3 (UID BODY.PEEK[])")
      return body("1") + body("2") + body("3") + "{tag} OK\r\n";
    if (cmd == "UID FETCH 7:8 (UID BODY.PEEK[])") return body("7") + body("8") + "{tag} OK\r\n";
    return "";
  };
  auto sent_selects = std::make_shared<std::atomic<int>>(0);
  config.close_before = [sent_selects](const std::string& cmd) {
    // Cuts the connection at the first SELECT of Sent only. INBOX has been asked for by then, and
    // the second SELECT, on the new connection, goes through.
    return cmd == "SELECT \"Sent\"" && (*sent_selects)++ == 0;
  };
  FakeImapServer server(config);
  add_account("me@example.com", server);
  auto b = backend(server);
  auto mb = mailbox(1, "me@example.com");
  ASSERT_TRUE(b->list_folders(mb, *store_).ok());  // so the batch borrows a pooled session

  // Three messages in INBOX, two in Sent and one id that isn't in the IMAP form. That last one has
  // to come back with an error of its own and not fail the whole batch.
  const std::vector<std::string> ids = {message_id(1, 5, 1, "INBOX"), message_id(1, 5, 2, "INBOX"),
                                        message_id(1, 5, 3, "INBOX"), message_id(1, 5, 7, "Sent"),
                                        message_id(1, 5, 8, "Sent"),  "AAMkAGI2"};
  const auto caller = std::this_thread::get_id();
  std::map<std::string, int> seen;
  // The callback may run several times, with a group of any size, so it adds to `seen` and expects
  // no order. An id delivered again after the reconnect would count 2.
  auto read =
      b->fetch_bodies_as_read(mb, ids, *store_, [&](std::vector<engine::FetchedBody> group) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        for (auto& one : group) {
          ++seen[one.message_id];
          if (one.message_id == "AAMkAGI2") {
            EXPECT_FALSE(one.body.ok());
            continue;
          }
          // Inside a lambda ASSERT returns only from the lambda. Ids skipped that way would still
          // show up as missing in the comparison with `expected`.
          ASSERT_TRUE(one.body.ok()) << one.message_id << ": " << one.body.error().full();
          EXPECT_EQ(one.body->message_id, one.message_id);
        }
      });
  ASSERT_TRUE(read.ok()) << read.error().full();
  std::map<std::string, int> expected;
  for (const auto& id : ids) expected[id] = 1;
  EXPECT_EQ(seen, expected);
  // One pooled connection and one replacement. The counts below show that the retry went on with
  // Sent and didn't ask for INBOX again.
  EXPECT_EQ(server.connections(), 2);
  auto commands = server.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "UID FETCH 1:3 (UID BODY.PEEK[])"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "UID FETCH 7:8 (UID BODY.PEEK[])"), 1);
}

TEST_F(ImapBackendTest, ABridgeKeyIsRememberedAndAnotherOneRefused) {
  // The list gives the certificate for each connection in turn: the first two show the same one,
  // the third another.
  FakeImapServer server(inbox_only(), "127.0.0.1", {"self", "self", "self2"});
  add_account("me@proton.me", server, "pw", "proton");
  BackendOptions o;  // no test CA: the bridge's own certificate verifies nowhere
  auto b = ImapBackend::create(dir_.path(), o);
  auto mb = mailbox(1, "me@proton.me");
  // Nothing has been remembered yet, so the first certificate is accepted and its key is filed for
  // this address.
  auto first = b->sessions().with_session<int>(mb, &*store_, [](ImapSession& s) -> Result<int> {
    return int(s.accepted_certificate.size());
  });
  ASSERT_TRUE(first.ok()) << first.error().full();
  std::string key = bridge_key(dir_.path(), "me@proton.me");
  EXPECT_EQ(key.rfind("sha256//", 0), 0u);

  // A new backend has to connect again and can know the key only from the data directory. The
  // second connection shows the same certificate and is let in.
  auto fresh = ImapBackend::create(dir_.path(), o);  // no pooled session
  ASSERT_TRUE(fresh->list_folders(mb, *store_).ok());
  // Again a backend without sessions, now met by the third certificate. Its key differs from the
  // filed one, so the connection is refused.
  auto third = ImapBackend::create(dir_.path(), o)->list_folders(mb, *store_);
  ASSERT_FALSE(third.ok());
  EXPECT_NE(third.error().message().find("shows a different certificate"), std::string::npos);
  // Three connections but two logins: the refusal comes before LOGIN, so the password never goes
  // to a server with the wrong key.
  auto logins = server.commands();
  EXPECT_EQ(std::count_if(logins.begin(), logins.end(),
                          [](const std::string& c) { return c.rfind("LOGIN", 0) == 0; }),
            2);
}

}  // namespace
}  // namespace imap
