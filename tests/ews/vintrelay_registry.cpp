// The IMAP side's Vintrelay steps through the real client: adding an account
// by Autodiscover or in the browser, listing and opening shared mailboxes,
// and the server rules of the backend. Mail is Dovecot, EWS the EWS fake,
// everything else the HTTPS fake, all under the test host names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ews/ews.hpp"
#include "fake_ews.hpp"
#include "imap/backend.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "store/store.hpp"
#include "vnr_fakes.hpp"

namespace ews {
namespace {

using imap::testing::Dovecot;
using vnr_test::FakeService;

// Logins holding "!" are taken: Dovecot runs with `auth_username_chars =`.
const char* kUsers =
    "laptop!ann@vnr.test:{PLAIN}dev-pass-7::::::\n"
    "laptop!team@vnr.test:{PLAIN}dev-pass-7::::::\n"
    "u@example.test:{PLAIN}u-pass-3::::::";

std::string token_answer(int ews_port) {
  return R"({"email": "ann@vnr.test", "name": "Ann Vnr", "password": "dev-pass-7", "imap": {"host": "mail.vnr.test", "port": 993, "user": "laptop!ann@vnr.test"}, "ews": {"url": "https://mail.vnr.test:)" +
         std::to_string(ews_port) + R"(/EWS/Exchange.asmx"}})";
}

// Brings up three servers under one CA and splits them by port: 993 goes to Dovecot, the EWS port
// to the EWS fake, and the rest of the known names to the https fake.
class VintrelayRegistry : public ::testing::Test {
 protected:
  // Runs once before the first SetUp, so the extra users are in the environment by the time a
  // Dovecot is created.
  static void SetUpTestSuite() { ::setenv("DOVECOT_EXTRA_USERS", kUsers, 1); }
  void SetUp() override {
    // A skip leaves SetUp here with the servers still null, but TearDown runs all the same and so
    // must not touch them.
    SKIP_WITHOUT_DOVECOT();
    ::unsetenv("TAMSIVANE_VNR_BASE");
    dovecot_ = std::make_unique<Dovecot>();
    ASSERT_TRUE(dovecot_->running()) << dovecot_->log();
    // Dovecot's CA signs for the fakes too, so a single trust covers IMAP, EWS and the REST API.
    const auto& ca = dovecot_->ca();
    fake_ = std::make_unique<FakeService>(&ca);
    ews_ = std::make_unique<ews_test::FakeEws>(ca.cert("good"), ca.key("good"));
    http::TestTrust trust = fake_->trust(ca);
    // The EWS port maps to itself on loopback: the URL already holds the real port, and just the
    // name needs to be led to this machine.
    for (const char* host : {"mail.vnr.test", "mail.example.test"}) {
      trust.connect_to.push_back({host, 993, "127.0.0.1", dovecot_->imaps_port()});
      trust.connect_to.push_back(
          {host, uint16_t(ews_->port()), "127.0.0.1", uint16_t(ews_->port())});
    }
    // The same trust is set twice, globally for the http requests and in the context's options for
    // the client; with one of them absent, part of the traffic would not find its server.
    http::set_test_trust(trust);
    // The context borrows the pointer; service_ in the fixture keeps the object alive.
    context_.ews = service_.get();
    context_.options.trust = trust;
    imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
  }
  void TearDown() override {
    // Must come first: the thread uses fake_, and destroying a std::thread that is still joinable
    // ends the process.
    if (browser_.joinable()) browser_.join();
    http::set_test_trust({});
    imap::set_default_key_store(nullptr);
  }
  std::string ews_url(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(ews_->port()) + "/EWS/Exchange.asmx";
  }
  // Plays the browser on its own thread: the opener runs before the wait.
  std::function<void(const std::string&)> browser() {
    // The address is copied into the thread because the reference is good only until the opener
    // returns. opened_ is set before the thread starts, so the test can read it without a lock.
    return [this](const std::string& address) {
      opened_ = address;
      browser_ = std::thread([this, address] { vnr_test::follow_sign_in(address, *fake_, true); });
    };
  }

  // Members are destroyed in reverse order, so the store closes before the directory that holds
  // its file goes away.
  imap::testing::TempDir dir_;
  std::unique_ptr<Dovecot> dovecot_;
  std::unique_ptr<FakeService> fake_;
  std::unique_ptr<ews_test::FakeEws> ews_;
  std::shared_ptr<imap::EwsService> service_ = make_service();
  imap::RegistryContext context_;
  std::optional<store::Store> store_;
  std::thread browser_;
  std::string opened_;
};

