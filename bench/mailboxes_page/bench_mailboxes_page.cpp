// Figures for Settings ▸ Mailboxes & Cache over a cache of four mailboxes and
// 100,000 messages, 30,000 of them with cached bodies of about 16 KB (8 KB of
// content and its 8 KB of text): the size measurement of every mailbox (the
// page runs it off the interface thread at most every five seconds), one
// page frame that measures nothing beside an empty frame (it runs on every
// repaint while the tab shows), and one compaction (on the interface thread).
//
//   bench_mailboxes_page [messages] [folder-for-the-cache-file]
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "headless_toolkit.hpp"
#include "mail_generator.hpp"
#include "store/store.hpp"
#include "ui/dialogs/mailboxes_page.hpp"
#include "ui/mod/format.hpp"
#include "ui/support/fake_host.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;
using bench::must;

// A toolkit context without a display, as the window's frame has it.
struct Toolkit : bench::HeadlessToolkit {
  // One frame with `body` in the Settings window's place.
  template <class Body>
  void frame(Body body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(310, 190));
    ImGui::SetNextWindowSize(ImVec2(820, 520));
    ImGui::Begin("Account Settings");
    body();
    ImGui::End();
    ImGui::Render();
  }
};

// Median and range of `runs` frames.
template <class Body>
void frames(Toolkit& toolkit, const char* what, int runs, Body body) {
  const std::vector<double> ms = bench::round_ms(runs, [&] { toolkit.frame(body); });
  const bench::Figure f = bench::figure(ms);
  std::printf("%-46s median %8.3f ms  range %8.3f .. %8.3f ms  (first %.3f ms)\n", what, f.median,
              f.low, f.high, ms.front());
}

}  // namespace

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100000;
  const util::TempDir dir =
      must(util::TempDir::create("tv-bench-mailboxes", argc > 2 ? argv[2] : ""), "make a folder");
  const std::string path = dir.file("cache.db");
  auto db = must(store::open(path), "open");
  bench::Way way;
  way.mailboxes = 4;
  way.bodies_for = total * 3 / 10;
  way.body_bytes = 8 * 1024;
  const auto filled = bench::fill_cache(db, total, way);
  std::printf("filled %zu messages (%zu with bodies) in %.1f s + %.1f s\n", total, way.bodies_for,
              filled.header_seconds, filled.body_seconds);

  ui::testing::FakeHost host;
  ui::mod::App app;
  app.store.emplace(std::move(db));
  app.cache_path = path;
  app.host = &host;
  ui::mod::reload_mailboxes(app);
  std::printf(
      "cache file %s, %zu mailboxes\n",
      ui::mod::format_size(static_cast<int64_t>(store::cache_file_size(*app.store))).c_str(),
      app.mailboxes.size());

  // The measurement as the page starts it: its own thread and store.
  std::vector<int64_t> ids;
  for (const auto& mb : app.mailboxes) ids.push_back(mb.id);
  auto [tx, rx] = util::make_channel<std::vector<ui::mod::MailboxCacheSize>>();
  auto start = Clock::now();
  std::jthread measuring = ui::dialogs::measure_off_thread(app, ids, std::move(tx));
  auto measured = rx.recv();
  const double measure_ms = bench::ms_since(start);
  if (!measured) return 1;
  int64_t count = 0, bytes = 0;
  for (const auto& s : *measured) {
    count += s.count;
    bytes += s.bytes;
  }
  std::printf("%-46s %8.1f ms  (%lld items, %s; off the interface thread)\n",
              "size measurement, all mailboxes", measure_ms, static_cast<long long>(count),
              ui::mod::format_size(bytes).c_str());

  // Fresh figures: the page's frames measure nothing.
  app.menus.cache_sizes.sizes = *measured;
  app.menus.cache_sizes.at = host.now();
  Toolkit toolkit;
  frames(toolkit, "empty frame", 300, [] {});
  frames(toolkit, "page frame, no measurement (target under 2 ms)", 300,
         [&] { ui::dialogs::mailboxes_page(app); });
  if (app.menus.cache_sizes.running) std::printf("(a measurement started during the frames)\n");

  app.toasts.clear();
  start = Clock::now();
  ui::dialogs::compact_cache(app);
  const double compact_ms = bench::ms_since(start);
  std::printf("%-46s %8.1f ms  (no target; \"%s\")\n", "compaction (checkpoint and vacuum)",
              compact_ms, app.toasts.empty() ? "" : app.toasts.back().text.c_str());
  return 0;
}
