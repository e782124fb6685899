// Where the window drew its labelled items, for the window tests: a test
// finds a control by what it shows and clicks the middle of it, the way a
// toolkit's test engine does, instead of a point copied from one machine.
//
// Off unless TAMSIVANE_TEST_ITEMS names a folder. Then every window of the
// program rewrites "<folder>/<X window id>.txt" after each frame it draws
// (replaced whole, so a reader never sees half of one), one line an item of
// that frame:
//
//   x0 y0 x1 y1 enabled checked z<TAB>window<TAB>shown<TAB>label<TAB>hover
//
// in window coordinates, clipped to what is visible; `z` grows with the
// toolkit window's place in the drawing order (the top one is drawn last),
// `window` is the shown name of the toolkit window holding the item and
// `shown` the label's text before any "##", `hover` its hover text where the
// view said it.
#pragma once

#include <imgui.h>

#include <optional>
#include <string_view>

namespace ui::probe {

// Whether the items are being reported (read once).
bool enabled();

// Call after NewFrame in each context: the items drawn from then on count.
void begin_frame();
// Call after Render: writes what the current context drew, for the window
// `native_window` (an X window id).
void end_frame(unsigned long native_window);
// Before a context goes.
void forget(ImGuiContext* context);

// Names the window just begun as its title shows it this frame: the toolkit
// keeps the first title of a window whose id stays ("New rule###editor"
// that became "Edit rule###editor").
void window_title(std::string_view title);

// Notes an item drawn by other means (an invisible button with its text
// painted over it) in the current window; an item noted twice at one place
// is one. `label` may end in "##" and an id, as the toolkit's labels do.
// Costs nothing while the items aren't reported.
// `checked`: whether a check box or radio button is on, where it is one.
void note(std::string_view label, std::string_view hover, ImVec2 min, ImVec2 max, bool disabled,
          std::optional<bool> checked = std::nullopt);
// The same for the item drawn last.
void note_last_item(std::string_view label, std::string_view hover = {});

}  // namespace ui::probe
