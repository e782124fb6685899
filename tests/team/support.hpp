// What the team tests share: one team fake and one identity fake for the
// whole run, the process-wide trust record pointing at both, and a
// signed-in Microsoft 365 client over a sealed token file in a scratch
// folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fake.hpp"
#include "graph_client/client.hpp"
#include "secrets/key_store.hpp"
#include "store/store.hpp"
#include "util/json.hpp"
#include "util/temp_dir.hpp"

namespace team_test {

inline int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline constexpr const char* kTokenRoute =
    "POST login.microsoftonline.com/organizations/oauth2/v2.0/token";

// The token endpoint's answer carrying this ID token.
inline std::string token_answer(const std::string& id_token) {
  return R"({"access_token":"AT-team-test","refresh_token":"RT-team-test","expires_in":3600,)"
         R"("id_token":")" +
         id_token + "\"}";
}

// The fakes of the whole run, made on first use; the process-wide trust
// record sends both services' names to them.
struct Fakes {
  TeamFake team;
  graph_test::Fake identity;
  Fakes() { http::set_test_trust(team.trust(identity.port())); }
};
inline Fakes& fakes() {
  static Fakes shared;
  return shared;
}

// The tokens.json of a signed-in user, sealed with a fixed test key.
inline std::shared_ptr<graph::GraphBackend> graph_over(const std::filesystem::path& dir,
                                                       bool sealed = true) {
  graph::GraphOptions options;
  secrets::KeyStore::Key key{};
  key[0] = 7;
  if (sealed) options.sealer = graph::key_store_sealer(secrets::fixed_key_store(key));
  auto g = graph::GraphBackend::create("", "", dir / "tokens.json", std::move(options));
  EXPECT_TRUE(g.ok());
  return g.ok() ? *g : nullptr;
}

inline void save_id_token(graph::GraphBackend& g, const std::string& token) {
  ASSERT_TRUE(graph::save_tokens(g, *util::json::parse(token_answer(token))).ok());
}

class TeamSuite : public ::testing::Test {
 protected:
  TeamSuite() : team(&fakes().team), identity(&fakes().identity) {}

  void SetUp() override {
    auto made = util::TempDir::create("tv-team");
    ASSERT_TRUE(made.ok());
    dir = std::make_unique<util::TempDir>(std::move(*made));
    auto opened = store::open((dir->path() / "cache-m365.db").string());
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    db = std::make_unique<store::Store>(std::move(*opened));
    ASSERT_TRUE(store::set_setting(*db, "team_url", kTeamUrl).ok());
    team->reset();
    identity->clear();
    id_token = unsigned_jwt(now_seconds() + 1'000'000);
    team->expect_token(id_token);
    graph = make_graph();
    sign_in(id_token);
  }

  std::shared_ptr<graph::GraphBackend> make_graph() { return graph_over(dir->path()); }
  void sign_in(const std::string& token) { save_id_token(*graph, token); }

  TeamFake* team;
  graph_test::Fake* identity;
  std::unique_ptr<util::TempDir> dir;
  std::unique_ptr<store::Store> db;
  std::shared_ptr<graph::GraphBackend> graph;
  std::string id_token;
};

}  // namespace team_test
