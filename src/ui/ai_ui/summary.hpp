#pragma once
// The thread summary of the reading pane: when a conversation is worth one,
// starting it as an assistant job, and the streaming panel under the header
// (drawn from `App::assist.summary_jobs` and `ai_jobs`, src/ui/mod/assist_state.hpp).
#include <string>
#include <string_view>

#include "store/records.hpp"
#include "ui/theme/palette.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_ui {

// Three or more cached messages in the conversation, or a body of more than
// 1,800 characters; false until the body is cached. Decided once per message.
bool worth_summarizing(mod::App& app, const store::Message& message,
                       const store::MessageBody* body);
// Starts (or starts again) the message's summary; a toast when the assistant
// is off.
void start_summary(mod::App& app, const store::Message& message);

struct SummaryPrompt {
  std::string system, user;
};
SummaryPrompt summary_prompt(const std::string& user_name, const std::string& thread);

// The panel under the header while the message has a summary.
void reading_pane_ai_bar(mod::App& app, const store::Message& message);

// A standard button whose label is drawn in `colour`.
bool quiet_button(std::string_view label, theme::Color colour, std::string_view hover = {});

// Opens the guided set-up for the effective engine and starts its check.
void open_setup_for_effective_engine(mod::App& app);

}  // namespace ui::ai_ui
