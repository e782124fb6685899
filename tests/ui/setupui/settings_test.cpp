// Settings ▸ Assistant in headless frames: the switch, the privacy line, the
// engine options under a policy, the refresh after five minutes, the model
// rows and what the section draws for each engine.
#include "ui/ai_ui/assistant_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "ai/gateway.hpp"
#include "followup/auto_drafts.hpp"
#include "secrets/file.hpp"
#include "secrets/key_store.hpp"
#include "store/store.hpp"
#include "tags/autolabel.hpp"
#include "ui/ai_ui/scratch.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ai_ui {
namespace {

using ai_engines::EngineKind;
using assist_test::Scratch;

constexpr const char* kSwitch = "Summarize threads and draft replies with AI";

// A section whose connection was checked just now, so no check starts.
struct Section {
  Scratch s;
  testing::TestWindow w;
  Section() { s.app.assist.connection.started = s.host.now(); }
  std::function<void()> draw() {
    return [this] { assistant_settings(s.app); };
  }
  void frame() { w.frame(draw()); }
  std::optional<std::string> setting(const char* key) {
    return store::get_setting(*s.app.store, key);
  }
  void managed(const char* features) {
    const auto dir = s.dir.path() / "ylvan" / "cache";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "managed.json") << R"({"config":{"features":)" << features << "}}";
  }
};

TEST(AssistantSettings, TheSwitchReadsOnUnlessExactlyZero) {
  struct Case {
    std::optional<std::string> stored;
    bool on;
  };
  const Case cases[] = {{"0", false}, {"false", true}, {"00", true}, {"", true},
                        {std::nullopt, true}, {"1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    Section t;
    if (c.stored) t.s.set("ai_enabled", *c.stored);
    t.frame();
    EXPECT_TRUE(t.w.find(kSwitch));
    // The privacy line is drawn either way; "Run with" only when on.
    EXPECT_EQ(t.w.find("Run with") != nullptr, c.on);
    EXPECT_EQ(t.w.find("Model") != nullptr, c.on);
    EXPECT_EQ(t.w.find("Guided setup\xe2\x80\xa6") != nullptr, c.on);
    EXPECT_TRUE(t.w.find(privacy_line(EngineKind::Gateway, false)));
  }
}

// An API key saved without a Secret Service is kept unsealed: the page says
// so in standard error's words, once.
TEST(AssistantSettings, AKeyStoredUnsealedIsSaid) {
  Section t;
  secrets::set_default_key_store(secrets::fixed_key_store(std::nullopt));
  ASSERT_TRUE(ai::save_api_key(t.s.app.data_dir, "anthropic", "sk-ant-1").ok());
  secrets::set_default_key_store(nullptr);
  const std::string said = std::string(theme::icon::kAttention) +
                           " No Secret Service answered: the values of ai-secrets.json are "
                           "stored unsealed in a file only this user can read.";
  t.frame();
  const auto texts = t.w.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), said), 1);
}

TEST(AssistantSettings, TogglingTheSwitchWritesOneOrZero) {
  Section t;
  ASSERT_TRUE(t.w.click(kSwitch, t.draw()));
  EXPECT_EQ(t.setting("ai_enabled"), "0");
  EXPECT_FALSE(t.w.find("Run with"));
  ASSERT_TRUE(t.w.click(kSwitch, t.draw()));
  EXPECT_EQ(t.setting("ai_enabled"), "1");
}

TEST(AssistantSettings, PrivacyLineSaysWhenMailIsSentInTheBackground) {
  EXPECT_EQ(privacy_line(EngineKind::ClaudeApi, false),
            "Only when you ask: the conversation you're reading or answering is sent to "
            "Anthropic, and the result comes back here for you to review. Nothing is sent in "
            "the background, and drafts are never sent for you.");
  struct Case {
    bool labels, drafts;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.labels << c.drafts);
    Section t;
    auto labels = tags::load_autolabel_settings(*t.s.app.store);
    labels.enabled = c.labels;
    tags::save_autolabel_settings(*t.s.app.store, labels);
    followup::save_auto_drafts_settings(*t.s.app.store, {.enabled = c.drafts});
    t.s.set("ai_enabled", "0");  // the line stands with the switch off too
    t.frame();
    const std::string line = privacy_line(EngineKind::Gateway, c.labels || c.drafts);
    ASSERT_TRUE(t.w.find(line));
    const bool background = c.labels || c.drafts;
    EXPECT_EQ(line.ends_with("Auto labels and auto drafts also send new Inbox mail in the "
                             "background; drafts are never sent for you."),
              background);
    EXPECT_EQ(line.find("Nothing is sent in the background") == std::string::npos, background);
  }
}

