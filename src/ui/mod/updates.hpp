// Automatic and asked-for updates as the window runs them: the job that
// checks and downloads on a thread of its own, the messages it sends back,
// the state the window shows, and the timer that starts a check 20 s after
// the first frame and every 6 hours after that.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "settings/update.hpp"
#include "update/update.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace ui::mod {

struct App;

// What the update job sends, in this order: one Checked, then for a release
// any number of Progress and one Downloaded.
struct UpdateMsg {
  struct NoUpdate {};
  struct Checked {
    // The error's text, no newer release, or the release found.
    std::variant<std::string, NoUpdate, update::Available> outcome;
  };
  struct Progress {
    uint64_t done = 0, total = 0;
  };
  struct Downloaded {
    settings::Release release;
    std::variant<std::filesystem::path, std::string> file;  // the file or the error's text
  };
  using Variant = std::variant<Checked, Progress, Downloaded>;
  Variant value;
};

struct UpdateState {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Downloading {
    std::string version;
    uint64_t done = 0, total = 0;
  };
  struct Ready {
    settings::Release release;
    std::filesystem::path file;
  };
  struct Failed {
    std::string text;
  };
  using Variant = std::variant<Idle, Checking, UpToDate, Downloading, Ready, Failed>;
  Variant value;
};

// The job: given the sending end and the window's repaint.
using UpdateJob = std::function<void(util::Sender<UpdateMsg>, std::function<void()>)>;

struct Updates {
  UpdateState state;
  std::optional<util::Receiver<UpdateMsg>> rx;
  bool manual = false;            // the running (or last) check was asked for
  bool dialog_requested = false;  // the update dialog should open
  std::optional<std::chrono::steady_clock::time_point> last_check;
  std::optional<std::chrono::steady_clock::time_point> first_frame_at;
  // Wakes the window from the job's thread and the tick; none: no job and no
  // tick thread is started (a window without workers).
  std::function<void()> repaint;
  UpdateJob job;  // the real check and download unless a test sets another
  // Whether the organisation's policy turns updates off.
  std::function<bool()> policy_disables;
  // Installing a ready update, the last install's recorded outcome (read on
  // the first frame) and the removal of versions no longer in use; unset in
  // a window without workers, so tests never touch the user's folders.
  std::function<util::Status(const std::filesystem::path&, const settings::Release&)> install;
  std::function<std::optional<std::string>()> take_install_result;
  std::function<void()> remove_old_versions;
};

// Checks, then downloads a release found; runs on its own thread.
void update_check_job(util::Sender<UpdateMsg> tx, const std::function<void()>& repaint);
// Sleeps 20.5 s, repaints, then repaints every 600 s, for the life of the
// process, so the timer runs while the window is idle.
void start_update_tick(std::function<void()> repaint);

// Fills the job, the policy check and the repaint of a window that runs.
void init_updates(Updates& u, std::function<void()> repaint);
// Not when the setting `auto_update` is "0" or the policy turns updates off.
bool auto_update_enabled(const App& app);
void start_update_check(App& app, bool manual);
// The frame's update steps: the timer, then the messages that arrived.
void update_step(App& app);
// "Install and restart": saves the workspace, installs the ready update and
// asks the window to close; a failure becomes a toast and closes the dialog.
void install_update_and_restart(App& app);

}  // namespace ui::mod
