// A plain test window that draws the reading pane (or a message tab) of one
// message from a scratch cache, for the gui tests. The store, the message to
// open and the mode come from the arguments. Where it drew its labelled
// controls it reports as the program does (ui/probe); what else it did goes
// into files of the data folder the tests read: "opened.txt" (addresses
// handed to the opener, which opens nothing), "toasts.txt". It draws only
// while something happens, as the program does, so a test can tell when a
// step has been drawn. A file "changed" in the data folder stands for an
// engine notice that the stored messages changed. The window stands in for
// the engine's attachment fetches: the bytes of attachment {id} are the file
// "attachment-{id}" of the data folder (none when it is missing).
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "store/bodies.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "ui/images/pictures.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/probe/probe.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/support/program_window.hpp"
#include "ui/support/window_report.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

// Last: the X headers' macros (None, Status, ...) would reach the ones above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Set by whatever wants frames drawn: input, a repaint asked for, a picture
// decoded (from its worker's thread).
std::atomic<bool> g_wanted{true};

void want_frames() {
  g_wanted = true;
  glfwPostEmptyEvent();
}

// Input wants frames: each of these hands its event on to the toolkit's
// callback it took the place of, then asks for them.
GLFWcursorposfun g_cursor_pos = nullptr;
GLFWmousebuttonfun g_mouse_button = nullptr;
GLFWscrollfun g_scroll = nullptr;
GLFWkeyfun g_key = nullptr;
GLFWcharfun g_char = nullptr;
GLFWwindowfocusfun g_focus = nullptr;
GLFWcursorenterfun g_enter = nullptr;

void watch_input(GLFWwindow* w) {
  g_cursor_pos = glfwSetCursorPosCallback(w, [](GLFWwindow* win, double x, double y) {
    if (g_cursor_pos) g_cursor_pos(win, x, y);
    g_wanted = true;
  });
  g_mouse_button = glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int b, int a, int m) {
    if (g_mouse_button) g_mouse_button(win, b, a, m);
    g_wanted = true;
  });
  g_scroll = glfwSetScrollCallback(w, [](GLFWwindow* win, double x, double y) {
    if (g_scroll) g_scroll(win, x, y);
    g_wanted = true;
  });
  g_key = glfwSetKeyCallback(w, [](GLFWwindow* win, int k, int s, int a, int m) {
    if (g_key) g_key(win, k, s, a, m);
    g_wanted = true;
  });
  g_char = glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int c) {
    if (g_char) g_char(win, c);
    g_wanted = true;
  });
  g_focus = glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int f) {
    if (g_focus) g_focus(win, f);
    g_wanted = true;
  });
  g_enter = glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int e) {
    if (g_enter) g_enter(win, e);
    g_wanted = true;
  });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow*) { g_wanted = true; });
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow*, int, int) { g_wanted = true; });
}

class TestHost : public ui::mod::Host {
 public:
  TestHost(GLFWwindow* w, fs::path dir) : window_(w), dir_(std::move(dir)) {}
  void request_repaint() override { want_frames(); }
  void request_repaint_after(std::chrono::nanoseconds) override {}
  void set_clipboard(const std::string& text) override {
    glfwSetClipboardString(window_, text.c_str());
  }
  std::string clipboard() override {
    const char* s = glfwGetClipboardString(window_);
    return s ? s : "";
  }
  bool open_address(const std::string& address) override {
    std::ofstream(dir_ / "opened.txt", std::ios::app) << address << "\n";
    return true;
  }
  bool open_file(const fs::path& file) override { return open_address(file.string()); }
  void set_title(const std::string&) override {}
  void start_move() override {}
  void start_resize(ui::mod::ResizeEdge) override {}
  void set_maximized(bool) override {}
  void minimize() override {}
  void close() override {}
  void cancel_close() override {}
  void raise() override {}
  std::optional<bool> system_dark() override { return false; }
  std::optional<bool> focused() override { return true; }
  std::optional<bool> maximized() override { return false; }
  Clock::time_point now() override { return Clock::now(); }
  int64_t wall_now() override { return 1'700'000'000; }

 private:
  GLFWwindow* window_;
  fs::path dir_;
};

// Answers the attachment fetches the view asked for, as the fast worker
// would; whether there were any.
bool answer_fetches(ui::mod::App& app, util::Receiver<engine::FastCommand>& fast,
                    const fs::path& dir) {
  bool any = false;
  for (auto cmd = fast.try_recv(); cmd.has_value(); cmd = fast.try_recv()) {
    any = true;
    const auto* load = std::get_if<engine::FastCommand::LoadAttachment>(&cmd.value->value);
    if (!load) continue;
    std::shared_ptr<const engine::Bytes> bytes;
    std::ifstream in(dir / ("attachment-" + load->attachment.id), std::ios::binary);
    if (in)
      bytes = std::make_shared<const engine::Bytes>(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>());
    ui::images::store_fetched(app.pictures.loader, load->key, std::move(bytes));
  }
  return any;
}

using ui::testing::write_if_changed;

}  // namespace

