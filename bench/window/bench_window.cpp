// The window's start-up beside a bare GLFW + ImGui window with the same
// fonts, the font atlas's costs, the message list's frames while scrolling
// beside a bare table's, a search keystroke, and the CPU an idle window
// uses. Runs its own Xvfb. Figures, not a test.
//
//   bench_window [runs] [messages] [frames per list scroll]
//   bench_window --list DIR PASSES FRAMES   the list's figures alone
//   bench_window --atlas N                  N start-up atlases, for a profiler
//   bench_window --idle-sync N              N minutes of an idle window syncing,
//                                           fresh and with every body fetched
//   bench_window --fetched-demo DIR         makes that synced demo folder in DIR
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "bench_common.hpp"
#include "demo_folder.hpp"
#include "list_frames.hpp"
#include "mail_generator.hpp"
#include "thread_cpu.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/fonts.hpp"
#include "util/process.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// The bare window: GLFW, ImGui and the program's fonts, one frame, then exit.
int bare_window(const char* trace_path) {
  const auto start = Clock::now();
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* w = glfwCreateWindow(1440, 900, "bare", nullptr, nullptr);
  if (!w) return 1;
  glfwMakeContextCurrent(w);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // leaves no imgui.ini in the working folder
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
  fonts.build(ImGui::GetIO().Fonts);
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  ImGui::Begin("bare");
  ImGui::TextUnformatted("Hello");
  ImGui::End();
  ImGui::Render();
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(w);
  glFinish();
  std::ofstream(trace_path, std::ios::app) << "first-frame " << bench::ms_since(start) << " ms\n";
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(w);
  glfwTerminate();
  return 0;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

double field_ms(const std::string& text, const std::string& key) {
  const auto at = text.find(key + " ");
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 1);
}

// Spawns argv with TAMSIVANE_TRACE_START set; answers the wall time from the
// spawn until the first frame was reported, and the trace text.
std::pair<double, std::string> time_to_first_frame(std::vector<std::string> argv,
                                                   const fs::path& data_dir) {
  const fs::path trace = data_dir / "trace.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("TAMSIVANE_DATA_DIR=" + data_dir.string());
  env.push_back("TAMSIVANE_TRACE_START=" + trace.string());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (::posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), cenv.data()) != 0)
    return {-1, ""};
  std::string text;
  while (bench::seconds_since(start) < 60) {
    text = read_file(trace);
    if (text.find("first-frame") != std::string::npos) break;
    ::usleep(2000);
  }
  const double ms = bench::ms_since(start);
  // The window's trace goes on until its whole list is in.
  const bool bare = argv.size() > 1 && argv[1] == "--bare";
  while (!bare && bench::seconds_since(start) < 60 &&
         text.find("list-complete") == std::string::npos) {
    ::usleep(2000);
    text = read_file(trace);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return {ms, text};
}

