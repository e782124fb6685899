#include "ui/support/gui_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "store/store.hpp"
#include "ui/support/frame_watch.hpp"
#include "util/process.hpp"
#include "util/temp_dir.hpp"

// Last: its macros (None, Status, ...) would reach the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

extern char** environ;

namespace ui::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Rgb hex(uint32_t v) {
  return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bool near(Rgb a, Rgb b, int t) {
  return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t;
}

std::string to_string(Rgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

Rgb Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::string run(const std::vector<std::string>& argv, int timeout_ms) {
  auto r = util::run_process(argv, timeout_ms);
  return r.ok() ? r->output : std::string();
}

bool demo_seeded(const fs::path& data_dir) {
  auto s = store::open((data_dir / "cache-demo.db").string());
  if (!s.ok()) return false;
  // The mailboxes are added together; each one's folders come with its first
  // part of mail, and its mark goes with the last write of its seed.
  auto whole = s->db().prepare(
      "SELECT EXISTS (SELECT 1 FROM mailboxes) AND NOT EXISTS (SELECT 1 FROM mailboxes mb WHERE "
      "NOT EXISTS (SELECT 1 FROM folders f WHERE f.mailbox_id=mb.id)) AND NOT EXISTS (SELECT 1 "
      "FROM settings WHERE k LIKE 'demo!_seeding:%' ESCAPE '!')");
  if (!whole.ok()) return false;
  auto row = whole->step();
  return row.ok() && *row && whole->int64(0).value_or(0) == 1;
}

fs::path scratch_dir(const std::string& what) {
  // Each holds a whole cache (tens of megabytes): a run that left them behind
  // filled the disk. They go when the test program ends.
  static std::vector<util::TempDir> made;
  made.emplace_back("tv-" + what);
  return made.back().path();
}

void keep_picture(const GuiApp& app, const std::string& name) {
  if (const char* shots = std::getenv("TAMSIVANE_GUI_SHOTS"))
    run({"import", "-window", app.window(), std::string(shots) + "/" + name + ".png"});
}

std::string program() {
  const char* bin = std::getenv("TAMSIVANE_BIN");
  return bin ? bin : "tamsivane";
}

std::optional<Control> caption(const GuiApp& app, const std::string& name) {
  std::optional<Control> got;
  const bool drawn = wait_for(
      [&] {
        const int width = app.geometry().width;
        bool at_width = false;
        got.reset();
        for (const auto& c : app.controls()) {
          if (c.label == "Close##window" && c.x1 == width) at_width = true;
          if (c.label == name + "##window") got = c;
        }
        return at_width && got;
      },
      std::chrono::seconds(30));
  return drawn ? got : std::nullopt;
}

void GuiApp::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

pid_t g_xvfb = -1;
int g_screen_width = 0, g_screen_height = 0;
fs::path g_xvfb_log;

void stop_xvfb() {
  if (g_xvfb > 0) {
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
  }
  std::error_code ec;
  if (!g_xvfb_log.empty()) fs::remove(g_xvfb_log, ec);
}

// The last lines Xvfb wrote, for a failure's message.
std::string xvfb_log_tail(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > 8) lines.erase(lines.begin());
  }
  std::string out;
  for (const auto& l : lines) out += "  " + l + "\n";
  return out;
}

// Reads the display number Xvfb writes to the pipe once it serves; empty
// when it ends first or says nothing before `end`.
std::string read_display_number(int fd, Clock::time_point end) {
  std::string number;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    const int n = ::poll(&p, 1, std::max(left, 1));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char c;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  return number;
}

