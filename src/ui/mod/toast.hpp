// Short notices at the edge of the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui::mod {

enum class ToastKind { Info = 0, Error = 1 };

// The one action a toast's button can carry: undo a held-back send.
struct ToastAction {
  int64_t held_send = 0;
  bool operator==(const ToastAction&) const = default;
};

struct Toast {
  std::optional<ToastAction> action;
  std::string text;
  std::chrono::steady_clock::time_point created;
  std::optional<std::chrono::nanoseconds> display_time;
  ToastKind kind = ToastKind::Info;
  bool undo = false;
};

// How long a toast stays: its own time, else 8 s for an error, 7 s when it
// offers undo, 4 s otherwise.
std::chrono::nanoseconds toast_lifetime(const Toast& t);

// The icon code point a toast's card shows.
unsigned toast_icon(const Toast& t);

// What the user did on the toasts in one frame.
struct ToastOutcome {
  std::optional<int64_t> action;  // undo this held send
  std::optional<size_t> dismiss;  // remove the toast at this index
  bool undo = false;              // the general Undo
};

}  // namespace ui::mod