TEST(AssistantSettings, PolicyForcingTheGatewayDisablesTheOtherOptions) {
  Section t;
  t.managed(R"({"subscriptionEngines":false})");
  t.s.set("ai_engine", "codex-api");
  t.frame();
  EXPECT_TRUE(t.w.find(privacy_line(EngineKind::Gateway, false)));
  ASSERT_TRUE(t.w.find("Ylvan gateway"));
  EXPECT_FALSE(t.w.find("Ylvan gateway")->disabled);
  for (const char* refused : {"Claude subscription", "ChatGPT subscription", "Anthropic API key",
                              "OpenAI API key"}) {
    ASSERT_TRUE(t.w.find(refused)) << refused;
    EXPECT_TRUE(t.w.find(refused)->disabled) << refused;
  }
  EXPECT_TRUE(t.w.find("Your organization requires the Ylvan gateway."));
  EXPECT_FALSE(t.w.find(std::string(engine_description(EngineKind::CodexApi))));
  // A click on a refused option changes nothing.
  ASSERT_TRUE(t.w.click("OpenAI API key", t.draw()));
  EXPECT_EQ(t.setting("ai_engine"), "codex-api");
  EXPECT_TRUE(t.w.find("Use another gateway"));
}

TEST(AssistantSettings, PickingAnotherEngineStoresItAndStopsThatFrame) {
  Section t;
  t.s.app.assist.connection.models = {{"m", "Model M"}};
  t.frame();
  ASSERT_TRUE(t.w.find("Connection"));
  // The selected option: nothing stored, nothing restarted.
  ASSERT_TRUE(t.w.click("Ylvan gateway", t.draw()));
  EXPECT_FALSE(t.setting("ai_engine"));
  EXPECT_EQ(t.s.app.assist.connection.models.size(), 1u);
  EXPECT_TRUE(t.w.find("Connection"));
  // Another: stored through set_engine, and the frame of the click ends at
  // "Run with".
  ASSERT_TRUE(t.w.click("Anthropic API key", t.draw()));
  EXPECT_EQ(t.setting("ai_engine"), "claude-api");
  EXPECT_TRUE(t.s.app.assist.connection.models.empty());
  EXPECT_FALSE(t.w.find("Connection"));
  EXPECT_FALSE(t.w.find("Model"));
  t.frame();
  EXPECT_TRUE(t.w.find("Connection"));
  EXPECT_TRUE(t.w.find("API key"));
  EXPECT_TRUE(t.w.find("These go straight to the vendor, so your organization's gateway "
                       "protections and spending limits don't apply."));
  EXPECT_FALSE(t.w.find("Use another gateway"));
}

TEST(AssistantSettings, AnotherGatewayOnlyForTheGateway) {
  for (const char* id :
       {"gateway", "claude-subscription", "codex-subscription", "claude-api", "codex-api"}) {
    SCOPED_TRACE(id);
    Section t;
    t.s.set("ai_engine", id);
    t.frame();
    const bool gateway = std::string_view(id) == "gateway";
    EXPECT_EQ(t.w.find("Use another gateway") != nullptr, gateway);
    const bool api = std::string_view(id).ends_with("-api");
    EXPECT_EQ(t.w.find("API key") != nullptr, api);
  }
}

