#pragma once
// Which engine the window's assistant talks to. Every panel, the settings
// section and the set-up window ask here, so a policy change is seen by all of
// them at once.
#include "ai_engines/engines.hpp"

namespace ui::mod {
struct App;
}

namespace ui::ai_ui {

// The engine stored in "ai_engine", or the gateway when the organisation's
// policy refuses it (an absent setting is the gateway too).
ai_engines::EngineKind effective_engine(const mod::App& app);

}  // namespace ui::ai_ui