// Whether the display answers as the screen asked for: a display another
// server took over, or one that went away, doesn't.
bool display_answers(const std::string& name, int width, int height, pid_t server,
                     Clock::time_point end) {
  while (Clock::now() < end) {
    if (::waitpid(server, nullptr, WNOHANG) == server) return false;
    if (Display* d = ::XOpenDisplay(name.c_str())) {
      const bool ours = DisplayWidth(d, 0) == width && DisplayHeight(d, 0) == height;
      ::XCloseDisplay(d);
      return ours;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// One Xvfb start: its display number (and pid), or empty with the reason.
std::string start_xvfb(int width, int height, const fs::path& log, pid_t& pid, std::string& why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = "no pipe";
    return {};
  }
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // Its probing for a free display prints "server already running" for each
  // one in use: noise unless the start fails, so it goes to a file.
  if (log_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  }
  // Xvfb picks a free display itself and writes its number to fd 3 once it
  // serves, so tests running side by side never race for one. -noreset: a
  // window closing mustn't regenerate the server under the next one.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> argv = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid = -1;
  const int rc = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (log_fd >= 0) ::close(log_fd);
  if (rc != 0) {
    ::close(fds[0]);
    why = "Xvfb couldn't be started";
    return {};
  }
  // Generous bounds: on a loaded machine a start takes seconds.
  const auto end = Clock::now() + std::chrono::seconds(60);
  const std::string number = read_display_number(fds[0], end);
  ::close(fds[0]);
  if (number.empty())
    why = "Xvfb gave no display number";
  else if (!display_answers(":" + number, width, height, pid, end))
    why = "display :" + number + " didn't answer as this test's screen";
  else
    return number;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
  return {};
}

bool start_display(int width, int height) {
  static bool stop_registered = false;
  if (!stop_registered) {
    std::atexit(stop_xvfb);
    stop_registered = true;
  }
  g_xvfb_log = fs::temp_directory_path() / ("tv-xvfb-" + std::to_string(::getpid()) + ".log");
  for (int attempt = 1; attempt <= 5; ++attempt) {
    pid_t pid = -1;
    std::string why;
    const std::string number = start_xvfb(width, height, g_xvfb_log, pid, why);
    if (!number.empty()) {
      g_xvfb = pid;
      g_screen_width = width;
      g_screen_height = height;
      ::setenv("DISPLAY", (":" + number).c_str(), 1);
      return true;
    }
    std::fprintf(stderr, "Xvfb start %d of 5 failed: %s\n%s", attempt, why.c_str(),
                 xvfb_log_tail(g_xvfb_log).c_str());
  }
  return false;
}

}  // namespace

bool ensure_display(int width, int height) {
  if (g_xvfb > 0) {
    int status = 0;
    if (::waitpid(g_xvfb, &status, WNOHANG) != g_xvfb)
      return width == g_screen_width && height == g_screen_height;
    // Gone under the test: say so, and give the next window a display again.
    std::fprintf(stderr, "Xvfb ended under the test (status %d)\n%s", status,
                 xvfb_log_tail(g_xvfb_log).c_str());
    g_xvfb = -1;
    if (width != g_screen_width || height != g_screen_height) return false;
  }
  return start_display(width, height);
}

GuiApp::GuiApp(std::optional<fs::path> data_dir, std::vector<std::string> args,
               std::string program_path) {
  // The screen the test asked for, or the default: a test that set its own
  // size keeps it if the display has to start again.
  ensure_display(g_screen_width > 0 ? g_screen_width : 1600,
                 g_screen_height > 0 ? g_screen_height : 1000);
  if (data_dir) {
    data_dir_ = *data_dir;
  } else {
    data_dir_ = scratch_dir("gui");
    own_dir_ = true;
    // The window's tests were laid out before the Upcoming pane took the
    // right edge on a first start: in a fresh folder it starts hidden. The
    // pane's own tests give a folder of their own.
    if (auto cache = store::open((data_dir_ / "cache-demo.db").string()); cache.ok())
      (void)store::set_setting(*cache, "agenda",
                               R"({"show":false,"dock":"Right","collapsed":false,"days":7})");
  }
  std::vector<std::string> argv = {program_path.empty() ? program() : program_path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("TAMSIVANE_DATA_DIR=", 0) != 0 &&
        std::string_view(*e).rfind("TAMSIVANE_TEST_ITEMS=", 0) != 0)
      env.emplace_back(*e);
  env.push_back("TAMSIVANE_DATA_DIR=" + data_dir_.string());
  // The window says where it drew each control, so tests click by label.
  env.push_back("TAMSIVANE_TEST_ITEMS=" + drawn_dir().string());
  // The window's own update check goes nowhere but this machine, also when
  // the test runs outside CTest (which sets the same).
  if (!std::getenv("TAMSIVANE_UPDATE_URL"))
    env.push_back(std::string("TAMSIVANE_UPDATE_URL=") + kNoUpdateServer);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), cenv.data()) == 0) pid_ = pid;
}

