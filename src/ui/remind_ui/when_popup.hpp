// The when pop-up: a card over a dimmed window where the user types a time
// phrase or picks a preset, for Send later and Remind me. It keeps nothing
// between frames but the record its caller owns; the choices are rebuilt
// from the phrase every frame so the presets follow the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/compose/state.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"
#include "util/time.hpp"
#include "when/when.hpp"

namespace ui::remind_ui {

// The typed entry (empty label) alone when the phrase parses; otherwise the
// presets, all of them for an empty phrase, else those whose label holds it.
std::vector<when::WhenChoice> when_choices(std::string_view phrase, int64_t now,
                                           util::Zone zone = util::current_zone());
unsigned when_choice_icon(const when::WhenChoice& choice, util::Zone zone = util::current_zone());
std::string when_explanation(const compose::WhenPopup& popup);
std::string when_hint(const compose::WhenPopup& popup);

// The card's place for a screen of this size.
struct WhenCard {
  float x = 0, y = 0, width = 0;
};
WhenCard when_card(float screen_width, float screen_height);

// The keys of one frame, each pressed without modifiers.
struct WhenKeys {
  bool escape = false, up = false, down = false, enter = false;
};
// Moves the highlight (clamped to the choices first) and answers what the
// keys decided.
compose::WhenOutcome when_keys(compose::WhenPopup& popup,
                               const std::vector<when::WhenChoice>& choices, WhenKeys keys);

// Draws the pop-up for one frame on the current toolkit context. Its keys
// are read and taken out of the input before anything else sees them, so
// call it before the window's own content reads keys.
compose::WhenOutcome show_when_popup(const theme::Palette& palette, bool dark,
                                     const theme::Fonts& fonts, compose::WhenPopup& popup,
                                     int64_t now);

// The App's pending Remind me pop-up, if any; a chosen moment snoozes its
// messages.
void show_remind_me_popup(mod::App& app, const theme::Fonts& fonts);

// The hint shown in place of the choices while the phrase yields none.
void time_entry_hint(theme::Color color);

}  // namespace ui::remind_ui
