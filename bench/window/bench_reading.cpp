// The reading pane with large HTML newsletters (100 KB, 500 KB and 1 MB):
// the time from opening a message to the end of the first frame that draws
// its body, cold (converted) and warm (from the document cache), and the
// frame time while scrolling the 1 MB one, beside a bare toolkit frame. Runs
// in its own Xvfb with a real OpenGL context; each frame ends with glFinish.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_common.hpp"
#include "newsletter.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

namespace {

using bench::Clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (!ui::testing::ensure_display()) {
    std::fprintf(stderr, "no Xvfb\n");
    return 1;
  }
  const std::string fixture = bench::newsletter_fixture();
  if (fixture.empty()) {
    std::fprintf(stderr, "newsletter fixture not found\n");
    return 1;
  }
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(1200, 900, "bench reading", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1200, 900);
  ImGui_ImplOpenGL3_Init("#version 130");
  ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
  if (!fonts.build(io.Fonts)) return 1;

  ui::testing::FakeHost host;
  ui::mod::App app;
  app.host = &host;
  ui::theme::apply_theme(app.palette, false);
  ui::mod::ListModel list;
  app.reading.list = &list;

  // The frame's own work (building it, without the rendering), per frame.
  double last_build_ms = 0;
  auto frame = [&](const std::function<void()>& draw) {
    const auto start = Clock::now();
    io.DeltaTime = 1.0f / 60;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ui::richview::use_fonts(&fonts.fonts(), &fonts);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
    last_build_ms = bench::ms_since(start);
    glViewport(0, 0, 1200, 900);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
    glfwSwapBuffers(window);
    return bench::ms_since(start);
  };
  // Characters the atlas lacks are baked once before timing.
  auto settle_fonts = [&] {
    if (fonts.pending() && fonts.rebuild(io.Fonts, Clock::now() + std::chrono::hours(1))) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
  };

  std::vector<double> bare, bare_building;
  for (int i = 0; i < 60; ++i) {
    bare.push_back(frame([] { ImGui::TextUnformatted("Hello"); }));
    bare_building.push_back(last_build_ms);
  }
  std::printf("Reading pane frames (ms, median; each frame rendered and finished)\n");
  std::printf("  bare toolkit frame                 %8.2f (building the frame %.2f)\n",
              median(bare), median(bare_building));

  std::printf("  %-10s %12s %12s\n", "message", "open cold", "open warm");
  const size_t sizes[] = {100, 500, 1000};
  for (size_t kb : sizes) {
    store::Message header;
    header.id = "news-" + std::to_string(kb);
    header.subject = "Newsletter " + std::to_string(kb) + " KB";
    header.from_name = "Shop";
    header.from_addr = "news@shop.example";
    store::MessageBody body{header.id, true, bench::newsletter(fixture, kb * 1000), ""};
    list.open_header = header;
    list.open_body = body;
    auto draw = [&] { ui::mail::reading_pane(app); };
    frame(draw);
    settle_fonts();
    std::vector<double> cold, warm;
    for (int i = 0; i < 5; ++i) {
      app.reading.documents = {};
      cold.push_back(frame(draw));
      warm.push_back(frame(draw));
    }
    std::printf("  %7zu KB %12.2f %12.2f\n", kb, median(cold), median(warm));
  }

  // Scrolling the 1 MB message: the wheel over the body, one notch a frame.
  std::vector<double> scrolling, building;
  for (int i = 0; i < 200; ++i) {
    io.MousePos = ImVec2(600, 600);
    io.MouseWheel = -1.0f;
    scrolling.push_back(frame([&] { ui::mail::reading_pane(app); }));
    building.push_back(last_build_ms);
  }
  std::printf(
      "  scrolling the 1 MB message         %8.2f (slowest %.2f; building the frame %.2f)\n",
      median(scrolling), *std::max_element(scrolling.begin(), scrolling.end()), median(building));

  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
