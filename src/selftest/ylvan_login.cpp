#include "selftest/ylvan_login.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace ui::ai_setup_ui {

namespace {

// Calls on_line for each line of the descriptor (blocking) until it ends.
template <class OnLine>
void read_lines(int fd, OnLine on_line) {
  char buffer[8192];
  std::string pending;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t lf;
    while ((lf = pending.find('\n')) != std::string::npos) {
      on_line(std::string_view(pending).substr(0, lf));
      pending.erase(0, lf + 1);
    }
  }
  if (!pending.empty()) on_line(pending);
}

}  // namespace

std::optional<std::string> last_error_line(int err_fd, std::optional<std::string> found) {
  if (err_fd < 0) return found;
  read_lines(err_fd, [&found](std::string_view line) {
    const std::string_view t = util::trim_white_space(line);
    if (!t.empty()) found = std::string(t);
  });
  return found;
}

void sign_in_thread(int out_fd, int err_fd, const util::Sender<selftest::SignInEvent>& events,
                    const std::function<void()>& repaint) {
  std::string code;
  bool signed_in = false;
  read_lines(out_fd, [&](std::string_view line) {
    if (auto found = selftest::device_code_text(line, code)) {
      events.send(std::move(*found));
      if (repaint) repaint();
    }
    if (line.substr(0, 9) == "Signed in") signed_in = true;
  });
  ::close(out_fd);
  auto error = last_error_line(err_fd, std::nullopt);
  if (err_fd >= 0) ::close(err_fd);
  selftest::SignInFinished finished;
  if (!signed_in) {
    if (error) {
      std::string_view rest = *error;
      while (rest.substr(0, 7) == "Error: ") rest.remove_prefix(7);
      finished.error = std::string(rest);
    } else {
      finished.error = "The sign-in didn't finish.";
    }
  }
  events.send(std::move(finished));
  if (repaint) repaint();
}

}  // namespace ui::ai_setup_ui

namespace selftest {

namespace {

// The reader waits on its pipes instead of polling them.
void blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

util::Result<SignInJob> ylvan_login(const std::filesystem::path& program,
                                    std::function<void()> repaint) {
  util::ChildSpec spec;
  spec.argv = {program.string(), "login", "--no-browser"};
  spec.env = util::current_environment();
  spec.stderr_pipe = true;
  TV_ASSIGN(util::Child child, util::Child::start(spec));
  // The reader owns copies of both pipes; the job keeps the child alone.
  const int out = ::fcntl(child.stdout_fd(), F_DUPFD_CLOEXEC, 0);
  const int err = ::fcntl(child.stderr_fd(), F_DUPFD_CLOEXEC, 0);
  child.close_stdout();
  if (out < 0 || err < 0) {
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    return util::Error("Couldn't read the Ylvan sign-in's output.");
  }
  blocking(out);
  blocking(err);
  auto [sender, receiver] = util::make_channel<SignInEvent>();
  auto started = util::spawn_named("tamsivane-ylvan-login", [out, err, sender = std::move(sender),
                                                             repaint = std::move(repaint)] {
    ui::ai_setup_ui::sign_in_thread(out, err, sender, repaint);
  });
  if (!started.ok()) {
    ::close(out);
    ::close(err);
    return std::move(started).error();
  }
  return SignInJob{std::move(child), std::move(receiver)};
}

}  // namespace selftest
