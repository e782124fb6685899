// The "Background & AI agents" page: the background service's state with
// Install and Remove, the agents' send switch, the client entries to copy
// and the agents' activity log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/mod/app.hpp"
#include "util/result.hpp"

namespace ui::dialogs {

// What the page asks of the background service; tests put a fake in place
// of systemd and the control socket.
struct ServiceLayer {
  std::function<bool(const std::string& data_dir)> running;
  std::function<bool()> installed;
  std::function<util::Status(const std::string& exe, const std::string& data_dir)> install;
  std::function<util::Status()> uninstall;
};
ServiceLayer& service_layer();

// A probe is reused while at most 3 seconds old.
bool service_probe_due(const mod::ServiceStatus& status, std::chrono::steady_clock::time_point now);
// Probes again when due, on the host's clock.
void refresh_service_status(mod::App& app);
// "Running", "Installed, not running" or "Not installed".
const char* service_state_text(const mod::ServiceStatus& status);
// Install when not installed, else Remove; a failure shows a toast. Either
// way the next frame probes again.
void install_or_remove_service(mod::App& app);

// Agents may send without review only when the value is exactly "1".
bool allow_send_value(const std::optional<std::string>& stored);

// The entries that register this program with an agent: a command for a
// POSIX shell and a member of a JSON object.
std::string claude_code_entry(const std::string& program);
std::string json_entry(const std::string& program);

// Creates the log empty (0600) when it doesn't exist, never touching one
// that does, then opens it with the desktop's program for it.
void open_activity_log(mod::App& app);
std::filesystem::path activity_log_path(const mod::App& app);
util::Status create_log_if_absent(const std::filesystem::path& file);

void background_agents_page(mod::App& app);

}  // namespace ui::dialogs
