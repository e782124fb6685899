/*
 * Checks an engine's set-up on detached threads and brings their reports to the window's thread.
 * start_check copies what a check needs into CheckInputs; setup_worker runs find, models and probe
 * in that order and sends the growing report between stages; poll_setup takes the reports in and
 * then drives the waiting timer. A running check isn't cancelled: a newer one outdates it, and its
 * late reports are dropped. The worker holds no reference to the App, so the set-up can be
 * replaced while it runs.
 */
#include "ui/ai_setup_ui/setup.hpp"

#include <mutex>
#include <thread>

#include "http/trust.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/actions.hpp"
#include "ui/mod/app.hpp"

namespace ui::ai_setup_ui {

namespace {

using ai_engines::EngineKind;
using Clock = std::chrono::steady_clock;

std::mutex diagnostics_lock;
Diagnostics diagnostics_override;

// Works on a copy taken under the lock, so a running check keeps its functions when
// set_diagnostics is called meanwhile. Members left unset fall back one by one, so an override may
// replace just `probe`.
Diagnostics diagnostics() {
  std::lock_guard lock(diagnostics_lock);
  Diagnostics d = diagnostics_override;
  if (!d.find) d.find = selftest::find_ylvan;
  if (!d.models) d.models = selftest::policy_texts;
  if (!d.probe) d.probe = selftest::probe_engine;
  return d;
}

Clock::time_point now_of(const mod::App& app) {
  return app.host ? app.host->now() : Clock::now();
}

std::optional<std::string> setting(const mod::App& app, const std::string& key) {
  if (!app.store) return std::nullopt;
  return store::get_setting(*app.store, key);
}

// The effective engine as the assistant's jobs see it; read here without
// the drawing module: the stored choice unless the policy refuses it.
EngineKind effective(const mod::App& app) {
  return ai_engines::engine_in_use(setting(app, "ai_engine"));
}

}  // namespace

void set_diagnostics(Diagnostics d) {
  std::lock_guard lock(diagnostics_lock);
  diagnostics_override = std::move(d);
}

// The kind goes in twice: `kind` selects what start_check examines, while `report.kind` is what
// ready_for_test reads before the first report has arrived.
mod::SetupState new_setup(EngineKind kind, Clock::time_point now) {
  mod::SetupState s;
  s.report.kind = kind;
  s.next_check = now;
  s.kind = kind;
  return s;
}

void open_setup(mod::App& app, std::optional<EngineKind> kind) {
  app.assist.setup = new_setup(kind.value_or(effective(app)), now_of(app));
  start_check(app);
}

void open_requested_setup(mod::App& app) {
  if (auto kind = app.assist.setup_on_open) {
    // Cleared before opening, so that the request isn't met again at the next call.
    app.assist.setup_on_open.reset();
    open_setup(app, kind);
  }
}

void start_check(mod::App& app) {
  if (!app.assist.setup) return;
  auto& s = *app.assist.setup;
  ++s.generation;
  s.checking = true;
  auto [tx, rx] = util::make_channel<mod::SetupMessage>();
  // new_setup doesn't carry the generation over, so two set-ups can reach the same number.
  // Replacing the receiver is what keeps an earlier set-up's reports out.
  s.rx = std::move(rx);
  CheckInputs in;
  in.tx = std::move(tx);
  in.generation = s.generation;
  in.repaint = app.repaint;
  in.kind = s.kind;
  in.data_dir = app.data_dir;
  in.gateway_url = setting(app, "ai_gateway_url");
  in.model = setting(app, ai_engines::model_setting_key(s.kind));
  // The HTTP library's set-up isn't safe beside its tear-down at exit, which
  // a check still starting on its own thread could meet: done here, on the
  // window's thread, before any check can run.
  http::global_init();
  try {
    // The thread is detached and may outlive this set-up, so it owns its inputs by move.
    // std::thread throws when the system can't start one; leaving `checking` true then would keep
    // the waiting timer from trying again.
    std::thread([in = std::move(in)]() mutable { setup_worker(std::move(in)); }).detach();
  } catch (const std::exception&) {
    // No thread, no report: the checklist stays as it was.
    s.checking = false;
  }
}

void send_report(const util::Sender<mod::SetupMessage>& tx, uint64_t generation,
                 const engine::Repaint& repaint, const selftest::SetupReport& report, bool final) {
  (void)tx.send(mod::SetupMessage{report, generation, final});
  // Asked for after the send, so that the frame it brings about finds the report already in the
  // channel.
  if (repaint) repaint();
}

bool ready_for_test(const selftest::SetupReport& r) {
  if (r.policy_refusal) return false;
  switch (r.kind) {
    case EngineKind::Gateway:
      return r.manual_gateway || (r.ylvan_signed_in && !r.sign_in_expired);
    case EngineKind::ClaudeSubscription:
    case EngineKind::CodexSubscription:
      // `selected` is an index into `installs`, hence the bounds test: with two installs, 1 is
      // looked up and 2 counts as not ready.
      return !r.choice_needed && r.selected && *r.selected < r.installs.size() &&
             r.installs[*r.selected].account.has_value();
    case EngineKind::ClaudeApi:
    case EngineKind::CodexApi:
      return r.key_source.has_value();
  }
  return false;
}

// The ways out of this function send a report marked final, which is what clears `checking` in
// poll_setup.
void setup_worker(CheckInputs in) {
  const Diagnostics d = diagnostics();
  selftest::SetupReport report;
  report.kind = in.kind;
  // An exception leaving a thread's function would end the program, so one from any of the three
  // stages is turned into a failed probe, next to whatever the report had gathered by then.
  try {
    report = d.find(in.kind, in.data_dir, in.gateway_url);
    if (!ready_for_test(report)) return send_report(in.tx, in.generation, in.repaint, report, true);
    report.models.kind = selftest::ModelCheck::Kind::Checking;
    send_report(in.tx, in.generation, in.repaint, report, false);
    report.models = d.models(in.kind, in.data_dir, in.gateway_url);
    if (report.models.kind == selftest::ModelCheck::Kind::Refused)
      return send_report(in.tx, in.generation, in.repaint, report, true);
    report.probe = selftest::ProbeState{selftest::ProbeState::Kind::Running, {}};
    send_report(in.tx, in.generation, in.repaint, report, false);
    report.probe = d.probe(in.kind, in.data_dir, in.gateway_url, in.model);
  } catch (const std::exception& e) {
    report.probe = selftest::ProbeState{selftest::ProbeState::Kind::Failed, e.what()};
  } catch (...) {
    report.probe = selftest::ProbeState{selftest::ProbeState::Kind::Failed, "The check failed."};
  }
  send_report(in.tx, in.generation, in.repaint, report, true);
}

void start_waiting(mod::App& app) {
  if (!app.assist.setup) return;
  const auto now = now_of(app);
  const auto& t = app.assist.setup_timings;
  // A deadline is what makes keep_waiting act. With a `recheck` of 3 seconds, say, the first new
  // check is due 3 seconds from now; calling this again pushes both times out.
  app.assist.setup->deadline = now + t.give_up;
  app.assist.setup->next_check = now + t.recheck;
}

namespace {

// The waiting timer's step of the poll.
void keep_waiting(mod::App& app) {
  auto& s = *app.assist.setup;
  if (!s.deadline) return;
  const auto now = now_of(app);
  const auto& t = app.assist.setup_timings;
  const auto repaint_soon = [&] {
    if (app.host) app.host->request_repaint_after(t.repaint);
  };
  if (ready_for_test(s.report) || now >= *s.deadline) {
    s.deadline.reset();
    return;
  }
  // A check that outlasts the interval isn't overlapped: the next one waits until `checking` is
  // cleared, then starts at the first poll after that.
  if (!s.checking && now >= s.next_check) {
    s.next_check = now + t.recheck;
    repaint_soon();
    start_check(app);
    return;
  }
  // The timer advances when poll_setup runs, so while waiting it asks for a further frame even if
  // the user does nothing.
  repaint_soon();
}

}  // namespace

void poll_setup(mod::App& app) {
  if (!app.assist.setup) return;
  auto& s = *app.assist.setup;
  if (s.rx) {
    for (auto got = s.rx->try_recv(); got.has_value(); got = s.rx->try_recv()) {
      // Dropped before `checking` is touched, so an outdated final report can't mark the current
      // check as finished.
      if (got.value->generation != s.generation) continue;
      s.report = std::move(got.value->report);
      s.checking = !got.value->final;
    }
  }
  const bool signed_in = take_sign_in_events(app);
  keep_waiting(app);
  // Started last, so its generation is the newest: a check the timer began in this same call is
  // outdated at once, and the one that follows the sign-in counts.
  if (signed_in) start_check(app);
}

}  // namespace ui::ai_setup_ui
