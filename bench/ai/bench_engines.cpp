// The engines other than the gateway: 20,000 OpenAI-shaped deltas from the
// plain-http fake through ai_engines::run_engine, beside the same body read
// by the bare HTTP client with a receiver that only counts bytes; 20,000
// event lines from a fake agent tool through the same call; and tool
// discovery over a home folder with 30 shell profiles. Five rounds each;
// medians and ranges.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "ai_engines/installs.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/vendors.hpp"
#include "bench_common.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
// Both the API run and the tool run produce this many events, and both are checked against it.
constexpr int kEvents = 20'000;
constexpr int kRounds = 5;
constexpr int kProfiles = 30;

// Makes the parent folders first, because an ofstream doesn't create them and would fail to open.
// A file already there is replaced.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

int main() {
  util::TempDir root("bench-engines");
  // The folders the environment below points at: the home whose profiles are searched, the
  // programs put first on PATH, the fake tool's files and the data folder. They are set before the
  // fork and before the first engine call, so both processes see the same values.
  const fs::path home = root.path() / "home", bin = root.path() / "bin", rec = root.path() / "rec",
                 data = root.path() / "data";
  for (const auto& d : {home, bin, rec, data}) fs::create_directories(d);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  ::setenv("FAKE_TOOL_DIR", rec.c_str(), 1);
  ::setenv("TAMSIVANE_DATA_DIR", data.c_str(), 1);
  ::setenv("TAMSIVANE_YLVAN_DIR", (root.path() / "ylvan").c_str(), 1);
  ::setenv("TMPDIR", root.path().c_str(), 1);
  ::setenv("OPENAI_API_KEY", "bench", 1);
  ::unsetenv("TAMSIVANE_POLICY");

  std::vector<std::string> lines;
  for (int i = 0; i < kEvents; ++i) lines.push_back(engines_test::openai_delta("abcdefgh"));
  // The end mark is one line more than kEvents but carries no text, so it isn't expected as a
  // piece.
  lines.push_back("data: [DONE]");

  // The fake runs in a child process so that its work isn't counted here.
  auto* port = static_cast<std::atomic<int>*>(::mmap(nullptr, sizeof(std::atomic<int>),
                                                     PROT_READ | PROT_WRITE,
                                                     MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  // Constructed before the fork, so that parent and child share one live atomic; zero stands for a
  // fake that isn't listening yet.
  new (port) std::atomic<int>(0);
  const pid_t child = ::fork();
  if (child == 0) {
    engines_test::GatewayFake fake(false);
    // Scripted before the port is stored, since the stored port is what lets the parent go on and
    // send requests.
    fake.script("POST", "/v1/chat/completions", {engines_test::sse(lines)});
    *port = fake.port();
    ::pause();
    ::_exit(0);
  }
  lines.clear();
  while (*port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The port is known only now, after the child has stored it, so this address can't be set with
  // the rest of the environment above. The engine is given it through a variable; the bare request
  // uses the string itself.
  const std::string base = "http://127.0.0.1:" + std::to_string(port->load()) + "/v1";
  ::setenv("TAMSIVANE_OPENAI_BASE", base.c_str(), 1);
  auto bare_client = bench::must(http::Client::create({"Tamsivane/bench"}), "client");

  bench::Figures api_rate, ratio, api_ms, bare_ms;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> stop{false};
    size_t pieces = 0;
    const auto start = bench::Clock::now();
    // The callback only counts and keeps no text, so little of the time measured is the
    // benchmark's own.
    auto text = ai_engines::run_engine(ai_engines::EngineKind::CodexApi, data, "m", "s", "u", stop,
                                       [&](std::string_view) { ++pieces; });
    const double took = bench::ms_since(start);
    // The count is checked as well as the result: a run that merged two deltas into one piece
    // would report a false rate.
    if (!text.ok() || pieces != size_t(kEvents)) {
      std::fprintf(stderr, "API run failed: %s\n",
                   text.ok() ? "pieces" : text.error().full().c_str());
      return 1;
    }
    http::Request r;
    r.method = http::Method::Post;
    // The method and path the fake's answer is scripted for, so the bare read fetches the same
    // event body as the run before it.
    r.url = base + "/chat/completions";
    r.body = "{}";
    r.content_type = "application/json";
    size_t bytes = 0;
    r.on_body = [&bytes](std::string_view p) {
      bytes += p.size();
      return true;
    };
    const auto bare_start = bench::Clock::now();
    // Ends the program if the request fails, so the figures below are added only for rounds in
    // which both reads worked.
    bench::must(bare_client->send(r), "bare read");
    const double bare = bench::ms_since(bare_start);
    api_rate.add(kEvents / (took / 1000.0));
    api_ms.add(took);
    bare_ms.add(bare);
    // Divided within the round, so a slow spell of the machine tends to weigh on both sides. A run
    // of 120 ms beside a bare read of 100 ms gives 1.20.
    ratio.add(took / bare);
  }
  std::printf("API run of %d OpenAI deltas on plain loopback http, %d rounds\n", kEvents, kRounds);
  std::printf("  events per second      %.0f (range %s)   target >= 50,000\n", api_rate.median(),
              api_rate.range().c_str());
  std::printf(
      "  run / bare read        %.2f (range %s; run %.1f ms, bare %.1f ms)   target <= 1.5\n",
      ratio.median(), ratio.range().c_str(), api_ms.median(), bare_ms.median());

  // A fake Claude Code printing the event lines.
  fs::copy_file(BENCH_FAKE_TOOL, bin / "claude");
  // The copy has to be executable by its owner, or it couldn't be started as a program from PATH.
  fs::permissions(bin / "claude", fs::perms::owner_all);
  {
    std::string out;
    // Each event is one complete JSON object on a line of its own, holding one text delta, so
    // 20,000 lines should give 20,000 pieces.
    for (int i = 0; i < kEvents; ++i)
      out +=
          R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"abcdefgh"}}})"
          "\n";
    // Written into the folder that FAKE_TOOL_DIR names, and before the first round, because the
    // tool is started anew by the runs below.
    write(rec / "claude.out", out);
  }
  bench::Figures tool_rate, tool_ms;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> stop{false};
    size_t pieces = 0;
    const auto start = bench::Clock::now();
    // The clock covers the whole call, from starting the process to the end of its output, so a
    // slow start lowers the rate printed.
    auto text = ai_engines::run_engine(ai_engines::EngineKind::ClaudeSubscription, data, "", "s",
                                       "u", stop, [&](std::string_view) { ++pieces; });
    const double took = bench::ms_since(start);
    if (!text.ok() || pieces != size_t(kEvents)) {
      std::fprintf(stderr, "tool run failed: %s\n",
                   text.ok() ? "pieces" : text.error().full().c_str());
      return 1;
    }
    // With 20,000 events the target of 50,000 a second leaves 400 ms for a whole run.
    tool_rate.add(kEvents / (took / 1000.0));
    tool_ms.add(took);
  }
  std::printf("tool run of %d event lines (the tool's start included), %d rounds\n", kEvents,
              kRounds);
  std::printf("  events per second      %.0f (range %s; %.1f ms)   target >= 50,000\n",
              tool_rate.median(), tool_rate.range().c_str(), tool_ms.median());

  // Discovery: 30 profiles of 200 lines, a few of which name folders.
  fs::copy_file(BENCH_FAKE_TOOL, bin / "codex");
  fs::permissions(bin / "codex", fs::perms::owner_all);
  // Profile 3 becomes p3.sh: 200 export lines, then an alias that sets CODEX_HOME to ~/.codex-3.
  // The number in the folder's name keeps the 30 installs distinct. The folders are only named in
  // the text; nothing here creates them.
  for (int p = 0; p < kProfiles; ++p) {
    std::string text;
    for (int l = 0; l < 200; ++l)
      text += "export PATH=\"$HOME/bin$PATH\"  # line " + std::to_string(l) + "\n";
    text +=
        "alias c" + std::to_string(p) + "='CODEX_HOME=~/.codex-" + std::to_string(p) + " codex'\n";
    write(home / ".bashrc.d" / ("p" + std::to_string(p) + ".sh"), text);
  }
  bench::Figures discover_ms;
  size_t found = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = bench::Clock::now();
    // Overwritten in each round, so the count printed and checked at the end is the last round's.
    found = ai_engines::discover_installs(ai_engines::EngineKind::CodexSubscription).size();
    discover_ms.add(bench::ms_since(start));
  }
  std::printf("discovery over %d profiles (%zu installs)   %.2f ms (range %s)   target < 20 ms\n",
              kProfiles, found, discover_ms.median(), discover_ms.range().c_str());
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  // The exit code checks the search itself: 30 folders named by the aliases and one install
  // besides, 31 in all. Changing the profiles' text can therefore fail the program, even when the
  // times are good.
  return found == kProfiles + 1 ? 0 : 1;
}
