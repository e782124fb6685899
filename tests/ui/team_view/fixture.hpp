// A headless App over the actions' scratch cache, in Microsoft 365 mode
// (a client whose ID token is fixed) or in demo mode, with the team
// service's fake reached as https://team.example.test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "store/bodies.hpp"
#include "team/fake.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/team_jobs/jobs.hpp"

namespace ui::team_ui::testing {

inline constexpr const char* kToken = "id-token-of-the-team-ui-tests";

class FixedToken : public engine::GraphClient {
 public:
  bool is_signed_in() const override { return true; }
  util::Result<std::string> id_token() override { return std::string(kToken); }
};

inline team_test::TeamFake& fake() {
  static team_test::TeamFake shared;
  return shared;
}

class TeamApp : public mod::testing::Actions {
 protected:
  // Shared with the jobs, which may outlive a test.
  std::shared_ptr<std::atomic<int>> repaints_ = std::make_shared<std::atomic<int>>(0);
  void SetUp() override {
    Actions::SetUp();
    http::set_test_trust(fake().trust());
    fake().expect_token(kToken);
    fake().reset();
    ASSERT_TRUE(store::set_setting(db(), "team_url", team_test::kTeamUrl).ok());
    app_.config.mode = "m365";
    app_.graph = std::make_shared<FixedToken>();
    app_.repaint = [r = repaints_] { ++*r; };
  }
  // One fake serves the run: a job still on its way would reach it during
  // the next test. Each job holds a sending end of the team channel, so the
  // channel closes once the last one is done (ten seconds at most).
  void TearDown() override {
    app_.team.sender.reset();
    for (int i = 0; i < 1000; ++i)
      if (app_.team.receiver.recv_for(std::chrono::milliseconds(10)).closed()) break;
    Actions::TearDown();
  }
  void demo() {
    app_.config.mode = "demo";
    app_.graph.reset();
  }

  // Drains the team channel until `done` holds (ten seconds at most).
  template <class Pred>
  bool settle(Pred done) {
    for (int i = 0; i < 1000; ++i) {
      drain_team_events(app_);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits until the fake has seen `n` requests.
  bool seen(size_t n) {
    return settle([&] { return fake().seen().size() >= n; });
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& s : fake().seen()) out.push_back(s.method + " " + s.target);
    return out;
  }
  void body(const std::string& id, const std::string& html, const std::string& text) {
    store::MessageBody b;
    b.message_id = id;
    b.is_html = !html.empty();
    b.content = html.empty() ? text : html;
    b.text = text;
    ASSERT_TRUE(store::put_body(db(), b).ok());
  }
};

}  // namespace ui::team_ui::testing