int main(int argc, char** argv) {
  std::string store_path, open_id, tab_id;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--store") store_path = argv[i + 1];
    if (k == "--open") open_id = argv[i + 1];
    if (k == "--tab") tab_id = argv[i + 1];
  }
  const char* dir_env = std::getenv("TAMSIVANE_DATA_DIR");
  if (!dir_env || store_path.empty()) return 2;
  const fs::path dir = dir_env;

  ui::testing::ProgramWindow window(1000, 820, "Tamsivane reading test", 0);
  if (!window.ok()) return 4;
  ImGuiIO& io = ImGui::GetIO();
  ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
  if (!fonts.build(io.Fonts)) return 5;

  TestHost host(window.glfw(), dir);
  ui::mod::App app;
  app.host = &host;
  auto opened = store::open(store_path);
  if (!opened.ok()) return 6;
  app.store.emplace(std::move(opened).value());
  if (auto mailboxes = store::list_mailboxes(*app.store); mailboxes.ok())
    app.mailboxes = *mailboxes;
  ui::theme::apply_theme(app.palette, false);
  app.pictures = ui::images::start_pictures(dir, [] { want_frames(); });
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  app.engine.emplace(ui::mod::EngineLink{{}, fast_tx, {}, {}});

  ui::mod::ListModel list;
  app.reading.list = &list;
  if (!open_id.empty()) {
    if (auto m = store::get_message(*app.store, open_id); m.ok() && *m) list.open_header = **m;
    if (auto b = store::get_body(*app.store, open_id); b.ok() && *b) list.open_body = **b;
    list.open_message = open_id;
    if (!list.open_body)
      list.body_error = std::pair<std::string, std::string>{open_id, "The server timed out"};
  }
  app.reading.compose_to = [&dir](ui::mod::App&, std::optional<int64_t>, const std::string& to) {
    std::ofstream(dir / "composed.txt", std::ios::app) << to << "\n";
  };

  // The stretches of text and the pictures the view reports go where the
  // toolkit's own items go.
  ui::richview::set_item_probe([](const std::string& label, ImVec2 a, ImVec2 b) {
    ui::probe::note(label, {}, a, b, false);
  });
  watch_input(window.glfw());
  const unsigned long native = glfwGetX11Window(window.glfw());
  std::string last_toasts;

  // Frames go on a moment after whatever wanted them: the toolkit takes a
  // click at its release and opens what it asks for a frame later.
  auto drawing_until = Clock::now();
  while (window.open()) {
    glfwWaitEventsTimeout(Clock::now() < drawing_until ? 1.0 / 60 : 0.1);
    bool wanted = g_wanted.exchange(false);
    if (fs::exists(dir / "changed")) {
      fs::remove(dir / "changed");
      ui::reading::note_engine_event(app.reading, engine::EngineEvent::MessagesChanged{});
      wanted = true;
    }
    if (answer_fetches(app, fast_rx, dir)) wanted = true;
    ui::images::frame_step(app.pictures);
    if (fonts.rebuild_due(Clock::now()) && fonts.rebuild(io.Fonts, Clock::now())) {
      window.reload_fonts();
      wanted = true;
    }
    if (wanted) drawing_until = Clock::now() + std::chrono::milliseconds(500);
    if (Clock::now() >= drawing_until) continue;
    window.begin_frame();
    ui::probe::begin_frame();
    ui::richview::use_fonts(&fonts.fonts(), &fonts);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##reading", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (!tab_id.empty())
      ui::mail::message_tab(app, tab_id);
    else
      ui::mail::reading_pane(app);
    ImGui::End();
    window.end_frame(1);
    ui::probe::end_frame(native);

    std::string toasts;
    for (const auto& t : app.toasts) toasts += t.text + "\n";
    write_if_changed(dir / "toasts.txt", toasts, last_toasts);
  }
  ui::images::close_pictures(app.pictures);
  return 0;
}
