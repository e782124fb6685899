// Drives the real window under Xvfb: starts tamsivane on a scratch data
// folder, finds its window, injects input with xdotool, takes screenshots
// and reads pixels and the clipboard. Each test process starts its own Xvfb, so
// no display is needed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/support/control.hpp"

namespace ui::testing {

class FrameWatch;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb hex(uint32_t v);
// Whether every channel is within tolerance.
bool near(Rgb a, Rgb b, int tolerance = 2);
std::string to_string(Rgb c);

// A screenshot of the whole screen.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int origin_x = 0, origin_y = 0;  // the window's place when it was taken
  Rgb at(int x, int y) const;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// How a test names a control: by what it shows (its glyph and the blanks
// around it aside), by its whole label or by its hover text; `within`, when
// given, is the toolkit window it is in (its shown name, or the start of
// it); `containing` matches a part of what it shows instead of all of it.
struct Find {
  std::string label;
  std::string within;
  bool containing = false;
};
// What a control shows without its icon glyph and the blanks around it.
std::string shown_text(const std::string& shown);
bool matches(const Control& c, const Find& f);

// Starts this test process's own Xvfb (24 bits, 1600 × 1000 unless the
// test asks for its own size first) once and points DISPLAY at it, waiting
// until the display answers; a start that fails is tried again, and a server
// that has ended is started again. False when it can't start, or runs
// already at another size.
bool ensure_display(int width = 1600, int height = 1000);

// Runs a command, answering its output; empty on failure.
std::string run(const std::vector<std::string>& argv, int timeout_ms = 10000);

class GuiApp {
 public:
  // Starts the program (or the one named) on a fresh data folder (or the
  // one given).
  explicit GuiApp(std::optional<std::filesystem::path> data_dir = std::nullopt,
                  std::vector<std::string> args = {}, std::string program_path = {});
  ~GuiApp();
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // Waits up to timeout for the window; false when it never showed.
  bool find_window(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  const std::string& window() const { return window_id_; }
  // Another window of the process, by a part of its name; empty when none
  // shows within timeout.
  std::string find_named(const std::string& name,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The window the other calls act on from now on.
  void use_window(const std::string& id) { window_id_ = id; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // Where the program writes what each of its windows drew.
  std::filesystem::path drawn_dir() const { return data_dir_ / "drawn"; }
  int pid() const { return pid_; }

  std::string title() const;
  // Waits until the title satisfies pred; answers the last title read.
  template <class Pred>
  std::string wait_title(Pred pred,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string t = title();
    while (!pred(t) && std::chrono::steady_clock::now() < end) {
      pause(100);
      t = title();
    }
    return t;
  }
  Geometry geometry() const;
  std::string xprop(const std::string& property) const;
  // The window icon's width and height as "256, 256"; empty when none comes
  // within five seconds.
  std::string icon_size() const;

  // Pointer and keys, in window coordinates. Each waits (within a bound)
  // for the frames that take it in: a move for the frame that sees the
  // pointer there, a click for the press, the release and the frame after,
  // a key for its press and the frame after.
  void move_to(int x, int y) const;
  // `button` 1 is the primary button, 3 the secondary.
  void click(int x, int y, int repeat = 1, int button = 1) const;
  void drag(int x0, int y0, int x1, int y1) const;

  // What the window acted on drew in its last frame; empty before its
  // first.
  std::vector<Control> controls() const;
  // The matching controls of the last frame, top window first, then in
  // reading order (top to bottom, left to right).
  std::vector<Control> find_all(const Find& f) const;
  // The first of them once one is drawn; nothing when none is within
  // timeout.
  std::optional<Control> find(const Find& f,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Clicks the middle of the control once it is drawn and enabled; false
  // when it wasn't within timeout.
  bool click_on(const Find& f, std::chrono::milliseconds timeout = std::chrono::seconds(30),
                int repeat = 1, int button = 1) const;
  // The controls of the last frame, a line each, for a failure's message.
  std::string describe_controls() const;
  // Whether no matching control is drawn any more, within timeout.
  bool gone(const Find& f, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  void key(const std::string& keys) const;
  // Waits (within timeout) until the window acted on has drawn nothing for
  // a moment: a window just found has taken its first frames, and the field
  // it puts the keyboard in has it.
  void settle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // A screenshot once two in a row are equal (or after timeout).
  Picture stable_picture(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // A pixel in window coordinates of a picture.
  Rgb pixel(const Picture& p, int x, int y) const;
  std::string clipboard() const;

  // Waits for the process to end; its exit status, or nothing on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // user + system CPU seconds so far.
  double cpu_seconds() const;

  static void pause(int ms);

 private:
  std::filesystem::path data_dir_;
  bool own_dir_ = false;
  int pid_ = -1;
  bool ended_ = false;
  std::string window_id_;
  // The frames of the window acted on, and where the pointer was sent last.
  mutable std::unique_ptr<FrameWatch> frames_;
  mutable std::string frames_window_;
  mutable std::string pointer_;
  FrameWatch* frames() const;
};

// Waits until pred holds; false when it didn't within timeout.
template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    GuiApp::pause(100);
  }
  return true;
}

// Whether the demo's mailboxes in data_dir are each seeded whole. The demo
// writes its mail a part at a time and its calendar, contacts and tasks
// last, so a window closed as soon as its first mail shows leaves a seed the
// next start finishes.
bool demo_seeded(const std::filesystem::path& data_dir);

// A caption button of the window acted on (Close, Maximize, Restore Down,
// Minimize) once a frame at the window's present width has drawn it: one
// whose Close button ends at the right edge. Nothing after 30 s.
std::optional<Control> caption(const GuiApp& app, const std::string& name);

// A fresh folder of its own under the temporary folder, "tv-<what>-XXXXXX",
// removed with what it holds when the test program ends.
std::filesystem::path scratch_dir(const std::string& what);

// Where TAMSIVANE_GUI_SHOTS names a folder, the picture of the window acted
// on goes there as <name>.png: a test's last look, kept for whoever reads
// its failure.
void keep_picture(const GuiApp& app, const std::string& name);

// The program under test (TAMSIVANE_BIN).
std::string program();

// Where a window started here looks for updates unless the test says
// otherwise: a loopback port nothing listens on.
inline constexpr const char* kNoUpdateServer = "http://127.0.0.1:9/update.json";

}  // namespace ui::testing
