// The guided set-up's state: reports of earlier checks never shown, the
// order of a check's steps, the ready rule, waiting and TAMSIVANE_SETUP.
#include "ui/ai_setup_ui/setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "scratch.hpp"
#include "ui/ai_ui/connection.hpp"

namespace ui::ai_setup_ui {
namespace {

using ai_engines::EngineKind;
using assist_test::Scratch;
using selftest::SetupReport;

// Diagnostics that report what the test decides and count what ran.
struct Fakes {
  // Static, because the diagnostics lambdas capture nothing and can reach the test's data only
  // through the class. This lock guards the report and both counters while a check may still be
  // using them.
  static inline std::mutex lock;
  static inline SetupReport found;
  static inline int models = 0, probes = 0;
  // Static values outlive a test, so each construction clears the report and both counters;
  // without that a test would count the probes of the one before it.
  Fakes() {
    std::lock_guard l(lock);
    found = {};
    models = probes = 0;
    set_diagnostics({[](EngineKind kind, const auto&, const auto&) {
                       std::lock_guard l(lock);
                       SetupReport r = found;
                       // The canned report never names an engine, so the kind asked for is stamped
                       // on here. Otherwise the ready rule would judge a ClaudeApi check by the
                       // default kind's condition.
                       r.kind = kind;
                       return r;
                     },
                     [](auto, const auto&, const auto&) {
                       std::lock_guard l(lock);
                       ++models;
                       return selftest::ModelCheck{selftest::ModelCheck::Kind::Allowed, 2, ""};
                     },
                     [](auto, const auto&, const auto&, const auto&) {
                       std::lock_guard l(lock);
                       ++probes;
                       return selftest::ProbeState{selftest::ProbeState::Kind::Answered, "M"};
                     }});
  }
  // Construct Fakes after Scratch in a test: it is then destroyed first, and the diagnostics are
  // reset while the app still exists.
  ~Fakes() { set_diagnostics({}); }
};

// Polls until the open check has sent its final report.
void settle(mod::App& app) {
  // Real time, not the fake host's clock. After 10 seconds the loop gives up silently, so a stuck
  // check shows up in the caller's next expectation.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    poll_setup(app);
    if (!app.assist.setup->checking) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
}

TEST(ReadyRule, EachEngineItsOwnCondition) {
  SetupReport gateway;
  EXPECT_FALSE(ready_for_test(gateway));
  gateway.ylvan_signed_in = "";
  EXPECT_TRUE(ready_for_test(gateway));
  // An expired sign-in blocks the gateway even with an account present, a manual gateway outweighs
  // the expiry, and a policy refusal outweighs both.
  gateway.sign_in_expired = true;
  EXPECT_FALSE(ready_for_test(gateway));
  gateway.manual_gateway = true;
  EXPECT_TRUE(ready_for_test(gateway));
  gateway.policy_refusal = "No.";
  EXPECT_FALSE(ready_for_test(gateway));

  SetupReport tool;
  tool.kind = EngineKind::CodexSubscription;
  tool.installs.resize(2);
  tool.installs[0].account = "a@b";
  tool.installs[1].account = "c@d";
  // Install 0 is selected and has an account, yet an open choice still blocks the test. Index 5
  // further down lies outside the two installs and must count as not ready.
  tool.choice_needed = true;
  tool.selected = 0;
  EXPECT_FALSE(ready_for_test(tool));  // two installs, no choice made
  tool.choice_needed = false;
  EXPECT_TRUE(ready_for_test(tool));
  tool.selected = 5;
  EXPECT_FALSE(ready_for_test(tool));  // no such install

  SetupReport key;
  key.kind = EngineKind::ClaudeApi;
  EXPECT_FALSE(ready_for_test(key));
  key.key_source = "environment";
  EXPECT_TRUE(ready_for_test(key));
}

TEST(SetupChecks, ARefusedEngineStopsAfterGatheringAndAReadyOneIsProbed) {
  Scratch s;
  Fakes fakes;
  {
    std::lock_guard l(Fakes::lock);
    Fakes::found.policy_refusal = "Your organization doesn't allow this engine.";
  }
  // Opening a set-up starts its first check by itself, so there is no start_check call here. The
  // refusal leaves the engine not ready, which is why neither counter moves.
  open_setup(s.app, EngineKind::ClaudeApi);
  settle(s.app);
  EXPECT_EQ(s.app.assist.setup->report.policy_refusal,
            "Your organization doesn't allow this engine.");
  EXPECT_EQ(Fakes::models, 0);
  EXPECT_EQ(Fakes::probes, 0);

  {
    std::lock_guard l(Fakes::lock);
    Fakes::found = {};
    Fakes::found.key_source = "saved";
  }
  // Runs a second check on the same open set-up. The saved key now satisfies the ClaudeApi
  // condition, so the model and probe steps run and their canned answers reach the report.
  start_check(s.app);
  settle(s.app);
  EXPECT_EQ(s.app.assist.setup->report.probe.kind, selftest::ProbeState::Kind::Answered);
  EXPECT_EQ(s.app.assist.setup->report.models.count, 2u);
  EXPECT_EQ(Fakes::probes, 1);
}

TEST(SetupChecks, ReportsOfAnEarlierCheckOrSetUpAreNeverShown) {
  Scratch s;
  // Built by hand rather than with open_setup, so that no real check runs and the test holds the
  // sending end of the channel.
  s.app.assist.setup = new_setup(EngineKind::Gateway, s.host.now());
  auto& state = *s.app.assist.setup;
  auto [tx, rx] = util::make_channel<mod::SetupMessage>();
  state.rx = std::move(rx);
  // Generation 2 is the check in progress, which makes a report tagged 1 a leftover from an
  // earlier one.
  state.generation = 2;
  state.checking = true;
  SetupReport stale, current;
  stale.ylvan_signed_in = "stale";
  current.ylvan_signed_in = "current";
  // The last argument marks a report as final. Even a final report of generation 1 must neither be
  // shown nor end the check of generation 2.
  send_report(tx, 1, {}, stale, true);
  poll_setup(s.app);
  EXPECT_FALSE(state.report.ylvan_signed_in);
  EXPECT_TRUE(state.checking);
  send_report(tx, 2, {}, current, false);
  poll_setup(s.app);
  EXPECT_EQ(state.report.ylvan_signed_in, "current");
  EXPECT_TRUE(state.checking);

  // A fresh set-up takes a new channel: the old one's report is lost.
  Fakes fakes;
  open_setup(s.app, EngineKind::Gateway);
  // The new set-up's first check is also generation 1, so the number alone would let this report
  // through. Only the replaced channel keeps it out.
  send_report(tx, 1, {}, stale, true);
  settle(s.app);
  EXPECT_NE(s.app.assist.setup->report.ylvan_signed_in, "stale");
}

TEST(SetupWaiting, RechecksAtMostEveryFourSecondsUntilReadyOrTimeUp) {
  Scratch s;
  // The canned report stays empty, so the gateway never becomes ready by itself and the waiting
  // goes on.
  Fakes fakes;
  open_setup(s.app, EngineKind::Gateway);
  settle(s.app);
  EXPECT_EQ(s.app.assist.setup->generation, 1u);
  start_waiting(s.app);
  // Three of the four seconds have passed: no new check starts, and a repaint is requested for the
  // one second left.
  s.host.advance(std::chrono::seconds(3));
  poll_setup(s.app);
  EXPECT_EQ(s.app.assist.setup->generation, 1u);
  EXPECT_EQ(s.host.delayed_repaints.back(), std::chrono::seconds(1));
  s.host.advance(std::chrono::seconds(1));
  poll_setup(s.app);
  EXPECT_EQ(s.app.assist.setup->generation, 2u);
  settle(s.app);
  s.host.advance(std::chrono::seconds(4));
  poll_setup(s.app);
  EXPECT_EQ(s.app.assist.setup->generation, 3u);
  settle(s.app);

  // With the 8 seconds already advanced this is 908 seconds of waiting, past the time allowed. The
  // poll clears the deadline, and 8 seconds later still no fourth check has begun.
  s.host.advance(std::chrono::seconds(900));
  poll_setup(s.app);
  EXPECT_FALSE(s.app.assist.setup->deadline);
  s.host.advance(std::chrono::seconds(8));
  poll_setup(s.app);
  EXPECT_EQ(s.app.assist.setup->generation, 3u);

  // Ready ends the waiting at once.
  start_waiting(s.app);
  s.app.assist.setup->report.manual_gateway = true;
  poll_setup(s.app);
  EXPECT_FALSE(s.app.assist.setup->deadline);
}

TEST(SetupOnOpen, AnUnknownEngineOpensTheGateway) {
  Scratch s;
  Fakes fakes;
  s.app.assist.setup_on_open = ai_engines::parse_engine("no-such-engine");
  open_requested_setup(s.app);
  ASSERT_TRUE(s.app.assist.setup);
  EXPECT_EQ(s.app.assist.setup->kind, EngineKind::Gateway);
  EXPECT_FALSE(s.app.assist.setup_on_open);
  // Lets the check finish while the fakes are still installed.
  settle(s.app);
}

}  // namespace
}  // namespace ui::ai_setup_ui
