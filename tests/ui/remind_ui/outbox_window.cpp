// A plain window over the cache in TAMSIVANE_DATA_DIR, for the real-window
// tests: with no arguments only the Scheduled & Outbox content (its lists
// read again every frame, since the test changes the cache from outside);
// with "remind ID" the Remind me pop-up for that message, then the snooze
// bar's buttons while it is snoozed.
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "store/snooze.hpp"
#include "ui/mod/remind.hpp"
#include "ui/probe/probe.hpp"
#include "ui/remind_ui/outbox.hpp"
#include "ui/remind_ui/when_popup.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/support/program_window.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
// Last: Xlib's macros (None, Bool) clash with names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

int main(int argc, char** argv) {
  const bool remind = argc == 3 && std::string(argv[1]) == "remind";
  const char* dir = std::getenv("TAMSIVANE_DATA_DIR");
  if (!dir) return 2;
  auto opened = store::open((std::filesystem::path(dir) / "cache.db").string());
  if (!opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.error().full().c_str());
    return 2;
  }
  ui::testing::FakeHost host;
  host.wall = std::time(nullptr);
  ui::mod::App app;
  app.host = &host;
  app.store.emplace(std::move(opened).value());
  ui::mod::reload_mailboxes(app);
  if (remind)
    ui::remind_ui::remind_selected(app, {argv[2]});
  else
    ui::remind_ui::open_scheduled_outbox(app);

  ui::testing::ProgramWindow window(600, 400, "Tamsivane outbox test window", 1);
  if (!window.ok()) return 3;
  ui::theme::apply_theme(app.palette, false);
  ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
  if (!fonts.build(ImGui::GetIO().Fonts)) return 4;

  while (window.open()) {
    glfwWaitEventsTimeout(0.05);
    app.remind.outbox_stale = true;
    window.begin_frame();
    ui::probe::begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    if (remind) {
      ui::remind_ui::show_remind_me_popup(app, fonts.fonts());
      // Drawn after the pop-up, as the main window's content is, without
      // taking the focus from it.
      ImGui::Begin("Snooze bar", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoFocusOnAppearing |
                       ImGuiWindowFlags_NoBringToFrontOnFocus);
      bool snoozed = false;
      if (auto rows = store::list_snoozed(*app.store); rows.ok())
        for (const auto& r : *rows) snoozed = snoozed || (r.message_id == argv[2] && !r.woke);
      if (snoozed && !app.remind.remind_popup)
        ui::remind_ui::snooze_bar_buttons(app, argv[2], false, app.palette.accent);
      ImGui::End();
    } else {
      ImGui::Begin("Scheduled & Outbox", nullptr, ImGuiWindowFlags_NoDecoration);
      std::optional<ui::remind_ui::ScheduledAction> action;
      ui::remind_ui::scheduled_outbox_body(
          app, fonts.fonts(), ui::remind_ui::outbox_colors(app.palette), action, host.wall);
      ImGui::End();
      if (action) ui::remind_ui::run_scheduled_action(app, *action);
    }
    window.end_frame(0);
    // The draw data stays until the next frame begins.
    ui::probe::end_frame(static_cast<unsigned long>(glfwGetX11Window(window.glfw())));
  }
  return 0;
}
