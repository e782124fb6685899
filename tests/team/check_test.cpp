// `tamsivane team-check` as a process: its own data folder, the test trust
// from the environment, and the team fake of this process answering it.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "settings/sign_in.hpp"
#include "support.hpp"
#include "team/team.hpp"

namespace team_test {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TeamCheck : public TeamSuite {
 protected:
  void SetUp() override {
    TeamSuite::SetUp();
    db.reset();
    graph.reset();
    std::filesystem::remove(dir->path() / "tokens.json");
    settings::SignInConfig config;
    config.mode = "m365";
    ASSERT_TRUE(settings::save_config(config, dir->path()).ok());
    // The program reads the token file without a key store here: unsealed.
    save_id_token(*graph_over(dir->path(), false), id_token);
  }

  Outcome run(const TeamFake& fake) {
    const auto out = dir->path() / "out.txt", err = dir->path() / "err.txt";
    const std::string command = "env -u DBUS_SESSION_BUS_ADDRESS TAMSIVANE_DATA_DIR='" +
                                dir->path().string() + "' TAMSIVANE_TEST_CA='" +
                                graph_test::certs() + "/ca.pem' TAMSIVANE_TEST_CONNECT_TO='" +
                                fake.connect_to() + "' '" TAMSIVANE_PROGRAM "' team-check >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text(out);
    // Every connecting command notes the test trust first; the rest is ours.
    std::istringstream lines(read_text(err));
    for (std::string line; std::getline(lines, line);)
      if (line.find("Test trust settings are in force") == std::string::npos) r.err += line + "\n";
    // The token file's bearer never reaches the output.
    EXPECT_EQ(r.out.find(id_token), std::string::npos);
    EXPECT_EQ(r.err.find(id_token), std::string::npos);
    return r;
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