GuiApp::~GuiApp() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGTERM);
    if (!wait_exit(std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      wait_exit(std::chrono::seconds(5));
    }
  }
  std::error_code ec;
  if (own_dir_) fs::remove_all(data_dir_, ec);
}

bool GuiApp::find_window(std::chrono::milliseconds timeout) {
  window_id_ = find_named("Tamsivane", timeout);
  return !window_id_.empty();
}

std::string GuiApp::find_named(const std::string& name, std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    std::string out =
        run({"xdotool", "search", "--all", "--pid", std::to_string(pid_), "--name", name}, 2000);
    std::istringstream in(out);
    std::string id;
    if (in >> id) return id;
    pause(100);
  }
  return {};
}

std::string GuiApp::title() const {
  std::string t = run({"xdotool", "getwindowname", window_id_});
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

Geometry GuiApp::geometry() const {
  Geometry g;
  std::istringstream in(run({"xdotool", "getwindowgeometry", "--shell", window_id_}));
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq);
    const int v = std::atoi(line.c_str() + eq + 1);
    if (k == "X") g.x = v;
    if (k == "Y") g.y = v;
    if (k == "WIDTH") g.width = v;
    if (k == "HEIGHT") g.height = v;
  }
  return g;
}

std::string GuiApp::xprop(const std::string& property) const {
  return run({"xprop", "-id", window_id_, property});
}

std::string GuiApp::icon_size() const {
  // The icon is set just after the window maps: a busy machine shows the
  // window a moment before it, so give it a few seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (attempt > 0) pause(100);
    // Only the first two numbers: the whole picture would be printed otherwise.
    std::string out =
        run({"xprop", "-id", window_id_, "-f", "_NET_WM_ICON", "32c", " $0, $1\n", "_NET_WM_ICON"});
    const auto at = out.find(' ');
    if (at == std::string::npos) continue;
    out = out.substr(at + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (out.find(',') != std::string::npos) return out;
  }
  return {};
}

namespace {
// No frame for this long: the window has drawn what its input asked for.
constexpr std::chrono::milliseconds kQuiet{300};
}  // namespace

FrameWatch* GuiApp::frames() const {
  if (window_id_.empty()) return nullptr;
  if (frames_window_ != window_id_) {
    frames_window_ = window_id_;
    frames_ = std::make_unique<FrameWatch>(std::stoul(window_id_));
  }
  return frames_->ok() ? frames_.get() : nullptr;
}

void GuiApp::move_to(int x, int y) const {
  const std::string to = window_id_ + " " + std::to_string(x) + " " + std::to_string(y);
  FrameWatch* frames = this->frames();
  if (frames) frames->mark();
  run({"xdotool", "mousemove", "--window", window_id_, std::to_string(x), std::to_string(y)});
  // A pointer sent where it already is draws nothing.
  if (frames && to != pointer_)
    frames->settle(1, std::chrono::milliseconds(0), std::chrono::seconds(5));
  pointer_ = to;
}

void GuiApp::click(int x, int y, int repeat, int button) const {
  move_to(x, y);
  FrameWatch* frames = this->frames();
  if (frames)
    frames->mark();
  else
    pause(80);
  run({"xdotool", "click", "--repeat", std::to_string(repeat), "--delay", "60",
       std::to_string(button)});
  // The toolkit acts on a click at its release, a frame after the press; a
  // window it opens takes the keyboard a frame after that.
  if (frames) frames->settle(2, kQuiet, std::chrono::seconds(6));
}

