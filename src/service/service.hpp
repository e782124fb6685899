// The background service: the engine's workers without a window, so mail
// keeps syncing while the window is closed. It steps aside while a window of
// the same data folder answers on the control channel, and writes what it
// does to "service.log".
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace service {

inline constexpr const char* kUsage =
    "usage: tamsivane service <run|install|uninstall|status>\n\n"
    "  run        run in the foreground (what the login item runs)\n"
    "  install    start at login and now\n"
    "  uninstall  stop and remove the login item\n"
    "  status     show service, app and sync state\n";

// The "service" command; args are the words after "service".
int run_command(const std::vector<std::string>& args);

// Appends one line to "service.log" in the data folder and writes it to
// standard error. Never fails.
void log(const std::filesystem::path& data_dir, const std::string& text);

// The last `count` lines of a log text, indented, or "    (none)".
std::string recent_log_block(const std::string& log_text, size_t count = 5);

struct StatusFacts {
  bool service_running = false;
  bool installed = false;
  bool app_running = false;
  bool m365 = false;
  int64_t queued = 0;
  std::string data_dir;
  std::string log_text;
};
std::string status_report(const StatusFacts& facts);

struct RunOptions {
  std::chrono::milliseconds presence_interval{3000};
  std::chrono::milliseconds wait{400};
  engine::Options engine;  // the workers' timings
  // Set to end the loop (SIGTERM and SIGINT set it).
  std::atomic<bool>* stop = nullptr;
};

// The run loop. Answers the exit status: 0 after a requested stop, 1 when
// the control listener ended.
int run(const std::filesystem::path& data_dir, bool demo, const RunOptions& options);

// The composed texts of a desktop notification for an engine event, or
// nothing for events that notify nobody.
struct Notification {
  std::string title;
  std::string body;
};
std::optional<Notification> notification_for(const engine::EngineEvent::Variant& event);

}  // namespace service
