// The palette's per-frame work over 12 mailboxes of 500 folders, 300 tags
// and 60 smart folders: the rows of one frame (candidates built, matched
// and settled, the shown ones made into rows) for queries of 1, 3 and 8
// letters and for spaces alone, with the lowered texts kept between frames
// and lowered again every frame. The floor is std::string::find over the
// same texts lowered beforehand. Target: under 2 ms a frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "ui/cmdk/commands.hpp"
#include "ui/cmdk/palette_logic.hpp"
#include "util/unicode.hpp"

namespace {

constexpr int kRuns = 5;
constexpr int kFramesPerRun = 20;

const char* const kWords[] = {"Projects", "Invoices", "Travel",    "Clients", "Reports",
                              "Archive",  "Schüler",  "Receipts",  "Ölmühle", "Team",
                              "Finance",  "Straße",   "Quarterly", "Notes",   "Hiring"};

void fill(ui::mod::App& app) {
  for (int m = 0; m < 12; ++m) {
    store::Mailbox mb;
    mb.id = m + 1;
    mb.display_name = "Mailbox " + std::to_string(m + 1) + " Ltd";
    app.mailboxes.push_back(mb);
    auto& folders = app.folders[mb.id];
    for (int f = 0; f < 500; ++f) {
      store::Folder folder;
      folder.id = std::to_string(m) + "-" + std::to_string(f);
      folder.mailbox_id = mb.id;
      folder.name = std::string(kWords[f % 15]) + " " + std::to_string(f);
      folder.unread = f % 7;
      folders.push_back(folder);
    }
  }
  for (int t = 0; t < 300; ++t)
    app.actions.tags.push_back(
        {std::string(kWords[t % 15]) + " " + std::to_string(t) + " category", t % 25, ""});
  for (int s = 0; s < 60; ++s)
    app.list.smart_folders.push_back({"sf" + std::to_string(s),
                                      "Smart " + std::string(kWords[s % 15]),
                                      "from:x" + std::to_string(s)});
}

struct Figure {
  double median = 0, low = 0, high = 0;
};

// Milliseconds per frame: the median over the runs and their range.
template <class Fn>
Figure per_frame(Fn frame) {
  std::vector<double> ms;
  for (int r = 0; r < kRuns; ++r) {
    const auto start = bench::Clock::now();
    size_t sink = 0;
    for (int i = 0; i < kFramesPerRun; ++i) sink += frame();
    ms.push_back(bench::ms_since(start) / kFramesPerRun);
    if (sink == static_cast<size_t>(-1)) std::puts("");
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char* what, const char* query, Figure f) {
  std::printf("%-14s %-12s %8.3f ms  (%.3f to %.3f)\n", what, query, f.median, f.low, f.high);
}

}  // namespace

int main() {
  ui::mod::App app;
  fill(app);
  // The floor: the same entry texts, lowered once, searched for the query.
  std::vector<std::string> lowered;
  for (const auto& c : ui::cmdk::COMMANDS) lowered.push_back(util::to_lower(c.label));
  for (const auto& t : app.actions.tags) lowered.push_back(util::to_lower(t.name + " tag"));
  for (const auto& s : app.list.smart_folders) lowered.push_back(util::to_lower(s.name));
  for (const auto& mb : app.mailboxes)
    for (const auto& f : app.folders.at(mb.id))
      lowered.push_back(util::to_lower(f.name + " " + mb.display_name));
  std::printf("palette: %zu candidates, %d runs of %d frames, target under 2 ms a frame\n",
              lowered.size(), kRuns, kFramesPerRun);

  ui::cmdk::PaletteCache cache;
  for (const char* query : {"p", "inv", "projects", "   "}) {
    print("cached", query, per_frame([&] {
            size_t selected = 0;
            return ui::cmdk::palette_rows(app, query, selected, &cache).size();
          }));
    print("uncached", query, per_frame([&] {
            size_t selected = 0;
            return ui::cmdk::palette_rows(app, query, selected, nullptr).size();
          }));
    const std::string q = util::to_lower(query);
    print("find floor", query, per_frame([&] {
            size_t n = 0;
            for (const auto& t : lowered) n += t.find(q) != std::string::npos;
            return n;
          }));
  }
  return 0;
}
