// The Upcoming pane's frame under this process's own Xvfb: 30 days of a
// busy calendar (300 events) and 40 likely events from mail, expanded,
// docked right and docked bottom, beside a bare toolkit frame painting as
// many rows of rectangles and text. Five runs each: median and range.
// Then the CPU an idle window (the program TAMSIVANE_BIN names) uses over
// 10 s on the demo account with the pane shown, beside the pane hidden.
//
//   bench_upcoming_pane           the frames
//   bench_upcoming_pane --idle [DIR]   the idle window's CPU (on a copy of DIR)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "demo_folder.hpp"
#include "frame_figures.hpp"
#include "thread_cpu.hpp"
#include "store/store.hpp"
#include "ui/agenda_ui/pane.hpp"
#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/upcoming/upcoming.hpp"

namespace {

// Five idle windows on a copy of one demo account (by default one whose
// first sync is done, every body fetched; or the data folder given), the
// pointer off them, 20 s after they start: their CPU over the next 10 s and
// over the quietest 10 s of the next 70.
void idle_figures(const std::optional<std::filesystem::path>& given) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tv-bench-upcoming-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  if (given) {
    fs::copy(*given, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  } else if (!bench::fetched_demo_folder(dir)) {
    return;
  }
  std::printf("machine load (1 / 5 min) before: %s\n", bench::load_average().c_str());
  for (const bool shown : {true, false}) {
    // Per round: the first 10 s (which hold the demo's second sync pass,
    // whose status line draws as it starts and ends), and the least of any
    // 10 s of the next minute, between passes.
    std::vector<double> first, quietest;
    for (int r = 0; r < 5; ++r) {
      {
        auto s = bench::must(store::open((dir / "cache-demo.db").string()), "open the cache");
        bench::must(store::set_setting(s, "agenda",
                                       std::string("{\"show\":") + (shown ? "true" : "false") +
                                           ",\"dock\":\"Right\",\"collapsed\":false,\"days\":7}"),
                    "set the layout");
      }
      ui::testing::GuiApp app(dir);
      if (!app.find_window()) continue;
      app.move_to(1439, 899);
      ui::testing::GuiApp::pause(20000);
      const auto threads = bench::thread_cpu(app.pid());
      std::vector<double> at{app.cpu_seconds()};  // every second for 70 s
      for (int i = 0; i < 70; ++i) {
        ui::testing::GuiApp::pause(1000);
        at.push_back(app.cpu_seconds());
        if (i == 9) {
          std::printf("  %s, round %d: %.3f s over the first 10 s; by thread:\n",
                      shown ? "shown" : "hidden", r + 1, at.back() - at.front());
          bench::print_thread_cpu(threads, bench::thread_cpu(app.pid()));
        }
      }
      first.push_back(at[10] - at[0]);
      double least = at[10] - at[0];
      for (size_t i = 10; i < at.size(); ++i) least = std::min(least, at[i] - at[i - 10]);
      quietest.push_back(least);
      std::printf("  %s, round %d: %.3f s in the quietest 10 s of 70\n", shown ? "shown" : "hidden",
                  r + 1, least);
      app.click(1440 - 23, 23);
      app.wait_exit(std::chrono::seconds(20));
    }
    if (first.empty()) continue;
    const std::string what = shown ? "pane shown" : "pane hidden";
    for (const auto& [name, values] :
         {std::pair{"idle window CPU over 10 s with a sync pass, " + what, &first},
          std::pair{"idle window CPU over 10 s between passes, " + what, &quietest}}) {
      const bench::Figure f = bench::figure(*values);
      std::printf("%-62s %8.3f s  (%.3f – %.3f; target at most 0.05 s)\n", name.c_str(), f.median,
                  f.low, f.high);
    }
  }
  std::printf("machine load (1 / 5 min) after: %s\n", bench::load_average().c_str());
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come
  if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--idle") {
    idle_figures(argc == 3 ? std::optional<std::filesystem::path>(argv[2]) : std::nullopt);
    return 0;
  }
  setenv("TZ", "America/New_York", 1);
  tzset();
  ui::testing::GlWindow window(1440, 900);
  if (!window.ok()) {
    std::printf("frames: no display, skipped\n");
    return 0;
  }
  ui::testing::FakeHost host;
  host.wall = 1'780'000'000;
  ui::mod::App app;
  app.host = &host;
  app.mailboxes = {{1, "me@example.com", "Me"}, {2, "team@example.com", "Team"}};
  auto& pane = app.agenda;
  pane.days = 30;
  // The worker's channels are held here: no thread, no store.
  auto [requests, request_rx] = util::make_channel<util::Wake>();
  auto [result_tx, results] = util::make_channel<ui::agenda_ui::ItemList>();
  pane.requests = std::move(requests);
  pane.results = std::move(results);
  pane.events_loaded_at = host.now();
  const int64_t day0 = host.wall - host.wall % 86'400;
  for (int n = 0; n < 300; ++n) {
    model::CalEvent e;
    e.id = "e" + std::to_string(n);
    e.mailbox_id = 1 + n % 2;
    e.subject = "Meeting number " + std::to_string(n);
    if (n % 3) e.location = "Room " + std::to_string(n % 40);
    e.start = day0 + (n / 10) * 86'400 + 8 * 3'600 + (n % 10) * 2'700;
    e.end = e.start + 3'600;
    e.all_day = n % 50 == 0;
    e.response = n % 7 ? model::EventResponse::Accepted : model::EventResponse::NotResponded;
    if (n % 4 == 0) e.join_url = "https://meet.example/" + e.id;
    for (int a = 0; a < n % 9; ++a) e.attendees.push_back({"Person " + std::to_string(a), ""});
    pane.events.push_back(std::move(e));
  }
  for (int n = 0; n < 40; ++n) {
    agenda::AgendaItem i;
    i.message_id = "m" + std::to_string(n);
    i.title = "Proposed meeting " + std::to_string(n);
    i.who = "Ann";
    i.snippet = "Could we meet on that day at noon to go through the numbers?";
    i.start = day0 + (n % 35) * 86'400 + 12 * 3'600;
    i.end = i.start + 1'800;
    pane.shown.push_back(std::move(i));
  }
  auto show = [&app] {
    ImVec2 min(0, 0), max(1440, 900);
    ui::agenda_ui::show_upcoming_pane(app, min, max);
  };
  std::printf("300 events over 30 days, 40 items from mail\n");
  pane.dock = settings::Dock::Right;
  bench::print("frame: expanded pane docked right", bench::frames(window, show));
  pane.dock = settings::Dock::Bottom;
  bench::print("frame: expanded pane docked bottom (wide layout)", bench::frames(window, show));
  bench::print("bare toolkit frame, 340 rows of a rectangle and a text", bench::frames(window, [] {
                 ImDrawList* dl = ImGui::GetWindowDrawList();
                 for (int i = 0; i < 340; ++i) {
                   const float x = static_cast<float>(i % 4) * 300,
                               y = static_cast<float>(i / 4 % 30) * 30;
                   dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 290, y + 28), 0x40f65c8b, 5);
                   dl->AddText(ImVec2(x + 70, y + 6), 0xff000000, "Meeting number 123");
                 }
               }));
  return 0;
}
