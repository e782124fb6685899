/*
 * Draws two rows in immediate mode: a call lays out its row for the current frame and hands a
 * click back through an optional the caller owns, which stays untouched when nothing was clicked.
 * The engine row asks the policy about a kind as it draws its button, and the answer both disables
 * the button and replaces its hover text.
 */
#include "ui/ai_setup_ui/rows.hpp"

#include <imgui.h>

#include <array>

#include "ui/dialogs/settings_page.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::ai_setup_ui {

namespace {

using ai_engines::EngineKind;

constexpr std::array<EngineKind, 5> kKinds = {EngineKind::Gateway, EngineKind::ClaudeSubscription,
                                              EngineKind::CodexSubscription, EngineKind::ClaudeApi,
                                              EngineKind::CodexApi};
constexpr float kGap = 6;
constexpr float kHeight = 26;
constexpr float kLabelSize = 12.5f;

}  // namespace

// The views point at string literals, so they stay valid for the whole run. A value outside the
// enum falls through to an empty view.
std::string_view engine_hover(EngineKind kind) {
  switch (kind) {
    case EngineKind::Gateway:
      return "Your organization's models, with its data protection and spending rules.";
    case EngineKind::ClaudeSubscription:
      return "Uses Claude Code signed in on this computer with your Claude plan.";
    case EngineKind::CodexSubscription:
      return "Uses Codex signed in on this computer with your ChatGPT plan.";
    case EngineKind::ClaudeApi:
      return "Your own Anthropic API key, billed by Anthropic.";
    case EngineKind::CodexApi:
      return "Your own OpenAI API key, billed by OpenAI.";
  }
  return {};
}

void engine_choice_row(EngineKind current, std::optional<EngineKind>& chosen) {
  const theme::Fonts* fonts = dialogs::settings_fonts();
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap, kGap));
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (size_t i = 0; i < kKinds.size(); ++i) {
    const EngineKind kind = kKinds[i];
    const bool marked = kind == current;
    const std::string label(ai_engines::label(kind));
    widgets::ButtonLook look;
    look.font = marked && fonts ? fonts->medium : nullptr;
    look.size = kLabelSize;
    look.min_size = ImVec2(0, kHeight);
    // A button that doesn't fit on this line starts the next one.
    if (i > 0) {
      // The text is measured at the current font size and scaled to the size the button uses: 80
      // wide at size 16 becomes 80 * 12.5 / 16 = 62.5, plus the padding on both sides.
      const float width = ImGui::CalcTextSize(label.c_str()).x * kLabelSize / ImGui::GetFontSize() +
                          style.FramePadding.x * 2;
      ImGui::SameLine();
      // SameLine has already moved the cursor past the previous button and the gap, so this tests
      // where the new button would end; NewLine then takes the move back.
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    const auto refusal = ai_engines::check_policy(kind);
    bool clicked = false;
    {
      widgets::Disabled off(refusal.has_value());
      // The marked one takes the accent's tint, as a chosen item does.
      if (marked) ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_HeaderActive]);
      clicked = widgets::button(label, refusal ? *refusal : std::string(engine_hover(kind)), look);
      if (marked) ImGui::PopStyleColor();
    }
    // Clicking the marked engine leaves `chosen` as it was, so the caller has nothing to save.
    if (clicked && !refusal && !marked) chosen = kind;
  }
  ImGui::PopStyleVar();
}

void support_row(const selftest::SetupReport& report,
                 const std::vector<selftest::SetupStep>& checklist,
                 std::optional<std::string>& copy, const std::function<void()>& footer) {
  if (widgets::button("Copy details for support",
                      "What was checked and what failed. No keys or mail are included."))
    copy = selftest::ai_install_report(report, checklist);
  if (footer) {
    ImGui::SameLine();
    footer();
  }
}

}  // namespace ui::ai_setup_ui
