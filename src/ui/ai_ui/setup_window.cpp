#include "ui/ai_ui/setup_window.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>

#include "ai/gateway.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/actions.hpp"
#include "ui/ai_setup_ui/rows.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/assistant_settings.hpp"
#include "ui/ai_ui/connection.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/open_address.hpp"
#include "util/unicode.hpp"

namespace ui::ai_setup_ui {

namespace {

using ai_engines::EngineKind;
using selftest::SetupAction;
using selftest::StepStatus;

constexpr const char* kKeptHere = "Kept on this computer in a file only your account can read.";

ImU32 im(theme::Color c, uint8_t alpha = 255) {
  return IM_COL32(c.r, c.g, c.b, alpha);
}

ImFont* font_of(const PageLook& look, ImFont* theme::Fonts::*which) {
  return look.fonts ? look.fonts->*which : nullptr;
}

std::string trimmed(std::string_view s) { return std::string(util::trim_white_space(s)); }

bool has(const selftest::SetupStep& step, SetupAction action) {
  return std::find(step.actions.begin(), step.actions.end(), action) != step.actions.end();
}

bool is_subscription(EngineKind kind) {
  return kind == EngineKind::ClaudeSubscription || kind == EngineKind::CodexSubscription;
}

size_t default_homes(const selftest::SetupReport& r) {
  return static_cast<size_t>(std::count_if(r.installs.begin(), r.installs.end(),
                                           [](const auto& i) { return !i.install.home; }));
}

// The mark's circle, drawn at the cursor, 20 points across.
void step_mark(const PageLook& look, StepStatus status, size_t index) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 centre(at.x + 10, at.y + 10);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string number = std::to_string(index + 1);
  const auto centred = [&](ImFont* font, float size, const std::string& text, theme::Color c) {
    if (!font) font = ImGui::GetFont();
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, text.c_str());
    dl->AddText(font, size, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), im(c),
                text.c_str());
  };
  switch (status) {
    case StepStatus::Done:
      dl->AddCircleFilled(centre, 10, im(look.success, 40));
      centred(font_of(look, &theme::Fonts::icons_small), 12, theme::icon::kCheck, look.success);
      break;
    case StepStatus::ToDo:
      dl->AddCircleFilled(centre, 10, im(look.current));
      centred(font_of(look, &theme::Fonts::bold), 11.5f, number, theme::rgb(0xffffff));
      break;
    case StepStatus::Failed:
      dl->AddCircleFilled(centre, 10, im(look.failure, 40));
      centred(font_of(look, &theme::Fonts::icons_small), 11.5f, theme::icon::kAttention,
              look.failure);
      break;
    case StepStatus::Waiting:
      dl->AddCircle(centre, 9.5f, im(look.outline), 0, 1);
      centred(nullptr, 11, number, look.weak);
      break;
    case StepStatus::Checking:
      widgets::spinner(20, look.detail);
      return;
  }
  ImGui::Dummy(ImVec2(20, 20));
}

void wrapped(std::string_view text, theme::Color colour, ImFont* font = nullptr, float size = 0) {
  ImGui::PushTextWrapPos(0);
  widgets::text(text, colour, font, size);
  ImGui::PopTextWrapPos();
}

// A framed box around a page, as tall as what it holds and as wide as the
// room left. A group with its outline drawn after, not a child window: a
// child of height 0 takes all the height left in the window, which pushed
// the steps below out of sight.
template <class Body>
void framed(const char* id, const PageLook& look, Body body) {
  ImGui::PushID(id);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(top.x + style.WindowPadding.x, top.y + style.WindowPadding.y));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + style.WindowPadding.y;
  ImGui::GetWindowDrawList()->AddRect(top, ImVec2(right, bottom), im(look.outline),
                                      style.ChildRounding, 0, style.ChildBorderSize);
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  ImGui::Dummy(ImVec2(right - top.x, 0));
  ImGui::PopID();
}

}  // namespace

PageLook page_look(const theme::Palette& p, const theme::Fonts* fonts) {
  return PageLook{p.text, p.text_muted, p.text_faint, p.border, p.red, p.green,
                  p.accent, p.accent, fonts};
}

float body_width(float available) { return std::clamp(available - 56, 260.0f, 680.0f); }

std::string install_row_label(const selftest::SetupReport& r, size_t index) {
  const auto& i = r.installs[index].install;
  if (!i.home && default_homes(r) >= 2)
    return fmt::format("Default ({})", ai_engines::display_path(i.bin));
  if (!i.name.empty()) return i.name;
  if (!i.home) return "Default";
  return ai_engines::display_path(*i.home);
}

