#include "ui/ai_ui/connection.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <thread>

#include "ai/error.hpp"
#include "ai/gateway.hpp"
#include "ai/models.hpp"
#include "ai_engines/run.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_ui/summary.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::ai_ui {

namespace {

using ai_engines::EngineKind;
using mod::ConnectionReport;

constexpr const char* kKeySaved = "A key is saved. Type to replace it.";

ConnectionReport failure(std::string text) { return ConnectionReport{std::move(text)}; }

ConnectionReport check(const CheckInputs& in) {
  if (in.kind == EngineKind::Gateway) {
    auto config = ai::load_gateway(in.data_dir, in.gateway_url);
    if (!config.ok()) {
      const auto e = ai::ai_error_of(config.error());
      return failure(e ? ai::error_text(*e) : config.error().full());
    }
    auto models = ai::fetch_models(*config);
    if (!models.ok()) return failure(models.error().message());
    return ConnectionReport{ConnectionReport::Success{"", *config, std::move(models).value()}};
  }
  const auto status = ai_engines::engine_status(in.kind, in.data_dir);
  if (status.problem) return failure(status.text);
  auto models = ai_engines::list_models(in.kind, in.data_dir);
  if (!models.ok()) return failure(models.error().message());
  return ConnectionReport{ConnectionReport::Success{status.text, std::nullopt,
                                                    std::move(models).value()}};
}

std::string trimmed(std::string_view s) { return std::string(util::trim_white_space(s)); }

bool link_button(const mod::App& app, std::string_view label, std::string_view hover = {}) {
  return quiet_button(label, app.palette.accent_text, hover);
}

}  // namespace

void connection_check_thread(CheckInputs in) {
  ConnectionReport report;
  try {
    report = check(in);
  } catch (const std::exception& e) {
    report = failure(fmt::format("Couldn't check the connection: {}", e.what()));
  } catch (...) {
    report = failure("Couldn't check the connection.");
  }
  (void)in.tx.send(std::move(report));
  if (in.repaint) in.repaint();
}

void start_model_listing(mod::App& app) {
  auto& c = app.assist.connection;
  auto [tx, rx] = util::make_channel<ConnectionReport>();
  c.running = std::move(rx);
  c.started = app.host ? app.host->now() : std::chrono::steady_clock::now();
  CheckInputs in;
  in.tx = tx;
  in.data_dir = app.data_dir;
  in.gateway_url = saved_gateway_url(app);
  in.repaint = app.repaint;
  in.kind = effective_engine(app);
  try {
    std::thread([in = std::move(in)]() mutable { connection_check_thread(std::move(in)); })
        .detach();
  } catch (const std::exception& e) {
    (void)tx.send(failure(fmt::format("Couldn't check the connection: {}", e.what())));
  }
}

void start_connection_check(mod::App& app) { ai_setup_ui::start_check(app); }

void set_engine(mod::App& app, EngineKind kind) {
  if (app.store) (void)store::set_setting(*app.store, "ai_engine", ai_engines::identifier(kind));
  auto& c = app.assist.connection;
  c.models.clear();
  c.gateway.reset();
  c.error.reset();
  c.status.clear();
  c.api_key.clear();
  start_model_listing(app);
}

std::string connected_text(const ai::GatewayConfig& config) {
  if (config.source == ai::KeySource::Manual) {
    std::string base = config.base_url;
    while (base.size() >= 3 && base.compare(base.size() - 3, 3, "/v1") == 0)
      base.resize(base.size() - 3);
    return "Connected to " + base;
  }
  std::string text = "Connected with your Ylvan sign-in";
  if (!config.user.empty()) text += " \xc2\xb7 " + config.user;
  if (!config.org.empty()) text += " \xc2\xb7 " + config.org;
  return text;
}

std::string_view provider_name(EngineKind kind) {
  return ai_engines::family(kind) == ai_engines::Family::OpenAI ? "openai" : "anthropic";
}

std::string api_key_hint(EngineKind kind, const std::optional<ai_engines::ApiKeySource>& source) {
  if (!source) return kind == EngineKind::CodexApi ? "sk-proj-\xe2\x80\xa6" : "sk-ant-\xe2\x80\xa6";
  if (*source == ai_engines::ApiKeySource::KeyFile) return kKeySaved;
  return "Type a key to use here instead";
}

bool gateway_save_enabled(std::string_view address, std::string_view key, bool key_saved) {
  return !util::trim_white_space(address).empty() &&
         (key_saved || !util::trim_white_space(key).empty());
}

std::optional<std::string> save_manual_gateway(mod::App& app, const std::string& address,
                                               const std::string& key) {
  const std::string typed = trimmed(address);
  if (!ai::is_allowed_gateway_url(ai::gateway_api_base(typed)))
    return std::string("The gateway address must start with https://");
  if (app.store) (void)store::set_setting(*app.store, "ai_gateway_url", typed);
  if (const std::string k = trimmed(key); !k.empty())
    if (auto saved = ai::save_api_key(app.data_dir, "key", k); !saved.ok())
      mod::push_error_toast(app, "Couldn't save the key: " + saved.error().message());
  return std::nullopt;
}

