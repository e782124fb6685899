#pragma once
// Draws the "Ask AI" window from `App::assist.ask` and the Ask flags of
// `App::actions` (src/ui/mod/assist_state.hpp); the rules that need no
// drawing (search words, the numbered prompt, the citations) are plain
// functions here, tested without a window.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_engines/engines.hpp"
#include "store/records.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ask_ui {

// At most 12 lower-cased search words, stop words and repeats dropped.
std::vector<std::string> question_terms(std::string_view question);

// Where the best matches go, as the window's note names it.
std::string_view destination(ai_engines::EngineKind kind);

struct AskPrompt {
  std::string system, user;
};
// The messages numbered from 1 with the starts of their texts (bodies[i]
// is the text of messages[i]: the cached body or the preview).
std::string numbered_messages(const std::vector<store::Message>& messages,
                              const std::vector<std::string>& texts);
AskPrompt ask_prompt(const std::string& user_name, const std::string& today,
                     const std::string& question, const std::string& numbered);

// The answer's lines as drawn: "**" removed, blank runs made one, leading
// blanks gone.
std::vector<std::string> answer_lines(std::string_view answer);
// One line cut at its citations: text pieces, and numbers 1 to `sources`.
struct AnswerPiece {
  std::string text;
  std::optional<size_t> source;
};
std::vector<AnswerPiece> split_citations(std::string_view line, size_t sources);

// Sends the typed question; nothing for a blank one. Stops the earlier Ask.
void start_ask(mod::App& app);
// The Ctrl+J toggle and the window, every frame.
void ask_window(mod::App& app);

// Fills the main window's seams for the assistant: the windows over it and
// the reading pane's offer and bars.
void install_assistant_windows();
void install_reading_seams(mod::App& app);

}  // namespace ui::ask_ui
