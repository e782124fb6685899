// The add-account form's jobs against the fake IMAP server, the private
// Dovecot and Postfix, and a scripted hosted service: each sends one answer
// and asks for one repaint.
#include "ui/accounts_ui/jobs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "imap/fake_imap.hpp"
#include "imap/servers.hpp"
#include "imap/stub_ews.hpp"
#include "ui/accounts_ui/silent_server.hpp"

namespace ui::accounts_ui {
namespace {

using imap::testing::FakeImap;
using imap::testing::FakeImapServer;

// Answers the connection test's EWS call and nothing else.
class Ews : public imap::testing::StubEws {
 public:
  // The client is put together from the arguments alone, with no look-up, so a check that needs
  // this service gets past its set-up without a network.
  util::Result<imap::EwsClient> client_for_mailbox(const std::string& url, const std::string& user,
                                                   const std::string& password) override {
    return imap::EwsClient{url, user, password, ""};
  }
  // Each request succeeds with the same small body, whatever was asked, so the outcome of a check
  // that uses this stub hangs on the mail servers.
  util::Result<std::string> soap_call(const imap::EwsClient&, const std::string&) override {
    return std::string("<ok/>");
  }
};

// What one job left behind. The answer stays empty if the job sent nothing, so the tests assert on
// it before they look inside.
struct Run {
  std::optional<AccountAnswer> answer;
  int repaints = 0;
};

// The job runs on the caller's thread and has returned before the channel is read, so try_recv
// needs no waiting. The sender is moved into the job; a job that kept it somewhere would leave the
// channel open and fail the check below. The repaint callback refers to a local of this function,
// so a job must not keep it after it returns.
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
  // The fake server's certificate comes from its own authority, which no system store knows.
  // Without this the TLS handshake would fail before any sign-in.
  ctx.options.trust.extra_ca_file = server.ca().ca();

