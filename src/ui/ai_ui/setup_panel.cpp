// The set-up window's frame: intake, checklist, the window itself, then the
// results applied in a fixed order.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "ai/gateway.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/actions.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/connection.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/setup_window.hpp"
#include "ui/mod/app.hpp"
#include "util/unicode.hpp"

namespace ui::ai_setup_ui {

namespace {

using ai_engines::EngineKind;

bool same_install(const ai_engines::Install& a, const ai_engines::Install& b) {
  const bool homes = a.home && b.home ? a.home->lexically_normal() == b.home->lexically_normal()
                                      : a.home.has_value() == b.home.has_value();
  return a.bin.lexically_normal() == b.bin.lexically_normal() && homes && a.name == b.name;
}

void set_setting(mod::App& app, const char* key, const std::string& value) {
  if (app.store) (void)store::set_setting(*app.store, key, value);
}

}  // namespace

void apply_setup_results(mod::App& app, SetupResults& r, bool closed) {
  if (r.copy) {
    if (app.host) app.host->set_clipboard(*r.copy);
    mod::push_toast(app, "Copied");
  }
  if (r.engine_picked) open_setup(app, *r.engine_picked);
  if (r.install_chosen && app.assist.setup) {
    auto& s = *app.assist.setup;
    if (auto saved = ai_engines::save_install(s.kind, *r.install_chosen); !saved.ok()) {
      mod::push_error_toast(app, "Couldn't save that choice: " + saved.error().message());
    } else {
      auto& report = s.report;
      report.selected.reset();
      for (size_t i = 0; i < report.installs.size(); ++i)
        if (same_install(report.installs[i].install, *r.install_chosen)) {
          report.selected = i;
          break;
        }
      report.choice_needed = false;
      report.models = {};
      report.probe = {};
      s.terminal_command.reset();
      start_check(app);
    }
  }
  if (r.gateway_save) {
    const std::string base =
        ai::gateway_api_base(std::string(util::trim_white_space(r.gateway_save->first)));
    if (ai::is_allowed_gateway_url(base)) {
      set_setting(app, "ai_gateway_url", base);
      const std::string key(util::trim_white_space(r.gateway_save->second));
      if (!key.empty())
        if (auto saved = ai::save_api_key(app.data_dir, "key", key); !saved.ok())
          mod::push_error_toast(app, "Couldn't save the key: " + saved.error().message());
      if (app.assist.setup) {
        auto& s = *app.assist.setup;
        s.gateway_key.clear();
        s.gateway_form_open = false;
        s.problem.reset();
      }
      start_check(app);
    } else if (app.assist.setup) {
      app.assist.setup->problem = "The gateway address must start with https://";
    }
  }
  if (r.forget_gateway) {
    set_setting(app, "ai_gateway_url", "");
    (void)ai::save_api_key(app.data_dir, "key", std::nullopt);
    if (app.assist.setup) {
      app.assist.setup->gateway_address.clear();
      app.assist.setup->gateway_form_open = false;
    }
    start_check(app);
  }
  if (r.api_key_save && app.assist.setup) {
    auto& s = *app.assist.setup;
    if (auto saved = ai::save_api_key(app.data_dir, std::string(ai_ui::provider_name(s.kind)),
                                      *r.api_key_save);
        !saved.ok()) {
      mod::push_error_toast(app, "Couldn't save the key: " + saved.error().message());
    } else {
      s.api_key.clear();
      s.key_form_open = false;
      start_check(app);
    }
  }
  if (r.action) install_guidance(app, *r.action);
  if (r.check_again) start_check(app);
  if (r.use && app.assist.setup) {
    const EngineKind kind = app.assist.setup->kind;
    set_setting(app, "ai_enabled", "1");
    ai_ui::set_engine(app, kind);
    mod::push_toast(app, fmt::format("The assistant is ready, using {}.", ai_engines::label(kind)));
  }
  if (r.close || closed) {
    app.assist.setup.reset();  // ends a running sign-in
    ai_ui::start_model_listing(app);
  }
}

SetupResults frame_results(const mod::App& app) {
  SetupResults r;
  r.effective = ai_ui::effective_engine(app);
  r.assistant_on =
      !(app.store && store::get_setting(*app.store, "ai_enabled") == std::optional<std::string>("0"));
  if (app.assist.setup) r.checklist = selftest::ai_setup_checklist(app.assist.setup->report);
  r.all_pass = !r.checklist.empty() &&
               std::all_of(r.checklist.begin(), r.checklist.end(), [](const auto& s) {
                 return s.status == selftest::StepStatus::Done;
               });
  return r;
}

void assistant_panel(mod::App& app, const theme::Fonts* fonts) {
  if (!app.assist.setup) return;
  poll_setup(app);
  if (!app.assist.setup) return;
  SetupResults r = frame_results(app);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(std::min(700.0f, std::max(display.x - 12, 200.0f)),
                                  std::min(640.0f, std::max(display.y - 12, 120.0f))),
                           ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, 60), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0));
  ImGui::SetNextWindowSizeConstraints(ImVec2(200, 120),
                                      ImVec2(std::max(display.x - 12, 200.0f),
                                             std::max(display.y - 12, 120.0f)));
  bool open = true;
  const PageLook look = page_look(app.palette, fonts);
  if (ImGui::Begin("Set up the assistant###assistant-setup", &open,
                   ImGuiWindowFlags_NoSavedSettings)) {
    // Kept 6 points inside the screen.
    ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    pos.x = std::clamp(pos.x, 6.0f, std::max(6.0f, display.x - size.x - 6));
    pos.y = std::clamp(pos.y, 6.0f, std::max(6.0f, display.y - size.y - 6));
    ImGui::SetWindowPos(pos);
    const float height = std::max(display.y - 104, 120.0f);
    const float available = ImGui::GetContentRegionAvail().x;
    ImGui::BeginChild("setup-body", ImVec2(0, std::min(ImGui::GetContentRegionAvail().y, height)),
                      false);
    setup_window_body(look, *app.assist.setup, available, r);
    ImGui::EndChild();
  }
  ImGui::End();
  apply_setup_results(app, r, !open);
}

}  // namespace ui::ai_setup_ui