void GuiApp::drag(int x0, int y0, int x1, int y1) const {
  const Geometry g = geometry();
  move_to(x0, y0);
  FrameWatch* frames = this->frames();
  // Each step waits for a frame that saw it, besides a short pause: a busy
  // machine's frames are long, and one that takes in the press, the moves
  // and the release at once sees no drag.
  auto step = [&](const std::vector<std::string>& argv, int min_ms) {
    if (frames) frames->mark();
    run(argv);
    pause(min_ms);
    if (frames) frames->settle(1, std::chrono::milliseconds(0), std::chrono::seconds(5));
  };
  step({"xdotool", "mousedown", "1"}, 200);
  // In steps, so the window sees the pointer move while the button is down.
  for (int i = 1; i <= 8; ++i)
    step({"xdotool", "mousemove", std::to_string(g.x + x0 + (x1 - x0) * i / 8),
          std::to_string(g.y + y0 + (y1 - y0) * i / 8)},
         80);
  // The last move must reach a frame of its own before the release.
  pause(300);
  if (frames) frames->mark();
  run({"xdotool", "mouseup", "1"});
  pause(150);
  if (frames) frames->settle(2, kQuiet, std::chrono::seconds(6));
}

std::string shown_text(const std::string& shown) {
  // Icon glyphs sit in the private use area, U+E000 to U+F8FF: EE 80 80 to
  // EF A3 BF in UTF-8.
  std::string out;
  for (size_t i = 0; i < shown.size();) {
    const auto b = static_cast<unsigned char>(shown[i]);
    if ((b == 0xEE || b == 0xEF) && i + 2 < shown.size()) {
      const auto b1 = static_cast<unsigned char>(shown[i + 1]);
      if (b == 0xEE || b1 <= 0xA3) {
        i += 3;
        continue;
      }
    }
    out += shown[i++];
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool matches(const Control& c, const Find& f) {
  if (!f.within.empty() && c.window.rfind(f.within, 0) != 0 &&
      shown_text(c.window).rfind(f.within, 0) != 0)
    return false;
  const std::string shown = shown_text(c.shown);
  if (f.containing) return shown.find(f.label) != std::string::npos;
  return shown == f.label || c.label == f.label || (!c.shown.empty() && c.shown == f.label) ||
         (!c.hover.empty() && c.hover == f.label);
}

std::vector<Control> GuiApp::controls() const {
  if (window_id_.empty()) return {};
  return read_controls((drawn_dir() / (window_id_ + ".txt")).string());
}

std::vector<Control> GuiApp::find_all(const Find& f) const {
  std::vector<Control> out;
  for (auto& c : controls())
    if (matches(c, f)) out.push_back(std::move(c));
  std::stable_sort(out.begin(), out.end(), [](const Control& a, const Control& b) {
    if (a.z != b.z) return a.z > b.z;
    if (a.y0 != b.y0) return a.y0 < b.y0;
    return a.x0 < b.x0;
  });
  return out;
}

std::optional<Control> GuiApp::find(const Find& f, std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  for (;;) {
    auto all = find_all(f);
    if (!all.empty()) return all.front();
    if (Clock::now() >= end) return std::nullopt;
    pause(50);
  }
}

bool GuiApp::click_on(const Find& f, std::chrono::milliseconds timeout, int repeat,
                      int button) const {
  const auto end = Clock::now() + timeout;
  for (;;) {
    auto all = find_all(f);
    if (!all.empty() && all.front().enabled) {
      click(all.front().x(), all.front().y(), repeat, button);
      return true;
    }
    if (Clock::now() >= end) {
      std::fprintf(stderr, "no enabled control \"%s\"%s%s drawn; the last frame drew:\n%s",
                   f.label.c_str(), f.within.empty() ? "" : " in ", f.within.c_str(),
                   describe_controls().c_str());
      return false;
    }
    pause(50);
  }
}

std::string GuiApp::describe_controls() const {
  std::string out;
  for (const auto& c : controls()) {
    char head[80];
    std::snprintf(head, sizeof head, "  %d,%d-%d,%d%s%s z%d ", c.x0, c.y0, c.x1, c.y1,
                  c.enabled ? "" : " disabled", c.checked ? " checked" : "", c.z);
    out += head + ("[" + c.window + "] \"" + c.label + "\"");
    if (!c.hover.empty()) out += " hover \"" + c.hover + "\"";
    out += "\n";
  }
  return out;
}

bool GuiApp::gone(const Find& f, std::chrono::milliseconds timeout) const {
  return wait_for([&] { return find_all(f).empty(); }, timeout);
}

namespace {

// The keys the display's server holds down, one bit a key code.
using KeyBits = std::array<char, 32>;

KeyBits keys_held(Display* d) {
  KeyBits bits{};
  if (d) ::XQueryKeymap(d, bits.data());
  return bits;
}

// xdotool presses the keys of a window that has the focus through the
// server, but lets them go by events sent to the window itself once it has
// lost the focus or is gone: a key that closes its window (Ctrl+Enter in a
// compose window) can leave the server holding it down, and every later
// window on the display then never sees that key pressed. Lets go, through
// the server, of the keys held now that weren't before.
void let_go_of_keys_held_since(Display* d, const KeyBits& before) {
  if (!d) return;
  const KeyBits now = keys_held(d);
  std::vector<std::string> names;
  for (int code = 0; code < 256; ++code) {
    const int bit = 1 << (code % 8);
    const size_t at = static_cast<size_t>(code / 8);
    if (!(now[at] & bit) || (before[at] & bit)) continue;
    const KeySym sym = ::XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0);
    if (const char* name = sym != NoSymbol ? ::XKeysymToString(sym) : nullptr)
      names.emplace_back(name);
  }
  if (names.empty()) return;
  std::vector<std::string> argv = {"xdotool", "keyup"};
  argv.insert(argv.end(), names.begin(), names.end());
  run(argv);
}

}  // namespace

void GuiApp::key(const std::string& keys) const {
  FrameWatch* frames = this->frames();
  if (frames) frames->mark();
  // One connection asks the server which keys it holds before and after.
  Display* d = ::XOpenDisplay(nullptr);
  const KeyBits held = keys_held(d);
  run({"xdotool", "key", "--window", window_id_, keys});
  let_go_of_keys_held_since(d, held);
  if (d) ::XCloseDisplay(d);
  if (frames) frames->settle(1, kQuiet, std::chrono::seconds(6));
}

void GuiApp::settle(std::chrono::milliseconds timeout) const {
  if (FrameWatch* frames = this->frames()) {
    frames->mark();
    frames->settle(0, kQuiet, timeout);
  }
}

Picture GuiApp::stable_picture(std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  auto shot = [] {
    Picture p;
    const fs::path file =
        fs::temp_directory_path() / ("tv-shot-" + std::to_string(::getpid()) + ".rgb");
    const std::string info =
        run({"import", "-silent", "-window", "root", "-depth", "8", "rgb:" + file.string()});
    (void)info;
    std::ifstream in(file, std::ios::binary);
    p.rgb.assign(std::istreambuf_iterator<char>(in), {});
    std::error_code ec;
    fs::remove(file, ec);
    p.width = g_screen_width > 0 ? g_screen_width : 1600;
    p.height = static_cast<int>(p.rgb.size() / 3 / static_cast<size_t>(p.width));
    return p;
  };
  const Geometry g = geometry();
  Picture last = shot();
  while (Clock::now() < end) {
    pause(150);
    Picture next = shot();
    if (next.rgb == last.rgb) {
      last = std::move(next);
      break;
    }
    last = std::move(next);
  }
  last.origin_x = g.x;
  last.origin_y = g.y;
  return last;
}

Rgb GuiApp::pixel(const Picture& p, int x, int y) const {
  return p.at(p.origin_x + x, p.origin_y + y);
}

std::string GuiApp::clipboard() const {
  return run({"xclip", "-o", "-selection", "clipboard"}, 3000);
}

std::optional<int> GuiApp::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (Clock::now() >= end) return std::nullopt;
    pause(20);
  }
}

double GuiApp::cpu_seconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  // Fields 14 and 15 of the file (utime, stime) are 12 and 13 after the name.
  if (f.size() < 13) return 0;
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace ui::testing
