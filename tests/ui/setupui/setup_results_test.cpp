// The set-up window's results applied in their order, and what the window
// draws for the steps, the installs and the bottom bar.
#include <gtest/gtest.h>

#include <fstream>

#include "ai/gateway.hpp"
#include "ai/support.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/scratch.hpp"
#include "ui/ai_ui/setup_window.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ai_setup_ui {
namespace {

namespace fs = std::filesystem;
using ai_engines::EngineKind;
using assist_test::Scratch;
using selftest::SetupAction;
using selftest::StepStatus;

struct Window {
  Scratch s;
  testing::TestWindow w;
  ai_test::ScopedEnv data{"TAMSIVANE_DATA_DIR", std::nullopt};
  SetupResults results;

  explicit Window(EngineKind kind = EngineKind::Gateway) {
    ::setenv("TAMSIVANE_DATA_DIR", s.app.data_dir.c_str(), 1);
    // Checks that find nothing, at once.
    set_diagnostics({[](EngineKind k, const fs::path&, const std::optional<std::string>&) {
                       selftest::SetupReport r;
                       r.kind = k;
                       return r;
                     },
                     nullptr, nullptr});
    s.app.assist.setup = new_setup(kind, s.host.now());
  }
  ~Window() { set_diagnostics({}); }
  mod::SetupState& state() { return *s.app.assist.setup; }
  // The body as the window draws it, for the report's checklist.
  std::function<void()> body(float width = 700) {
    return [this, width] {
      results = frame_results(s.app);
      setup_window_body(page_look(s.app.palette, nullptr), state(), width, results);
    };
  }
  void apply() { apply_setup_results(s.app, results, false); }
  std::optional<std::string> setting(const char* key) {
    return store::get_setting(*s.app.store, key);
  }
  std::string last_toast() { return s.app.toasts.empty() ? "" : s.app.toasts.back().text; }
};

TEST(SetupResults, CopyGoesToTheClipboardWithAToast) {
  Window t;
  t.results.copy = "details";
  t.apply();
  EXPECT_EQ(t.s.host.clipboard_text, "details");
  EXPECT_EQ(t.last_toast(), "Copied");
}

TEST(SetupResults, PickingAnEngineReplacesTheState) {
  Window t;
  t.state().problem = "old";
  t.results.engine_picked = EngineKind::CodexApi;
  t.apply();
  ASSERT_TRUE(t.s.app.assist.setup);
  EXPECT_EQ(t.state().kind, EngineKind::CodexApi);
  EXPECT_FALSE(t.state().problem);
  EXPECT_EQ(t.state().generation, 1u);
}

TEST(SetupResults, ChoosingAnInstallSelectsItAtOnce) {
  Window t(EngineKind::CodexSubscription);
  auto& r = t.state().report;
  r.installs = {{{"/opt/a/codex", std::nullopt, ""}, "a@example.com"},
                {{"/opt/b/codex", std::nullopt, ""}, std::nullopt}};
  r.choice_needed = true;
  r.probe.kind = selftest::ProbeState::Kind::Failed;
  t.state().terminal_command = "npm install -g @openai/codex";
  const auto before = selftest::ai_setup_checklist(r);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[0].status, StepStatus::ToDo);
  t.results.install_chosen = r.installs[1].install;
  t.apply();
  EXPECT_EQ(r.selected, 1u);
  EXPECT_FALSE(r.choice_needed);
  EXPECT_EQ(r.probe.kind, selftest::ProbeState::Kind::NotRun);
  EXPECT_FALSE(t.state().terminal_command);
  const auto after = selftest::ai_setup_checklist(r);
  EXPECT_EQ(after[0].status, StepStatus::Done);
  EXPECT_EQ(after[1].status, StepStatus::ToDo);  // that install isn't signed in
  std::ifstream saved(t.s.app.data_dir / "ai-installs.json");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(saved), {}).find("/opt/b/codex"),
            std::string::npos);
}

