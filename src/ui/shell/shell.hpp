// The main window's frame, drawn from the App each frame: the title bar with
// its window buttons, the navigation rail, the status bar, the central area,
// the toasts and the outline with its resize zones.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::shell {

// The window's state as the host reports it.
struct WindowState {
  std::optional<bool> fullscreen, maximized, focused;
  bool is_fullscreen() const { return fullscreen.value_or(false); }
  bool is_maximized() const { return maximized.value_or(false); }
  bool is_focused() const { return focused.value_or(true); }
};

inline constexpr float kTitleBarHeight = 46;
inline constexpr float kRailWidth = 56;
inline constexpr float kStatusBarHeight = 26;
inline constexpr float kButtonWidth = 46;

// Draws one frame of the main window into the current context.
void draw_main_window(mod::App& app, theme::FontAtlas& fonts, const WindowState& state);

// Text drawn through here asks the atlas for the characters it lacks.
void text(theme::FontAtlas& fonts, const std::string& s);

// The central area's content until the mail views exist.
extern std::function<void(mod::App&)> mail_view;

// The label that follows the pointer while messages are dragged.
std::string drag_ghost_text(size_t count);
void drag_ghost_label(size_t count, const theme::Palette& p);

// Consumes a key press once: true on the frame it went down, and the press is
// not seen again by a later check in the same frame.
bool consume_key(int key, bool ctrl = false, bool shift = false);

}  // namespace ui::shell