// Starts from a preset without a server and expects one Autodiscover answer to supply both the
// IMAP and the EWS side.
TEST_F(VintrelayRegistry, PrepareAccountFindsTheServerByAutodiscover) {
  fake_->script("POST autodiscover.example.test /autodiscover/autodiscover.xml",
                {200, vnr_test::autodiscover_xml(ews_url("mail.example.test")), "text/xml"});
  auto account = imap::preset_account("vintrelay", "u@example.test", "", false);
  auto prepared = imap::prepare_account(account, "u-pass-3", false, context_);
  ASSERT_TRUE(prepared.ok()) << prepared.error().full();
  // The IMAP host isn't in the answer as such: it is the host of the EWS address, without the
  // port.
  EXPECT_EQ(prepared->account.imap_host, "mail.example.test");
  EXPECT_EQ(prepared->account.ews_url, ews_url("mail.example.test"));
  EXPECT_EQ(prepared->display_name, "Ann Example");
  // A count above zero takes a real login to Dovecot, so the password was tried there as well as
  // at EWS.
  EXPECT_GT(prepared->folder_count, 0u);
  EXPECT_EQ(ews_->operations(), std::vector<std::string>{"GetFolder"});
  EXPECT_EQ(ews_->seen()[0].authorization, vnr_test::basic("u@example.test", "u-pass-3"));
}

// Follows one account through the steps that build on each other: sign in, save, list the shared
// mailboxes, open one.
TEST_F(VintrelayRegistry, BrowserSignInThenSharedMailboxes) {
  fake_->token_answer = token_answer(ews_->port());
  std::atomic<bool> cancel{false};
  // The opener returned by browser() gets the sign-in address and plays the user, while this call
  // waits for the redirect.
  auto connected = imap::connect_vintrelay_in_browser("ann@vnr.test", browser(), cancel, context_);
  ASSERT_TRUE(connected.ok()) << connected.error().full();
  // The redirect address that follows holds values of this run, so only the fixed start is
  // compared.
  EXPECT_EQ(opened_.rfind("https://vnr.test/mail/connect?redirect_uri=", 0), 0u) << opened_;
  EXPECT_EQ(connected->account.username, "laptop!ann@vnr.test");
  EXPECT_EQ(connected->account.imap_host, "mail.vnr.test");
  EXPECT_EQ(connected->account.ews_url, ews_url("mail.vnr.test"));
  EXPECT_EQ(connected->connection.name, "Ann Vnr");
  EXPECT_GT(connected->folder_count, 0u);
  // EWS signs in as this computer's login and acts for the address.
  EXPECT_EQ(ews_->seen().back().authorization, vnr_test::basic("laptop", "dev-pass-7"));
  EXPECT_NE(ews_->seen().back().body.find("<t:PrimarySmtpAddress>ann@vnr.test"), std::string::npos);

  // The account and its password must be saved first: the calls below are given the address alone
  // and look up the rest.
  ASSERT_TRUE(imap::save_account(*store_, "ann@vnr.test", connected->account).ok());
  ASSERT_TRUE(imap::set_account_password(dir_.path(), "ann@vnr.test", "dev-pass-7").ok());
  auto offers =
      imap::list_vintrelay_shared_mailboxes(*store_, dir_.path(), "ann@vnr.test", context_);
  ASSERT_TRUE(offers.ok()) << offers.error().full();
  ASSERT_EQ(offers->size(), 1u);
  EXPECT_EQ((*offers)[0].address, "team@vnr.test");
  EXPECT_EQ((*offers)[0].display_name, "Team");
  auto shared = fake_->seen("/mail/api/app/shared");
  ASSERT_EQ(shared.size(), 1u);
  // The saved EWS address has a port, but the list is asked for at the same host on the default
  // https port.
  EXPECT_EQ(shared[0].host, "mail.vnr.test");
  EXPECT_EQ(shared[0].authorization, vnr_test::basic("laptop!ann@vnr.test", "dev-pass-7"));

  auto opened =
      imap::add_shared_mailbox(*store_, dir_.path(), "ann@vnr.test", "team@vnr.test", context_);
  ASSERT_TRUE(opened.ok()) << opened.error().full();
  // The new login keeps the part before the "!" and swaps the address, which gives the second user
  // in kUsers; that user has the same password.
  EXPECT_EQ(imap::account_for(*store_, "team@vnr.test")->username, "laptop!team@vnr.test");
}

