// The set-up panel's engine and support rows in the headless test window:
// what the policy disables, what a click records, and a fresh report per
// click.
#include "ui/ai_setup_ui/rows.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <set>

#include "ui/support/policy_env.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/temp_dir.hpp"

namespace ui::ai_setup_ui {
namespace {

using ai_engines::EngineKind;

// The order matters: the tests take index 0 as the gateway and index 1 as the Claude subscription.
const char* const kLabels[] = {"Ylvan gateway", "Claude subscription", "ChatGPT subscription",
                               "Anthropic API key", "OpenAI API key"};

class SetupRows : public ::testing::Test {
 protected:
  void use_policy(const std::string& json) { policy_.use(json); }
  // The closure reads the members anew in each frame, so a test may change current_ and see the
  // effect in the next one.
  std::function<void()> engine_row() {
    return [this] { engine_choice_row(current_, chosen_); };
  }

  // Must stay above policy_, which is built from its path and, by the reverse order of
  // destruction, is gone before the directory is.
  util::TempDir dir_;
  ui::testing::PolicyEnv policy_{dir_.path()};
  EngineKind current_ = EngineKind::Gateway;
  // Empty until a click counts as a choice. The row never touches current_ in these tests, so the
  // two can be compared separately.
  std::optional<EngineKind> chosen_;
  ui::testing::TestWindow window_;
};

TEST_F(SetupRows, APolicyOfTheGatewayOnlyDisablesTheOthersWithItsReason) {
  use_policy(R"({"AIGatewayOnly": true})");
  window_.frame(engine_row());
  for (size_t i = 0; i < 5; ++i) {
    const auto* b = window_.find(kLabels[i]);
    ASSERT_TRUE(b) << kLabels[i];
    EXPECT_EQ(b->disabled, i > 0) << kLabels[i];
    EXPECT_EQ(b->hover, i == 0 ? std::string(engine_hover(EngineKind::Gateway))
                               : "Your IT department allows only the Ylvan gateway.");
  }
  // The assert keeps a click that failed from passing as one that the row ignored.
  ASSERT_TRUE(window_.click("Claude subscription", engine_row()));
  EXPECT_FALSE(chosen_) << "a disabled button records nothing";
}

TEST_F(SetupRows, OnlyAClickOnAnotherKindIsAChoice) {
  current_ = EngineKind::ClaudeApi;
  window_.frame(engine_row());
  EXPECT_EQ(window_.find("OpenAI API key")->hover, "Your own OpenAI API key, billed by OpenAI.");
  EXPECT_FALSE(window_.find("Anthropic API key")->disabled);
  // The engine in use stays enabled, so its click goes through and is dropped because it changes
  // nothing.
  ASSERT_TRUE(window_.click("Anthropic API key", engine_row()));
  EXPECT_FALSE(chosen_);
  ASSERT_TRUE(window_.click("OpenAI API key", engine_row()));
  EXPECT_EQ(chosen_, EngineKind::CodexApi);
  // A later choice replaces the earlier one.
  ASSERT_TRUE(window_.click("Ylvan gateway", engine_row()));
  EXPECT_EQ(chosen_, EngineKind::Gateway);
}

// The engine in use is drawn unlike the others in the light theme, where
// the selected colour was the buttons' own.
TEST_F(SetupRows, TheEngineInUseStandsOut) {
  ui::theme::apply_theme(ui::theme::light_palette(), false);
  current_ = EngineKind::ClaudeSubscription;
  window_.frame(engine_row());
  // The vertices belong to the last frame drawn, so they are read before another frame resets the
  // draw list.
  const ImGuiWindow* w = ImGui::FindWindowByName("test");
  ASSERT_TRUE(w);
  // The colours painted inside each button: its fill and its text.
  std::vector<std::set<ImU32>> painted;
  for (const char* label : kLabels) {
    const auto* b = window_.find(label);
    ASSERT_TRUE(b) << label;
    // A set ignores how many vertices use a colour, which lets buttons with labels of different
    // lengths compare equal.
    std::set<ImU32> colours;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
      if (v.pos.x > b->min.x && v.pos.x < b->max.x && v.pos.y > b->min.y && v.pos.y < b->max.y)
        colours.insert(v.col);
    painted.push_back(colours);
  }
  // Only the button of the engine in use may differ: index 1 from the gateway, and the rest must
  // match the gateway exactly.
  EXPECT_NE(painted[1], painted[0]);
  for (size_t i = 2; i < painted.size(); ++i) EXPECT_EQ(painted[i], painted[0]) << kLabels[i];
}

TEST_F(SetupRows, EachCopyIsAFreshReport) {
  selftest::SetupReport report;
  report.kind = EngineKind::ClaudeSubscription;
  std::vector<selftest::SetupStep> steps = {
      {"Claude Code installed", "Found in ~/.local/bin", {}, selftest::StepStatus::Done}};
  std::optional<std::string> copy;
  int footers = 0;
  // Captures by reference, so the step added later reaches the row without building it again.
  const auto row = [&] { support_row(report, steps, copy, [&] { ++footers; }); };
  window_.frame(row);
  EXPECT_EQ(window_.find("Copy details for support")->hover,
            "What was checked and what failed. No keys or mail are included.");
  // Checks that the row runs the footer callback, not how often.
  EXPECT_GT(footers, 0);
  ASSERT_TRUE(window_.click("Copy details for support", row));
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, selftest::ai_install_report(report, steps));
  // The comparison above would hold for whatever text the report function returned, so this pins
  // the numbering and the status mark.
  EXPECT_NE(copy->find("1. [OK] Claude Code installed: Found in ~/.local/bin"), std::string::npos)
      << *copy;

  // The first copy is now out of date. A row that kept its earlier text, or wrote only into an
  // empty copy, would fail the checks below.
  steps.push_back({"Signed in", "Not signed in", {}, selftest::StepStatus::Failed});
  ASSERT_TRUE(window_.click("Copy details for support", row));
  EXPECT_EQ(*copy, selftest::ai_install_report(report, steps));
  EXPECT_NE(copy->find("2. [FAILED] Signed in"), std::string::npos) << *copy;
}

}  // namespace
}  // namespace ui::ai_setup_ui
