// The connection test and the registry calls that use it, against Dovecot,
// the fake IMAP server, a small fake SMTP server and a fake hosted service.
#include <gtest/gtest.h>

#include "fake_imap.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/store.hpp"
#include "util/base64.hpp"

namespace imap {
namespace {

using testing::Dovecot;
using testing::FakeConnection;
using testing::FakeImap;
using testing::FakeImapServer;
using testing::FakeServer;
using testing::TempDir;
using testing::TestCa;

// SMTP that takes user "alice", password "secret": over TLS from the first
// byte, or with STARTTLS when `starttls` is set.
std::unique_ptr<FakeServer> fake_smtp(const TestCa& ca, std::atomic<int>* auths = nullptr,
                                      bool starttls = false, const std::string& host = "127.0.0.2",
                                      const std::string& cert = "good") {
  // The handler holds ca by reference and auths as a bare pointer, so both must outlive the
  // returned server. The starttls flag and the certificate name are copied in.
  return std::make_unique<FakeServer>(
      [&ca, auths, starttls, cert](FakeConnection& c, int) {
        // With TLS from the first byte the handshake has to come before the greeting, since the
        // client sends its hello before it reads anything. A failed handshake ends the connection
        // without a reply.
        if (!starttls && !c.start_tls(ca, cert)) return;
        c.write("220 fake ESMTP\r\n");
        // Decides what EHLO offers. On a STARTTLS server it begins false, so the first EHLO shows
        // no AUTH and the client has to upgrade and send EHLO again before it sees a way to sign
        // in.
        bool secured = !starttls;
        // SASL PLAIN is an empty authorisation id, the user and the password, split by NUL bytes.
        // The length is given because the text starts with a NUL: 1 + 5 + 1 + 6 = 13 bytes.
        // Without it the string would come out empty.
        const std::string good = util::base64_encode(std::string("\0alice\0secret", 13));
        for (;;) {
          std::string line = c.read_line();
          // The end of the stream is checked before the line is looked at. Otherwise a closed
          // connection would fall through to the last branch and the loop would go on.
          if (c.eof()) return;
          if (line.rfind("EHLO", 0) == 0) {
            c.write(secured ? "250-fake\r\n250 AUTH PLAIN LOGIN\r\n"
                            : "250-fake\r\n250 STARTTLS\r\n");
          } else if (line == "STARTTLS") {
            c.write("220 go ahead\r\n");
            if (!c.start_tls(ca, cert)) return;
            secured = true;
          } else if (line.rfind("AUTH PLAIN", 0) == 0) {
            // "AUTH PLAIN " with its space is 11 characters, so what follows is the credentials
            // sent along with the command. A bare "AUTH PLAIN" is 10 long and gives an empty
            // string, which leads to the 334 prompt and one more line read from the client.
            std::string given = line.size() > 11 ? line.substr(11) : "";
            if (given.empty()) {
              c.write("334 \r\n");
              given = c.read_line();
            }
            // Counted before the credentials are compared, so refused sign-ins count too.
            if (auths) ++*auths;
            c.write(given == good ? "235 2.7.0 ok\r\n" : "535 5.7.8 bad credentials\r\n");
          } else if (line.rfind("QUIT", 0) == 0) {
            c.write("221 bye\r\n");
            return;
          } else {
            // Any command not matched above is simply accepted, which is enough for a client that
            // signs in and leaves.
            c.write("250 ok\r\n");
          }
        }
      },
      host);
}

// The hosted service without a network. Tests steer it through its public members and read back
// what the registry passed in. The calendar, contact and task calls succeed with empty lists.
class FakeVintrelay final : public EwsService {
 public:
  // When set, soap_call refuses every request, while the IMAP side of the same account goes on
  // working.
  bool soap_fails = false;
  // While empty, autodiscover fails with its fixed message; otherwise a copy of this value is the
  // answer.
  std::optional<Autodiscovered> discovered;
  // The login given to the latest client_for_mailbox call, kept so that a test can see under which
  // name a mailbox was opened.
  std::string last_user;
  Result<EwsClient> client_for_mailbox(const std::string& url, const std::string& user,
                                       const std::string& password) override {
    last_user = user;
    return EwsClient{url, user, password, ""};
  }
  Result<std::string> soap_call(const EwsClient&, const std::string& body) override {
    // A body that doesn't mention GetFolder is refused as well, so a connection test passes here
    // only if that is the request it sends.
    if (soap_fails || body.find("GetFolder") == std::string::npos)
      return util::Error("EWS said no");
    return std::string("<ok/>");
  }
  Result<std::vector<model::CalEvent>> find_events(const EwsClient&, int64_t, int64_t,
                                                   int64_t) override {
    return std::vector<model::CalEvent>{};
  }
  Result<std::vector<model::Contact>> find_contacts(const EwsClient&, int64_t) override {
    return std::vector<model::Contact>{};
  }
  Result<std::vector<model::Task>> find_tasks(const EwsClient&, int64_t) override {
    return std::vector<model::Task>{};
  }
  Result<std::optional<std::vector<model::Contact>>> fetch_address_book(
      const std::string&, const std::string&, const std::string&, int64_t,
      const std::string&) override {
    return std::optional(std::vector<model::Contact>{});
  }
  Result<Autodiscovered> autodiscover(const std::string&, const std::string&) override {
    if (!discovered) return util::Error("Couldn't find a Vintrelay server for you.");
    return *discovered;
  }
  Result<VintrelayServer> discover_vintrelay_server(const std::string& address) override {
    return VintrelayServer{address};
  }
  Result<VintrelayConnection> vintrelay_browser_sign_in(
      const VintrelayServer&, const std::function<void(const std::string&)>& open,
      const std::atomic<bool>&) override {
    // Called before the sign-in returns, so a test can check the captured address as soon as the
    // registry call is over.
    open("https://sign-in.example/");
    return connection;
  }
  Result<std::vector<SharedMailboxOffer>> list_shared_mailboxes(const std::string&,
                                                                const std::string& user,
                                                                const std::string&) override {
    // The offer carries the user it was asked for, along with one fixed address, so the list has
    // one entry whatever the login.
    return std::vector<SharedMailboxOffer>{{"team@vnr.example", user}};
  }
  // What the browser sign-in returns. It starts out default-constructed, so a test fills it in
  // before it calls the sign-in.
  VintrelayConnection connection;
};

class ImapRegistryNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    // A key store without a key: passwords can be saved and read back without the desktop's
    // keyring.
    set_default_key_store(fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
  }
  // The default key store is shared by the whole process, so it is reset here to keep one test's
  // choice from reaching the next.
  void TearDown() override { set_default_key_store(nullptr); }