// Tests the rules of the backend without Dovecot or an EWS server, since they need just the REST
// API of the https fake.
class VintrelayBackendRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAMSIVANE_VNR_BASE");
    http::set_test_trust(fake_.trust(vnr_test::test_ca()));
    imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
    auto a = imap::preset_account("vintrelay", "ann@vnr.test", "", false);
    // The preset is overridden with the fake's login, and the EWS address below gives the rule
    // requests their host.
    a.username = fake_.login;
    a.ews_url = "https://mail.vnr.test/EWS/Exchange.asmx";
    ASSERT_TRUE(imap::save_account(*store_, "ann@vnr.test", a).ok());
    ASSERT_TRUE(imap::set_account_password(dir_.path(), "ann@vnr.test", fake_.password).ok());
    imap::BackendOptions o;
    o.ews = make_service();
    backend_ = imap::ImapBackend::create(dir_.path(), o);
    mailbox_.id = 1;
    // Has to equal the address the account and password were saved under, or the backend could not
    // find them.
    mailbox_.address = "ann@vnr.test";
    mailbox_.kind = store::MailboxKind::Imap;
  }
  void TearDown() override {
    http::set_test_trust({});
    imap::set_default_key_store(nullptr);
  }
  imap::testing::TempDir dir_;
  FakeService fake_{&vnr_test::test_ca()};
  std::optional<store::Store> store_;
  std::shared_ptr<imap::ImapBackend> backend_;
  store::Mailbox mailbox_;
};

TEST_F(VintrelayBackendRules, ListSaveAndDeleteAgainstTheRuleStore) {
  // Put straight into the fake's rule store, so the list has something to return before anything
  // is saved.
  fake_.rules[7] = nlohmann::ordered_json::parse(R"({"id": 7, "name": "old", "query": "from:a"})");
  auto listed = backend_->list_server_rules(mailbox_, *store_);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  // Rules come back as compact JSON text with their keys in the server's order.
  EXPECT_EQ(*listed, std::vector<std::string>{R"({"id":7,"name":"old","query":"from:a"})"});

  // A rule gone from the server is made anew.
  auto saved = backend_->save_server_rule(mailbox_, std::string("99"),
                                          R"({"name":"n","query":"from:b"})", *store_);
  ASSERT_TRUE(saved.ok()) << saved.error().full();
  // The id is the one the server gave the new rule, not the 99 passed in, so a caller has to keep
  // the returned id.
  EXPECT_EQ(*saved, "41");
  auto calls = fake_.seen();
  // Guards the index below: with fewer than two calls, size() - 2 would wrap around to a huge
  // number.
  ASSERT_GE(calls.size(), 2u);
  // The update is tried first and its 404 leads to the POST, so the order of the last two calls
  // matters.
  EXPECT_EQ(calls[calls.size() - 2].method + " " + calls[calls.size() - 2].path,
            "PUT /mail/api/app/rules/99");
  EXPECT_EQ(calls.back().method + " " + calls.back().path, "POST /mail/api/app/rules");
  EXPECT_EQ(calls.back().authorization, vnr_test::basic("laptop!ann@vnr.test", "dev-pass-7"));

  auto changed =
      backend_->save_server_rule(mailbox_, std::string("7"), R"({"enabled":false})", *store_);
  ASSERT_TRUE(changed.ok()) << changed.error().full();
  EXPECT_EQ(*changed, "7");
  EXPECT_FALSE(fake_.rules[7]["enabled"].get<bool>());

  ASSERT_TRUE(backend_->delete_server_rule(mailbox_, "7", *store_).ok());
  EXPECT_EQ(fake_.rules.count(7), 0u);
  // Unlike saving, deleting a rule that is gone is reported as a failure, with the server's own
  // message.
  auto gone = backend_->delete_server_rule(mailbox_, "7", *store_);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message(), "No such rule.");

  // The empty 404 takes the place of the rule store's answer and stands for a server without the
  // rules API.
  fake_.script("GET * /mail/api/app/rules", {404, ""});
  auto unsupported = backend_->list_server_rules(mailbox_, *store_);
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(unsupported.error().message(),
            "This Vintrelay server doesn't support shared rules yet.");
}

}  // namespace
}  // namespace ews
