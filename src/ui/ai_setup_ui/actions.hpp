#pragma once
// What the buttons of the set-up checklist do: open a page, run a command in
// a terminal window, start the Ylvan sign-in, flip a form. Most send the
// user elsewhere and start waiting, so the checklist moves on by itself.
#include <string>
#include <string_view>
#include <vector>

#include "ai_engines/engines.hpp"
#include "selftest/ai_setup.hpp"
#include "util/result.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_setup_ui {

// Where the user gets Ylvan, and the vendors' documentation of their tools.
inline constexpr const char* kYlvanPage = "https://ylvan.app/download";
inline constexpr const char* kCodexDocs = "https://developers.openai.com/codex/cli";
inline constexpr const char* kClaudeCodeDocs = "https://docs.anthropic.com/en/docs/claude-code/setup";
// How Ylvan is installed from a terminal. It may only be a package manager's
// install or a download whose signature is checked before it runs; empty
// while no such form is known, and then the action opens the Ylvan page.
inline constexpr const char* kYlvanInstallCommand = "";

// The tool's install through the package manager, which checks the package
// against the registry's integrity data; as words and as shown.
std::vector<std::string> tool_install_command(ai_engines::EngineKind kind);
std::string shown_command(const std::vector<std::string>& words);

std::string action_label(selftest::SetupAction action, ai_engines::EngineKind kind,
                         bool manual_gateway);
// Carries out a clicked action; nothing while the set-up is closed.
void install_guidance(mod::App& app, selftest::SetupAction action);
// Remembers the command shown under "Running in Terminal:", puts a failure
// to start it on the problem line, and starts waiting either way.
void run_in_terminal(mod::App& app, std::string shown, const util::Status& started);
// The sign-in job's events of this frame; true when it finished (it is then
// ended and forgotten).
bool take_sign_in_events(mod::App& app);

// Tests: how a terminal window is started for a fixed command.
void set_terminal_starter(std::function<util::Status(const std::vector<std::string>&)> starter);

}  // namespace ui::ai_setup_ui