TEST(SetupResults, TheGatewayFormStoresTheNormalisedAddress) {
  struct Case {
    const char* typed;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"https://gw.example", "https://gw.example/v1"},
      {"  https://gw.example/v1  ", "https://gw.example/v1"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1"},
      {"http://gw.example", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Window t;
    t.state().gateway_form_open = true;
    t.state().gateway_key = "gw-KEYMARK";
    t.results.gateway_save = std::pair{std::string(c.typed), std::string(" gw-KEYMARK ")};
    t.apply();
    EXPECT_EQ(t.setting("ai_gateway_url"), c.stored);
    if (c.stored) {
      EXPECT_EQ(ai::load_saved_key(t.s.app.data_dir, "key"), "gw-KEYMARK");
      EXPECT_FALSE(t.state().gateway_form_open);
      EXPECT_EQ(t.state().gateway_key, "");
      EXPECT_FALSE(t.state().problem);
    } else {
      EXPECT_FALSE(ai::load_saved_key(t.s.app.data_dir, "key"));
      EXPECT_EQ(t.state().problem, "The gateway address must start with https://");
      EXPECT_TRUE(t.state().gateway_form_open);
    }
  }
}

TEST(SetupResults, AKeyThatCantBeWrittenStillSavesTheAddress) {
  Window t;
  // The data folder is a file: nothing can be written under it.
  t.s.app.data_dir = t.s.dir.path() / "not-a-folder";
  std::ofstream(t.s.app.data_dir) << "x";
  t.state().gateway_form_open = true;
  t.results.gateway_save = std::pair{std::string("https://gw.example"), std::string("gw-KEYMARK")};
  const auto generation = t.state().generation;
  t.apply();
  EXPECT_EQ(t.setting("ai_gateway_url"), "https://gw.example/v1");
  EXPECT_TRUE(t.last_toast().starts_with("Couldn't save the key: ")) << t.last_toast();
  EXPECT_EQ(t.state().generation, generation + 1);

}

TEST(SetupResults, AnApiKeyThatCantBeWrittenStaysTyped) {
  Window k(EngineKind::ClaudeApi);
  k.s.app.data_dir = k.s.dir.path() / "not-a-folder";
  std::ofstream(k.s.app.data_dir) << "x";
  k.state().api_key = "sk-ant-KEYMARK";
  k.state().key_form_open = true;
  k.results.api_key_save = "sk-ant-KEYMARK";
  k.apply();
  EXPECT_TRUE(k.last_toast().starts_with("Couldn't save the key: "));
  EXPECT_EQ(k.state().api_key, "sk-ant-KEYMARK");
  EXPECT_TRUE(k.state().key_form_open);
}

TEST(SetupResults, AnApiKeyIsSavedForTheVendorAndTheFormCloses) {
  Window t(EngineKind::CodexApi);
  t.state().api_key = "sk-KEYMARK";
  t.state().key_form_open = true;
  t.results.api_key_save = "sk-KEYMARK";
  t.apply();
  EXPECT_EQ(ai::load_saved_key(t.s.app.data_dir, "openai"), "sk-KEYMARK");
  EXPECT_EQ(t.state().api_key, "");
  EXPECT_FALSE(t.state().key_form_open);
}

TEST(SetupResults, ForgettingTheGatewayGoesBackToTheSignIn) {
  Window t;
  t.s.set("ai_gateway_url", "https://gw.example/v1");
  ASSERT_TRUE(ai::save_api_key(t.s.app.data_dir, "key", "gw-KEYMARK").ok());
  t.state().gateway_address = "https://gw.example/v1";
  t.state().gateway_form_open = true;
  t.results.forget_gateway = true;
  t.apply();
  EXPECT_EQ(t.setting("ai_gateway_url"), "");
  EXPECT_FALSE(ai::load_saved_key(t.s.app.data_dir, "key"));
  EXPECT_EQ(t.state().gateway_address, "");
  EXPECT_FALSE(t.state().gateway_form_open);
}

TEST(SetupResults, UseTurnsTheAssistantOnWithTheEngineAndCloses) {
  Window t(EngineKind::ClaudeApi);
  t.s.set("ai_enabled", "0");
  t.results.use = true;
  t.results.close = true;
  t.apply();
  EXPECT_EQ(t.setting("ai_enabled"), "1");
  EXPECT_EQ(t.setting("ai_engine"), "claude-api");
  EXPECT_EQ(t.last_toast(), "The assistant is ready, using Anthropic API key.");
  EXPECT_FALSE(t.s.app.assist.setup);
  EXPECT_TRUE(t.s.app.assist.connection.running);  // the settings see the new state
}

TEST(SetupResults, DoneOnlyCloses) {
  Window done;
  done.results.close = true;
  done.apply();
  EXPECT_FALSE(done.s.app.assist.setup);
  EXPECT_FALSE(done.setting("ai_engine"));
}

// A report whose every step of the kind is done.
selftest::SetupReport working(EngineKind kind) {
  selftest::SetupReport r;
  r.kind = kind;
  r.key_source = "saved here";
  r.manual_gateway = true;
  r.models = {selftest::ModelCheck::Kind::Allowed, 2, {}};
  r.probe = {selftest::ProbeState::Kind::Answered, "Model A"};
  return r;
}

TEST(SetupWindow, TheBottomBarOnceEverythingWorks) {
  Window t(EngineKind::ClaudeApi);
  t.state().report = working(EngineKind::ClaudeApi);
  t.w.frame(t.body());
  ASSERT_TRUE(t.results.all_pass);
  EXPECT_TRUE(t.w.find("Use Anthropic API key"));
  EXPECT_TRUE(t.w.find("\xee\x81\xac  Working"));
  EXPECT_FALSE(t.w.find("Check again"));
  ASSERT_TRUE(t.w.click("Use Anthropic API key", t.body()));
  EXPECT_TRUE(t.results.use);
  EXPECT_TRUE(t.results.close);

  // The engine in use and the assistant on: "Done", which only closes.
  t.s.set("ai_engine", "claude-api");
  ASSERT_TRUE(t.w.click("Done", t.body()));
  EXPECT_FALSE(t.results.use);
  EXPECT_TRUE(t.results.close);
  t.s.set("ai_enabled", "0");
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("Use Anthropic API key"));
}

