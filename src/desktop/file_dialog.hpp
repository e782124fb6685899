// The desktop's own dialog for choosing files or a folder, run beside the
// window: the portal's file chooser where one answers on the session bus,
// else zenity's or kdialog's. The window starts it and asks each frame
// whether it has closed; nothing here blocks the caller.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/file_chooser.hpp"
#include "util/process.hpp"

namespace desktop {

// The fallback dialog's command for the request: zenity's, else kdialog's,
// each printing one chosen path a line; none when neither is installed.
std::optional<std::vector<std::string>> fallback_command(const ChooserRequest& request);

// What a fallback dialog printed and how it ended: exit status 0 with at
// least one path is a choice, anything else a cancel (both tools end with 1
// on Cancel, and neither says more about a failure).
Choice read_command_answer(int status, const std::string& printed);

// Whether the portal answers, asked once beside the caller: none until the
// answer has come.
class PortalCheck {
 public:
  std::optional<bool> answer();
  // The portal went away: asked again at the next answer().
  void forget();

 private:
  std::shared_ptr<std::atomic<int>> asking_;  // -1 while asking, else 0 or 1
  std::optional<bool> known_;
};

// One open dialog.
class DialogRun {
 public:
  // The portal's dialog, waited for on a thread of its own.
  static std::unique_ptr<DialogRun> portal(const ChooserRequest& request);
  // A fallback dialog's process; none when it can't start.
  static std::unique_ptr<DialogRun> command(const std::vector<std::string>& argv);

  // The answer once the dialog has closed, given once; none while it is
  // still open.
  std::optional<Choice> take();

 private:
  struct PortalAnswer {
    std::mutex mutex;
    std::optional<Choice> choice;
  };
  std::shared_ptr<PortalAnswer> portal_;
  std::unique_ptr<util::Child> child_;
  std::string printed_;
};

}  // namespace desktop
