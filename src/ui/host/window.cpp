#include "ui/host/window.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ai_engines/live_runs.hpp"
#include "control/channel.hpp"
#include "paths/paths.hpp"
#include "service/notify.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ask_ui/ask.hpp"
#include "ui/calendar_view/calendar_view.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/host/glfw_host.hpp"
#include "ui/host/glfw_window.hpp"
#include "ui/host/kept_frame.hpp"
#include "ui/host/popouts.hpp"
#include "ui/host/signals.hpp"
#include "ui/host/x11.hpp"
#include "ui/images/textures.hpp"
#include "ui/richview/view.hpp"
#include "ui/mailview/mail_view.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/closing.hpp"
#include "ui/mod/settle.hpp"
#include "ui/probe/probe.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"
#include "ui/team_view/team_view.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "ui/upcoming/upcoming.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::host {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1440, kHeight = 900;

// Requests that arrive before the App exists wait here.
struct ControlInbox {
  std::mutex mutex;
  std::deque<mcp::ControlMessage> queue;
};

int fail(const std::string& why) {
  std::fprintf(stderr, "Error: %s\n", why.c_str());
  return 1;
}

}  // namespace

int run_window(const std::vector<std::string>&, int64_t started_ns) {
  const Clock::time_point started{std::chrono::nanoseconds(started_ns)};
  auto dir = paths::data_dir();
  if (!dir.ok()) return fail("Couldn't find the data folder: " + dir.error().full());
  const fs::path data_dir = *dir;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  ::chmod(data_dir.c_str(), 0700);

  // One window per data folder: a second start raises the first and ends.
  auto endpoint = mcp::endpoint_path(data_dir.string(), mcp::kAppEndpoint);
  if (!endpoint.ok())
    return fail("Couldn't open the window's control channel: " + endpoint.error().full());
  if (mcp::probe(*endpoint) == std::optional<std::string>("app")) {
    (void)mcp::deliver(*endpoint, mcp::control::Raise{});
    return 0;
  }
  if (!glfwInit()) return fail("Couldn't open the window: no display could be reached.");
  auto inbox = std::make_shared<ControlInbox>();
  auto listener = mcp::Listener::start(*endpoint, "app", [inbox](mcp::ControlMessage m) {
    {
      std::lock_guard lock(inbox->mutex);
      inbox->queue.push_back(std::move(m));
    }
    wake();
  });
  if (!listener.ok()) {
    if (mcp::probe(*endpoint)) {
      (void)mcp::deliver(*endpoint, mcp::control::Raise{});
      glfwTerminate();
      return 0;
    }
    glfwTerminate();
    return fail("Couldn't open the window's control channel: " + listener.error().full());
  }

  // The start-up atlas needs the toolkit's context but not the window: it is
  // built while the window, its GL context and the cache open, which take
  // longer. Until it is joined this thread leaves the toolkit alone, and the
  // backends start after it.
  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  std::optional<theme::FontAtlas> built_fonts;
  bool fonts_built = false;
  double atlas_ms = 0;
  std::jthread atlas_thread([&built_fonts, &fonts_built, &atlas_ms, atlas = io.Fonts] {
    try {
      built_fonts.emplace(theme::find_system_fonts());
      const auto atlas_start = Clock::now();
      fonts_built = built_fonts->build(atlas);
      atlas_ms = std::chrono::duration<double, std::milli>(Clock::now() - atlas_start).count();
    } catch (...) {
      fonts_built = false;
    }
  });

  GLFWwindow* window = open_chrome_window(kWidth, kHeight, "Tamsivane", nullptr);
  if (window == nullptr) {
    atlas_thread.join();
    ImGui::DestroyContext();
    glfwTerminate();
    return fail("Couldn't open the window: OpenGL 3 is not available.");
  }
  glfwSetWindowSizeLimits(window, kMinWidth, kMinHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  // Only stored here; the callbacks run when events are polled, in the
  // frame loop.
  install_callbacks(window, context);
  set_key_press_hook(window, &shell::note_key_press);
  set_popout_key_press_hook(&shell::note_popout_key_press);
  set_popout_drop_hook(&shell::note_popout_drop);

  mail::install_mail_views();
  calendar::install_calendar_views();
  agenda_ui::install_upcoming_pane();
  ask_ui::install_assistant_windows();
  ribbon::install_ribbon();
  team_ui::install_team_views();
  GlfwHost host(window);
  mod::StartOptions options;
  options.data_dir = data_dir;
  options.started = started;
  options.repaint = wake;
  options.quiet_wake = quiet_wake;
  options.list_in_steps = true;
  auto created = mod::create_app(options, host);
  const auto atlas_wait_start = Clock::now();
  atlas_thread.join();
  const double atlas_wait_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - atlas_wait_start).count();
  ImGui_ImplGlfw_InitForOpenGL(window, false);
  ImGui_ImplOpenGL3_Init("#version 130");
  if (!created.ok()) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return fail("Couldn't start: " + created.error().full());
  }
  std::unique_ptr<mod::App> app = std::move(created).value();

  // TAMSIVANE_TRACE_START names a file that gets the times of start-up
  // steps, for the window benchmark.
  const char* trace_path = std::getenv("TAMSIVANE_TRACE_START");
  FILE* trace = trace_path ? std::fopen(trace_path, "a") : nullptr;
  auto since_start = [&started] {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  };
  if (!fonts_built) return fail("Couldn't build the window's fonts.");
  theme::FontAtlas& fonts = *built_fonts;
  if (trace)
    std::fprintf(trace, "atlas %.2f ms\natlas-wait %.2f ms\nstatus %s\n", atlas_ms, atlas_wait_ms,
                 app->status.c_str());
  bool first_frame = true;
  auto popouts = std::make_unique<Popouts>(window, fonts);
  // The reading pane's own items (its avatar, copy buttons, links) are
  // reported with the rest when a test asks for what was drawn.
  if (probe::enabled())
    richview::set_item_probe([](const std::string& label, ImVec2 min, ImVec2 max) {
      probe::note(label, {}, min, max, false);
    });

  int extra_frames = 3;
  bool grabbing = false;
  auto kept = std::make_unique<KeptFrame>(window);
  FrameDamage damage;
  bool draw_whole = true;
  uint64_t texture_changes = 0;
  StopSignals signals;
  for (;;) {
    if (signals.caught()) {
      mod::keep_compose_work(*app);
      break;
    }
    // Compose windows with unsaved work refuse the close and ask, each in its
    // own window; the close isn't kept for later.
    if (glfwWindowShouldClose(window)) {
      if (mod::ask_to_close(*app)) break;
      host.cancel_close();
    }
    // Frames on demand: sleep until input, a wake from a worker or the
    // earliest repaint asked for. A key let go of since the last frame is
    // one the next frame must see up.
    if (release_held_keys()) extra_frames = std::max(extra_frames, 1);
    x11::keep_protocol_errors_from_ending_the_program();
    if (extra_frames <= 0 && !grabbing) {
      auto s = host.wait_seconds();
      if (auto p = popouts->wait_seconds(); p && (!s || *p < *s)) s = p;
      if (auto m = mod::between_frames_due_in(*app)) {
        const double left = std::chrono::duration<double>(*m).count();
        if (!s || left < *s) s = left;
      }
      if (s)
        glfwWaitEventsTimeout(*s);
      else
        glfwWaitEvents();
    } else {
      glfwPollEvents();
    }
    const bool woken = take_woken();
    const bool due = host.take_due() | popouts->take_due();
    if (take_input()) extra_frames = 3;
    if (woken || due) extra_frames = std::max(extra_frames, 1);
    // The engine's news and the list loader's reads draw only what they change.
    if (take_quiet_wake() && mod::settle_between_frames(*app))
      extra_frames = std::max(extra_frames, 1);
    if (mod::take_due_between_frames(*app)) extra_frames = std::max(extra_frames, 1);
    if (extra_frames <= 0 && !grabbing) continue;
    {
      std::lock_guard lock(inbox->mutex);
      std::lock_guard lock2(app->control_mutex);
      for (auto& m : inbox->queue) app->control_rx.push_back(std::move(m));
      inbox->queue.clear();
    }
    double rebuild_seconds = 0;
    if (const auto before = Clock::now(); fonts.rebuild_due(before)) {
      if (fonts.rebuild(io.Fonts, before)) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        draw_whole = true;
      }
      rebuild_seconds = std::chrono::duration<double>(Clock::now() - before).count();
    }
    host.follow_grab();
    popouts->follow_grabs();

    bool theme_changed = false;
    auto draw_frame = [&] {
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      leave_out_of_frame_time(rebuild_seconds);
      // The ribbon's zoom buttons change it during a frame.
      io.FontGlobalScale = app->prefs.zoom;
      ImGui::NewFrame();
      probe::begin_frame();
      input_frame_begun(window);
      theme_changed |= mod::frame_logic(*app);
      if (theme_changed) theme::apply_theme(app->palette, app->dark);
      shell::WindowState st;
      st.fullscreen = glfwGetWindowMonitor(window) != nullptr;
      st.maximized = host.maximized();
      st.focused = host.focused();
      shell::draw_main_window(*app, fonts, st);
      host.apply_cursor(ImGui::GetMouseCursor());
      ImGui::Render();
      probe::end_frame(x11::window_id(window));
    };
    draw_frame();
    // Characters the frame drew that the atlas lacks but a face has are
    // added and the frame drawn again before it is shown: a glyph the fonts
    // have never shows as the fallback box, not even for one frame. Its
    // input was taken by the first pass, so the second changes nothing.
    if (const auto before = Clock::now(); fonts.pending() > 0) {
      if (fonts.rebuild(io.Fonts, before)) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        draw_whole = true;
      }
      rebuild_seconds += std::chrono::duration<double>(Clock::now() - before).count();
      draw_frame();
    }
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    // Only what the frame changes is drawn again: a pass's status line is
    // a strip, not the whole window.
    ImDrawData& draw = *ImGui::GetDrawData();
    const uint64_t textures = images::gl_texture_changes();
    const bool whole = draw_whole || textures != texture_changes || theme_changed;
    texture_changes = textures;
    const auto changed = damage.compare(draw, whole);
    // The first frame goes straight to the window: making the kept picture
    // (and software GL's first copy of it) would hold back the first look.
    const bool exposed = take_refreshed(window);
    if (first_frame)
      kept->show_first(draw, fw, fh);
    else
      draw_whole = !kept->show(draw, changed, fw, fh, exposed);
    popouts->frame(*app, theme_changed, rebuild_seconds);
    if (auto step = widgets::take_spinner_due()) host.request_repaint_after(*step);
    grabbing = host.grabbing() || popouts->grabbing();
    if (first_frame && trace) {
      glFinish();
      std::fprintf(trace, "first-frame %.2f ms\nfirst-rows %zu\n", since_start(),
                   app->list.messages.size());
      std::fflush(trace);
    }
    // The trace ends once the whole list is in.
    if (trace && !app->list.rest_pending) {
      std::fprintf(trace, "list-complete %.2f ms\nlist-rows %zu\n", since_start(),
                   app->list.messages.size());
      std::fclose(trace);
      trace = nullptr;
    }
    first_frame = false;
    if (fonts.waiting()) host.request_repaint_after(std::chrono::milliseconds(300));
    // A rebuild (a new sign-in mode) replaces the whole state between frames.
    dialogs::finish_frame(app, options);
    // Input gets a few more frames so hover and pop-ups settle.
    --extra_frames;
    // A held key or button keeps the frames coming (the toolkit repeats keys
    // by frames); a text field only asks for its caret's blink.
    if (ImGui::IsAnyMouseDown() || any_key_down()) {
      extra_frames = std::max(extra_frames, 1);
    } else if (auto blink = caret_blink_due_in()) {
      host.request_repaint_after(*blink);
    } else if (io.WantTextInput) {
      extra_frames = std::max(extra_frames, 1);
    }
  }

  // No agent tool outlives the window, whatever ended it. The tools first:
  // a job's stop flag would kill its tool without SIGTERM's grace.
  ai_engines::end_live_runs();
  ai_ui::stop_all_ai_jobs(*app);
  popouts.reset();
  glfwMakeContextCurrent(window);
  kept.reset();
  mod::close_app(*app);
  listener->reset();
  app.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace ui::host
