#include "list_frames.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "bench_common.hpp"
#include "store/store.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/mailview/draw.hpp"
#include "ui/mailview/mail_view.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/mod/mail_views.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/richview/view.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

namespace bench {

namespace {

constexpr int kWidth = 1440, kHeight = 900;

struct Spread {
  std::vector<double> v;
  double at(double q) const {
    if (v.empty()) return 0;
    auto s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, static_cast<size_t>(q * static_cast<double>(s.size())))];
  }
  double median() const { return at(0.5); }
  double worst() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
  double lo() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
};

// One window and the program's fonts, shared by two toolkit contexts (the
// bare table's and the list's), whose frames take turns: whatever load the
// machine has falls on both alike. Every frame has the same size, with the
// pointer resting over the content as a wheel leaves it.
class Frames {
 public:
  // One frame from input to the picture finished: its milliseconds, and
  // those of the toolkit's part (from a new frame to its draw lists).
  struct Time {
    double frame = 0, toolkit = 0;
  };
  struct Surface {
    std::function<void()> draw;
    ImGuiContext* context = nullptr;
    float notches = 0;  // wheel notches a frame
    bool done = false;
    std::vector<Time> times;
  };

  Frames() {
    glfwInit();
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    window_ = glfwCreateWindow(kWidth, kHeight, "list frames", nullptr, nullptr);
    if (window_ == nullptr) return;
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(0);
  }
  ~Frames() {
    for (ImGuiContext* c : contexts_) {
      ImGui::SetCurrentContext(c);
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext(c);
    }
    if (window_ == nullptr) return;
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
  bool ok() const { return window_ != nullptr; }
  void set_region(ImVec2 size) { region_ = size; }
  ui::theme::FontAtlas& fonts() { return fonts_; }

  Surface surface(std::function<void()> draw) {
    Surface s{std::move(draw)};
    s.context = ImGui::CreateContext(&atlas_);
    ImGui::SetCurrentContext(s.context);
    ImGui::GetIO().IniFilename = nullptr;
    if (contexts_.empty()) fonts_.build(&atlas_);  // sets the first one's default font
    ImGui::GetIO().FontDefault = fonts_.fonts().body;
    ImGui_ImplOpenGL3_Init("#version 130");
    contexts_.push_back(s.context);
    return s;
  }

  // Both kinds draw in the region the list takes beside the reading pane.
  Time frame(Surface& s, float wheel) {
    ImGui::SetCurrentContext(s.context);
    if (fonts_.waiting() && fonts_.rebuild(&atlas_, Clock::now()))
      for (ImGuiContext* c : contexts_) {
        ImGui::SetCurrentContext(c);
        ImGui::GetIO().FontDefault = fonts_.fonts().body;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
    ImGui::SetCurrentContext(s.context);
    const auto start = Clock::now();
    glfwPollEvents();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(region_.x * 0.5f, region_.y * 0.5f);
    io.MouseWheel = wheel;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::BeginChild("region", region_, false, ImGuiWindowFlags_NoScrollbar);
    s.draw();
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
    const double toolkit = ms_since(start);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
    glfwSwapBuffers(window_);
    return {ms_since(start), toolkit};
  }

  // Back to the top, and the wheel step that reaches the bottom in about
  // `frames` frames.
  void start_scroll(Surface& s, int frames) {
    frame(s, 0);
    ImGuiWindow* w = ImGui::GetCurrentContext()->HoveredWindow;
    if (w) ImGui::SetScrollY(w, 0);
    frame(s, 0);
    w = ImGui::GetCurrentContext()->HoveredWindow;
    const float max = w ? w->ScrollMax.y : 0;
    // A wheel notch moves five lines of the window's font.
    const float notch = w ? std::floor(5 * w->CalcFontSize()) : 1;
    s.notches = std::ceil(max / notch / static_cast<float>(frames));
    s.done = w == nullptr;
    s.times.clear();
  }
  // One wheel step of a scroll from top to bottom, unless it is at the bottom.
  void step(Surface& s, size_t most) {
    if (s.done) return;
    s.times.push_back(frame(s, -s.notches));
    const ImGuiWindow* w = ImGui::GetCurrentContext()->HoveredWindow;
    s.done = !w || w->Scroll.y >= w->ScrollMax.y || s.times.size() >= most;
  }

 private:
  GLFWwindow* window_ = nullptr;
  ImVec2 region_{kWidth, kHeight};
  ImFontAtlas atlas_;
  ui::theme::FontAtlas fonts_{ui::theme::find_system_fonts()};
  std::vector<ImGuiContext*> contexts_;
};

void print_frames(const char* what, const Spread& all, const Spread& medians) {
  std::printf("%-44s median %6.2f ms  p95 %6.2f  worst %6.2f  (pass medians %.2f – %.2f)\n", what,
              all.median(), all.at(0.95), all.worst(), medians.lo(), medians.worst());
}

struct Word {
  std::string text;
  int messages = 0;  // how many of the cache's messages hold it
};

// Words of the subjects and previews by how many messages hold them: the
// rarest held by at least five, and the commonest.
std::pair<Word, Word> rare_and_common(const std::filesystem::path& cache) {
  store::Store db = must(store::open(cache.string()), "open cache");
  auto stmt = must(db.db().prepare("SELECT subject, preview FROM messages"), "read words");
  std::map<std::string, int> count;
  while (must(stmt.step(), "step")) {
    std::set<std::string> words;
    for (int c = 0; c < 2; ++c) {
      std::istringstream in(must(stmt.text(c), "text"));
      for (std::string w; in >> w;)
        if (std::all_of(w.begin(), w.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
          words.insert(w);
    }
    for (const auto& w : words) ++count[w];
  }
  Word rare{"", 1 << 30}, common;
  for (const auto& [w, n] : count) {
    if (n >= 5 && n < rare.messages) rare = {w, n};
    if (n > common.messages) common = {w, n};
  }
  return {rare, common};
}

}  // namespace

void print_list_figures(const std::filesystem::path& data_dir, const std::string& folder_id,
                        const std::string& address, int passes, int frames_per_pass) {
  const auto [rare, common] = rare_and_common(data_dir / "cache-demo.db");
  Frames frames;
  if (!frames.ok()) {
    std::fprintf(stderr, "Couldn't open the list's window\n");
    return;
  }
  ui::testing::FakeHost host;
  host.wall = 1765800000 + 3600;
  ui::mod::StartOptions options;
  options.data_dir = data_dir;
  options.started = Clock::now();
  options.start_engine = false;
  options.list_in_steps = true;
  auto app = must(ui::mod::create_app(options, host), "start the App");
  // Waits for the whole list after its first page, as the window's frames
  // take it.
  const auto wait_for_rest = [&] {
    const auto start = Clock::now();
    while (app->list.rest_pending && seconds_since(start) < 60) {
      ui::mod::take_live_list_rest(*app);
      if (app->list.rest_pending) ::usleep(500);
    }
  };
  std::optional<int64_t> mailbox;
  for (const auto& mb : app->mailboxes)
    if (mb.address == address) mailbox = mb.id;
  const auto opened = Clock::now();
  ui::mod::open_live_location(*app, {model::ListSource::Folder{folder_id}}, "Folder", mailbox);
  wait_for_rest();
  const double open_ms = ms_since(opened);
  const size_t loaded = app->list.messages.size();

  const auto layout = ui::mod::mail_layout(app->mail_views.reading_pane, kWidth, kHeight);
  if (layout.kind == ui::mod::MailLayout::Kind::Side)
    frames.set_region(ImVec2(layout.list_default, kHeight));
  else if (layout.kind == ui::mod::MailLayout::Kind::Top)
    frames.set_region(ImVec2(kWidth, layout.list_default));
  ui::theme::FontAtlas& fonts = frames.fonts();
  Frames::Surface list = frames.surface([&] {
    ui::mail::draw::use_fonts(fonts);
    ui::richview::use_fonts(&fonts.fonts(), &fonts);
    ui::mail::message_list(*app, 1);
  });
  ui::theme::apply_theme(app->palette, app->dark);
  // The bare table shows what the list's rows start from, formatted once.
  std::vector<std::string> dates;
  for (const auto& m : app->list.messages)
    dates.push_back(ui::mod::list_date_text(m.received, host.wall));
  Frames::Surface bare = frames.surface([&] {
    const auto& messages = app->list.messages;
    if (!ImGui::BeginTable("bare", 3, ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("From");
    ImGui::TableSetupColumn("Subject");
    ImGui::TableSetupColumn("Received");
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(messages.size()));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const auto& m = messages[static_cast<size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(m.from_name.c_str());
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(m.subject.c_str());
        ImGui::TableSetColumnIndex(2);
        ImGui::TextUnformatted(dates[static_cast<size_t>(i)].c_str());
      }
    ImGui::EndTable();
  });
  ui::theme::apply_theme(app->palette, app->dark);
  // Settles fonts and layouts before any frame counts.
  for (int i = 0; i < 20; ++i) {
    frames.frame(list, 0);
    frames.frame(bare, 0);
  }

  // Whole frames, and the toolkit's part of them, for each kind; per pass.
  struct Kind {
    Spread frames, toolkit, pass_frames, pass_toolkit;
    void add(const std::vector<Frames::Time>& times) {
      Spread f, t;
      for (const auto& x : times) f.v.push_back(x.frame), t.v.push_back(x.toolkit);
      frames.v.insert(frames.v.end(), f.v.begin(), f.v.end());
      toolkit.v.insert(toolkit.v.end(), t.v.begin(), t.v.end());
      pass_frames.v.push_back(f.median());
      pass_toolkit.v.push_back(t.median());
    }
  } bare_k, list_k;
  Spread frame_ratios, toolkit_ratios;
  for (int pass = 0; pass < passes; ++pass) {
    frames.start_scroll(bare, frames_per_pass);
    frames.start_scroll(list, frames_per_pass);
    const auto most = static_cast<size_t>(frames_per_pass) * 2;
    while (!bare.done || !list.done) {
      frames.step(bare, most);
      frames.step(list, most);
    }
    bare_k.add(bare.times);
    list_k.add(list.times);
    frame_ratios.v.push_back(list_k.pass_frames.v.back() / bare_k.pass_frames.v.back());
    toolkit_ratios.v.push_back(list_k.pass_toolkit.v.back() / bare_k.pass_toolkit.v.back());
  }
  std::printf("list of %zu messages (the load cap; the folder holds them all) opened in %.0f ms\n",
              loaded, open_ms);
  std::printf(
      "scrolled top to bottom by wheel steps, frames taking turns, %d passes, %zu + %zu frames, "
      "in the list's "
      "%.0f x %.0f of a %d x %d window\n",
      passes, bare_k.frames.v.size(), list_k.frames.v.size(),
      layout.kind == ui::mod::MailLayout::Kind::Side ? layout.list_default : kWidth,
      layout.kind == ui::mod::MailLayout::Kind::Top ? layout.list_default : kHeight, kWidth,
      kHeight);
  print_frames("bare table (ScrollY + clipper), frame", bare_k.frames, bare_k.pass_frames);
  print_frames("message list, frame", list_k.frames, list_k.pass_frames);
  std::printf("%-44s %.2f (passes %.2f – %.2f; target at most 1.2)\n", "ratio list / bare frame",
              list_k.frames.median() / bare_k.frames.median(), frame_ratios.lo(),
              frame_ratios.worst());
  print_frames("bare table, toolkit part", bare_k.toolkit, bare_k.pass_toolkit);
  print_frames("message list, toolkit part", list_k.toolkit, list_k.pass_toolkit);
  std::printf("%-44s %.2f (passes %.2f – %.2f)\n", "ratio list / bare toolkit part",
              list_k.toolkit.median() / bare_k.toolkit.median(), toolkit_ratios.lo(),
              toolkit_ratios.worst());

  {
    // The list's one per-frame pass over all its rows.
    const auto t = Clock::now();
    size_t n = 0;
    for (int i = 0; i < 100; ++i) n += ui::mod::row_offsets(app->list.rows, false).size();
    std::printf("%-44s %8.3f ms a frame (%zu rows)\n", "of which the list's row offsets",
                ms_since(t) / 100, n / 100 - 1);
  }

  {
    // Move Items over the whole loaded list selected: its frames once open.
    std::vector<std::string> ids;
    for (const auto& m : app->list.messages) ids.push_back(m.id);
    app->menus.move_items = ui::mod::MoveItemsDialog{std::move(ids), {}};
    Frames::Surface dialog = frames.surface([&] {
      ui::mail::draw::use_fonts(fonts);
      ui::richview::use_fonts(&fonts.fonts(), &fonts);
      ui::dialogs::show_dialogs(*app);
    });
    ui::theme::apply_theme(app->palette, app->dark);
    const double first = frames.frame(dialog, 0).frame;
    Spread times;
    for (int i = 0; i < 200 && app->menus.move_items; ++i)
      times.v.push_back(frames.frame(dialog, 0).frame);
    char what[64];
    std::snprintf(what, sizeof what, "Move Items, %zu selected, frame", loaded);
    std::printf("%-44s median %6.2f ms  p95 %6.2f  worst %6.2f  (first frame %.2f)\n", what,
                times.median(), times.at(0.95), times.worst(), first);
    app->menus.move_items.reset();
  }

  {
    // The dialog host's frame with the Settings window open on Productivity,
    // beside the same frame with it closed; eight rounds of 50 frames each way
    // (a window opened every frame would be timed at its first frame only).
    Frames::Surface host = frames.surface([&] {
      ui::mail::draw::use_fonts(fonts);
      ui::richview::use_fonts(&fonts.fonts(), &fonts);
      ui::dialogs::show_dialogs(*app);
    });
    ui::theme::apply_theme(app->palette, app->dark);
    Kind closed, open;
    double first = 0;
    for (int round = 0; round < 8; ++round) {
      std::vector<Frames::Time> c, o;
      for (int i = 0; i < 50; ++i) c.push_back(frames.frame(host, 0));
      ui::mod::open_settings(*app, ui::mod::SettingsTab::Productivity);
      const double t = frames.frame(host, 0).frame;
      if (round == 0) first = t;
      for (int i = 0; i < 50 && app->settings_open; ++i) o.push_back(frames.frame(host, 0));
      app->settings_open = false;
      frames.frame(host, 0);
      closed.add(c);
      if (!o.empty()) open.add(o);
    }
    if (open.frames.v.empty()) {
      std::printf("Settings on Productivity: the window closed itself at once\n");
    } else {
      print_frames("dialog host, Settings closed, frame", closed.frames, closed.pass_frames);
      print_frames("dialog host, Settings on Productivity, frame", open.frames, open.pass_frames);
      print_frames("dialog host, Settings closed, toolkit", closed.toolkit, closed.pass_toolkit);
      print_frames("dialog host, on Productivity, toolkit", open.toolkit, open.pass_toolkit);
      std::printf(
          "%-44s %.3f ms a frame, %.3f ms of it the toolkit's (first open frame %.2f ms; "
          "target under 1 ms)\n",
          "Settings on Productivity, added", open.frames.median() - closed.frames.median(),
          open.toolkit.median() - closed.toolkit.median(), first);
    }
  }

  // A keystroke shows the first page; the rest comes from the loader, as
  // the window's next frames take it.
  // Its CPU beside: on a loaded machine most of the wall time can be waiting
  // for a core.
  using bench::thread_cpu_ms;
  for (const Word& word : {rare, common}) {
    Spread first, whole, cpu;
    std::string status, first_status;
    for (int i = 0; i < 5; ++i) {
      app->list.search_text = word.text;
      const auto t = Clock::now();
      const double cpu_before = thread_cpu_ms();
      ui::mod::run_search(*app);
      cpu.v.push_back(thread_cpu_ms() - cpu_before);
      first.v.push_back(ms_since(t));
      first_status = app->status;
      wait_for_rest();
      whole.v.push_back(ms_since(t));
      status = app->status;
      ui::mod::end_search(*app);
      wait_for_rest();
    }
    std::printf(
        "search keystroke \"%s\" (in %d messages): first rows \"%s\" median %.1f ms (range %.1f "
        "– %.1f; target at most 30 ms; CPU %.1f ms, %.1f – %.1f); whole list \"%s\" median %.1f "
        "ms (range %.1f – %.1f); load %s\n",
        word.text.c_str(), word.messages, first_status.c_str(), first.median(), first.lo(),
        first.worst(), cpu.median(), cpu.lo(), cpu.worst(), status.c_str(), whole.median(),
        whole.lo(), whole.worst(), bench::load_average().c_str());
  }
  ui::mod::close_app(*app);
}

}  // namespace bench
