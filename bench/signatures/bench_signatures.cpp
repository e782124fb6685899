// Figures for the Signatures page: the signature detection over the 8
// newest of 200 sent bodies of about 16 KB (documents built, then compared),
// and one page frame with 20 signatures and 10 mailboxes beside an empty
// frame, drawn in a toolkit context without a display.
//
//   bench_signatures [folder-for-the-cache-file]
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "headless_toolkit.hpp"
#include "signatures/signatures.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/doc/html.hpp"
#include "ui/mod/app.hpp"
#include "ui/sigs/detect.hpp"
#include "ui/sigs/page.hpp"
#include "util/temp_dir.hpp"

namespace {

using bench::Clock;
using bench::must;

constexpr int kRuns = 7;

// Median and range of the runs, in milliseconds.
template <class Fn>
void report(const char* what, Fn fn) {
  bench::Figures runs;
  for (double ms : bench::round_ms(kRuns, fn)) runs.add(ms);
  std::printf("%-52s median %8.3f ms (%s)\n", what, runs.median(), runs.range().c_str());
}

// About 16 KB of paragraphs, then the same signature behind a marker.
std::string sent_body(int n) {
  std::string s = "<html><body>";
  for (int p = 0; s.size() < 15'500; ++p)
    s += "<p>Message " + std::to_string(n) + ", paragraph " + std::to_string(p) +
         ": the quarterly figures are attached; please look over the totals before "
         "Thursday's review and tell me what needs another pass.</p>";
  s += "<div id=\"Signature\"><p><b>Ada Lovelace</b></p><p>Analyst | Engines Ltd</p>"
       "<p>+1 555 201 4477 | ada@example.com</p></div></body></html>";
  return s;
}

// One frame of `body` in a window covering the display.
template <class Fn>
void frame(Fn body) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
  body();
  ImGui::End();
  ImGui::Render();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> bodies;
  for (int i = 0; i < 200; ++i) bodies.push_back(sent_body(i));
  report("detection: 8 newest of 200 bodies (build + compare)", [&] {
    std::vector<ui::doc::Document> docs;
    for (size_t i = 0; i < 8; ++i) docs.push_back(ui::doc::from_html(bodies[i]));
    if (!ui::sigs::detect_signature(docs)) std::exit(1);
  });
  std::vector<ui::doc::Document> docs;
  for (size_t i = 0; i < 8; ++i) docs.push_back(ui::doc::from_html(bodies[i]));
  report("detection: compare only", [&] {
    if (!ui::sigs::detect_signature(docs)) std::exit(1);
  });

  const util::TempDir dir =
      must(util::TempDir::create("tv-bench-signatures", argc > 1 ? argv[1] : ""), "make a folder");
  ui::mod::App app;
  app.store.emplace(must(store::open(dir.file("cache.db")), "open"));
  for (int i = 0; i < 10; ++i) {
    const std::string address = "box" + std::to_string(i) + "@example.com";
    const int64_t id = must(
        store::add_mailbox(*app.store, address, "Mailbox " + std::to_string(i),
                           i == 0 ? store::MailboxKind::Primary : store::MailboxKind::Shared, 12),
        "add a mailbox");
    app.mailboxes.push_back(*must(store::get_mailbox(*app.store, id), "read a mailbox"));
  }
  settings::Prefs prefs;
  for (int i = 1; i <= 20; ++i)
    prefs.items.push_back({"s" + std::to_string(i), "Signature " + std::to_string(i),
                           "<p style=\"margin:0\"><b>{{displayName}}</b></p>"});
  signatures::save_prefs(*app.store, prefs);

  const bench::HeadlessToolkit toolkit(1400, 900);
  for (int i = 0; i < 3; ++i) frame([&] { ui::sigs::signatures_page(app); });
  report("empty frame", [&] { frame([] {}); });
  report("page frame: 20 signatures, 10 mailboxes",
         [&] { frame([&] { ui::sigs::signatures_page(app); }); });
  return 0;
}
