// The Settings window's state in the App: whether it shows, its tab (kept
// while closed, so it reopens where it was), the Connection page's edit copy
// and the background service's probe cache.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "settings/sign_in.hpp"

namespace ui::mod {

// The tabs in the order of the row; the value is the tab's position.
enum class SettingsTab : uint8_t {
  Connection,
  Mailboxes,
  General,
  Background,
  Signatures,
  Tags,
  Snippets,
  Assistant,
  AutoLabels,
  Productivity,
};
inline constexpr int kSettingsTabs = 10;

// The background service's state as last probed; no instant: never probed.
struct ServiceStatus {
  std::optional<std::chrono::steady_clock::time_point> probed_at;
  bool running = false;
  bool installed = false;
};

}  // namespace ui::mod
