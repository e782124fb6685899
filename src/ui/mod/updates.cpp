/*
 * Checks for a new release, downloads it on a detached thread and hands it to the installer.
 * start_update_check opens a channel and starts the job; the job sends its messages and asks for
 * repaints; update_step drains them through take, which moves the state from Checking to
 * Downloading to Ready, or to UpToDate or Failed. The receiver is dropped once the last message is
 * in. The outside work sits behind hooks that init_updates fills and callers test before use.
 */
#include "ui/mod/updates.hpp"

#include <thread>

#include "signatures/signatures.hpp"
#include "store/store.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/workspace.hpp"
#include "util/thread.hpp"
#include "util/version.hpp"

namespace ui::mod {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

bool policy_disables(const Updates& u) { return u.policy_disables && u.policy_disables(); }

// One message's effect; false once the job has said its last.
bool take(App& app, UpdateMsg::Variant msg) {
  Updates& u = app.updates;
  using S = UpdateState;
  return std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, UpdateMsg::Progress>) {
          // Progress counts only while Downloading; in another state it is ignored and the channel
          // stays open.
          if (auto* d = std::get_if<S::Downloading>(&u.state.value)) {
            d->done = m.done;
            d->total = m.total;
          }
          return true;
        } else if constexpr (std::is_same_v<T, UpdateMsg::Checked>) {
          if (auto* found = std::get_if<update::Available>(&m.outcome)) {
            // Starts at 0 of the asset's size; the receiver is kept because Progress and
            // Downloaded can still follow.
            u.state.value = S::Downloading{found->release.version, 0, found->asset.size};
            return true;
          }
          if (auto* error = std::get_if<std::string>(&m.outcome)) {
            // A failed check makes a toast only when it was manual, while the state records it
            // either way.
            if (u.manual) push_error_toast(app, "Couldn't check for updates: " + *error);
            u.state.value = S::Failed{*error};
          } else {
            if (u.manual)
              push_toast(app, std::string("Tamsivane ") + tamsivane::kVersion + " is up to date");
            u.state.value = S::UpToDate{};
          }
          return false;
        } else {
          if (auto* error = std::get_if<std::string>(&m.file)) {
            push_error_toast(app, "Update download failed: " + *error);
            u.state.value = S::Failed{*error};
          } else {
            if (u.manual) u.dialog_requested = true;
            push_toast(app, "Tamsivane " + m.release.version + " is ready to install");
            u.state.value = S::Ready{m.release, std::get<std::filesystem::path>(m.file)};
          }
          return false;
        }
      },
      msg);
}

}  // namespace

// Checked is sent first in either case. Only when a release was found do Progress messages and one
// final Downloaded follow, which is where take expects the end. Each send is followed by a repaint
// so that a frame comes to read it.
void update_check_job(util::Sender<UpdateMsg> tx, const std::function<void()>& repaint) {
  auto repaint_now = [&repaint] {
    if (repaint) repaint();
  };
  auto checked = update::check_for_update();
  UpdateMsg::Checked c;
  if (!checked.ok())
    c.outcome = checked.error().message();
  else if (!checked->has_value())
    c.outcome = UpdateMsg::NoUpdate{};
  else
    c.outcome = **checked;
  const std::optional<update::Available> found =
      checked.ok() ? *checked : std::optional<update::Available>{};
  (void)tx.send({std::move(c)});
  repaint_now();
  if (!found) return;
  auto file = update::download_update(found->asset, [&](uint64_t done, uint64_t total) {
    (void)tx.send({UpdateMsg::Progress{done, total}});
    repaint_now();
  });
  UpdateMsg::Downloaded d{found->release, {}};
  if (file.ok())
    d.file = *file;
  else
    d.file = file.error().message();
  (void)tx.send({std::move(d)});
  repaint_now();
}

void start_update_tick(std::function<void()> repaint) {
  // Without a tick the timer still runs whenever something else draws a
  // frame, so a failed start is let go.
  (void)util::spawn_named("tamsivane-update-tick", [repaint = std::move(repaint)] {
    // Just past the 20 s that update_step waits after the first frame, so this repaint finds the
    // first check due. The later ones, 600 s apart, let the 21600 s interval be noticed about ten
    // minutes late at worst.
    std::this_thread::sleep_for(std::chrono::milliseconds(20500));
    for (;;) {
      repaint();
      std::this_thread::sleep_for(seconds(600));
    }
  });
}