TEST(AssistantSettings, RefreshesOnlyAfterFiveMinutes) {
  const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(5));
  EXPECT_TRUE(connection_stale(std::nullopt, t0));
  EXPECT_FALSE(connection_stale(t0, t0 + std::chrono::seconds(299)));
  EXPECT_FALSE(connection_stale(t0, t0 + std::chrono::seconds(300)));
  EXPECT_TRUE(connection_stale(t0, t0 + std::chrono::seconds(301)));

  Section t;
  auto& c = t.s.app.assist.connection;
  t.s.host.advance(std::chrono::seconds(299));
  t.frame();
  EXPECT_FALSE(c.running);
  t.s.host.advance(std::chrono::seconds(2));
  t.frame();
  EXPECT_TRUE(c.running);
  EXPECT_EQ(c.started, t.s.host.now());
  // While it runs: the models are loading and the button is the plain one.
  EXPECT_TRUE(t.w.find("Loading the models you can use\xe2\x80\xa6"));
}

TEST(AssistantSettings, TheModelCountLine) {
  EXPECT_EQ(model_count_line(EngineKind::Gateway, 1),
            "1 model is available to you. The list comes from your organization and team; ask "
            "your administrator if one is missing.");
  EXPECT_EQ(model_count_line(EngineKind::Gateway, 2).substr(0, 28), "2 models are available to yo");
  EXPECT_EQ(model_count_line(EngineKind::CodexApi, 1), "1 model is available to this key.");
  EXPECT_EQ(model_count_line(EngineKind::ClaudeApi, 0), "0 models are available to this key.");
  EXPECT_EQ(model_count_line(EngineKind::ClaudeSubscription, 3),
            "Which of these you can use depends on your plan.");

  Section t;
  t.frame();
  EXPECT_TRUE(t.w.find("The list appears once the connection works."));
  t.s.app.assist.connection.error = "No connection.";
  t.frame();
  EXPECT_TRUE(t.w.find("Fix the connection\xe2\x80\xa6"));
  EXPECT_FALSE(t.w.find("Guided setup\xe2\x80\xa6"));
}

TEST(ModelMenu, RowsHoverTheirIdAndRecordTheChoice) {
  testing::TestWindow w;
  std::optional<std::string> picked;
  std::vector<ai::ModelEntry> models;
  w.frame([&] { model_menu(models, std::nullopt, picked); });
  EXPECT_TRUE(w.texts().empty());
  EXPECT_FALSE(picked);

  models = {{"", "Default"}, {"gpt-x", "GPT X"}};
  const auto draw = [&] { model_menu(models, std::string("gpt-x"), picked); };
  w.frame(draw);
  ASSERT_TRUE(w.find("Default"));
  EXPECT_EQ(w.find("Default")->hover, "Whatever your plan uses by default");
  EXPECT_EQ(w.find("GPT X")->hover, "gpt-x");
  ASSERT_TRUE(w.click("Default", draw));
  EXPECT_EQ(picked, "");
}

TEST(AssistantSettings, AModelChoiceIsStoredUnderTheEnginesKey) {
  for (const char* id : {"gateway", "codex-api"}) {
    SCOPED_TRACE(id);
    Section t;
    t.s.set("ai_engine", id);
    t.s.app.assist.connection.models = {{"a", "Model A"}, {"b", "Model B"}};
    t.frame();
    // The drop-down shows the current model; open it and pick the other.
    ASSERT_TRUE(t.w.click("Model A", t.draw()));
    ASSERT_TRUE(t.w.click("Model B", t.draw()));
    const std::string key = std::string_view(id) == "gateway" ? "ai_model" : "ai_model:codex-api";
    EXPECT_EQ(t.setting(key.c_str()), "b");
    EXPECT_TRUE(t.w.find("2 models are available to " +
                         std::string(std::string_view(id) == "gateway" ? "you" : "this key") +
                         (std::string_view(id) == "gateway"
                              ? ". The list comes from your organization and team; ask your "
                                "administrator if one is missing."
                              : ".")));
  }
}

TEST(AssistantSettings, TurnedOffByPolicyDrawsOneLine) {
  Section t;
  const auto path = t.s.dir.path() / "policy.json";
  std::ofstream(path) << R"({"DisableAI":true})";
  ::setenv("TAMSIVANE_POLICY", path.c_str(), 1);
  t.frame();
  ::unsetenv("TAMSIVANE_POLICY");
  EXPECT_EQ(t.w.texts(), std::vector<std::string>{"The assistant is turned off by your IT department."});
}

}  // namespace
}  // namespace ui::ai_ui
