// The reading pane showing a tracked, shared sent message over a cache of
// 100,000 messages: the frame with the read-status line and the team row
// beside the same frame without them. Both lines answer from what the window
// already holds (the opens and the conversation as the drain left them), as
// they do on every frame between two refreshes. Runs in its own Xvfb with a
// real OpenGL context; figures are five runs of the median of 20 frames.
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "frame_figures.hpp"
#include "mail_generator.hpp"
#include "store/bodies.hpp"
#include "store/messages.hpp"
#include "team/team.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/support/gl_window.hpp"
#include "ui/team_view/team_view.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "util/json.hpp"
#include "util/temp_dir.hpp"

int main() {
  auto dir = util::TempDir::create("tv-bench-team");
  if (!dir.ok()) return 1;
  const std::string path = (dir->path() / "cache.db").string();
  auto db = store::open(path);
  if (!db.ok()) return 1;
  bench::Way way;
  way.bodies_for = 20'000;
  const auto filled = bench::fill_cache(*db, 100'000, way);
  (void)filled;

  // One of them, tracked and shared.
  auto some = store::relevant_messages(*db, {}, 1);
  if (!some.ok() || some->empty()) return 1;
  store::Message message = some->front();
  const std::string track = "5f0c3a9d2b7e4c1a8f6d0e2b4a6c8e01";
  store::MessageBody body{message.id, true,
                          "<p>The numbers for the third quarter.</p>" +
                              team::tracking_pixel_html(team::kDefaultBaseUrl, track),
                          "The numbers for the third quarter."};
  (void)store::put_body(*db, body);
  (void)store::set_setting(*db, ui::team_ui::share_key(message), "sh-1");

  ui::testing::GlWindow window(1200, 900);
  if (!window.ok()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  ImGuiIO& io = ImGui::GetIO();
  ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
  if (!fonts.build(io.Fonts)) return 1;

  ui::testing::FakeHost host;
  ui::mod::App app;
  app.host = &host;
  app.store.emplace(std::move(*db));
  ui::theme::apply_theme(app.palette, false);
  ui::mod::ListModel list;
  list.open_header = message;
  list.open_body = body;
  app.reading.list = &list;
  store::Mailbox me;
  me.address = message.from_addr;
  app.mailboxes = {me};
  const int64_t now = host.wall;
  auto opens = util::json::parse(R"({"owner":")" + message.from_addr + R"(","opens":[{"at":)" +
                                 std::to_string(now - 300) + R"(,"device":"iPhone Mail"},{"at":)" +
                                 std::to_string(now - 9000) + R"(,"device":"Outlook"}]})");
  auto share = util::json::parse(R"({"comments":[{"text":"Looks right"}]})");
  if (!opens.ok() || !share.ok()) return 1;
  app.team.opens[track] = ui::team_ui::OpensEntry{host.clock, *opens};
  app.team.shares["sh-1"] = ui::team_ui::TeamSlot::loaded(*share);

  auto draw = [&] {
    ui::richview::use_fonts(&fonts.fonts(), &fonts);
    ui::mail::reading_pane(app);
  };
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) {
      window.frame(draw);
      if (fonts.pending() && fonts.rebuild(io.Fonts, bench::Clock::now() + std::chrono::hours(1))) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
    }
  };
  std::printf("Reading pane frame, 100,000 cached messages (ms per frame; load %s)\n",
              bench::load_average().c_str());
  settle();
  const bench::Figure without = bench::frames(window, draw);
  // The two lines' own time inside each frame, which the load of a shared
  // machine hides in the whole frame's spread.
  std::vector<double> lines_ms;
  double this_frame = 0;
  app.reading.read_status_panel = [&](ui::mod::App& a, const store::Message& m,
                                      const store::MessageBody* b) {
    const auto start = bench::Clock::now();
    ui::team_ui::read_status_panel(a, m, b);
    this_frame = bench::ms_since(start);
  };
  app.reading.share_comments_button = [&](ui::mod::App& a, const store::Message& m) {
    const auto start = bench::Clock::now();
    ui::team_ui::share_comments_button(a, m);
    lines_ms.push_back(this_frame + bench::ms_since(start));
  };
  settle();
  const bench::Figure with = bench::frames(window, draw);
  bench::print("without the team lines", without);
  bench::print("with the read-status line and the team row", with);
  const bench::Figure lines = bench::figure(lines_ms);
  bench::print("the two lines themselves (per frame, all frames)", lines,
               "  target: under 0.2 ms added in Release");
  return 0;
}
