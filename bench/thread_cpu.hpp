// The CPU each thread of a running process has used, by thread name, from
// /proc: what an idle window spends its time on.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// One thread's name and user + system seconds, from its stat file under
// /proc/<pid>/task; none once the thread has ended or the file is unreadable.
struct TaskCpu {
  std::string name;
  double seconds = 0;
};
inline std::optional<TaskCpu> task_cpu(const std::filesystem::path& task) {
  std::string text;
  try {
    std::ifstream in(task / "stat");
    text.assign(std::istreambuf_iterator<char>(in), {});
  } catch (const std::exception&) {
    return std::nullopt;  // the thread ended meanwhile
  }
  const auto open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  if (fields.size() < 13) return std::nullopt;
  const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return TaskCpu{text.substr(open + 1, close - open - 1),
                 (std::stod(fields[11]) + std::stod(fields[12])) / hz};
}

// Seconds of user + system time per thread name (threads of one name summed).
inline std::map<std::string, double> thread_cpu(int pid) {
  std::map<std::string, double> out;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    if (auto t = task_cpu(task.path())) out[t->name] += t->seconds;
  return out;
}

// The threads that used any CPU between two readings, most first.
inline void print_thread_cpu(const std::map<std::string, double>& before,
                             const std::map<std::string, double>& after) {
  std::vector<std::pair<double, std::string>> used;
  for (const auto& [name, s] : after) {
    auto it = before.find(name);
    const double d = s - (it == before.end() ? 0 : it->second);
    if (d > 0) used.emplace_back(d, name);
  }
  std::sort(used.rbegin(), used.rend());
  for (const auto& [s, name] : used) std::printf("    %-24s %6.2f s\n", name.c_str(), s);
}

}  // namespace bench