  RegistryContext context(const std::string& ca_file) {
    RegistryContext c;
    // The context points at the fixture's own service, so changes a test makes to ews_ later on
    // also show through a context made earlier.
    c.ews = &ews_;
    // The certificates of the test servers are signed by a test CA, so the CA file of the server
    // in use has to be passed in for TLS to accept them.
    c.options.trust.extra_ca_file = ca_file;
    c.options.timeouts.read_ms = 5'000;
    c.options.timeouts.write_ms = 5'000;
    return c;
  }
  // A Vintrelay account whose IMAP side is the fake.
  Account vintrelay_on(FakeImapServer& server, const std::string& address) {
    // Only the IMAP host and port are replaced. The EWS address stays as the preset made it, which
    // does no harm because EWS calls go to ews_ and not to the network.
    Account a = preset_account("vintrelay", address, "", false);
    a.imap_host = "127.0.0.2";
    a.imap_port = server.port();
    return a;
  }

  // Declared before store_ and so destroyed after it: the store is closed before its folder goes
  // away.
  TempDir dir_;
  std::optional<store::Store> store_;
  FakeVintrelay ews_;
};

TEST_F(ImapRegistryNetwork, ConnectionTestSignsInToImapAndSmtp) {
  SKIP_WITHOUT_DOVECOT();
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.running()) << dovecot.log();
  // The server raises this while the test waits inside test_connection, hence an atomic.
  std::atomic<int> auths{0};
  auto smtp = fake_smtp(dovecot.ca(), &auths);
  Account a = preset_account("imap", "alice", "", false);
  a.imap_host = "127.0.0.2";
  a.imap_port = dovecot.imaps_port();
  a.smtp_host = "127.0.0.2";
  a.smtp_port = smtp->port();
  auto count = test_connection(a, "secret", context(dovecot.ca().ca()));
  ASSERT_TRUE(count.ok()) << count.error().full();
  EXPECT_EQ(*count, 4u);  // INBOX, Drafts, Sent, Trash
  // A single successful sign-in: the connection test neither skips SMTP nor signs in twice.
  EXPECT_EQ(auths, 1);

