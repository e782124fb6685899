/*
 * Starts child processes with posix_spawnp and sees to their end. The one-shot calls share
 * spawn(), while Child::start sets up its own pipes, folder and environment and hands the
 * descriptors and the process id to the object. Where a child may have to be killed it leads its
 * own process group, so a signal to the negative id reaches its descendants in that group too.
 * Killing has to come before reaping, because the id is only reserved until waitpid has collected
 * the child.
 */
#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace util {

namespace {

// Builds the null-terminated array that posix_spawnp takes, for arguments and environment alike.
// The pointers borrow from the strings, so the source vector must stay alive and unchanged until
// the spawn call returns.
std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts argv with standard input from /dev/null, the given output descriptor
// (or /dev/null when negative) for standard output and error, SIGPIPE back at
// its default, and the spawn flags (a new group or a new session).
Result<pid_t> spawn(const std::vector<std::string>& argv, int output_fd, short flags) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_fd >= 0) {
    // dup2 leaves close-on-exec off on the copies, so the child keeps 1 and 2 while the original
    // pipe descriptor closes at exec.
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so without the reset a child would inherit our
  // ignored SIGPIPE.
  posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF));
  // Group 0 means a new group whose id is the child's own pid; the kill(-pid) calls rely on that.
  if (flags & POSIX_SPAWN_SETPGROUP) posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  auto args = argv_pointers(argv);
  pid_t pid = 0;
  // The error number comes back as the return value, not in errno.
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error("Couldn't start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

}  // namespace

// Reads until end of file or the deadline, then reaps the child. A non-zero exit status is still a
// successful call; the caller has to look at exit_code.
Result<ProcessResult> run_process(const std::vector<std::string>& argv, int timeout_ms,
                                  size_t output_limit) {
  if (argv.empty() || argv[0].empty()) return Error("No program to run");
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return Error(std::string("Couldn't make a pipe: ") + std::strerror(errno));

  // Our copy of the write end is closed right after the start, whether it worked or not: while it
  // stayed open, the read below could never see end of file.
  auto spawned = spawn(argv, pipe_fds[1], POSIX_SPAWN_SETPGROUP);
  ::close(pipe_fds[1]);
  if (!spawned.ok()) {
    ::close(pipe_fds[0]);
    return std::move(spawned).error();
  }
  const pid_t pid = *spawned;

  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool timed_out = false;
  char buf[4096];
  for (;;) {
    // Worked out afresh on each turn, so a child that keeps writing little pieces can't push the
    // deadline back. Less than a millisecond left rounds to 0 and counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r < 0 && errno == EINTR) continue;
    // Nothing arrived in time; the check at the top of the loop decides whether that was the
    // deadline.
    if (r == 0) continue;
    ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read, then dropped, so the child doesn't block on a full
    // pipe. With a limit of 5000 and two full reads of 4096, the second adds only 904 bytes.
    if (result.output.size() < output_limit)
      result.output.append(buf,
                           std::min(static_cast<size_t>(n), output_limit - result.output.size()));
  }
  ::close(pipe_fds[0]);
  if (timed_out) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return Error(argv[0] + " timed out");
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Alternates a non-blocking waitpid with a sleep. The child is checked before the clock, so one
// that ended during the last sleep still counts as Exited. With the default 150 ms and 25,000 ms,
// the 167th sleep is the first to pass the limit, at about 25,050 ms.
Result<ProcessEnd> run_discarded(const std::vector<std::string>& argv, const PollOptions& options) {
  if (argv.empty() || argv[0].empty()) return Error("No program to run");
  TV_ASSIGN(const pid_t pid, spawn(argv, -1, POSIX_SPAWN_SETPGROUP));
  auto now = options.now ? options.now : [] { return std::chrono::steady_clock::now(); };
  auto sleep = options.sleep ? options.sleep
                             : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  const auto started = now();
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A waitpid error other than EINTR means there is no child left to wait for, so that ends the
    // loop as well.
    if (r == pid || (r < 0 && errno != EINTR)) return ProcessEnd::Exited;
    if (now() - started >= options.limit) break;
    sleep(options.poll);
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ProcessEnd::Killed;
}

namespace {

// Resets the descriptor to -1, which makes a second call harmless and keeps a reused number from
// being closed by mistake.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Until the Child is built at the end, the pipe ends belong to this function, and each failure has
// to close them.
Result<Child> Child::start(const ChildSpec& spec) {
  if (spec.argv.empty() || spec.argv[0].empty()) return Error("No program to run");
  // Each pipe: [0] read end, [1] write end, both close-on-exec so that no
  // other child inherits them.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if ((spec.stdin_pipe && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 ||
      (spec.stderr_pipe && ::pipe2(err, O_CLOEXEC) != 0)) {
    // Saved first, since the closes may overwrite errno.
    const int e = errno;
    close_all();
    return Error(std::string("Couldn't make a pipe: ") + std::strerror(e));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.stdin_pipe)
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (spec.stderr_pipe)
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  auto args = argv_pointers(spec.argv);
  // An empty env gives the child an empty environment, not ours.
  auto env = argv_pointers(spec.env);
  pid_t pid = 0;
  const int rc =
      ::posix_spawnp(&pid, spec.argv[0].c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends are closed here on success and failure alike. A write end kept open would
  // hide the end of the child's output from our reader.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  if (rc != 0) {
    // The ends closed above are already -1, so this closes just the ones meant for us.
    close_all();
    return Error("Couldn't start " + spec.argv[0] + ": " + std::strerror(rc));
  }
  Child c;
  c.pid_ = pid;
  c.in_ = in[1];
  c.out_ = out[0];
  c.err_ = err[0];
  return c;
}

// The member initializers run first, so the release() inside the assignment finds nothing to close
// or kill.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // A child this object already holds is killed and reaped before the new one is taken over.
    release();
    // The source is left without a child or descriptors, so its destructor does nothing.
    pid_ = std::exchange(other.pid_, -1);
    status_ = other.status_;
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
  }
  return *this;
}