  settings::Account vnr = imap::preset_account("vintrelay", "me@vnr.example", "", false);
  vnr.imap_host = "127.0.0.2";
  // The port is known only once the server is running, so the server is made before the account.
  vnr.imap_port = server.port();
  auto ok = run([&](auto tx, auto repaint) {
    test_account_job(std::move(tx), vnr, "pw", true, repaint, ctx);
  });
  ASSERT_TRUE(ok.answer);
  // The streamed text is evaluated only when the assertion fails, which is just when there is an
  // error to dereference.
  ASSERT_FALSE(ok.answer->error) << *ok.answer->error;
  // One for each of the three LIST lines the fake server was given.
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
  // rfind with position 0 can match only at the start, so this is a "begins with" test: 0 means
  // the message opens with these words, and the same words further on would give npos. The rest of
  // the message is left open.
  EXPECT_EQ(
      refused.answer->error->rfind("Signed in to read mail, but couldn't reach the outgoing", 0),
      0u)
      << *refused.answer->error;
  EXPECT_FALSE(refused.answer->account);
  EXPECT_EQ(refused.repaints, 1);
}

TEST(AccountJobs, VintrelayWithoutItsServiceInThisBuild) {
  // The flag stays false throughout, so the answer can't be put down to a cancelled sign-in.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> opened;
  auto r = run([&](auto tx, auto repaint) {
    connect_vintrelay_job(std::move(tx), "me@vnr.example", cancel, repaint, {},
                          [&](const std::string& a) { opened.push_back(a); });
  });
  ASSERT_TRUE(r.answer && r.answer->error);
  EXPECT_EQ(*r.answer->error, "Vintrelay isn't available in this build.");
  // The callback records each address the job asks to open. An empty list shows that the job gave
  // up before sending the user to a browser.
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(r.repaints, 1);

  // Completing a Vintrelay account needs the same service.
  settings::Account vnr = imap::preset_account("vintrelay", "me@vnr.example", "", false);
  vnr.imap_host = "127.0.0.2";
  vnr.imap_port = 1;
  auto check = run(
      [&](auto tx, auto repaint) { test_account_job(std::move(tx), vnr, "pw", false, repaint); });
  // The account also points at port 1, yet the message is about the service, so the missing
  // service is what gets reported, not a failed connection.
  ASSERT_TRUE(check.answer && check.answer->error);
  EXPECT_EQ(*check.answer->error, "Vintrelay isn't available in this build.");
}

TEST(AccountJobs, AnOtherAccountOnDovecotAndPostfix) {
  // This has to come before the servers are constructed: where they can't run, the test is
  // skipped, not failed.
  if (!imap::testing::Dovecot::can_run() || !imap::testing::postfix_can_run())
    SKIP_WITHOUT_SERVER("needs root, dovecot-imapd and postfix");
  imap::testing::Dovecot dovecot;
  ASSERT_TRUE(dovecot.running()) << dovecot.log();
  // Postfix works from Dovecot's certificate directory, because the one set of options below comes
  // from Dovecot and has to serve for both connections.
  imap::testing::Postfix postfix(dovecot.ca().dir);
  ASSERT_TRUE(postfix.running());
  imap::RegistryContext ctx;
  ctx.options = dovecot.options();

  settings::Account a = imap::preset_account("imap", "alice@example.test", "", false);
  a.imap_host = a.smtp_host = "127.0.0.2";
  a.imap_port = dovecot.imaps_port();
  a.smtp_port = postfix.submission_port();
  // The IMAPS port speaks TLS from the first byte, while the submission port starts in plain text
  // and is upgraded, so the outgoing side needs its own setting.
  a.smtp_security = "starttls";
  a.username = "alice";
  auto ok = run(
      [&](auto tx, auto repaint) { test_account_job(std::move(tx), a, "secret", false, repaint, ctx); });
  ASSERT_TRUE(ok.answer);
  ASSERT_FALSE(ok.answer->error) << *ok.answer->error;
  // The left side is optional, so this holds only if an account came back and it equals the one
  // handed in.
  EXPECT_EQ(ok.answer->account, a);
  EXPECT_EQ(ok.answer->folder_count, 4u);  // INBOX, Drafts, Sent, Trash
  EXPECT_EQ(ok.repaints, 1);

  // The refusal names what failed, never the password tried.
  const std::string wrong = "not-the-s3cret";
  auto refused = run(
      [&](auto tx, auto repaint) { test_account_job(std::move(tx), a, wrong, false, repaint, ctx); });
  ASSERT_TRUE(refused.answer && refused.answer->error);
  EXPECT_EQ(refused.answer->error->rfind("The server didn't accept the user name or password.", 0),
            0u)
      << *refused.answer->error;
  EXPECT_EQ(refused.answer->error->find(wrong), std::string::npos);
  EXPECT_FALSE(refused.answer->account);
}

// Counts the Autodiscover look-ups, which carry the password.
class CountingEws : public imap::testing::StubEws {
 public:
  // Atomic, so a look-up made from another thread is counted as well.
  std::atomic<int> autodiscovers{0};
  util::Result<imap::Autodiscovered> autodiscover(const std::string&, const std::string&) override {
    ++autodiscovers;
    return none();
  }
};

TEST(AccountJobs, OnlyVintrelayPasswordsGoToAutodiscover) {
  CountingEws ews;
  imap::RegistryContext ctx;
  ctx.ews = &ews;
  const uint16_t closed = imap::testing::free_port();
  // One counter serves the whole loop, so "vintrelay" must stay last: the four kinds before it
  // expect 0, and a kind placed after it would still see its 1.
  for (const char* kind : {"gmail", "imap", "zoho", "proton", "vintrelay"}) {
    settings::Account a = imap::preset_account(kind, "ann@example.test", "", false);
    a.imap_host = a.smtp_host = "127.0.0.2";
    a.imap_port = a.smtp_port = closed;
    auto r = run([&](auto tx, auto repaint) {
      test_account_job(std::move(tx), a, "pw", false, repaint, ctx);
    });
    ASSERT_TRUE(r.answer && r.answer->error) << kind;  // nothing listens there
    EXPECT_EQ(ews.autodiscovers, std::string(kind) == "vintrelay" ? 1 : 0) << kind;
  }
}

// A check against a server that accepts and never answers: the incoming one,
// or the outgoing one behind a working incoming server.
struct HungServer {
  // Names the row in the trace of a failing test.
  const char* name;
  // Chooses which of the account's two ports leads to the silent server.
  bool outgoing;
  std::string step;  // the progress while it hangs
  std::string error_start;
};

const HungServer kHungServers[] = {
    {"incoming", false, "Signing in to the incoming server 127.0.0.2\xe2\x80\xa6",
     "The incoming (IMAP) server 127.0.0.2:"},
    {"outgoing", true, "Checking the outgoing server 127.0.0.2\xe2\x80\xa6",
     "Signed in to read mail, but the outgoing (SMTP) server 127.0.0.2:"},
};

// One check with everything it touches: a server that answers, one that stays silent, and the
// account and context that lead to them. The progress and the stopper are shared with the running
// check, so the test can watch it and end it from its own thread.
class HungCheck {
 public:
  HungCheck(const HungServer& c, int bound_ms) {
    account_ = imap::preset_account("imap", "alice@example.test", "", false);
    account_.imap_host = account_.smtp_host = "127.0.0.2";
    // For the incoming row IMAP goes to the silent port, and the outgoing port, where nothing
    // listens, isn't reached. For the outgoing row IMAP goes to the answering server, so the
    // sign-in succeeds and the check moves on to hang at SMTP.
    account_.imap_port = c.outgoing ? answering_.port() : silent_.port();
    account_.smtp_port = c.outgoing ? silent_.port() : imap::testing::free_port();
    context_.options.trust.extra_ca_file = answering_.ca().ca();
    // All three timeouts get the same bound, so it doesn't matter at which stage of the connection
    // the silence begins.
    context_.options.timeouts = {bound_ms, bound_ms, bound_ms};
    // The context gets the same stopper that stop() uses; a separate one would leave the running
    // check deaf to it.
    context_.options.stop = stop_;
  }
  // Runs the check on a thread of its own; its answer comes through the future.
  std::future<Run> start() {
    // The thread works on this object's members, so the object must outlive it. The tests declare
    // the future after the HungCheck: it is destroyed first, and the destructor of a std::async
    // future waits for the thread, even when an assertion leaves the test early.
    return std::async(std::launch::async, [this] {
      return run([&](auto tx, auto repaint) {
        test_account_job(std::move(tx), account_, "pw", false, repaint, context_, progress_);
      });
    });
  }
  const testing::SilentServer& silent() const { return silent_; }
  std::string progress() const { return progress_->text(); }
  void stop() { stop_->stop(); }

