// Key presses taken in the current frame. A view that answers a key takes
// it, and from then on in that frame nobody else sees the press: neither a
// later check through here nor the toolkit's own widgets (a text box, a
// dialog's Enter). So the Enter that runs a command from the palette can't
// also answer the confirmation that command opens in the same frame.
#pragma once

namespace ui::widgets {

// True on the frame the key went down with exactly these modifiers, when
// nobody took it yet; the press is then taken.
bool take_key(int key, bool ctrl = false, bool shift = false);
// Whether the key went down this frame and is still there for the taking,
// whatever the modifiers. Takes nothing.
bool key_pressed(int key);
// Takes the key's press of this frame without checking modifiers, also a
// press only the host noted (its release came in the same poll).
void drop_key_press(int key);
// Whether somebody took the key this frame.
bool key_taken(int key);

// Whether the keyboard is with a toolkit window other than the one named
// `window` and the windows inside it: one drawn over it (a menu, the Ask
// window after its answer came) that the person clicked or typed in last.
// Keys meant for what `window` shows must not act behind such a window.
// A window that takes no keys (the notices) doesn't count.
bool keyboard_elsewhere(const char* window);

}  // namespace ui::widgets
