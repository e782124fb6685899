// The main window's frame, drawn from the App each frame: the title bar with
// its window buttons, the navigation rail, the status bar, the central area,
// the toasts and the outline with its resize zones.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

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

// The main window's title bar across its top, `width` wide, and its status
// bar along the foot of a window `height` high, each drawn into the current
// toolkit window.
void title_bar(mod::App& app, theme::FontAtlas& fonts, const WindowState& st, float width);
void status_bar(mod::App& app, theme::FontAtlas& fonts, float width, float height);

// The window's own chrome, for the main window and the pop-outs alike:
// the three window buttons laid out leftwards from `right`, the outline with
// its resize zones, and the rectangle that moves the window when dragged.
void window_controls(mod::Host& host, const theme::Palette& p, const WindowState& st, float right,
                     float height);
void chrome_outline(mod::Host& host, const theme::Palette& p, const WindowState& st);
void chrome_drag(mod::Host& host, const WindowState& st, const std::string& key, ImVec2 min,
                 ImVec2 size);
// `title` on one line no wider than max_width, cut with "…" when longer.
std::string title_layout(ImFont* font, const std::string& title, float max_width);
// A pop-out's title bar: drag handle, centred title, window buttons.
void show_winbar(mod::Host& host, theme::FontAtlas& fonts, const theme::Palette& p,
                 const WindowState& st, const std::string& key, const std::string& title);

// A window of its own beside the main one (a compose form, a message).
struct PopoutWindow {
  std::string key;    // "compose-3", "popout-<message id>": tells windows apart
  std::string title;  // the title bar's and the window system's
  // The title bar's own, where it differs from the window system's.
  std::string bar_title;
  int width = 900, height = 700;
  // The smallest size a resize leaves.
  int min_width = 1, min_height = 1;
  float margin = 20;  // around the content
  // Draws the content for one frame; told whether the window system asked
  // to close the window. False once the pop-out is done. A pop-out without
  // contents closes when asked.
  std::function<bool(mod::Host& host, theme::FontAtlas& fonts, bool close_requested)> contents;
};
// Where the pop-outs come from: each source adds those it wants shown this
// frame (the compose windows, the popped-out message).
extern std::vector<std::function<void(mod::App&, std::vector<PopoutWindow>&)>> popout_sources;
std::vector<PopoutWindow> wanted_popouts(mod::App& app);
// One frame of a pop-out in the current context; false when it's done.
bool draw_popout(mod::App& app, theme::FontAtlas& fonts, mod::Host& host, PopoutWindow& w,
                 const WindowState& st, bool close_requested);

// Text drawn through here asks the atlas for the characters it lacks.
void text(theme::FontAtlas& fonts, const std::string& s);

// The ribbon's band under the title bar, at `min` and `width` wide; answers
// its height, by which the central area moves down.
extern std::function<float(mod::App&, ImVec2 min, float width)> ribbon_band;
// The central area's content until the mail views exist.
extern std::function<void(mod::App&)> mail_view;
// A panel at the central area's left edge (the folder pane), given the
// area; answers the width it took.
extern std::function<float(mod::App&, theme::FontAtlas&, ImVec2 min, ImVec2 max)> side_panel;
// The Upcoming pane at its edge of the central area beside the folder
// pane; narrows the area it is given to what it leaves for the pane tree.
extern std::function<void(mod::App&, theme::FontAtlas&, ImVec2& min, ImVec2& max)> upcoming_panel;
// The windows drawn over the main window, each filled by the view that owns
// it and drawn in this order after the command palette: the assistant's
// windows (Ask, the set-up panel), the team windows, then after the view
// dialogs the sender card, and after the modal dialogs the event and
// contact editors.
using OverlayWindows = std::function<void(mod::App&, theme::FontAtlas&)>;
extern OverlayWindows assistant_windows;
extern OverlayWindows team_windows;
extern OverlayWindows sender_card_window;
extern OverlayWindows editor_windows;
// The title bar's search box, in the rectangle it is given: the span below,
// this high, centred on the bar.
inline constexpr float kSearchSlotHeight = 30;
extern std::function<void(mod::App&, ImVec2 min, ImVec2 max)> search_slot;
// Where the search box goes between the title bar's left block (ending at
// `left`) and its right block (starting at `right`), both less their 16 of
// space: at most 640 wide, centred on the bar but kept inside that room;
// nothing when the room is 220 or less.
std::optional<std::pair<float, float>> search_slot_span(float left, float right, float bar_width);

// The label that follows the pointer while messages are dragged.
std::string drag_ghost_text(size_t count);
void drag_ghost_label(size_t count, const theme::Palette& p);

// Consumes a key press once: true on the frame it went down, and the press is
// not seen again by a later reader in the same frame (widgets::take_key).
bool consume_key(int key, bool ctrl = false, bool shift = false);

// A pop-out's key presses, noted as they arrive for the current context (a
// press and its release can come in one poll, too fast for the toolkit).
void note_popout_key_press(int key, bool ctrl, bool shift, bool alt);
// Takes a press of the current context's window noted since its last frame.
bool take_popout_key(int key, bool ctrl = false, bool shift = false);
// Files dropped on a pop-out, noted for the current context; taken (and
// otherwise dropped) by that window's next frame.
void note_popout_drop(int count, const char** paths);
std::vector<std::string> take_popout_drops();
// How many files are being dragged over the pop-out drawn now (0: none), as
// its host saw before the frame.
void set_popout_dragged_files(size_t count);
size_t popout_dragged_files();

}  // namespace ui::shell