std::string install_detail_text(const selftest::SetupReport& r, size_t index) {
  const auto& i = r.installs[index].install;
  if (i.home)
    return fmt::format("{}  \xc2\xb7  {}", ai_engines::display_path(*i.home),
                       ai_engines::display_path(i.bin));
  return default_homes(r) < 2 ? ai_engines::display_path(i.bin) : std::string();
}

void step_row(const PageLook& look, mod::SetupState& state, const selftest::SetupStep& step,
              size_t index, SetupResults& results) {
  ImGui::PushID(static_cast<int>(index));
  step_mark(look, step.status, index);
  ImGui::SameLine(0, 10);
  ImGui::BeginGroup();
  guided_setup(look, state, step, index, results);
  ImGui::EndGroup();
  ImGui::PopID();
}

void guided_setup(const PageLook& look, mod::SetupState& state, const selftest::SetupStep& step,
                  size_t index, SetupResults& results) {
  const bool waiting = step.status == StepStatus::Waiting;
  const bool to_do = step.status == StepStatus::ToDo;
  widgets::text(step.title, waiting ? look.weak : look.title, font_of(look, &theme::Fonts::medium),
                13.5f);
  if (!step.detail.empty())
    wrapped(step.detail, step.status == StepStatus::Failed ? look.failure
                         : waiting                         ? look.weak
                                                           : look.detail);
  if (!step.actions.empty()) action_buttons(look, state, step, results);
  const auto& r = state.report;
  if (index == 0 && is_subscription(state.kind) && r.installs.size() >= 2)
    framed("installs", look, [&] { install_list(look, r, results); });
  if (to_do && has(step, SetupAction::SignInBrowser)) {
    if (state.sign_in_page)
      browser_approval(look, *state.sign_in_page, results);
    else if (state.sign_in)
      sign_in_starting(look);
    if (state.sign_in_message) wrapped(*state.sign_in_message, look.failure);
  }
  if (to_do && (has(step, SetupAction::InstallTool) || has(step, SetupAction::ToolSignIn) ||
                has(step, SetupAction::InstallYlvan))) {
    if (state.terminal_command) terminal_command(look, *state.terminal_command, results);
    if (state.deadline) waiting_note(look);
  }
  if (has(step, SetupAction::GatewayEntry) && state.gateway_form_open)
    framed("gateway", look, [&] { gateway_form(look, state, results); });
  if (has(step, SetupAction::EnterKey) && (state.key_form_open || !r.key_source)) {
    api_key_form(look, state, results);
    widgets::text(std::string(kKeptHere) + " It is sent to the vendor and nowhere else.",
                  look.weak);
  }
}

void action_buttons(const PageLook& look, const mod::SetupState& state,
                    const selftest::SetupStep& step, SetupResults& results) {
  const bool lead = step.status == StepStatus::ToDo || step.status == StepStatus::Failed;
  for (size_t i = 0; i < step.actions.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const SetupAction a = step.actions[i];
    widgets::ButtonLook button_look;
    if (i == 0 && lead) {
      button_look.fill = look.accent;
      button_look.text_colour = theme::rgb(0xffffff);
    }
    ImGui::PushID(static_cast<int>(i));
    if (widgets::button(action_label(a, state.kind, state.report.manual_gateway), {}, button_look))
      results.action = a;
    ImGui::PopID();
  }
}

void browser_approval(const PageLook& look, const selftest::DeviceCode& page,
                      SetupResults& results) {
  wrapped(page.code.empty()
              ? std::string("Approve the sign-in in your browser.")
              : fmt::format("Approve the sign-in in your browser. The code there should be {}.",
                            page.code),
          look.detail);
  if (widgets::button("Open the page again", {})) (void)util::open_address(page.link);
  ImGui::SameLine();
  if (widgets::button("Copy the link", {})) results.copy = page.link;
}

void sign_in_starting(const PageLook& look) {
  widgets::spinner(12, look.detail);
  ImGui::SameLine();
  widgets::text("Starting the sign-in\xe2\x80\xa6", look.detail);
}

void terminal_command(const PageLook& look, const std::string& command, SetupResults& results) {
  widgets::text("Running in Terminal:", look.weak);
  widgets::text(command, look.detail, font_of(look, &theme::Fonts::mono), 11.5f);
  ImGui::SameLine();
  if (widgets::button("Copy", {})) results.copy = command;
}

void waiting_note(const PageLook& look) {
  widgets::spinner(12, look.detail);
  ImGui::SameLine();
  widgets::text("Waiting for it to finish. This page moves on by itself.", look.detail);
}

