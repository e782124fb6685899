/*
 * Turns the worker's frequent wakes into occasional passes. Each call goes through the cheap
 * conditions first, then asks whether a pass is due, runs it and passes the results on to the
 * window and the label worker. The store, the start of the last pass and the back-off live in the
 * object between calls, so the same SettingsRound has to be used for every wake.
 */
#include "sync/round.hpp"

#include <algorithm>
#include <cstdio>

#include "rules/held.hpp"
#include "sync/families.hpp"
#include "team/client.hpp"
#include "team/team.hpp"

namespace settings_sync {
namespace {

constexpr std::chrono::seconds kSpacing{120};

util::Result<PassResult> team_pass(const store::Store& store, engine::GraphClient& graph,
                                   std::string_view device, std::vector<std::string>* replaced) {
  // Built anew for each pass, so a changed service address takes effect with the next one. The
  // token callback may hold `graph` by reference because the service ends with this call.
  team::TeamClient client(team::base_url(store));
  TeamConfigService service(client, [&graph] { return graph.id_token(); });
  return sync_settings(store, service, device, wall_now, replaced);
}

// Flattens the error chain into one line: "A" followed by "B" becomes "A: B".
std::string joined(const util::Error& error) {
  std::string out;
  for (const auto& sentence : error.chain()) {
    if (!out.empty()) out += ": ";
    out += sentence;
  }
  return out;
}

}  // namespace

std::string status_text(int64_t at, std::string_view outcome) {
  return std::to_string(at) + "\x1f" + std::string(outcome);
}

bool sync_enabled(const store::Store& store) {
  // An absent key compares unequal to "0", so sync is on until it is turned off.
  return store::get_setting(store, "settings_sync") != std::optional<std::string>("0");
}

SettingsRound::SettingsRound(RoundOptions options) : options_(std::move(options)) {
  if (!options_.pass) options_.pass = team_pass;
  if (!options_.error_line)
    options_.error_line = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
}

bool SettingsRound::due(const store::Store& store, bool woken) const {
  if (!last_pass_) return true;
  const auto spacing = std::max<std::chrono::seconds>(
      kSpacing, std::chrono::seconds(static_cast<int64_t>(backoff_)));
  if (options_.monotonic() - *last_pass_ >= spacing) return true;
  // After a failed push the hash still differs from the export, so checking it while backing off
  // would start a pass on every wake. An explicit request is still honoured below.
  if (backoff_ == 0) {
    for (std::string_view family : kFamilies) {
      auto local = export_family(store, family);
      if (!local) continue;  // unreadable: a pass would leave it alone anyway
      if (store::get_setting(store, state_key("sync_hash", family)) != sha256_hex(*local))
        return true;
    }
  }
  return woken;
}

void SettingsRound::operator()(const engine::SideWorkerContext& context, bool woken) {
  try {
    if (!opened_) {
      opened_ = true;
      auto opened = store::open(context.cache_path);
      if (opened.ok()) store_.emplace(std::move(opened).value());
      device_ = device_name();
    }
    if (!store_ || !context.graph) return;
    if (context.offline && context.offline->load()) return;
    if (!sync_enabled(*store_)) return;
    if (!due(*store_, woken)) return;
    run_pass(context, *store_);
  } catch (...) {
    // A round never takes the worker down; the next one tries again.
  }
}

void SettingsRound::run_pass(const engine::SideWorkerContext& context, const store::Store& store) {
  // Set before the pass runs, so the spacing counts from its start and a pass that throws still
  // uses up its turn.
  last_pass_ = options_.monotonic();
  std::vector<std::string> replaced;
  auto outcome = options_.pass(store, *context.graph, device_, &replaced);
  const int64_t now = options_.wall();
  if (outcome.ok()) {
    (void)store::set_setting(store, "sync_status", status_text(now, "ok"));
    backoff_ = 0;
  } else {
    options_.error_line("settings sync: " + joined(outcome.error()));
    (void)store::set_setting(store, "sync_status", status_text(now, outcome.error().message()));
    // Successive failures give 60, 120, 240, 480 and then 900 s, where it stays. The first 60 is
    // below the normal spacing, so it doesn't lengthen the wait, but being non-zero it already
    // turns off the hash check in due().
    backoff_ = backoff_ < 30 ? 60 : 2 * std::min<uint64_t>(backoff_, 450);
  }
  // Families replaced before a failure are reported too: the window must
  // reload what changed under it.
  bool told = false;
  if (!replaced.empty()) {
    // The label worker is woken as well when its own settings were among those replaced.
    if (std::find(replaced.begin(), replaced.end(), "auto_labels") != replaced.end())
      (void)context.wake_autolabel.send(util::Wake{});
    (void)context.events.send(engine::EngineEvent{engine::EngineEvent::SettingsSynced{replaced}});
    told = true;
  }
  // Held forwards, whichever pass brought them (this one or sync-now's).
  for (const rules::HeldForward& held : rules::take_unnoticed_holds(store)) {
    (void)context.events.send(
        engine::EngineEvent{engine::EngineEvent::Notice{false, rules::held_notice(held)}});
    told = true;
  }
  // Repaints only when an event was sent; both the pointer and the function it points to may be
  // empty.
  if (told && context.repaint && *context.repaint) (*context.repaint)();
}

}  // namespace settings_sync
