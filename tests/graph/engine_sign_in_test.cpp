// Sign-in through the engine's own request: the sync worker starts the job
// that start-up wiring puts into its services.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/engine_fixture.hpp"
#include "engine/sync.hpp"
#include "fake.hpp"
#include "graph_backend/backend.hpp"
#include "graph_backend/sign_in_job.hpp"

namespace {

using engine::EngineEvent;
using graph_test::Fake;
using namespace std::chrono_literals;

// Runs the real sync worker on its own thread against a fake server that the whole suite shares. A
// test scripts the server's replies, sends a command through `tx`, then waits for the engine
// events that report the outcome. SetUp puts the graph client and the sign-in job in place before
// it builds the engine and starts the worker, and TearDown stops that thread before the base
// fixture goes.
class EngineSignIn : public engine_test::EngineFixture {
 protected:
  static void SetUpTestSuite() { fake = new Fake; }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  void SetUp() override {
    EngineFixture::SetUp();
    graph::GraphOptions o;
    o.trust = fake->trust();
    // Waits asked of the backend return at once, so polling for a token costs the test no real
    // time.
    o.sleep = [](std::chrono::milliseconds) {};
    graph = graph::make_graph_parts("", "", dir / "tokens.json", o)->client;
    services.sign_in_job = [](const engine::SignInRequest& r) { engine::sign_in_job(r); };
    std::tie(tx, rx) = util::make_channel<engine::SyncCommand>();
    // The capture builds the engine on the test's thread, before the worker starts.
    worker = std::thread(
        [this, engine = make_engine()]() mutable { engine::run_sync_worker(engine, rx, 1h); });
  }
  void TearDown() override {
    // Stop has to go first: join() would otherwise wait on a worker that is still serving
    // commands.
    tx.send({engine::SyncCommand::Stop{}});
    worker.join();
    EngineFixture::TearDown();
  }

  static inline Fake* fake = nullptr;
  util::Sender<engine::SyncCommand> tx;
  util::Receiver<engine::SyncCommand> rx;
  std::thread worker;
};

TEST_F(EngineSignIn, DeviceCodeAddsThePrimaryMailbox) {
  fake->script(
      "POST login.microsoftonline.com/organizations/oauth2/v2.0/devicecode",
      {{200,
        R"({"user_code":"XYZ","verification_uri":"https://microsoft.com/devicelogin","device_code":"D"})"}});
  // Two answers in order: the first poll is told to keep waiting, the second gets the tokens.
  fake->script(
      "POST login.microsoftonline.com/organizations/oauth2/v2.0/token",
      {{400, R"({"error":"authorization_pending"})"},
       {200, R"({"access_token":"AT-engine","refresh_token":"RT-engine","expires_in":3600})"}});
  fake->script("GET graph.microsoft.com/v1.0/me",
               {{200, R"({"mail":null,"userPrincipalName":"ann@corp.example"})"}});
  tx.send({engine::SyncCommand::SignIn{true, false}});
  auto code = wait_for<EngineEvent::DeviceCode>();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->user_code, "XYZ");
  ASSERT_TRUE(wait_for<EngineEvent::SignedIn>());
  auto boxes = *store::list_mailboxes(*db);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].address, "ann@corp.example");
  EXPECT_EQ(boxes[0].cache_months, 12);
  EXPECT_TRUE(graph->is_signed_in());
}

TEST_F(EngineSignIn, CancelEndsAWaitingBrowserSignInWithoutAnEvent) {
  // The browser way through the desktop opener: a stand-in that does nothing.
  auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
  // Without the execute bit, a PATH search would pass over the script.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  tx.send({engine::SyncCommand::SignIn{false, false}});
  auto opened = wait_for<EngineEvent::SignInBrowserOpened>();
  ASSERT_TRUE(opened);
  // rfind from position 0 can match only at the start, so 0 means the URL has this prefix.
  EXPECT_EQ(opened->url.rfind(
                "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?", 0),
            0u);
  tx.send({engine::SyncCommand::CancelSignIn{}});
  EXPECT_FALSE(wait_for<EngineEvent::SignInFailed>(600ms));
  EXPECT_FALSE(wait_for<EngineEvent::SignedIn>(10ms));
  ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
