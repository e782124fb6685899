// The window's side of a Microsoft 365 sign-in, end to end: the App's
// requests go to a real sync worker whose sign-in job talks to the fake of
// Microsoft's services; the job's reports come back through the App's own
// event handler and move the sign-in window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/engine_fixture.hpp"
#include "engine/sync.hpp"
#include "graph/fake.hpp"
#include "graph_backend/backend.hpp"
#include "graph_backend/sign_in_job.hpp"
#include "ui/dialogs/sign_in_window.hpp"
#include "ui/mod/actions.hpp"
#include "ui/support/fake_host.hpp"

namespace ui::dialogs {
namespace {

using engine::SyncCommand;
using graph_test::Fake;
using mod::SignInProgress;
using namespace std::chrono_literals;

// The fake looks up its scripted answers by method, host and path, written as one string.
const char* const kDeviceCode =
    "POST login.microsoftonline.com/organizations/oauth2/v2.0/devicecode";
const char* const kToken = "POST login.microsoftonline.com/organizations/oauth2/v2.0/token";
const char* const kCodeAnswer =
    R"({"user_code":"XYZ-42","verification_uri":"https://microsoft.com/devicelogin","device_code":"D"})";

// Runs the App and a real worker on two threads with the test as the link between them. Commands
// go from the App to app_rx, and run_until passes them on through worker_tx; the worker's reports
// arrive in events_rx and are handed to the App's handler. The App is touched by the test's thread
// alone, so its state can be checked without locks.
class SignInThroughTheWorker : public engine_test::EngineFixture {
 protected:
  // One fake serves the whole suite. SetUp clears it, so answers scripted by one test do not reach
  // the next.
  static void SetUpTestSuite() { fake = new Fake; }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  void SetUp() override {
    EngineFixture::SetUp();
    fake->clear();
    // The desktop's opener: a stand-in that opens nothing.
    auto bin = dir / "bin";
    std::filesystem::create_directory(bin);
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before it is made executable.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    graph::GraphOptions o;
    o.trust = fake->trust();
    // Waits take no time, so polling for the token does not slow the tests down.
    o.sleep = [](std::chrono::milliseconds) {};
    graph = graph::make_graph_parts("", "", dir / "tokens.json", o)->client;
    services.sign_in_job = [](const engine::SignInRequest& r) { engine::sign_in_job(r); };
    std::tie(worker_tx, worker_rx) = util::make_channel<SyncCommand>();
    // make_engine() runs in the capture, on this thread and before the worker starts, so graph and
    // services have to be filled in above. The lambda is mutable because the worker changes its
    // engine.
    worker = std::thread([this, engine = make_engine()]() mutable {
      engine::run_sync_worker(engine, worker_rx, 1h);
    });

    // A second set of channels, for the App's side. The App does not send to the worker directly,
    // which lets run_until record each command before passing it on.
    auto [sync_tx, sync_rx] = util::make_channel<SyncCommand>();
    auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
    auto [unused_tx, unused_rx] = util::make_channel<engine::EngineEvent>();
    app_rx = std::move(sync_rx);
    app.host = &host;
    app.data_dir = dir;
    app.config.mode = "m365";
    // The App holds the same client as the fixture, so a sign-in completed through it shows in
    // signed_in(app).
    app.graph = graph;
    app.engine.emplace(mod::EngineLink{sync_tx, fast_tx, std::move(unused_rx), {}});
  }
  void TearDown() override {
    // A browser sign-in still waiting gives up before the folder goes.
    worker_tx.send({SyncCommand::CancelSignIn{}});
    worker_tx.send({SyncCommand::Stop{}});
    // The join comes before PATH is restored and the folder removed, since the worker may use both
    // until it ends. A thread still joinable when destroyed would also end the whole program.
    worker.join();
    ::setenv("PATH", old_path.c_str(), 1);
    EngineFixture::TearDown();
  }

  // The window's side until `done` holds (bounded): what the App sends goes
  // on to the worker, and is noted by name; what the worker reports goes
  // through the App's handler.
  template <class Done>
  bool run_until(Done done, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      // Commands are forwarded before `done` is asked, so a condition on `sent` sees everything
      // the App has queued so far.
      for (auto c = app_rx.try_recv(); c.has_value(); c = app_rx.try_recv()) {
        // Noted first, because the next line moves the command away.
        sent.push_back(name_of(c.value->value));
        worker_tx.send(std::move(*c.value));
      }
      if (done()) return true;
      // Takes at most one event per pass and asks `done` again before the next. A short-lived
      // state such as the shown code is therefore seen even if the worker has already gone
      // further. The 10 ms limit keeps the App's commands moving while the worker is silent.
      auto got = events_rx.recv_for(10ms);
      if (got.has_value()) mod::handle_engine_event(app, std::move(got.value->value));
    }
    return false;
  }
  static std::string name_of(const SyncCommand::Variant& v) {
    if (std::holds_alternative<SyncCommand::CancelSignIn>(v)) return "cancel";
    if (std::holds_alternative<SyncCommand::SyncAll>(v)) return "sync all";
    // Both kinds of sign-in are the same command; its device_code flag tells them apart.
    if (auto* s = std::get_if<SyncCommand::SignIn>(&v))
      return s->device_code ? "sign in code" : "sign in browser";
    return "other";
  }
  bool showing_code() const {
    return app.actions.sign_in_progress &&
           std::holds_alternative<SignInProgress::Code>(app.actions.sign_in_progress->form);
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& t : app.toasts) out.push_back(t.text);
    return out;
  }

