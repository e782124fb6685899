// `tamsivane team-check` as a process: its own data folder, the test trust
// from the environment, and the team fake of this process answering it.
#include "program.hpp"
#include "settings/sign_in.hpp"
#include "team/team.hpp"

namespace team_test {
namespace {

class TeamCheck : public TeamSuite {
 protected:
  void SetUp() override {
    TeamSuite::SetUp();
    db.reset();
    graph.reset();
    sign_in_folder(dir->path(), id_token);
  }

  Outcome run(const TeamFake& fake) {
    return run_program(dir->path(), fake, "team-check", id_token);
  }
  void set(std::string_view key, std::string_view value) {
    auto cache = store::open((dir->path() / "cache-m365.db").string());
    ASSERT_TRUE(cache.ok());
    ASSERT_TRUE(store::set_setting(*cache, key, value).ok());
  }
};

TEST_F(TeamCheck, PrintsTheAddressTheUserAndTheSwitch) {
  Outcome r = run(*team);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "team service: https://team.example.test\n"
            "signed in as me@example.test (team Support)\n"
            "read statuses: off\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(team->seen().size(), 1u);
  EXPECT_EQ(team->seen()[0].target, "/api/me");
  EXPECT_EQ(team->seen()[0].bearer, "Bearer " + id_token);

  // Anything but exactly "1" is off; an empty reply shows "?".
  for (const auto& [value, shown] : std::vector<std::pair<std::string, std::string>>{
           {"1", "on"}, {"true", "off"}, {"1 ", "off"}}) {
    set("read_statuses", value);
    team->fault("GET /api/me", {200, "{}"});
    r = run(*team);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "team service: https://team.example.test\n"
              "signed in as ? (team ?)\n"
              "read statuses: " +
                  shown + "\n")
        << value;
  }
}

TEST_F(TeamCheck, Failures) {
  // The service's own error text.
  team->fault("GET /api/me", {403, R"({"error":"This account is in no team"})"});
  Outcome r = run(*team);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "team service: https://team.example.test\n");
  EXPECT_EQ(r.err, "This account is in no team\n");
  team->clear_faults();

  // A certificate for another name.
  {
    TeamFake stranger("stranger");
    r = run(stranger);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "team service: https://team.example.test\n");
    EXPECT_NE(r.err, "");
    EXPECT_TRUE(stranger.seen().empty());
  }

  // No tokens: nothing is asked.
  team->forget();
  std::filesystem::remove(dir->path() / "tokens.json");
  r = run(*team);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "team service: https://team.example.test\n");
  EXPECT_EQ(r.err, "Not signed in\n");
  EXPECT_TRUE(team->seen().empty());
}

// The demo account's cache, and still a real request with the saved sign-in.
TEST_F(TeamCheck, DemoModeAsksTheServiceToo) {
  ASSERT_TRUE(settings::save_config(settings::SignInConfig{}, dir->path()).ok());
  {
    auto cache = store::open((dir->path() / "cache-demo.db").string());
    ASSERT_TRUE(cache.ok());
    ASSERT_TRUE(store::set_setting(*cache, "team_url", "https://team.example.test/").ok());
    ASSERT_TRUE(store::set_setting(*cache, "read_statuses", "1").ok());
  }
  Outcome r = run(*team);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "team service: https://team.example.test\n"
            "signed in as me@example.test (team Support)\n"
            "read statuses: on\n");
}

TEST_F(TeamCheck, TheDefaultAddressWhenNoneIsSet) {
  std::filesystem::remove(dir->path() / "tokens.json");  // never reach the real service
  for (const char* setting : {"unset", "http://team.example.test"}) {
    if (setting == std::string("unset"))
      std::filesystem::remove(dir->path() / "cache-m365.db");
    else
      set("team_url", setting);
    Outcome r = run(*team);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "team service: " + std::string(team::kDefaultBaseUrl) + "\n") << setting;
    EXPECT_EQ(r.err, "Not signed in\n");
  }
}

}  // namespace
}  // namespace team_test
