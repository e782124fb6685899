// Draws two rows of the assistant's set-up panel: the engine choice and the
// support button. They only record what the user did (the chosen engine, the
// report to copy); the panel that hosts them saves the choice, copies the
// text to the clipboard and shows the toast.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_engines/engines.hpp"
#include "selftest/ai_setup.hpp"

namespace ui::ai_setup_ui {

// The hover text of a kind's button while the policy allows it.
std::string_view engine_hover(ai_engines::EngineKind kind);

// The five buttons in kind order, the current one marked; those the policy
// refuses are disabled with the refusal as hover text. A click on another
// kind sets `chosen`; a click on the current one does nothing.
void engine_choice_row(ai_engines::EngineKind current,
                       std::optional<ai_engines::EngineKind>& chosen);

// "Copy details for support", then `footer` (the panel's other controls) to
// its right. A click sets `copy` to a report built from the report (which
// holds the detected tools and the chosen engine) and the checklist of this
// moment, replacing any earlier text.
void support_row(const selftest::SetupReport& report,
                 const std::vector<selftest::SetupStep>& checklist,
                 std::optional<std::string>& copy, const std::function<void()>& footer = {});

}  // namespace ui::ai_setup_ui
