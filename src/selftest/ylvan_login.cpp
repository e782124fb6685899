#include "selftest/ylvan_login.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace ui::ai_setup_ui {

namespace {

// Calls on_out and on_err for each line of the two descriptors (-1: none)
// as the lines come, until both end. Both are read at once: a child that
// fills one pipe while the reader waits for the other to end would block
// on its write, and neither would ever end.
template <class OnOut, class OnErr>
void read_lines(int out_fd, int err_fd, OnOut on_out, OnErr on_err) {
  int fds[2] = {out_fd, err_fd};
  std::string pending[2];
  auto deliver = [&](int i, std::string_view line) {
    if (i == 0)
      on_out(line);
    else
      on_err(line);
  };
  char buffer[8192];
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd polled[2];
    int which[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        polled[count] = pollfd{fds[i], POLLIN, 0};
        which[count++] = i;
      }
    if (::poll(polled, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (polled[k].revents == 0) continue;
      const int i = which[k];
      const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        fds[i] = -1;
        continue;
      }
      pending[i].append(buffer, static_cast<size_t>(n));
      size_t lf;
      while ((lf = pending[i].find('\n')) != std::string::npos) {
        deliver(i, std::string_view(pending[i]).substr(0, lf));
        pending[i].erase(0, lf + 1);
      }
    }
  }
  for (int i = 0; i < 2; ++i)
    if (!pending[i].empty()) deliver(i, pending[i]);
}

}  // namespace

std::optional<std::string> last_error_line(int err_fd, std::optional<std::string> found) {
  if (err_fd < 0) return found;
  read_lines(
      -1, err_fd, [](std::string_view) {},
      [&found](std::string_view line) {
        const std::string_view t = util::trim_white_space(line);
        if (!t.empty()) found = std::string(t);
      });
  return found;
}

void sign_in_thread(int out_fd, int err_fd, const util::Sender<selftest::SignInEvent>& events,
                    const std::function<void()>& repaint) {
  std::string code;
  bool signed_in = false;
  std::optional<std::string> error;
  read_lines(
      out_fd, err_fd,
      [&](std::string_view line) {
        if (auto found = selftest::device_code_text(line, code)) {
          events.send(std::move(*found));
          if (repaint) repaint();
        }
        if (line.substr(0, 9) == "Signed in") signed_in = true;
      },
      [&error](std::string_view line) {
        const std::string_view t = util::trim_white_space(line);
        if (!t.empty()) error = std::string(t);
      });
  ::close(out_fd);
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

// The reader waits in poll, so its reads find data; blocking pipes keep a
// read from ever coming back empty before the end.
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