void remove_manual_gateway(mod::App& app) {
  if (app.store) (void)store::set_setting(*app.store, "ai_gateway_url", "");
  (void)ai::save_api_key(app.data_dir, "key", std::nullopt);
}

void gateway_saved(mod::App& app) {
  auto& c = app.assist.connection;
  c.access_key.clear();
  c.address.reset();
  start_model_listing(app);
}

void connection_status(mod::App& app, EngineKind kind) {
  const auto& p = app.palette;
  auto& c = app.assist.connection;
  ImGui::PushID("connection-status");
  if (c.running) {
    widgets::spinner(12, p.text_faint);
    ImGui::SameLine();
    widgets::text("Checking\xe2\x80\xa6", p.text_faint);
    ImGui::PopID();
    return;
  }
  if (c.error) {
    widgets::text(*c.error, p.red);
    ImGui::SameLine();
    if (link_button(app, "Fix this\xe2\x80\xa6")) open_setup_for_effective_engine(app);
  } else if (kind != EngineKind::Gateway || !c.gateway) {
    if (!c.status.empty()) {
      widgets::text(theme::icon::kCheck, p.green);
      ImGui::SameLine();
      widgets::text(c.status, p.text);
    }
  } else {
    widgets::text(theme::icon::kCheck, p.green);
    ImGui::SameLine();
    widgets::text(connected_text(*c.gateway), p.text);
  }
  ImGui::SameLine();
  if (link_button(app, "Check again")) start_model_listing(app);
  ImGui::PopID();
}

void api_key_entry(mod::App& app, const std::optional<ai_engines::ApiKeySource>& source,
                   EngineKind kind, bool& changed) {
  auto& typed = app.assist.connection.api_key;
  ImGui::PushID("api-key");
  widgets::text("API key");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##api-key", api_key_hint(kind, source).c_str(), &typed,
                           ImGuiInputTextFlags_Password);
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "api-key-field");
  ImGui::SameLine();
  bool save = false;
  {
    widgets::Disabled off(trimmed(typed).empty());
    save = widgets::button("Save", {});
  }
  bool remove = false;
  if (source == ai_engines::ApiKeySource::KeyFile) {
    ImGui::SameLine();
    remove = widgets::button("Remove", {});
  }
  ImGui::PopID();
  const std::string provider(provider_name(kind));
  if (save) {
    if (auto saved = ai::save_api_key(app.data_dir, provider, trimmed(typed)); !saved.ok()) {
      mod::push_error_toast(app, "Couldn't save the key: " + saved.error().message());
    } else {
      changed = true;
    }
  }
  if (remove) {
    (void)ai::save_api_key(app.data_dir, provider, std::nullopt);
    changed = true;
  }
  if (changed) {
    typed.clear();
    start_model_listing(app);
  }
}

void gateway_grid(const char* id, float field_width, std::string& address, std::string& key,
                  bool key_saved, const char* key_placeholder) {
  ImGui::PushID(id);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    widgets::text("Address");
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(field_width);
    ImGui::InputTextWithHint("##address", "https://ylvan.example.com", &address);
    widgets::note_last_item(widgets::DrawnItem::Kind::Text, "gateway-address");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    widgets::text("Access key");
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(field_width);
    ImGui::InputTextWithHint("##key", key_saved ? kKeySaved : key_placeholder, &key,
                             ImGuiInputTextFlags_Password);
    widgets::note_last_item(widgets::DrawnItem::Kind::Text, "gateway-key");
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void manual_gateway(mod::App& app, theme::Color text) {
  auto& c = app.assist.connection;
  ImGui::PushTextWrapPos(0);
  widgets::text(
      "Not signed in to Ylvan on this computer? Enter the gateway address and access key your "
      "administrator gave you. These take priority over the Ylvan sign-in.",
      text);
  ImGui::PopTextWrapPos();
  const std::string saved_address = saved_gateway_url(app).value_or("");
  const bool key_saved = ai::load_saved_key(app.data_dir, "key").has_value();
  std::string address = c.address.value_or(saved_address);
  gateway_grid("ai-manual-grid", 320, address, c.access_key, key_saved, "sk-\xe2\x80\xa6");

  std::optional<std::string> message;
  bool saved = false;
  {
    widgets::Disabled off(!gateway_save_enabled(address, c.access_key, key_saved));
    if (widgets::button("Save and connect", {})) {
      message = save_manual_gateway(app, address, c.access_key);
      saved = !message;
    }
  }
  if (key_saved || !saved_address.empty()) {
    ImGui::SameLine();
    if (widgets::button("Remove", "Forget this gateway and go back to the Ylvan sign-in")) {
      remove_manual_gateway(app);
      address.clear();
      saved = true;
    }
  }
  c.address = address;
  if (message) mod::push_error_toast(app, *message);
  if (saved) gateway_saved(app);
}

}  // namespace ui::ai_ui