TEST(SetupWindow, CheckAgainWaitsForTheRunningCheck) {
  Window t(EngineKind::ClaudeApi);
  t.state().checking = true;
  t.w.frame(t.body());
  ASSERT_TRUE(t.w.find("Check again"));
  EXPECT_TRUE(t.w.find("Check again")->disabled);
  t.state().checking = false;
  ASSERT_TRUE(t.w.click("Check again", t.body()));
  EXPECT_TRUE(t.results.check_again);
}

TEST(SetupWindow, BodyWidthStaysBetweenBounds) {
  EXPECT_EQ(body_width(100), 260);
  EXPECT_EQ(body_width(500), 444);
  EXPECT_EQ(body_width(2000), 680);
}

TEST(SetupWindow, InstallLabelsAndDetails) {
  selftest::SetupReport r;
  r.installs = {{{"/opt/a/codex", std::nullopt, ""}, std::nullopt}};
  EXPECT_EQ(install_row_label(r, 0), "Default");
  EXPECT_EQ(install_detail_text(r, 0), ai_engines::display_path("/opt/a/codex"));
  r.installs.push_back({{"/opt/b/codex", std::nullopt, "work"}, "w@example.com"});
  r.installs.push_back({{"/opt/c/codex", fs::path("/home/u/.codex-2"), "personal"}, std::nullopt});
  r.installs.push_back({{"/opt/d/codex", fs::path("/home/u/.codex-3"), ""}, std::nullopt});
  EXPECT_EQ(install_row_label(r, 0), "Default (" + ai_engines::display_path("/opt/a/codex") + ")");
  EXPECT_EQ(install_row_label(r, 1), "Default (" + ai_engines::display_path("/opt/b/codex") + ")");
  EXPECT_EQ(install_detail_text(r, 0), "");
  EXPECT_EQ(install_row_label(r, 2), "personal");
  EXPECT_EQ(install_detail_text(r, 2), ai_engines::display_path("/home/u/.codex-2") +
                                           "  \xc2\xb7  " +
                                           ai_engines::display_path("/opt/c/codex"));
  EXPECT_EQ(install_row_label(r, 3), ai_engines::display_path("/home/u/.codex-3"));
}

TEST(SetupWindow, TheInstallListRecordsAnotherChoiceOnly) {
  Window t(EngineKind::CodexSubscription);
  auto& r = t.state().report;
  r.installs = {{{"/opt/a/codex", fs::path("/home/u/.a"), "one"}, "a@example.com"},
                {{"/opt/b/codex", fs::path("/home/u/.b"), "two"}, std::nullopt}};
  r.selected = 0;
  t.w.frame(t.body());
  ASSERT_TRUE(t.w.find("one"));
  EXPECT_TRUE(t.w.find("a@example.com"));
  EXPECT_TRUE(t.w.find("not signed in"));
  ASSERT_TRUE(t.w.click("one", t.body()));
  EXPECT_FALSE(t.results.install_chosen);
  ASSERT_TRUE(t.w.click("two", t.body()));
  ASSERT_TRUE(t.results.install_chosen);
  EXPECT_EQ(t.results.install_chosen->bin, "/opt/b/codex");
}

