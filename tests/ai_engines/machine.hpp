// A computer of its own for each engines test: a fake home folder, a PATH
// that starts with a folder of fake tools, a data folder and a Ylvan folder,
// with every vendor variable cleared. The fake tools (fake-tool.sh under the
// names codex, claude and ylvan) record each start in `rec`.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ai/support.hpp"
#include "ai_engines/status.hpp"
#include "signatures/signatures.hpp"
#include "util/temp_dir.hpp"

namespace engines_test {

namespace fs = std::filesystem;
using ai_test::read_file;
using ai_test::ScopedEnv;
using ai_test::write_file;

inline constexpr const char* kFakeTool = ENGINES_TEST_DIR "/fake-tool.sh";

// One start of a fake tool.
struct Start {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  std::string cwd, mode, stdin_text;
  bool found = false;
};

// Puts the agent code on a clock of the test's: each poll's sleep moves it
// on by the poll times `scale` (and sleeps 2 ms for real, so the tools get
// to run). Until reset_timings(), which the Machine calls as it goes.
inline std::shared_ptr<std::chrono::steady_clock::time_point> fake_clock(int scale = 1) {
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
  ai_engines::AgentTimings t;
  t.now = [clock] { return *clock; };
  t.sleep = [clock, scale](std::chrono::milliseconds d) {
    *clock += d * scale;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  ai_engines::set_agent_timings(t);
  return clock;
}
inline std::chrono::steady_clock::duration elapsed(
    const std::shared_ptr<std::chrono::steady_clock::time_point>& clock) {
  return *clock - std::chrono::steady_clock::time_point();
}

// Whether the process is gone (or a zombie nobody has reaped yet).
inline bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

inline bool wait_until_gone(pid_t pid) {
  for (int i = 0; i < 2000 && !gone(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return gone(pid);
}

class Machine {
 public:
  Machine() {
    fs::create_directories(home());
    fs::create_directories(bin());
    fs::create_directories(rec());
    fs::create_directories(data());
    signatures::set_policy_clock([this] { return now_ += 100; });  // never cached
  }
  ~Machine() { ai_engines::set_agent_timings({}); }

  fs::path root() const { return root_.path(); }
  fs::path home() const { return root_.path() / "home"; }
  fs::path bin() const { return root_.path() / "bin"; }
  fs::path rec() const { return root_.path() / "rec"; }
  fs::path data() const { return root_.path() / "data"; }
  fs::path ylvan() const { return root_.path() / "ylvan"; }

  // The fake tool as `name` in `folder` (default: the PATH folder).
  fs::path install(const std::string& name, fs::path folder = {}) {
    if (folder.empty()) folder = bin();
    fs::create_directories(folder);
    const fs::path target = folder / name;
    fs::remove(target);
    // A copy, not a link: each install is a file of its own.
    fs::copy_file(kFakeTool, target);
    fs::permissions(target, fs::perms::owner_all);
    return target;
  }
  // What the fake plays: rec()/name.what.
  void play(const std::string& name, const std::string& what, const std::string& text) {
    write_file(rec() / (name + "." + what), text);
  }
  int starts(const std::string& name) const {
    auto text = read_file(rec() / (name + ".count"));
    return text.empty() ? 0 : std::stoi(text);
  }
  Start start(const std::string& name, int n) const {
    Start s;
    const std::string base = (rec() / (name + "." + std::to_string(n))).string();
    if (!fs::exists(base + ".argv")) return s;
    s.found = true;
    const std::string argv = read_file(base + ".argv");
    size_t from = 0;
    for (size_t nul = argv.find('\0'); nul != std::string::npos; nul = argv.find('\0', from)) {
      s.argv.push_back(argv.substr(from, nul - from));
      from = nul + 1;
    }
    std::ifstream env(base + ".env");
    for (std::string line; std::getline(env, line);) {
      auto eq = line.find('=');
      if (eq != std::string::npos) s.env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    auto trimmed = [](std::string t) {
      while (!t.empty() && t.back() == '\n') t.pop_back();
      return t;
    };
    s.cwd = trimmed(read_file(base + ".cwd"));
    s.mode = trimmed(read_file(base + ".mode"));
    s.stdin_text = read_file(base + ".stdin");
    return s;
  }
  Start last(const std::string& name) const { return start(name, starts(name)); }

 private:
  util::TempDir root_{"engines-test"};
  int64_t now_ = 1'000'000;
  std::vector<ScopedEnv> env_ = [this] {
    std::vector<ScopedEnv> v;
    v.reserve(20);
    v.emplace_back("HOME", home().string());
    v.emplace_back("PATH", bin().string() + ":/usr/bin:/bin");
    v.emplace_back("FAKE_TOOL_DIR", rec().string());
    v.emplace_back("TAMSIVANE_DATA_DIR", data().string());
    v.emplace_back("TAMSIVANE_YLVAN_DIR", ylvan().string());
    v.emplace_back("TAMSIVANE_POLICY", std::nullopt);
    for (const char* name :
         {"OPENAI_API_KEY", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL",
          "CODEX_API_KEY", "OPENAI_BASE_URL", "CODEX_HOME", "CLAUDE_CONFIG_DIR",
          "TAMSIVANE_OPENAI_BASE", "TAMSIVANE_ANTHROPIC_BASE"})
      v.emplace_back(name, std::nullopt);
    return v;
  }();
};

}  // namespace engines_test