struct Figures {
  std::vector<double> v;
  double median() const {
    auto s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[s.size() / 2];
  }
  double lo() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  double hi() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

void print(const char* what, const Figures& f, const char* unit = "ms") {
  std::printf("%-44s median %8.1f %s  (range %.1f – %.1f)\n", what, f.median(), unit, f.lo(),
              f.hi());
}

// A cache on the demo account whose first mailbox's second folder holds every
// message: the list loads its newest, up to its cap.
constexpr const char* kLongFolder = "mb0-f1";
constexpr const char* kLongFolderOwner = "user0@example.com";
void fill_one_folder(const fs::path& dir, size_t messages) {
  fs::create_directories(dir);
  store::Store db = bench::must(store::open((dir / "cache-demo.db").string()), "open cache");
  bench::Way way;
  way.bodies = false;
  way.kinds[0] = store::MailboxKind::Primary;
  way.kinds[1] = store::MailboxKind::Shared;
  way.one_folder = 1;
  bench::fill_cache(db, messages, way);
}

// The whole process's: the atlas's pieces build on threads of their own.
using bench::process_cpu_ms;

fs::path scratch() {
  std::string tmpl = (fs::temp_directory_path() / "tv-bench-window-XXXXXX").string();
  return ::mkdtemp(tmpl.data());
}

// The window on a demo account (a fresh one, or a copy of `folder`), left
// alone with the pointer off it while its sync passes come and go: the CPU
// of its process over each minute, as a share of one core, after the first
// pass has settled.
Figures idle_while_syncing(int rounds, const std::optional<fs::path>& folder) {
  Figures share;
  for (int i = 0; i < rounds; ++i) {
    std::optional<fs::path> copy;
    if (folder) {
      copy = scratch();
      fs::copy(*folder, *copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    {
      ui::testing::GuiApp app(copy);
      if (!app.find_window(std::chrono::seconds(30))) continue;
      app.move_to(1439, 899);
      ui::testing::GuiApp::pause(15000);
      const double before = app.cpu_seconds();
      const auto threads = bench::thread_cpu(app.pid());
      const auto start = Clock::now();
      ui::testing::GuiApp::pause(60000);
      share.v.push_back(100 * (app.cpu_seconds() - before) / bench::seconds_since(start));
      std::printf("  round %d: %.2f %% of a core; by thread:\n", i + 1, share.v.back());
      bench::print_thread_cpu(threads, bench::thread_cpu(app.pid()));
    }
    std::error_code ec;
    if (copy) fs::remove_all(*copy, ec);
  }
  return share;
}

void print_idle_while_syncing(int rounds) {
  std::printf("machine load (1 / 5 min) before: %s\n", bench::load_average().c_str());
  const Figures fresh = idle_while_syncing(rounds, std::nullopt);
  const std::optional<fs::path> fetched = bench::fetched_demo_folder(scratch());
  const Figures synced = fetched ? idle_while_syncing(rounds, fetched) : Figures{};
  for (const auto& [name, f] : {std::pair{"fresh demo, bodies still prefetched", &fresh},
                                std::pair{"demo with every body fetched", &synced}})
    if (!f->v.empty())
      std::printf(
          "idle window over 60 s, sync passes running, %-36s median %6.2f %% of a core  (range "
          "%.2f – %.2f, %zu rounds; target at most 2 %%)\n",
          name, f->median(), f->lo(), f->hi(), f->v.size());
  std::printf("machine load (1 / 5 min) after: %s\n", bench::load_average().c_str());
  std::error_code ec;
  if (fetched) fs::remove_all(*fetched, ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--bare") return bare_window(argv[2]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);         // figures show as they come
  ::setenv("TAMSIVANE_BIN", TAMSIVANE_PROGRAM, 0);  // the window the harness starts
  if (argc == 5 && std::string(argv[1]) == "--list") {
    // Only the list's figures, on a folder made once and kept, for a profiler.
    const fs::path one = argv[2];
    if (!fs::exists(one / "cache-demo.db")) fill_one_folder(one, 100000);
    if (!ui::testing::ensure_display()) return 1;
    bench::print_list_figures(one, kLongFolder, kLongFolderOwner, std::atoi(argv[3]),
                              std::atoi(argv[4]));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--atlas") {
    // Only the start-up atlas, built again and again, for a profiler.
    for (int i = std::atoi(argv[2]); i > 0; --i) {
      ImGui::CreateContext();
      ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
      fonts.build(ImGui::GetIO().Fonts);
      ImGui::DestroyContext();
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--fetched-demo") {
    // The synced demo folder alone, kept, for a profiler.
    if (!ui::testing::ensure_display()) return 1;
    fs::create_directories(argv[2]);
    return bench::fetched_demo_folder(argv[2]) ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--idle-sync") {
    if (!ui::testing::ensure_display()) return 1;
    print_idle_while_syncing(std::atoi(argv[2]));
    return 0;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const size_t messages = argc > 2 ? std::stoul(argv[2]) : 100000;
  // Frames of one scroll from the list's top to its bottom.
  const int list_frames = argc > 3 ? std::atoi(argv[3]) : 1000;
  if (!ui::testing::ensure_display()) {
    std::fprintf(stderr, "Couldn't start Xvfb\n");
    return 1;
  }
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;

  // The demo account's cache filled once by the benchmarks' generator,
  // copied for every run, so each run reads the same cache. Headers only:
  // start-up reads the Inbox list, never a body.
  const fs::path seeded = scratch();
  {
    store::Store db = bench::must(store::open((seeded / "cache-demo.db").string()), "open cache");
    bench::Way way;
    way.bodies = false;
    way.kinds[0] = store::MailboxKind::Primary;
    way.kinds[1] = store::MailboxKind::Shared;
    const auto start = Clock::now();
    bench::fill_cache(db, messages, way);
    std::printf("cache of %zu messages filled in %.1f s\n", messages, bench::seconds_since(start));
  }

  Figures help, bare, window, ready, atlas, atlas_wait, first_rows, complete;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    (void)util::run_process({TAMSIVANE_PROGRAM, "--help"}, 10000);
    help.v.push_back(bench::ms_since(t));
    const fs::path b = scratch();
    bare.v.push_back(time_to_first_frame({self, "--bare", (b / "trace.txt").string()}, b).first);
    fs::remove_all(b);
    const fs::path d = scratch();
    fs::copy(seeded, d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(d / "trace.txt");
    auto [ms, text] = time_to_first_frame({TAMSIVANE_PROGRAM}, d);
    window.v.push_back(ms);
    atlas.v.push_back(field_ms(text, "atlas"));
    atlas_wait.v.push_back(field_ms(text, "atlas-wait"));
    first_rows.v.push_back(field_ms(text, "first-rows"));
    complete.v.push_back(field_ms(text, "list-complete") - field_ms(text, "first-frame"));
    const auto at = text.find("opened cache in ");
    if (at != std::string::npos) ready.v.push_back(std::atof(text.c_str() + at + 16));
    fs::remove_all(d);
  }
  std::printf("runs: %d, under Xvfb (llvmpipe); machine load (1 / 5 min): %s\n", runs,
              bench::load_average().c_str());
  print("tamsivane --help", help);
  print("bare GLFW + ImGui window, first frame", bare);
  print("tamsivane window on that cache, first frame", window);
  std::printf("%-44s %.2f (target at most 1.5)\n", "ratio window / bare",
              window.median() / bare.median());
  print("\"Ready – opened cache in {} ms\"", ready);
  print("start-up font atlas (target at most 100 ms)", atlas);
  print("of it, waited for after the cache opened", atlas_wait);
  print("list rows in the first frame", first_rows, "rows");
  print("whole list in, after the first frame", complete);

  {
    // The start-up atlas again in this process, built in pieces side by side
    // (as the window builds it) and in one piece, and with code's face at
    // full ranges (as after the first code drawn), taken in turn so the
    // ratios show on a machine whatever its load.
    Figures start_wall, start_cpu, one_wall, one_cpu, code_wall, code_cpu;
    for (int i = 0; i < std::max(runs, 5) * 3; ++i) {
      const int kind = i % 3;  // 0 pieces, 1 one piece, 2 with code
      ImGui::CreateContext();
      ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
      if (kind == 1) fonts.set_pieces(1);
      if (kind == 2) {
        fonts.build(ImGui::GetIO().Fonts);
        fonts.note_code();
      }
      const auto t = Clock::now();
      const double cpu = process_cpu_ms();
      if (kind == 2)
        fonts.rebuild(ImGui::GetIO().Fonts, Clock::now());
      else
        fonts.build(ImGui::GetIO().Fonts);
      Figures& wall = kind == 0 ? start_wall : kind == 1 ? one_wall : code_wall;
      Figures& used = kind == 0 ? start_cpu : kind == 1 ? one_cpu : code_cpu;
      wall.v.push_back(bench::ms_since(t));
      used.v.push_back(process_cpu_ms() - cpu);
      ImGui::DestroyContext();
    }
    std::printf("machine load (1 / 5 min): %s\n", bench::load_average().c_str());
    std::printf("start-up atlas in %zu pieces side by side\n",
                ui::theme::FontAtlas(ui::theme::find_system_fonts()).pieces());
    print("start-up atlas in process, wall", start_wall);
    print("start-up atlas in process, CPU (all threads)", start_cpu);
    print("the same in one piece, wall", one_wall);
    print("the same in one piece, CPU", one_cpu);
    std::printf("%-44s %.2f\n", "ratio pieces / one piece, wall",
                start_wall.median() / one_wall.median());
    print("atlas with code's full face, wall", code_wall);
    print("atlas with code's full face, CPU", code_cpu);
  }

  {
    // What a first frame that shows characters the start-up atlas lacks
    // waits for: the atlas built again with them (for emoji, with the emoji
    // face loaded for the first time).
    auto utf8 = [](unsigned c) {
      std::string out;
      if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      }
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
      return out;
    };
    std::string cjk, emoji, one_emoji = utf8(0x1F389);
    for (unsigned c = 0x4E00; c < 0x4E00 + 200; ++c) cjk += utf8(c);
    for (unsigned c = 0x1F600; c < 0x1F600 + 20; ++c) emoji += utf8(c);
    for (const auto& [name, text, count] :
         {std::tuple{"atlas rebuild adding 200 CJK characters", &cjk, 200},
          std::tuple{"atlas rebuild adding the first emoji", &one_emoji, 1},
          std::tuple{"atlas rebuild adding 20 emoji", &emoji, 20}}) {
      Figures took;
      for (int i = 0; i < std::max(runs, 3); ++i) {
        ImGui::CreateContext();
        ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
        fonts.build(ImGui::GetIO().Fonts);
        fonts.note(*text);
        const auto t = Clock::now();
        fonts.rebuild(ImGui::GetIO().Fonts, Clock::now());
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        took.v.push_back(bench::ms_since(t));
        ImGui::DestroyContext();
      }
      print((std::string(name) + " (" + std::to_string(count) + " waited)").c_str(), took);
    }
  }

  {
    const fs::path one = scratch();
    fill_one_folder(one, messages);
    bench::print_list_figures(one, kLongFolder, kLongFolderOwner, std::max(runs, 3), list_frames);
    fs::remove_all(one);
  }

  {
    ui::testing::GuiApp app(seeded);
    app.find_window();
    app.move_to(1439, 899);
    ui::testing::GuiApp::pause(5000);
    const double before = app.cpu_seconds();
    ui::testing::GuiApp::pause(10000);
    std::printf("%-44s %8.3f s (target at most 0.05 s)\n", "idle window CPU over 10 s",
                app.cpu_seconds() - before);
  }
  print_idle_while_syncing(1);
  fs::remove_all(seeded);
  return 0;
}