  static inline Fake* fake = nullptr;
  util::Sender<SyncCommand> worker_tx;
  // The worker reads this member through the captured `this`, so it must live until the join in
  // TearDown.
  util::Receiver<SyncCommand> worker_rx;
  std::thread worker;
  util::Receiver<SyncCommand> app_rx;
  ui::testing::FakeHost host;
  mod::App app;
  std::vector<std::string> sent;
  std::string old_path;
};

TEST_F(SignInThroughTheWorker, ACodeIsCopiedAndOpenedAndSigningInClosesSettings) {
  fake->script(kDeviceCode, {{200, kCodeAnswer}});
  // The first poll is told to wait and the second gets the tokens, so the job has to keep polling
  // after "authorization_pending".
  fake->script(kToken,
               {{400, R"({"error":"authorization_pending"})"},
                {200, R"({"access_token":"AT-ui","refresh_token":"RT-ui","expires_in":3600})"}});
  fake->script("GET graph.microsoft.com/v1.0/me",
               {{200, R"({"mail":"ann@corp.example","displayName":"Ann"})"}});
  // Opened beforehand so that the sign-in can be seen to close it.
  app.settings_open = true;
  mod::start_sign_in(app, true);
  // The progress appears at once in its initial form, before the worker has been sent anything.
  EXPECT_EQ(app.actions.sign_in_progress, SignInProgress{});
  // The second condition ends the wait early if the sign-in fails; the assertion after it then
  // tells which of the two happened.
  ASSERT_TRUE(run_until([&] { return showing_code() || !app.actions.sign_in_progress; }));
  ASSERT_TRUE(showing_code());
  EXPECT_EQ(app.actions.sign_in_progress,
            (SignInProgress{SignInProgress::Code{"XYZ-42", "https://microsoft.com/devicelogin"}}));
  EXPECT_EQ(host.clipboard_writes, std::vector<std::string>{"XYZ-42"});
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://microsoft.com/devicelogin"});

  ASSERT_TRUE(run_until([&] { return !app.actions.sign_in_progress; }));
  // "sync all" is the App's own answer to the successful sign-in, so it follows the first command
  // without the test asking for it.
  ASSERT_TRUE(run_until([&] { return sent.size() >= 2; }));
  EXPECT_EQ(sent, (std::vector<std::string>{"sign in code", "sync all"}));
  EXPECT_FALSE(app.settings_open);
  EXPECT_EQ(toasts(), std::vector<std::string>{"Signed in to Microsoft 365"});
  EXPECT_FALSE(app.actions.sign_in_error);
  EXPECT_TRUE(mod::signed_in(app));
  // The worker wrote this mailbox from the address in the scripted /me answer.
  auto boxes = *store::list_mailboxes(*db);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].address, "ann@corp.example");
}

TEST_F(SignInThroughTheWorker, AFailureIsKeptForTheConnectionPage) {
  fake->script(
      kDeviceCode,
      {{400, R"({"error":"invalid_client","error_description":"AADSTS700016: no app."})"}});
  app.settings_open = true;
  mod::start_sign_in(app, true);
  ASSERT_TRUE(run_until([&] { return !app.actions.sign_in_progress; }));
  ASSERT_TRUE(app.actions.sign_in_error);
  EXPECT_NE(app.actions.sign_in_error->find("AADSTS700016"), std::string::npos)
      << *app.actions.sign_in_error;
  ASSERT_EQ(app.toasts.size(), 1u);
  EXPECT_EQ(app.toasts[0].kind, mod::ToastKind::Error);
  // The toast puts a lead-in before the same text that is kept for the page, so the two cannot
  // differ.
  EXPECT_EQ(app.toasts[0].text, "Sign-in failed: " + *app.actions.sign_in_error);
  EXPECT_TRUE(app.settings_open);  // the page shows the failure
  // No "sync all" after a failure.
  EXPECT_EQ(sent, std::vector<std::string>{"sign in code"});
}

