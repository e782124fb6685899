#pragma once
// The "Set up the assistant" window over the main window while a set-up is
// open: the checklist's step rows and their pages, the body, and what the
// user did applied after drawing. It lives beside the connection check
// because applying a result restarts it; the state and the actions are
// src/ui/ai_setup_ui.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai_engines/engines.hpp"
#include "ai_engines/installs.hpp"
#include "selftest/ai_setup.hpp"
#include "ui/mod/assist_state.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_setup_ui {

// What one frame's controls asked for; applied after drawing.
struct SetupResults {
  std::optional<ai_engines::EngineKind> engine_picked;
  std::vector<selftest::SetupStep> checklist;
  std::optional<selftest::SetupAction> action;
  std::optional<ai_engines::Install> install_chosen;
  std::optional<std::string> copy;
  std::optional<std::pair<std::string, std::string>> gateway_save;  // address, key
  bool forget_gateway = false;
  std::optional<std::string> api_key_save;
  bool all_pass = false;
  ai_engines::EngineKind effective = ai_engines::EngineKind::Gateway;
  bool assistant_on = true;
  bool use = false;
  bool close = false;
  bool check_again = false;
};

// What the pages draw with.
struct PageLook {
  theme::Color title, detail, weak, outline, failure, success, current, accent;
  const theme::Fonts* fonts = nullptr;
};
PageLook page_look(const theme::Palette& palette, const theme::Fonts* fonts);

// An install's label in the list: "Default ({})" when several share the
// default home, its name, "Default", or its home folder.
std::string install_row_label(const selftest::SetupReport& report, size_t index);
std::string install_detail_text(const selftest::SetupReport& report, size_t index);
// The body's width for the space available.
float body_width(float available);

void step_row(const PageLook& look, mod::SetupState& state, const selftest::SetupStep& step,
              size_t index, SetupResults& results);
void guided_setup(const PageLook& look, mod::SetupState& state, const selftest::SetupStep& step,
                  size_t index, SetupResults& results);
void action_buttons(const PageLook& look, const mod::SetupState& state,
                    const selftest::SetupStep& step, SetupResults& results);
void browser_approval(const PageLook& look, const selftest::DeviceCode& page,
                      SetupResults& results);
void sign_in_starting(const PageLook& look);
void terminal_command(const PageLook& look, const std::string& command, SetupResults& results);
void waiting_note(const PageLook& look);
void gateway_form(const PageLook& look, mod::SetupState& state, SetupResults& results);
void gateway_buttons(mod::SetupState& state, SetupResults& results);
void api_key_form(const PageLook& look, mod::SetupState& state, SetupResults& results);
void install_list(const PageLook& look, const selftest::SetupReport& report,
                  SetupResults& results);
void install_row(const PageLook& look, const selftest::SetupReport& report, size_t index,
                 SetupResults& results);

// The set-up action at the end of the button row: "Done" or "Use {}" with
// "Working" when every step passes, else "Check again" and a spinner.
void bottom_bar(const PageLook& look, ai_engines::EngineKind kind, bool checking,
                SetupResults& results);
void setup_window_body(const PageLook& look, mod::SetupState& state, float available_width,
                       SetupResults& results);
// A frame's results before drawing: the checklist and what the body reads.
SetupResults frame_results(const mod::App& app);
// Acts on the frame's results in their order; `closed` when the window's
// close button was used.
void apply_setup_results(mod::App& app, SetupResults& results, bool closed);
// The window, each frame; nothing while no set-up is open.
void assistant_panel(mod::App& app, const theme::Fonts* fonts);

}  // namespace ui::ai_setup_ui