void init_updates(Updates& u, std::function<void()> repaint) {
  u.repaint = std::move(repaint);
  u.job = [](util::Sender<UpdateMsg> tx, std::function<void()> wake) {
    update_check_job(std::move(tx), wake);
  };
  u.policy_disables = [] { return signatures::load_policy().DisableUpdates; };
  u.install = [](const std::filesystem::path& bundle, const settings::Release& release) {
    return update::install_update(bundle, release);
  };
  u.take_install_result = [] { return update::take_install_result(); };
  u.remove_old_versions = [] {
    // A copy run from a build tree leaves the installed ones alone.
    if (update::ensure_installed_copy().ok()) update::remove_old_versions();
  };
}

bool auto_update_enabled(const App& app) {
  // No store or no stored value means on; just "0" turns it off. A policy overrides the setting.
  if (app.store && store::get_setting(*app.store, "auto_update") == std::optional<std::string>("0"))
    return false;
  return !policy_disables(app.updates);
}

void start_update_check(App& app, bool manual) {
  Updates& u = app.updates;
  if (policy_disables(u)) {
    if (manual) push_toast(app, "Updates are managed by your IT department");
    return;
  }
  const auto& s = u.state.value;
  if (std::holds_alternative<UpdateState::Checking>(s) ||
      std::holds_alternative<UpdateState::Downloading>(s))
    return;
  if (std::holds_alternative<UpdateState::Ready>(s)) {
    if (manual) u.dialog_requested = true;
    return;
  }
  u.manual = manual;
  // Set at the start, so a failed check also waits the full interval before the next automatic
  // one.
  u.last_check = app.host->now();
  u.state.value = UpdateState::Checking{};
  auto [tx, rx] = util::make_channel<UpdateMsg>();
  u.rx = std::move(rx);
  if (!u.job) return;
  try {
    // The thread gets copies of the job and the repaint and owns the sender, so its results reach
    // the App through the channel.
    std::thread(u.job, std::move(tx), u.repaint).detach();
  } catch (const std::system_error& e) {
    // The check never ran: say so as a failed check would.
    u.rx.reset();
    u.state.value = UpdateState::Failed{e.what()};
  }
}

void update_step(App& app) {
  Updates& u = app.updates;
  const auto now = app.host->now();
  if (!u.first_frame_at) {
    if (u.take_install_result)
      if (auto said = u.take_install_result()) {
        // Only a text that begins with these words becomes an information toast; others are shown
        // as errors, so the wording must match what the hook returns.
        if (said->rfind("The update is installed", 0) == 0)
          push_toast(app, *said);
        else
          push_error_toast(app, *said);
      }
    if (u.remove_old_versions) u.remove_old_versions();
    if (u.repaint) start_update_tick(u.repaint);
    u.first_frame_at = now;
  }
  // The interval runs from the last check's start, manual ones included: one made 10 s after the
  // first frame puts the next automatic check at 21610 s instead of 20 s.
  const bool due =
      u.last_check ? now - *u.last_check >= seconds(21600) : now - *u.first_frame_at >= seconds(20);
  if (due && auto_update_enabled(app)) start_update_check(app, false);
  while (u.rx) {
    auto msg = u.rx->try_recv();
    if (!msg.has_value()) {
      if (msg.closed()) {
        // The job ended without its last message; a later check may run.
        u.rx.reset();
        const auto& s = u.state.value;
        if (std::holds_alternative<UpdateState::Checking>(s) ||
            std::holds_alternative<UpdateState::Downloading>(s))
          u.state.value = UpdateState::Failed{"The update check ended without an answer."};
      }
      break;
    }
    if (!take(app, std::move(msg.value->value))) u.rx.reset();
  }
}

void install_update_and_restart(App& app) {
  Updates& u = app.updates;
  const auto* ready = std::get_if<UpdateState::Ready>(&u.state.value);
  if (!ready) return;
  // A copy, since `ready` points into the state and would dangle if a call below replaced it.
  const UpdateState::Ready copy = *ready;
  save_workspace(app);
  util::Status done = u.install ? u.install(copy.file, copy.release)
                                : util::Status(util::Error("Updates can't be installed here."));
  if (!done.ok()) {
    push_error_toast(app, "Couldn't install the update: " + done.error().message());
    // The state stays Ready, so the install can be tried again.
    u.dialog_requested = false;
    return;
  }
  push_toast(app, "Installing Tamsivane " + copy.release.version + "\xe2\x80\xa6");
  app.host->close();
}

}  // namespace ui::mod
