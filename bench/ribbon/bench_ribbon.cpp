// The ribbon's per-frame work in a toolkit context of its own (the frame is
// built and ended; nothing is rasterised): for each of the seven tabs at
// 1440 and 900 points, one frame of the band (flow, drawing, measuring),
// beside a bare frame drawing as many buttons in one SameLine row. Then the
// extra frames a narrowing from 1440 to 900 costs until no group width
// changes. Five runs; medians and ranges. Targets: under 1 ms of ribbon time
// a frame, at most 2 extra frames.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "ui/ribbon/catalogue.hpp"
#include "ui/ribbon_view/ribbon.hpp"
#include "ui/support/fake_host.hpp"

namespace {

constexpr int kRuns = 5;
constexpr int kFramesPerRun = 50;

struct Figure {
  double median = 0, low = 0, high = 0;
};

Figure summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// One frame of `body` in a window as wide as the display.
template <class Body>
void frame(float width, Body body) {
  auto& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, 900);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
  body();
  ImGui::End();
  ImGui::Render();
}

// The tab's number in the title bar and the focused view's kind.
struct Shown {
  const char* name;
  int chosen, kind;
};
constexpr Shown kShown[] = {{"mail", 1, 0},  {"calendar", 1, 1}, {"people", 1, 2},
                            {"tasks", 1, 3}, {"sendrecv", 2, 0}, {"folder", 3, 0},
                            {"view", 4, 0}};

}  // namespace

int main() {
  ImGui::CreateContext();
  auto& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.Fonts->AddFontDefault();
  unsigned char* px = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsAlpha8(&px, &tw, &th);

  ui::testing::FakeHost host;
  ui::mod::App app;
  app.host = &host;
  app.list.selection = {"m1"};

  std::printf("%-9s %5s %22s %22s %7s\n", "tab", "width", "ribbon ms (range)",
              "bare row ms (range)", "buttons");
  for (const float width : {1440.0f, 900.0f}) {
    for (const auto& s : kShown) {
      app.ribbon_tab = s.chosen;
      app.panes.current_view = static_cast<uint8_t>(s.kind);
      app.ribbon_memory = {};
      // Settle the widths first: the figure is a steady frame's.
      for (int i = 0; i < 5; ++i)
        frame(width, [&] { ui::ribbon::ribbon_band(app, ImVec2(0, 0), width); });
      std::vector<double> ribbon_ms, bare_ms;
      size_t buttons = 0;
      for (int r = 0; r < kRuns; ++r) {
        auto start = bench::Clock::now();
        for (int i = 0; i < kFramesPerRun; ++i)
          frame(width, [&] { ui::ribbon::ribbon_band(app, ImVec2(0, 0), width); });
        ribbon_ms.push_back(bench::ms_since(start) / kFramesPerRun);
        // As many buttons as the tab's groups hold, drawn bare in one row.
        buttons = 0;
        for (const auto& row :
             ui::ribbon::group_catalogue(app.ribbon, ui::ribbon::shown_tab_id(s.chosen, s.kind)))
          buttons += row.id == "view.layout" ? 8 : 3;
        start = bench::Clock::now();
        for (int i = 0; i < kFramesPerRun; ++i)
          frame(width, [&] {
            for (size_t b = 0; b < buttons; ++b) {
              if (b) ImGui::SameLine();
              ImGui::PushID(static_cast<int>(b));
              ImGui::Button("Button label");
              ImGui::PopID();
            }
          });
        bare_ms.push_back(bench::ms_since(start) / kFramesPerRun);
      }
      const Figure a = summary(ribbon_ms), b = summary(bare_ms);
      std::printf("%-9s %5.0f %8.3f (%.3f-%.3f) %8.3f (%.3f-%.3f) %7zu\n", s.name, width, a.median,
                  a.low, a.high, b.median, b.low, b.high, buttons);
    }
  }

  // Extra frames: frames that asked for another one, from the first frame
  // with nothing measured, and after narrowing a settled ribbon.
  auto asking = [&](float width) {
    int frames = 0;
    for (int i = 0; i < 20; ++i) {
      const int before = host.repaints;
      frame(width, [&] { ui::ribbon::ribbon_band(app, ImVec2(0, 0), width); });
      if (host.repaints == before) break;
      ++frames;
    }
    return frames;
  };
  std::vector<double> first, narrowed;
  for (int r = 0; r < kRuns; ++r) {
    app.ribbon_tab = 1;
    app.panes.current_view = 0;
    app.ribbon_memory = {};
    first.push_back(asking(1440));
    narrowed.push_back(asking(900));
  }
  const Figure f = summary(first), e = summary(narrowed);
  std::printf("Home (mail), first frames at 1440: %.0f extra frames (%.0f-%.0f)\n", f.median, f.low,
              f.high);
  std::printf("Home (mail), resize 1440 -> 900: %.0f extra frames (%.0f-%.0f)\n", e.median, e.low,
              e.high);
  ImGui::DestroyContext();
  return 0;
}