TEST(SetupWindow, TheWaitingNoteOnlyOnTerminalSteps) {
  // The gateway's first step opens a page: no note though waiting runs.
  Window g;
  g.state().deadline = g.s.host.now() + std::chrono::seconds(900);
  g.w.frame(g.body());
  ASSERT_TRUE(g.w.find("Get Ylvan"));
  EXPECT_FALSE(g.w.find("Waiting for it to finish. This page moves on by itself."));
}

TEST(SetupWindow, TheWaitingNoteAndCommandOfAnInstall) {
  Window t(EngineKind::ClaudeSubscription);
  t.state().deadline = t.s.host.now() + std::chrono::seconds(900);
  t.state().terminal_command = "npm install -g @anthropic-ai/claude-code";
  t.w.frame(t.body());
  ASSERT_TRUE(t.w.find("Install Claude Code in Terminal"));
  EXPECT_TRUE(t.w.find("Running in Terminal:"));
  EXPECT_TRUE(t.w.find("npm install -g @anthropic-ai/claude-code"));
  EXPECT_TRUE(t.w.find("Waiting for it to finish. This page moves on by itself."));
  ASSERT_TRUE(t.w.click("Copy", t.body()));
  EXPECT_EQ(t.results.copy, "npm install -g @anthropic-ai/claude-code");
}

TEST(SetupWindow, TheGatewayFormRemoveOnlyWithAnEnteredGateway) {
  Window t;
  t.state().gateway_form_open = true;
  t.w.frame(t.body());
  ASSERT_TRUE(t.w.find("Save and check"));
  EXPECT_TRUE(t.w.find("Save and check")->disabled);
  EXPECT_FALSE(t.w.find("Remove"));
  t.state().gateway_address = "https://gw.example";
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("Save and check")->disabled);  // no key typed or saved
  t.state().gateway_key = "gw-KEYMARK";
  ASSERT_TRUE(t.w.click("Save and check", t.body()));
  ASSERT_TRUE(t.results.gateway_save);
  EXPECT_EQ(t.results.gateway_save->first, "https://gw.example");

  t.state().report.manual_gateway = true;
  t.state().gateway_key.clear();
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("Change the address or key"));
  EXPECT_FALSE(t.w.find("Save and check")->disabled);
  ASSERT_TRUE(t.w.find("Remove"));
  EXPECT_EQ(t.w.find("Remove")->hover, "Go back to the Ylvan sign-in");
}

TEST(SetupWindow, TheKeyFormOpensByItselfOnlyWithoutAKey) {
  Window t(EngineKind::CodexApi);
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("setup-api-key"));
  EXPECT_TRUE(t.w.find("Save and check")->disabled);
  t.state().api_key = "   ";
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("Save and check")->disabled);  // blanks are no key
  t.state().report.key_source = "saved here";
  t.w.frame(t.body());
  EXPECT_FALSE(t.w.find("setup-api-key"));
  ASSERT_TRUE(t.w.click("Enter a key", t.body()));
  EXPECT_EQ(t.results.action, SetupAction::EnterKey);
}

TEST(SetupWindow, TheSignInStepShowsThePageOrItsFailure) {
  Window t;
  t.state().report.ylvan_program = "/usr/bin/ylvan";
  t.state().sign_in_page = selftest::DeviceCode{"https://login.example/device", "WXYZ"};
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("Approve the sign-in in your browser. The code there should be WXYZ."));
  ASSERT_TRUE(t.w.click("Copy the link", t.body()));
  EXPECT_EQ(t.results.copy, "https://login.example/device");
  t.state().sign_in_page.reset();
  t.state().sign_in_message = "The sign-in didn't finish.";
  t.w.frame(t.body());
  EXPECT_TRUE(t.w.find("The sign-in didn't finish."));
  EXPECT_FALSE(t.w.find("Starting the sign-in\xe2\x80\xa6"));
}


}  // namespace
}  // namespace ui::ai_setup_ui
