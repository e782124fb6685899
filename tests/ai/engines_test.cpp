// Engine kinds, vendor addresses and sentences, and the managed policy.
#include <gtest/gtest.h>

#include "ai/support.hpp"
#include "ai_engines/engines.hpp"
#include "signatures/signatures.hpp"
#include "util/temp_dir.hpp"

namespace {

using ai_engines::EngineKind;
using ai_test::ScopedEnv;

TEST(engines, parse_engine) {
  const std::pair<std::string, EngineKind> cases[] = {
      {"  codex-api \n", EngineKind::CodexApi},
      {"CODEX-API", EngineKind::Gateway},
      {"openai", EngineKind::Gateway},
      {"", EngineKind::Gateway},
      {"claude-subscription", EngineKind::ClaudeSubscription},
      {"codex-subscription", EngineKind::CodexSubscription},
      {"claude-api", EngineKind::ClaudeApi},
      {"gateway", EngineKind::Gateway},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ai_engines::parse_engine(in), want) << in;
  EXPECT_EQ(ai_engines::model_setting_key(EngineKind::CodexApi), "ai_model:codex-api");
  EXPECT_EQ(ai_engines::model_setting_key(EngineKind::Gateway), "ai_model");
}

TEST(engines, api_base_from_the_environment) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
      {"http://127.0.0.1:1", "http://127.0.0.1:1"},
      {"http://localhost:8080/v1", "https://api.openai.com/v1"},
      {"https://127.0.0.1:8080/v1", "https://api.openai.com/v1"},
      {"http://127.0.0.1", "https://api.openai.com/v1"},
      {R"(http://127.0.0.1:1\@evil.example:8080/v1)", "https://api.openai.com/v1"},
      {"http://127.0.0.1:8080@evil.example/v1", "https://api.openai.com/v1"},
      {"http://127.0.0.1:99999/v1", "https://api.openai.com/v1"},
      {std::nullopt, "https://api.openai.com/v1"},
  };
  for (const auto& [value, want] : cases) {
    ScopedEnv env("TAMSIVANE_OPENAI_BASE", value);
    ScopedEnv other("TAMSIVANE_ANTHROPIC_BASE", "http://127.0.0.1:9/x");
    EXPECT_EQ(ai_engines::api_base(EngineKind::CodexApi), want);
    EXPECT_EQ(ai_engines::api_base(EngineKind::CodexSubscription), want);
    EXPECT_EQ(ai_engines::api_base(EngineKind::ClaudeApi), "http://127.0.0.1:9/x");
  }
  ScopedEnv none("TAMSIVANE_ANTHROPIC_BASE", std::nullopt);
  EXPECT_EQ(ai_engines::api_base(EngineKind::Gateway), "https://api.anthropic.com/v1");
}