TEST_F(SignInThroughTheWorker, AnOrganisationThatMustApproveShowsTheLinkAndTryAgainUsesTheBrowser) {
  fake->script(kDeviceCode, {{200, kCodeAnswer}});
  // The two literals join into one JSON text. This consent error gets its own form with a link for
  // an administrator; it is not treated as a failed sign-in, which is why no toast appears below.
  fake->script(kToken, {{400, R"({"error":"invalid_grant","error_description":"AADSTS65001: )"
                              R"(The user or administrator has not consented to use the app."})"}});
  mod::start_sign_in(app, true);
  // Looks the form up anew on each call, as a pointer kept from earlier would dangle once the
  // progress changes.
  auto approval = [&]() -> const SignInProgress::AdminApproval* {
    if (!app.actions.sign_in_progress) return nullptr;
    return std::get_if<SignInProgress::AdminApproval>(&app.actions.sign_in_progress->form);
  };
  ASSERT_TRUE(run_until([&] { return approval() != nullptr; }));
  EXPECT_NE(approval()->link.find("adminconsent"), std::string::npos) << approval()->link;
  EXPECT_NE(approval()->details.find("AADSTS65001"), std::string::npos) << approval()->details;
  EXPECT_TRUE(app.toasts.empty());

  SignInRequests again;
  again.try_again = true;
  // The last argument says whether the window was closed; here it stays open and the request comes
  // from its button.
  apply_sign_in_requests(app, again, false);
  EXPECT_EQ(app.actions.sign_in_progress, SignInProgress{});
  ASSERT_TRUE(run_until([&] { return sent.size() >= 2; }));
  // The first attempt used a code, yet trying again goes through the browser. That sign-in is
  // still waiting when the test ends, and TearDown cancels it.
  EXPECT_EQ(sent, (std::vector<std::string>{"sign in code", "sign in browser"}));
}

// The browser sign-in waits on its loopback listener until cancelled; the
// cancel arrives before the code sign-in, so the browser one gives up
// quietly and the code one runs to the end.
TEST_F(SignInThroughTheWorker, UseACodeInsteadStopsTheBrowserSignInFirst) {
  fake->script(kDeviceCode, {{200, kCodeAnswer}});
  fake->script(kToken,
               {{200, R"({"access_token":"AT-ui","refresh_token":"RT-ui","expires_in":3600})"}});
  fake->script("GET graph.microsoft.com/v1.0/me",
               {{200, R"({"mail":"ann@corp.example","displayName":"Ann"})"}});

  mod::start_sign_in(app, false);
  auto browser = [&]() -> const SignInProgress::Browser* {
    if (!app.actions.sign_in_progress) return nullptr;
    return std::get_if<SignInProgress::Browser>(&app.actions.sign_in_progress->form);
  };
  ASSERT_TRUE(run_until([&] { return browser() != nullptr; }));
  // rfind with position 0 can match at the start alone, so this checks that the link begins with
  // the sign-in address.
  EXPECT_EQ(browser()->url.rfind(
                "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?", 0),
            0u);

  SignInRequests code;
  code.use_code = true;
  apply_sign_in_requests(app, code, false);
  ASSERT_TRUE(run_until([&] { return !app.actions.sign_in_progress; }));
  // The channel keeps its order, so the worker receives the cancel ahead of the code sign-in.
  EXPECT_EQ(sent,
            (std::vector<std::string>{"sign in browser", "cancel", "sign in code", "sync all"}));
  // The browser sign-in that was given up leaves no error behind, and the single toast below
  // belongs to the code sign-in.
  EXPECT_FALSE(app.actions.sign_in_error);
  EXPECT_EQ(toasts(), std::vector<std::string>{"Signed in to Microsoft 365"});
}

// A cancelled sign-in reports nothing: the window clears its own progress.
TEST_F(SignInThroughTheWorker, ClosingTheWindowEndsTheWaitingSignIn) {
  mod::start_sign_in(app, false);
  ASSERT_TRUE(run_until([&] {
    return app.actions.sign_in_progress &&
           std::holds_alternative<SignInProgress::Browser>(app.actions.sign_in_progress->form);
  }));
  // No button was pressed and the window was closed. The progress is gone straight after the call,
  // without waiting for the worker.
  apply_sign_in_requests(app, {}, true);
  EXPECT_FALSE(app.actions.sign_in_progress);
  // The listener gives up once it sees the cancel; a sign-in started after
  // it is the only one that reports.
  fake->script(kDeviceCode, {{200, kCodeAnswer}});
  // An expired code makes the second sign-in fail, which gives exactly one error toast. A report
  // from the cancelled sign-in would add another and break the count below.
  fake->script(kToken, {{400, R"({"error":"expired_token"})"}});
  mod::start_sign_in(app, true);
  ASSERT_TRUE(run_until([&] { return !app.actions.sign_in_progress; }));
  EXPECT_EQ(sent, (std::vector<std::string>{"sign in browser", "cancel", "sign in code"}));
  ASSERT_EQ(app.toasts.size(), 1u);
  EXPECT_EQ(app.toasts[0].kind, mod::ToastKind::Error);
}

}  // namespace
}  // namespace ui::dialogs
