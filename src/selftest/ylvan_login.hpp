// The Ylvan program's own sign-in, started with its output captured: a
// reading thread reports the device code and link, then how it ended.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "selftest/launchers.hpp"
#include "util/channel.hpp"
#include "util/process.hpp"
#include "util/result.hpp"

namespace selftest {

// The sign-in has ended: the error text, or none on success.
struct SignInFinished {
  std::optional<std::string> error;
  bool operator==(const SignInFinished&) const = default;
};
using SignInEvent = std::variant<DeviceCode, SignInFinished>;

struct SignInJob {
  util::Child child;  // ending the job ends the sign-in
  util::Receiver<SignInEvent> events;
};

// Starts "ylvan login --no-browser" and its reader "tamsivane-ylvan-login".
util::Result<SignInJob> ylvan_login(const std::filesystem::path& program,
                                    std::function<void()> repaint);

}  // namespace selftest

namespace ui::ai_setup_ui {

// The reader: takes both descriptors (closing them), sends the events and
// asks for a repaint after each.
void sign_in_thread(int out_fd, int err_fd, const util::Sender<selftest::SignInEvent>& events,
                    const std::function<void()>& repaint);
// The last line of the descriptor that isn't blank (-1: none), else `found`.
std::optional<std::string> last_error_line(int err_fd, std::optional<std::string> found);

}  // namespace ui::ai_setup_ui