 private:
  FakeImapServer answering_{FakeImap{}};
  testing::SilentServer silent_{"127.0.0.2"};
  settings::Account account_;
  imap::RegistryContext context_;
  std::shared_ptr<CheckProgress> progress_ = std::make_shared<CheckProgress>();
  std::shared_ptr<imap::net::Stopper> stop_ = std::make_shared<imap::net::Stopper>();
};

// The condition is tried before the clock, so one that already holds returns true without a sleep.
// It is polled every 20 ms on the caller's thread while the check runs on another, so it should
// read only values that may be shared, such as the silent server's atomic counters.
bool waits_until(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(AccountJobs, AServerThatNeverAnswersGivesUpAtTheBoundAndIsNamed) {
  for (const auto& c : kHungServers) {
    SCOPED_TRACE(c.name);
    HungCheck check(c, 2000);
    // Port 0 means the silent server couldn't listen, and then there would be nothing to hang on.
    ASSERT_NE(check.silent().port(), 0);
    const auto started = std::chrono::steady_clock::now();
    auto answer = check.start();
    // The progress is read only once the connection has been taken; earlier it could still show a
    // previous step. The 2-second bound then leaves time to read it before the check gives up.
    ASSERT_TRUE(
        waits_until([&] { return check.silent().accepted() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(check.progress(), c.step);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto r = answer.get();
    ASSERT_TRUE(r.answer && r.answer->error);
    EXPECT_EQ(r.answer->error->rfind(c.error_start, 0), 0u) << *r.answer->error;
    EXPECT_NE(r.answer->error->find("didn't answer in time"), std::string::npos)
        << *r.answer->error;
    EXPECT_FALSE(r.answer->account);
    // The bound, not some longer wait of the client's, ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  }
}

TEST(AccountJobs, StoppingACheckClosesItsConnectionAtOnce) {
  for (const auto& c : kHungServers) {
    SCOPED_TRACE(c.name);
    // The bound is two minutes, so an end within the 5 seconds allowed below can come only from
    // the stop, not from a timeout.
    HungCheck check(c, 120'000);
    ASSERT_NE(check.silent().port(), 0);
    auto answer = check.start();
    ASSERT_TRUE(
        waits_until([&] { return check.silent().accepted() == 1; }, std::chrono::seconds(20)));
    const auto stopped = std::chrono::steady_clock::now();
    check.stop();
    // This is seen from the server's side: the count goes up when its socket reports that the
    // client has gone, which shows that the connection was really closed and not just abandoned.
    EXPECT_TRUE(waits_until([&] { return check.silent().ended() == 1; }, std::chrono::seconds(5)))
        << "the hung connection stayed open";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the check went on after it was stopped";
    const auto r = answer.get();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    ASSERT_TRUE(r.answer && r.answer->error);
    EXPECT_FALSE(r.answer->account);
    EXPECT_EQ(check.silent().accepted(), 1);  // nothing tried again
  }
}

}  // namespace
}  // namespace ui::accounts_ui
