#pragma once
// "Draft with AI" in a compose window: the toolbar button, the pop-up where
// the user says what to write, the job streaming into the body and the bar
// above it with Stop, Undo and Try again. Each compose window keeps its own
// draft in `ComposeState::assist_draft`.
#include <string>

#include "ui/compose/state.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_ui {

struct QuickAnswer {
  const char* label;
  const char* instruction;
};
inline constexpr QuickAnswer kQuickAnswers[] = {
    {"Yes", "Say yes, happy to."},
    {"No, politely", "Politely decline."},
    {"Ask for details", "Ask for the details I need to answer properly."},
    {"Thanks", "Thank them, briefly."},
    {"Need more time", "Say I need a bit more time and will come back to them."},
};

void compose_draft_button(mod::App& app, compose::ComposeState& state);
// Each frame per compose window: applies the running draft, draws the bar
// and the pop-up, and submits.
void draft_dialog(mod::App& app, compose::ComposeState& state);
// Starts the draft; false (with the window's error text) when there is
// nothing to go on.
bool submit_draft(mod::App& app, compose::ComposeState& state);
// The job's progress into the body.
void apply_draft(mod::App& app, compose::ComposeState& state);
// The bar's actions.
void stop_draft(mod::App& app, compose::ComposeState& state);
void undo_draft(compose::ComposeState& state);
void try_draft_again(compose::ComposeState& state);

}  // namespace ui::ai_ui
