/*
 * Checks the background service from its fixed texts up to its running loop. The early tests
 * compare the status report, exit codes and notifications directly. The ServiceRun tests run
 * service::run on a second thread in a scratch data folder and follow it through service.log, the
 * cache file and a counter of cache opens. The log drives the waiting: run_until polls a condition
 * while the loop works, then stops and joins it before the final checks. Runs within one test
 * share the folder, so a second run adds to what the first left there.
 */
#include "service/service.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "control/channel.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "store/mailboxes.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;

namespace {

// The default facts give the report of an idle demo install, with "(none)" standing in for an
// empty log.
TEST(ServiceStatus, ReportShape) {
  service::StatusFacts f;
  f.data_dir = "/d";
  EXPECT_EQ(service::status_report(f),
            "service:   not running (not installed)\napp:       closed\nmode:      demo\nqueued:    0 change(s)\n"
            "data:      /d\nrecent log:\n    (none)\n");
  f.service_running = f.installed = f.app_running = f.m365 = true;
  f.queued = 4;
  // Eight lines go in and the last five, 4 to 8, come out.
  f.log_text = "1\n2\n3\n4\n5\n6\n7\n8\n";
  EXPECT_EQ(service::status_report(f),
            "service:   running (installed)\napp:       open (owns sync)\nmode:      Microsoft 365\n"
            "queued:    4 change(s)\ndata:      /d\nrecent log:\n    4\n    5\n    6\n    7\n    8\n");
}

TEST(ServiceCommand, UnknownWordsPrintUsage) {
  // Pins the length of the usage text, so a change to its wording must change this number too.
  EXPECT_EQ(std::string(service::kUsage).size(), 245u);
  // No word, "help" and an unknown word all end with status 2.
  EXPECT_EQ(service::run_command({}), 2);
  EXPECT_EQ(service::run_command({"help"}), 2);
  EXPECT_EQ(service::run_command({"bogus"}), 2);
}

// A single message shows its subject, while several show their count: with 3, "Hi" gives way to "3
// new messages". An event that isn't worth a notification gives an empty result.
TEST(ServiceNotifications, Texts) {
  auto one = service::notification_for(engine::EngineEvent::NewMessages{"Inbox A", "Hi", "Ann", 1});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "Ann – Inbox A");
  EXPECT_EQ(one->body, "Hi");
  auto many = service::notification_for(engine::EngineEvent::NewMessages{"Inbox A", "Hi", "Ann", 3});
  EXPECT_EQ(many->body, "3 new messages");
  auto rem = service::notification_for(engine::EngineEvent::RemindersDue{"Call back", "Bo", 1});
  EXPECT_EQ(rem->body, "Reminder: Call back");
  EXPECT_FALSE(service::notification_for(engine::EngineEvent::FoldersChanged{}));
}

class ServiceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tv-svc-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string log_text() {
    std::ifstream in(dir_ / "service.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the loop on a thread until `done` holds or time runs out.
  bool run_until(bool demo, const std::function<bool()>& done) {
    // Written by this thread and read by the service thread, hence atomic. It must outlive the
    // loop, which the join below ensures.
    std::atomic<bool> stop{false};
    service::RunOptions o;
    // Short intervals let the loop notice a stop or an opened window well within the waiting time.
    o.presence_interval = std::chrono::milliseconds(50);
    o.wait = std::chrono::milliseconds(10);
    o.stop = &stop;
    int status = -1;
    std::thread t([&] { status = service::run(dir_, demo, o); });
    bool ok = false;
    // 1200 rounds of 50 ms allow about 60 seconds. The condition is first tried after one sleep.
    for (int i = 0; i < 1200 && !ok; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ok = done();
    }
    // Done even when time ran out, because destroying a thread that hasn't been joined ends the
    // program. Reading status is only sound after the join.
    stop = true;
    t.join();
    EXPECT_EQ(status, 0);
    return ok;
  }
  fs::path dir_;
};

TEST_F(ServiceRun, IdleWithoutDemoWritesOneLine) {
  int checks = 0;
  // The condition holds on the eleventh poll, after about 550 ms. That spans several 50 ms
  // presence intervals, so a line repeated at every check would show up.
  run_until(false, [&] { return ++checks > 10; });
  std::string log = log_text();
  EXPECT_NE(log.find("service started (pid "), std::string::npos);
  const std::string idle = "not connected to Microsoft 365 (demo mode); idle";
  auto first = log.find(idle);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(idle, first + 1), std::string::npos) << "written once, not at every check";
  EXPECT_FALSE(fs::exists(dir_ / "cache-demo.db"));
  EXPECT_NE(log.find("service stopped"), std::string::npos);
}