Child::~Child() { release(); }

// The kill comes before the wait, which would otherwise last as long as the child chose to run.
void Child::release() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  if (pid_ > 0) {
    kill_group();
    wait();
  }
}

void Child::close_stdin() { close_fd(in_); }
void Child::close_stdout() { close_fd(out_); }

// Blocks while the pipe is full and loops over partial writes. Empty data succeeds without a
// write, provided the input is still open.
Status Child::write_stdin(std::string_view data) {
  if (in_ < 0) return Error("The program's input is closed");
  // The program ignores SIGPIPE at start; a caller that doesn't (a test)
  // must not die of a child that quit either: the signal is held back for
  // this thread and a pending one taken away.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  Status result;
  while (!data.empty()) {
    ssize_t n = ::write(in_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;
      if (e == EPIPE) {
        // A zero time-out takes a signal that is already pending and never waits for one.
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
        }
      }
      result = Error(std::string("Couldn't write to the program: ") + std::strerror(e));
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  // Comes after the pending SIGPIPE is taken: unblocking earlier would deliver it.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

// The first call that finds the child ended stores its status and sets pid_ to -1; later calls
// repeat the stored value. With no child at all the answer is -1, not none.
std::optional<int> Child::try_wait() {
  if (pid_ <= 0) return status_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  // A failed waitpid gives -1, just like an end by signal.
  status_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return status_;
}

// Only sends the signal. pid_ stays set, so wait() or try_wait() still has to reap the child.
void Child::kill_group() {
  // Until it is reaped the child's id can't be reused, so the group is ours.
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

int Child::wait() {
  if (pid_ <= 0) return status_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  status_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return status_;
}

// A negative descriptor counts as ended. The 16 turns of 4096 bytes make the 65,536-byte ceiling,
// and an interrupted call uses up a turn.
bool read_available(int fd, std::string& out, size_t limit) {
  if (fd < 0) return true;
  char buf[4096];
  // At most this much a call, so that a child that never stops writing
  // can't keep its caller here.
  for (int reads = 0; reads < 16; ++reads) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    // Nothing to read now, which is not the end. A closed writer makes poll return 1, and the read
    // then gives 0.
    if (r <= 0) return false;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    // Bytes past the limit are taken from the pipe and dropped.
    if (out.size() < limit) out.append(buf, std::min(static_cast<size_t>(n), limit - out.size()));
  }
  return false;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> out;
  // environ itself can be null, for instance after clearenv().
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

Status spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return Error("No program to run");
  // A session of its own also separates the child from our controlling terminal.
  TV_ASSIGN(const pid_t pid, spawn(argv, -1, POSIX_SPAWN_SETSID));
  // A child nobody waits for stays a zombie until we exit: reap it from a
  // detached waiter.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

// Walks PATH from left to right, so the first match wins. Empty entries, as in "/usr/bin::/bin",
// are skipped and not read as the current folder.
std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      std::error_code ec;
      // The error_code form keeps an unreadable folder from throwing; the search just moves on.
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string self_executable() {
  char buf[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "tamsivane";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace util
