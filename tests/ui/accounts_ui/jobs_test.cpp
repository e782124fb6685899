// The add-account form's jobs against the fake IMAP server and a scripted
// hosted service: each sends one answer and asks for one repaint.
#include "ui/accounts_ui/jobs.hpp"

#include <gtest/gtest.h>

#include "imap/fake_imap.hpp"
#include "imap/stub_ews.hpp"

namespace ui::accounts_ui {
namespace {

using imap::testing::FakeImap;
using imap::testing::FakeImapServer;

// Answers the connection test's EWS call and nothing else.
class Ews : public imap::testing::StubEws {
 public:
  util::Result<imap::EwsClient> client_for_mailbox(const std::string& url, const std::string& user,
                                                   const std::string& password) override {
    return imap::EwsClient{url, user, password, ""};
  }
  util::Result<std::string> soap_call(const imap::EwsClient&, const std::string&) override {
    return std::string("<ok/>");
  }
};

struct Run {
  std::optional<AccountAnswer> answer;
  int repaints = 0;
};

template <class Job>
Run run(Job job) {
  auto [tx, rx] = util::make_channel<AccountAnswer>();
  Run r;
  job(std::move(tx), [&r] { ++r.repaints; });
  auto got = rx.try_recv();
  if (got.has_value()) r.answer = std::move(*got.value);
  EXPECT_TRUE(rx.is_closed());  // one answer, then the job lets go
  return r;
}

TEST(AccountJobs, AccountCheck) {
  FakeImap config;
  config.list_lines = {"* LIST () \"/\" INBOX", "* LIST () \"/\" Sent", "* LIST () \"/\" Trash"};
  FakeImapServer server(config);
  Ews ews;
  imap::RegistryContext ctx;
  ctx.ews = &ews;
  ctx.options.trust.extra_ca_file = server.ca().ca();

  settings::Account vnr = imap::preset_account("vintrelay", "me@vnr.example", "", false);
  vnr.imap_host = "127.0.0.2";
  vnr.imap_port = server.port();
  auto ok = run([&](auto tx, auto repaint) {
    test_account_job(std::move(tx), vnr, "pw", true, repaint, ctx);
  });
  ASSERT_TRUE(ok.answer);
  ASSERT_FALSE(ok.answer->error) << *ok.answer->error;
  EXPECT_EQ(ok.answer->folder_count, 3u);
  EXPECT_EQ(ok.answer->account->username, vnr.username);
  EXPECT_EQ(ok.repaints, 1);

  // A plain IMAP account is checked with its outgoing server too: here
  // nothing listens there.
  settings::Account plain = imap::preset_account("imap", "alice", "", false);
  plain.imap_host = "127.0.0.2";
  plain.imap_port = server.port();
  plain.smtp_host = "127.0.0.2";
  plain.smtp_port = 1;
  auto refused = run([&](auto tx, auto repaint) {
    test_account_job(std::move(tx), plain, "pw", false, repaint, ctx);
  });
  ASSERT_TRUE(refused.answer && refused.answer->error);
  EXPECT_EQ(
      refused.answer->error->rfind("Signed in to read mail, but couldn't reach the outgoing", 0),
      0u)
      << *refused.answer->error;
  EXPECT_FALSE(refused.answer->account);
  EXPECT_EQ(refused.repaints, 1);
}

TEST(AccountJobs, VintrelayWithoutItsServiceInThisBuild) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> opened;
  auto r = run([&](auto tx, auto repaint) {
    connect_vintrelay_job(std::move(tx), "me@vnr.example", cancel, repaint, {},
                          [&](const std::string& a) { opened.push_back(a); });
  });
  ASSERT_TRUE(r.answer && r.answer->error);
  EXPECT_EQ(*r.answer->error, "Vintrelay isn't available in this build.");
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(r.repaints, 1);

  // Completing a Vintrelay account needs the same service.
  settings::Account vnr = imap::preset_account("vintrelay", "me@vnr.example", "", false);
  vnr.imap_host = "127.0.0.2";
  vnr.imap_port = 1;
  auto check = run(
      [&](auto tx, auto repaint) { test_account_job(std::move(tx), vnr, "pw", false, repaint); });
  ASSERT_TRUE(check.answer && check.answer->error);
  EXPECT_EQ(*check.answer->error, "Vintrelay isn't available in this build.");
}

}  // namespace
}  // namespace ui::accounts_ui