  // SMTP refuses the same password the IMAP side took.
  a.smtp_port = fake_smtp(dovecot.ca())->port();  // a server gone: nothing listens
  // The IMAP side is unchanged and still accepts the password, so the failure has to be reported
  // as one of the outgoing server alone.
  auto gone = test_connection(a, "secret", context(dovecot.ca().ca()));
  ASSERT_FALSE(gone.ok());
  // Finding the text at position 0 means "starts with". Only the start is compared, because the
  // cause after the port comes from the network layer and can vary.
  EXPECT_EQ(gone.error().message().rfind(
                "Signed in to read mail, but couldn't reach the outgoing (SMTP) server 127.0.0.2:" +
                    std::to_string(a.smtp_port) + ": ",
                0),
            0u)
      << gone.error().message();

  // The SMTP port is still the dead one, yet the message is about the password. This holds the
  // order of the checks: IMAP first, and a refusal there is what the user is told.
  auto refused = test_connection(a, "wrong", context(dovecot.ca().ca()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error().message().rfind("The server didn't accept the user name or password.", 0),
      0u);
}

TEST_F(ImapRegistryNetwork, SmtpRejectingThePassword) {
  FakeImapServer imap(FakeImap{});
  std::atomic<int> auths{0};
  auto smtp = fake_smtp(imap.ca(), &auths);
  // The credentials sent for bob encode to something other than the fake's expected text, so SMTP
  // answers 535 while the fake IMAP server lets the same user in.
  Account a = preset_account("imap", "bob", "", false);  // the fake SMTP takes only alice
  a.imap_host = "127.0.0.2";
  a.imap_port = imap.port();
  a.smtp_host = "127.0.0.2";
  a.smtp_port = smtp->port();
  auto r = test_connection(a, "secret", context(imap.ca().ca()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind(
                "Signed in to read mail, but couldn't reach the outgoing (SMTP) server 127.0.0.2:" +
                    std::to_string(a.smtp_port) + ": ",
                0),
            0u)
      << r.error().message();
  // At least one attempt proves that the failure came from the sign-in and not from the
  // connection. The exact number is left open, as a client may try again.
  EXPECT_GE(auths, 1);
  // The message is shown to the user, so the password must not turn up in it.
  EXPECT_EQ(r.error().message().find("secret"), std::string::npos);
}

TEST_F(ImapRegistryNetwork, ABridgesSmtpSideIsHeldToTheKeyItsImapSideShowed) {
  FakeImapServer imap(FakeImap{}, "127.0.0.1", {"self"});
  auto bridge_smtp = fake_smtp(imap.ca(), nullptr, true, "127.0.0.1", "self");
  // Accepts the same user and password as the bridge and differs only in its certificate, so a
  // refusal can come only from the key check.
  auto impostor_smtp = fake_smtp(imap.ca(), nullptr, true, "127.0.0.1", "self2");
  Account a = preset_account("proton", "alice", "", false);
  a.imap_port = imap.port();
  // The preset asks for STARTTLS, but the fake IMAP server is reached with TLS from the first
  // byte. The SMTP fakes were started with STARTTLS, so that side keeps its preset.
  a.imap_security = "tls";
  a.smtp_port = bridge_smtp->port();
  std::string accepted;
  // No CA file is set here, unlike in context(), so the certificates can't be accepted through the
  // test CA. The key the connection test accepted is written to the string behind accepted_key,
  // which has to live as long as the context is used.
  RegistryContext ctx;
  ctx.accepted_key = &accepted;
  auto ok = test_connection(a, "secret", ctx);
  ASSERT_TRUE(ok.ok()) << ok.error().full();
  // The key is reported in the "sha256//" form, and the second half hands that same string back as
  // the pin.
  EXPECT_EQ(accepted.rfind("sha256//", 0), 0u);

  // Another program on the SMTP port, with the key of the bridge remembered.
  a.smtp_port = impostor_smtp->port();
  ctx.options.pinned_sha256 = accepted;
  auto refused = test_connection(a, "secret", ctx);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message().rfind(
                "Signed in to read mail, but couldn't reach the outgoing (SMTP) server", 0),
            0u);
  // Tells a key mismatch apart from other SMTP failures, which would begin with the same sentence.
  EXPECT_NE(refused.error().message().find("pinned"), std::string::npos)
      << refused.error().message();
}

TEST_F(ImapRegistryNetwork, VintrelayAccountsTestEwsInsteadOfSmtp) {
  FakeImap config;
  // Two folders listed, so a successful test must count 2. No SMTP server is started in this test,
  // so success also shows that none was needed.
  config.list_lines = {"* LIST () \"/\" INBOX", "* LIST () \"/\" Sent"};
  FakeImapServer server(config);
  Account a = vintrelay_on(server, "me@vnr.example");
  auto ok = test_connection(a, "pw", context(server.ca().ca()));
  ASSERT_TRUE(ok.ok()) << ok.error().full();
  EXPECT_EQ(*ok, 2u);
  // The IMAP server keeps running unchanged, so the second result can differ only through the
  // service call.
  ews_.soap_fails = true;
  auto failed = test_connection(a, "pw", context(server.ca().ca()));
  ASSERT_FALSE(failed.ok());
  // The whole text can be compared because its last part is the fixed error of the fake service.
  EXPECT_EQ(
      failed.error().message(),
      "Signed in to read mail, but the calendar and sending service didn't answer. EWS said no");
}

TEST_F(ImapRegistryNetwork, AddingASharedMailbox) {
  FakeImapServer server(FakeImap{});
  Account owner = vintrelay_on(server, "boss@vnr.example");
  ASSERT_TRUE(save_account(*store_, "boss@vnr.example", owner).ok());
  auto ctx = context(server.ca().ca());

  // The order follows the checks. An address without "@", with "!" or with a space inside is
  // refused; "!" joins owner and shared mailbox in the login name, so it can't be part of an
  // address. Spaces around the address and capitals are evened out before the comparison with the
  // owner. The last address is valid and gets as far as the missing password.
  struct Case {
    const char* shared;
    const char* error;
  } cases[] = {
      {"no-at-sign", "Enter the shared mailbox's email address."},
      {"a!b@vnr.example", "Enter the shared mailbox's email address."},
      {"a b@vnr.example", "Enter the shared mailbox's email address."},
      {" BOSS@vnr.example ", "That's your own mailbox."},
      {"team@vnr.example",
       "The password for boss@vnr.example is missing. Remove the account and add it again."}};
  for (const auto& c : cases) {
    auto r = add_shared_mailbox(*store_, dir_.path(), "boss@vnr.example", c.shared, ctx);
    ASSERT_FALSE(r.ok()) << c.shared;
    EXPECT_EQ(r.error().message(), c.error) << c.shared;
  }
  // The address that failed last in the table now goes through, this time with a leading space and
  // capitals.
  ASSERT_TRUE(set_account_password(dir_.path(), "boss@vnr.example", "pw").ok());
  auto added =
      add_shared_mailbox(*store_, dir_.path(), "boss@vnr.example", " Team@VNR.example", ctx);
  ASSERT_TRUE(added.ok()) << added.error().full();
  auto saved = account_for(*store_, "team@vnr.example");
  ASSERT_TRUE(saved);
  // The login is the owner, "!" and the shared address, both in lower case, while the account
  // itself is filed under the shared address alone.
  EXPECT_EQ(saved->username, "boss@vnr.example!team@vnr.example");
  EXPECT_EQ(saved->shared_of, "boss@vnr.example");
  // The calendar service was asked with the combined login too, not with the owner's plain name.
  EXPECT_EQ(ews_.last_user, "boss@vnr.example!team@vnr.example");
  EXPECT_FALSE(account_password(dir_.path(), "team@vnr.example"));  // the owner's is used

  // A shared mailbox can't own another one. The account exists and came from the Vintrelay preset,
  // but it is turned down as an owner.
  auto under_shared =
      add_shared_mailbox(*store_, dir_.path(), "team@vnr.example", "other@vnr.example", ctx);
  ASSERT_FALSE(under_shared.ok());
  EXPECT_EQ(under_shared.error().message(), "team@vnr.example isn't a Vintrelay account.");

  auto offers = list_vintrelay_shared_mailboxes(*store_, dir_.path(), "boss@vnr.example", ctx);
  ASSERT_TRUE(offers.ok());
  EXPECT_EQ(offers->size(), 1u);
}

TEST_F(ImapRegistryNetwork, ASharedMailboxTheServerRefuses) {
  FakeImap config;
  config.other = nullptr;
  FakeImapServer server(config, "127.0.0.2");
  Account owner = vintrelay_on(server, "boss@vnr.example");
  // The owner's saved port has no listener, so opening the shared mailbox fails at the connection.
  // That cause ends up in brackets after the advice to the user.
  owner.imap_port = testing::free_port();  // nothing there
  ASSERT_TRUE(save_account(*store_, "boss@vnr.example", owner).ok());
  ASSERT_TRUE(set_account_password(dir_.path(), "boss@vnr.example", "pw").ok());
  auto r = add_shared_mailbox(*store_, dir_.path(), "boss@vnr.example", "team@vnr.example",
                              context(server.ca().ca()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind(
                "boss@vnr.example can't open team@vnr.example. Ask whoever manages that mailbox "
                "to add you to it. (Can't connect to 127.0.0.2:",
                0),
            0u)
      << r.error().message();
  // The account is saved only after the mailbox could be opened, so a failed attempt leaves no
  // entry behind.
  EXPECT_FALSE(account_for(*store_, "team@vnr.example"));
}

TEST_F(ImapRegistryNetwork, PreparingAndBrowserSignIn) {
  FakeImapServer server(FakeImap{});
  Account a = vintrelay_on(server, "me@vnr.example");
  auto ctx = context(server.ca().ca());

  // Discovery fails but the account as given works: kept as it is.
  auto kept = prepare_account(a, "pw", false, ctx);
  ASSERT_TRUE(kept.ok()) << kept.error().full();
  // The whole account is compared: none of its fields may change when discovery gave nothing.
  EXPECT_EQ(kept->account, a);
  EXPECT_EQ(kept->display_name, "");

  // Discovery finds the server.
  ews_.discovered = Autodiscovered{"https://127.0.0.2/EWS/Exchange.asmx", "127.0.0.2", "Me Myself"};
  Account elsewhere = a;
  // The .invalid domain is reserved and doesn't resolve, so this account can't work as given and
  // depends on what discovery returns.
  elsewhere.imap_host = "nonexistent.invalid";
  auto found = prepare_account(elsewhere, "pw", false, ctx);
  ASSERT_TRUE(found.ok()) << found.error().full();
  EXPECT_EQ(found->account.imap_host, "127.0.0.2");
  EXPECT_EQ(found->account.ews_url, "https://127.0.0.2/EWS/Exchange.asmx");
  EXPECT_EQ(found->display_name, "Me Myself");

  // Both fail: the discovery's message.
  ews_.discovered.reset();
  // With neither way open, the discovery message is more use to the user than a failed lookup of a
  // host name.
  auto neither = prepare_account(elsewhere, "pw", false, ctx);
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error().message(), "Couldn't find a Vintrelay server for you.");

  // The IMAP login differs from the address on purpose, so that the check below can tell which of
  // the two became the user name.
  ews_.connection =
      VintrelayConnection{"me@vnr.example", "app-pw",  "127.0.0.2",
                          server.port(),    "me-imap", "https://127.0.0.2/EWS/Exchange.asmx"};
  std::string opened;
  std::atomic<bool> cancel{false};
  auto browser = connect_vintrelay_in_browser(
      "me@vnr.example", [&](const std::string& url) { opened = url; }, cancel, ctx);
  ASSERT_TRUE(browser.ok()) << browser.error().full();
  EXPECT_EQ(opened, "https://sign-in.example/");
  EXPECT_EQ(browser->account.username, "me-imap");
  EXPECT_EQ(browser->account.imap_port, server.port());
  // The connection above names no SMTP port, so this one is filled in when the account is built.
  EXPECT_EQ(browser->account.smtp_port, 465);
  EXPECT_EQ(browser->connection.password, "app-pw");
}

}  // namespace
}  // namespace imap
