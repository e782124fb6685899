// Child processes, always from an argument vector (never through a shell), in
// their own process group so that a time-out ends the whole tree.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace util {

struct ProcessResult {
  int exit_code = -1;  // -1 when ended by a signal
  std::string output;  // standard output and standard error, in arrival order
};

// Runs argv[0] (looked up in PATH) to completion and collects its output.
// A child still running after timeout_ms is killed with its group and the
// call fails with "... timed out".
Result<ProcessResult> run_process(const std::vector<std::string>& argv, int timeout_ms,
                                  size_t output_limit = 1 << 20);

// How run_discarded waits: it checks every `poll` whether the child has
// ended, for at most `limit` from the start. The clock and the sleep are the
// steady clock and a real sleep unless a test gives its own.
struct PollOptions {
  std::chrono::milliseconds poll{150};
  std::chrono::milliseconds limit{25'000};
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

enum class ProcessEnd { Exited, Killed };

// Runs argv[0] (looked up in PATH unless it holds a "/") with all three
// standard streams on /dev/null, in a process group of its own. A child
// still running at the limit is killed with its group; either way it is
// reaped before the call returns. Fails only when the child can't start.
Result<ProcessEnd> run_discarded(const std::vector<std::string>& argv,
                                 const PollOptions& options = {});

// A child whose output is read while it runs: an argument vector and an
// explicit environment, standard output on a pipe, standard input and error
// each a pipe or /dev/null, in a process group of its own. Whatever happens,
// the group is killed and the child reaped before the object goes, so no
// tool outlives its caller.
struct ChildSpec {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up in our PATH
  std::vector<std::string> env;   // "NAME=value", the child's whole environment
  std::filesystem::path cwd;      // empty: ours
  bool stdin_pipe = false;
  bool stderr_pipe = false;
};

class Child {
 public:
  // No child: nothing to kill or wait for.
  Child() = default;
  // Fails with "Couldn't start ...: reason" (a program that can't be run,
  // a working folder that can't be entered).
  static Result<Child> start(const ChildSpec& spec);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // -1 once closed or when not a pipe.
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  void close_stdin();
  void close_stdout();
  // Writes all of it; a child that quit is an error (SIGPIPE is ignored).
  Status write_stdin(std::string_view data);

  // The exit status once the child has ended (reaping it), else none.
  std::optional<int> try_wait();
  // Kills the whole group, unless the child is already reaped.
  void kill_group();
  // Waits for the child; its exit status (-1 when ended by a signal).
  int wait();
  bool reaped() const { return pid_ <= 0; }
  // Also its group's id; -1 once reaped.
  pid_t pid() const { return pid_; }

 private:
  void release();
  pid_t pid_ = -1;
  int status_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

// Reads what is in the descriptor now (at most 64 KiB a call, kept up to
// `limit`) without blocking; true at its end.
bool read_available(int fd, std::string& out, size_t limit = 1 << 20);

// Our environment as "NAME=value" entries.
std::vector<std::string> current_environment();

// Starts argv[0] without waiting for it; its standard streams go to /dev/null.
Status spawn_detached(const std::vector<std::string>& argv);

// The first executable regular file of that name in the PATH folders.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// The absolute path of the running program.
std::string self_executable();

}  // namespace util