void gateway_form(const PageLook& look, mod::SetupState& state, SetupResults& results) {
  ai_ui::gateway_grid("setup-gw", 360, state.gateway_address, state.gateway_key,
                      state.report.manual_gateway, "From your administrator");
  gateway_buttons(state, results);
  widgets::text(kKeptHere, look.weak);
}

void gateway_buttons(mod::SetupState& state, SetupResults& results) {
  const bool saved = state.report.manual_gateway;
  {
    widgets::Disabled off(trimmed(state.gateway_address).empty() ||
                          (!saved && trimmed(state.gateway_key).empty()));
    if (widgets::button("Save and check", {}))
      results.gateway_save = std::pair{state.gateway_address, state.gateway_key};
  }
  if (saved) {
    ImGui::SameLine();
    if (widgets::button("Remove", "Go back to the Ylvan sign-in")) results.forget_gateway = true;
  }
}

void api_key_form(const PageLook&, mod::SetupState& state, SetupResults& results) {
  ImGui::PushID("setup-key");
  ImGui::SetNextItemWidth(330);
  const bool openai = ai_engines::family(state.kind) == ai_engines::Family::OpenAI;
  ImGui::InputTextWithHint("##key", openai ? "sk-proj-\xe2\x80\xa6" : "sk-ant-\xe2\x80\xa6",
                           &state.api_key, ImGuiInputTextFlags_Password);
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "setup-api-key");
  ImGui::SameLine();
  {
    widgets::Disabled off(trimmed(state.api_key).empty());
    if (widgets::button("Save and check", {})) results.api_key_save = trimmed(state.api_key);
  }
  ImGui::PopID();
}

void install_list(const PageLook& look, const selftest::SetupReport& report,
                  SetupResults& results) {
  for (size_t i = 0; i < report.installs.size(); ++i) install_row(look, report, i, results);
}

void install_row(const PageLook& look, const selftest::SetupReport& r, size_t index,
                 SetupResults& results) {
  const bool selected = r.selected == index && !r.choice_needed;
  ImGui::PushID(static_cast<int>(index));
  ImFont* font = selected ? font_of(look, &theme::Fonts::medium) : nullptr;
  if (font) ImGui::PushFont(font);
  const std::string label = install_row_label(r, index);
  const bool clicked = widgets::selectable(label, selected);
  if (font) ImGui::PopFont();
  if (clicked && !selected) results.install_chosen = r.installs[index].install;
  ImGui::SameLine();
  if (const auto& account = r.installs[index].account)
    widgets::text(*account, look.detail);
  else
    widgets::text("not signed in", look.weak);
  if (const std::string detail = install_detail_text(r, index); !detail.empty())
    widgets::text(detail, look.weak);
  ImGui::PopID();
}

void bottom_bar(const PageLook& look, EngineKind kind, bool checking, SetupResults& results) {
  if (results.all_pass) {
    const bool done = kind == results.effective && results.assistant_on;
    const std::string label =
        done ? std::string("Done") : fmt::format("Use {}", ai_engines::label(kind));
    if (widgets::button(label, {}, {.fill = look.accent, .text_colour = theme::rgb(0xffffff)})) {
      results.close = true;
      results.use = !done;
    }
    ImGui::SameLine();
    widgets::text(std::string(theme::icon::kCheck) + "  Working", look.success);
    return;
  }
  {
    widgets::Disabled off(checking);
    if (widgets::button("Check again", {})) results.check_again = true;
  }
  if (checking) {
    ImGui::SameLine();
    widgets::spinner(12, look.detail);
  }
}

void setup_window_body(const PageLook& look, mod::SetupState& state, float available_width,
                       SetupResults& results) {
  const float width = body_width(available_width);
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  widgets::text(
      "Pick how the assistant should run. Each step is checked on this computer: fix the one "
      "that's marked and the rest follow.",
      look.detail);
  ImGui::Dummy(ImVec2(width, 8));
  engine_choice_row(state.kind, results.engine_picked);
  ImGui::Dummy(ImVec2(0, 2));
  widgets::text(state.kind == EngineKind::Gateway
                    ? std::string_view("Recommended: your organization's models, data protection "
                                       "and spending rules, with nothing to install but Ylvan.")
                    : ai_ui::engine_description(state.kind),
                look.weak);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 4));
  for (size_t i = 0; i < results.checklist.size(); ++i) {
    step_row(look, state, results.checklist[i], i, results);
    ImGui::Dummy(ImVec2(0, 8));
  }
  if (state.problem) {
    widgets::text(*state.problem, look.failure);
    ImGui::Dummy(ImVec2(0, 4));
  }
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 2));
  const bool checking = state.checking;
  support_row(state.report, results.checklist, results.copy, [&] {
    bottom_bar(look, state.kind, checking, results);
  });
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

}  // namespace ui::ai_setup_ui
