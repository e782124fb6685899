// The "tamsivane-settings" worker's round, called after each wait of at most
// 15 s: decides whether a pass is due, runs it, records `sync_status`, backs
// off after failures and reports replaced families to the window, and tells
// it once of each forwarding rule that came from the other computer and
// waits to be saved here.
//
// A pass is due on the first round, 120 s (or the back-off, when larger)
// after the last one started, when a family's export no longer matches its
// recorded hash (not while backing off), or when the window asked. No pass
// runs while working offline or while `settings_sync` is exactly "0".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "store/store.hpp"
#include "sync/pass.hpp"

namespace settings_sync {

struct RoundOptions {
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
    return std::chrono::steady_clock::now();
  };
  WallClock wall = wall_now;
  // One pass; by default against the team service the store names, with the
  // Microsoft 365 client's ID token.
  std::function<util::Result<PassResult>(const store::Store&, engine::GraphClient&,
                                         std::string_view device, std::vector<std::string>*)>
      pass;
  // Where a failed pass is reported (standard error by default).
  std::function<void(std::string_view)> error_line;
};

// The value of `sync_status`: Unix seconds, U+001F, "ok" or the failure.
std::string status_text(int64_t at, std::string_view outcome);

// Whether settings sync is on: only the exact value "0" turns it off.
bool sync_enabled(const store::Store& store);

class SettingsRound {
 public:
  explicit SettingsRound(RoundOptions options = {});

  // One wake of the worker; `woken` when a message asked for a pass.
  void operator()(const engine::SideWorkerContext& context, bool woken);

  uint64_t backoff_seconds() const { return backoff_; }

 private:
  bool due(const store::Store& store, bool woken) const;
  void run_pass(const engine::SideWorkerContext& context, const store::Store& store);

  RoundOptions options_;
  std::optional<store::Store> store_;
  bool opened_ = false;
  std::string device_;
  std::optional<std::chrono::steady_clock::time_point> last_pass_;
  uint64_t backoff_ = 0;
};

}  // namespace settings_sync