TEST_F(ServiceRun, DemoSeedsTheCacheAndPausesForAWindow) {
  // The loop has stopped by the time this returns, so the cache is opened below with no service
  // running.
  ASSERT_TRUE(run_until(true, [&] { return log_text().find("syncing via Demo (offline)") != std::string::npos; }));
  auto db = store::open((dir_ / "cache-demo.db").string());
  ASSERT_TRUE(db.ok());
  auto mailboxes = store::list_mailboxes(*db);
  ASSERT_TRUE(mailboxes.ok());
  EXPECT_EQ(mailboxes->size(), 3u);

  // A window of the same data folder takes over sync while it runs.
  auto path = mcp::endpoint_path(dir_.string(), mcp::kAppEndpoint);
  ASSERT_TRUE(path.ok());
  // Listening on the app endpoint is what makes the service believe a window is open.
  auto window = mcp::Listener::start(*path, "app", nullptr);
  ASSERT_TRUE(window.ok());
  bool closed = false;
  // Works in two steps: the pause line makes it drop the listener, and from then on it waits for
  // the resume line. The closed flag keeps the first step from running twice.
  run_until(true, [&] {
    std::string log = log_text();
    if (!closed && log.find("app opened; pausing (the app syncs while it's open)") != std::string::npos) {
      window->reset();
      closed = true;
    }
    return closed && log.find("app closed; resuming sync") != std::string::npos;
  });
  std::string log = log_text();
  EXPECT_NE(log.find("app opened; pausing"), std::string::npos) << log;
  EXPECT_NE(log.find("app closed; resuming sync"), std::string::npos) << log;
}

// The start opens the cache once for looking at its mailboxes and keeping
// it, then each worker its own: the owner, the sync and fast workers, the
// auto-label worker, the log copier beside the sync worker.
TEST_F(ServiceRun, AnImapStartOpensTheCacheOncePerConnection) {
  const fs::path cache = dir_ / "cache-demo.db";
  imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
  {
    // The block closes this connection before the service starts on the same file.
    auto db = store::open(cache.string());
    ASSERT_TRUE(db.ok());
    imap::Account a = imap::preset_account("imap", "a@example.com", "", false);
    a.imap_host = "127.0.0.1";
    a.imap_port = 1;  // refused at once: the pass fails without a server
    ASSERT_TRUE(imap::save_account(*db, "a@example.com", a).ok());
    ASSERT_TRUE(imap::set_account_password(dir_.string(), "a@example.com", "pw").ok());
    auto added = store::add_mailbox(*db, "a@example.com", "A", store::MailboxKind::Imap, 0);
    ASSERT_TRUE(added.ok());
  }
  // Taken after the test's own open, so the difference counts what the service opens.
  const size_t before = store::sql::Database::opens(cache.string());
  auto opens = [&] { return store::sql::Database::opens(cache.string()) - before; };
  // Waits for at least five opens; the exact comparison after the loop has ended then catches a
  // sixth.
  ASSERT_TRUE(run_until(false, [&] {
    const std::string log = log_text();
    return log.find("syncing via IMAP") != std::string::npos &&
           log.find("error: A: Can't connect to 127.0.0.1:1") != std::string::npos &&
           opens() >= 5;
  })) << "opened " << opens() << " times\n" << log_text();
  imap::set_default_key_store(nullptr);
  EXPECT_EQ(opens(), 5u);
}

}  // namespace
