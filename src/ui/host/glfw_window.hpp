// What every window of the program shares: how it is opened (no system
// frame, the program's icon), the input callbacks that feed its own toolkit
// context, and the wake-up workers use.
#pragma once

#include <chrono>
#include <optional>

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace ui::host {

// An undecorated window with the program's icon; `share` lends its OpenGL
// objects (the font texture) to the new window. Null when it can't open.
GLFWwindow* open_chrome_window(int width, int height, const char* title, GLFWwindow* share);
// Sets the window icon; false (no icon) when the stored picture can't be decoded.
bool set_window_icon(GLFWwindow* window);

// Routes the window's input to `context` (its toolkit context).
void install_callbacks(GLFWwindow* window, ImGuiContext* context);
// Called with every key press of `window` as its toolkit is handed it, after
// the input that came before it (the main window's shortcuts read presses
// from here: the toolkit loses a press and release that arrive in one poll).
using KeyPress = void (*)(int key, bool ctrl, bool shift, bool alt);
void set_key_press_hook(GLFWwindow* window, KeyPress hook);
// The same for the pop-outs' presses, made while the pop-out's toolkit
// context is current.
void set_popout_key_press_hook(KeyPress hook);
// Files dropped on a pop-out, told while its toolkit context is current.
using FilesDropped = void (*)(int count, const char** paths);
void set_popout_drop_hook(FilesDropped hook);
// A key tapped within one poll stays down for the next frame of its window,
// and a double-click is told by the times of its presses: call
// input_frame_begun after the window's (current context's) NewFrame, and
// release_held_keys before each poll (true when it released any: a frame
// must follow).
void input_frame_begun(GLFWwindow* window);
bool release_held_keys();
// Before a window is destroyed.
void forget_input(GLFWwindow* window);
// Whether any window saw input since the last call.
bool take_input();
// Whether the window's contents on the screen were lost (it was uncovered)
// since the last call for it.
bool take_refreshed(GLFWwindow* window);

// Work the loop did between two frames (an atlas rebuild) is no time a key
// was held: takes it off the step of the current context's frame, after the
// platform's NewFrame. And while a key is down a slow frame counts as a
// short one. Else a paste key still down across a long rebuild or a slow
// frame counts past the toolkit's repeat delay and pastes a second time.
void leave_out_of_frame_time(double seconds);
// Whether the current context's toolkit sees any key down.
bool any_key_down();

// With a text field of the current context active, the time until its
// caret next shows or hides: the frame the blink needs, where drawing every
// frame would keep a core busy for a caret. Empty when no caret blinks.
std::optional<std::chrono::milliseconds> caret_blink_due_in();

// Thread-safe: asks the loop for a frame.
void wake();
bool take_woken();
// Thread-safe: asks the loop to look at news that may need no frame.
void quiet_wake();
bool take_quiet_wake();

}  // namespace ui::host