TEST(engines, status_error) {
  struct Case {
    EngineKind kind;
    long status;
    std::string text;
  };
  const Case cases[] = {
      {EngineKind::CodexApi, 402, "OpenAI couldn't complete the request (error 402)."},
      {EngineKind::CodexApi, 503, "OpenAI answered with an error (HTTP 503). Try again later."},
      {EngineKind::ClaudeApi, 500, "Anthropic answered with an error (HTTP 500). Try again later."},
      {EngineKind::ClaudeApi, 403, "Anthropic didn't accept that API key."},
      {EngineKind::ClaudeApi, 401, "Anthropic didn't accept that API key."},
      {EngineKind::ClaudeApi, 404, "Anthropic doesn't offer that model to this key. Pick another."},
      {EngineKind::CodexApi, 429, "OpenAI is rate limiting this key, or it has run out of credit."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ai_engines::status_error(c.kind, c.status).message(), c.text) << c.status;
  // No answer: the HTTP client's words tell a time-out from a lost connection.
  const std::pair<const char*, const char*> transports[] = {
      {"Could not resolve host: api.anthropic.com",
       "Couldn't reach Anthropic. Check your connection and try again."},
      {"Operation timed out after 300001 milliseconds with 0 bytes received",
       "Anthropic didn't answer in time."},
      {"Connection timed out after 15001 milliseconds", "Anthropic didn't answer in time."},
  };
  for (const auto& [transport, text] : transports) {
    auto failed =
        ai_engines::check_response(EngineKind::ClaudeApi, util::connection_error(transport));
    EXPECT_EQ(failed.error().message(), text) << transport;
    EXPECT_EQ(failed.error().kind(), util::ErrorKind::Connection) << transport;
  }
}

TEST(engines, pick_model) {
  const std::vector<ai::ModelEntry> ab{{"a", "A"}, {"b", "B"}};
  EXPECT_EQ(ai_engines::pick_model(ab, "b"), "b");
  EXPECT_EQ(ai_engines::pick_model(ab, "c"), "a");
  EXPECT_EQ(ai_engines::pick_model(ab, std::nullopt), "a");
  EXPECT_EQ(ai_engines::pick_model({}, "a"), std::nullopt);
}

class policy : public ::testing::Test {
 protected:
  void SetUp() override {
    signatures::set_policy_clock([this] { return now_ += 100; });  // never cached
  }
  void features(const std::string& json) {
    ai_test::write_file(dir_.path() / "cache" / "managed.json",
                        R"({"config":{"features":)" + json + "}}");
  }
  util::TempDir dir_;
  int64_t now_ = 1'000'000;
  ScopedEnv ylvan_{"TAMSIVANE_YLVAN_DIR", dir_.path().string()};
  ScopedEnv policy_{"TAMSIVANE_POLICY", std::nullopt};
};

TEST_F(policy, managed_features) {
  const std::string gateway = "Your organization requires the Ylvan gateway.";
  const std::string no_api = "Your organization doesn't allow direct API keys.";
  const std::string no_sub = "Your organization doesn't allow subscription accounts.";
  using E = EngineKind;
  struct Case {
    std::string features;
    E kind;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {R"({"compliance_profile":"ReGulated","subscriptionEngines":false})", E::Gateway,
       std::nullopt},
      {R"({"compliance_profile":"ReGulated"})", E::ClaudeApi, gateway},
      {R"({"compliance_profile":"strict"})", E::CodexSubscription, gateway},
      {R"({"compliance_profile":"regulated "})", E::ClaudeApi, std::nullopt},
      {R"({"subscriptionAccounts":false})", E::ClaudeSubscription, no_sub},
      {R"({"subscriptionAccounts":false})", E::CodexSubscription, no_sub},
      {R"({"subscriptionAccounts":false})", E::ClaudeApi, std::nullopt},
      {R"({"directApiAccounts":false})", E::CodexApi, no_api},
      {R"({"directApiAccounts":false})", E::ClaudeSubscription, std::nullopt},
      {R"({"directApiAccounts":"false"})", E::CodexApi, std::nullopt},
      {R"({"subscriptionEngines":false})", E::ClaudeApi, gateway},
      {R"({"externalEngines":false,"directApiAccounts":false})", E::CodexApi, gateway},
      {R"({"externalEngines":true})", E::CodexApi, std::nullopt},
      {R"(null)", E::CodexApi, std::nullopt},
  };
  for (const auto& c : cases) {
    features(c.features);
    EXPECT_EQ(ai_engines::check_policy(c.kind), c.want) << c.features;
  }
  std::filesystem::remove_all(dir_.path() / "cache");
  EXPECT_EQ(ai_engines::check_policy(E::CodexApi), std::nullopt);
}

TEST_F(policy, gateway_only_names_the_it_department) {
  const auto file = dir_.path() / "policy.json";
  ai_test::write_file(file, R"({"AIGatewayOnly":true})");
  ScopedEnv named("TAMSIVANE_POLICY", file.string());
  features(R"({"directApiAccounts":false})");
  EXPECT_EQ(ai_engines::check_policy(EngineKind::CodexApi),
            "Your IT department allows only the Ylvan gateway.");
  EXPECT_EQ(ai_engines::check_policy(EngineKind::Gateway), std::nullopt);
}

}  // namespace
