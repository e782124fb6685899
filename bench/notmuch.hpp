// notmuch beside the benchmarks: the corpus written as a maildir it reads,
// its own database over that copy, and the child processes that run it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "store/records.hpp"

namespace bench {

// A child process with its standard output read to the end; answers the
// milliseconds from spawn to exit, or -1 when it couldn't run or failed.
inline double run_to_end(const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& x : a) argv.push_back(x.data());
  for (auto& x : e) envp.push_back(x.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, a[0].c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  char chunk[65536];
  while (::read(out[0], chunk, sizeof chunk) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// One message of the corpus as notmuch reads it: the same sender, subject,
// date and text the cache holds.
inline void write_mail_file(const std::string& folder, size_t i, const store::Message& m,
                            const std::string& text) {
  std::ofstream out(folder + "/cur/" + std::to_string(i) + ".bench:2,S", std::ios::binary);
  char date[64];
  const time_t t = static_cast<time_t>(m.received);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  out << "From: " << m.from_name << " <" << m.from_addr << ">\r\n"
      << "To: Bench <bench@example.com>\r\n"
      << "Subject: " << m.subject << "\r\n"
      << "Date: " << date << "\r\n"
      << "Message-ID: <" << m.id << "@bench.example>\r\n"
      << "Content-Type: text/plain; charset=utf-8\r\n\r\n"
      << text << "\r\n";
}

// notmuch's own database over the maildir copy, or nothing when notmuch is
// missing or can't index it.
inline std::optional<std::vector<std::string>> notmuch_environment(const std::string& dir) {
  const std::string config = dir + "/notmuch-config";
  std::ofstream(config) << "[database]\npath=" << dir << "/mail\n"
                        << "[user]\nname=Bench\nprimary_email=bench@example.com\n"
                        << "[new]\ntags=inbox;\n[search]\nexclude_tags=\n"
                        << "[maildir]\nsynchronize_flags=false\n";
  std::vector<std::string> env = {"NOTMUCH_CONFIG=" + config, "HOME=" + dir,
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (std::filesystem::exists(dir + "/mail/.notmuch")) return env;
  auto start = Clock::now();
  if (run_to_end({"notmuch", "new", "--quiet"}, env) < 0) return std::nullopt;
  std::printf("notmuch indexed the same mail in %.1f s\n", seconds_since(start));
  return env;
}

inline bool notmuch_installed() {
  return run_to_end({"notmuch", "--version"}, {"PATH=/usr/local/bin:/usr/bin:/bin"}) >= 0;
}

}  // namespace bench
