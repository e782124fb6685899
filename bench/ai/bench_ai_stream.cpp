// The assistant's streamed chat: a gateway answer of 20,000 events of 8
// characters through ai::stream_chat, beside the same body read by the bare
// HTTP client with a receiver that only counts bytes; and the thread text of
// 16 long messages. Five rounds each; medians and ranges.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ai/prompt.hpp"
#include "ai/request.hpp"
#include "ai/support.hpp"
#include "bench_common.hpp"

namespace {

// At 8 characters an event this is 160,000 characters of answer. The same number is the count of
// pieces a round must deliver, so an event has to reach the callback as exactly one piece.
constexpr int kEvents = 20'000;
constexpr int kRounds = 5;

// The field must include its colon, because what follows the prefix goes straight to std::stol,
// which skips the padding and stops at the unit: "VmRSS:   9120 kB" gives 9120. A field that isn't
// found gives 0.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// Resets the peak resident size so that VmHWM shows what follows.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

// What the fake's process shares with the measuring one.
struct Shared {
  // A tick count of the steady clock, stored by the child and turned back into a time point by the
  // parent. On Linux that clock is common to all processes, so the two sides can be subtracted.
  std::atomic<ai_test::GatewayFake::Tick> first_event{0};
  // Zero means that the fake isn't ready yet; the parent polls until it changes.
  std::atomic<int> port{0};
};

int main() {
  std::vector<std::string> lines;
  for (int i = 0; i < kEvents; ++i) lines.push_back(ai_test::piece("abcdefgh"));
  lines.push_back("data: [DONE]");
  size_t body_bytes = 0;
  // The two extra bytes stand for the line ends that close an event in an event stream. The sum
  // only feeds the printed body size.
  for (const auto& l : lines) body_bytes += l.size() + 2;

  // The fake runs in a child process so that its own memory isn't counted.
  auto* shared = static_cast<Shared*>(
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  // The mapping is raw memory, so the atomics are constructed in it before the fork; both
  // processes then use the same live objects.
  new (shared) Shared;
  const pid_t child = ::fork();
  if (child == 0) {
    ai_test::GatewayFake fake(false);
    fake.report_first_event_to(&shared->first_event);
    // The answer is scripted before the port is published below. The parent sends nothing until it
    // sees a port, so its first request finds the script in place.
    fake.script("POST", "/v1/chat/completions", {ai_test::sse(lines)});
    shared->port = fake.port();
    ::pause();
    ::_exit(0);
  }
  // The child has its own copy since the fork. Letting go of this one keeps 20,000 strings out of
  // the memory figures.
  lines.clear();
  lines.shrink_to_fit();
  while (shared->port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Read only after a stream has finished, when the fake has stored the time of its first event.
  auto first_written = [shared] {
    return bench::Clock::time_point(bench::Clock::duration(shared->first_event.load()));
  };

  ai::GatewayConfig config;
  config.base_url = "http://127.0.0.1:" + std::to_string(shared->port.load()) + "/v1";
  config.key = "bench";
  config.source = ai::KeySource::Manual;
  auto bare_client = bench::must(http::Client::create({"Tamsivane/bench"}), "client");

  bench::Figures first_ms, events_per_s, ratio, extra_kb, stream_ms, bare_ms;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> stop{false};
    size_t pieces = 0;
    bench::Clock::time_point first{};
    // Taken before the peak is reset, so that the peak less this value is the growth during the
    // stream: 9,000 before and a peak of 9,200 count as 200 KiB.
    const long rss_before = status_kb("VmRSS:");
    reset_peak();
    const auto start = bench::Clock::now();
    auto text = ai::stream_chat(config, "m", "s", "u", stop, [&](std::string_view) {
      if (pieces++ == 0) first = bench::Clock::now();
    });
    const double took = bench::ms_since(start);
    // Must be read before the bare request below, whose own buffers could raise the peak too.
    const long peak = status_kb("VmHWM:");
    // A stream that ends well but with joined or missing pieces fails too, since the rate below
    // assumes kEvents of them.
    if (!text.ok() || pieces != size_t(kEvents)) {
      std::fprintf(stderr, "stream failed: %s\n",
                   text.ok() ? "pieces" : text.error().full().c_str());
      return 1;
    }
    first_ms.add(std::chrono::duration<double, std::milli>(first - first_written()).count());
    // Milliseconds become seconds first: 20,000 events in 100 ms are 200,000 a second.
    events_per_s.add(kEvents / (took / 1000.0));
    stream_ms.add(took);

    // The same address and chat body as the stream, so the ratio sets the cost of parsing and
    // handing out pieces against the transfer alone.
    http::Request r;
    r.method = http::Method::Post;
    r.url = config.base_url + "/chat/completions";
    r.body = ai::chat_body("m", "s", "u");
    r.content_type = "application/json";
    size_t bytes = 0;
    r.on_body = [&bytes](std::string_view p) {
      bytes += p.size();
      return true;
    };
    extra_kb.add(double(peak - rss_before));
    const auto bare_start = bench::Clock::now();
    bench::must(bare_client->send(r), "bare read");
    const double bare = bench::ms_since(bare_start);
    bare_ms.add(bare);
    ratio.add(took / bare);
  }
  // 20,000 * 8 / 1024 is 156.25 KiB; the memory target printed below is twice that, 312.5 KiB.
  const double answer_kb = kEvents * 8 / 1024.0;
  std::printf("stream of %d events (%.0f KiB of text, %.0f KiB of body), %d rounds\n", kEvents,
              answer_kb, body_bytes / 1024.0, kRounds);
  std::printf("  first piece after the fake wrote it  %.3f ms (range %s)   target < 5 ms\n",
              first_ms.median(), first_ms.range().c_str());
  std::printf("  events parsed per second             %.0f (range %s)   target >= 50,000\n",
              events_per_s.median(), events_per_s.range().c_str());
  std::printf(
      "  stream / bare read                   %.2f (range %s; stream %.1f ms, bare %.1f ms)\n",
      ratio.median(), ratio.range().c_str(), stream_ms.median(), bare_ms.median());
  std::printf("  extra resident memory                %.0f KiB (range %s)   target < %.0f KiB\n",
              extra_kb.median(), extra_kb.range().c_str(), 2 * answer_kb);

  std::vector<ai::ThreadMessage> thread(
      16,
      ai::ThreadMessage{"Ana <ana@example.com>", "Mon, 1 Jun 2026 10:00", std::string(6000, 'x')});
  bench::Figures format_ms;
  size_t length = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = bench::Clock::now();
    // The summed length uses each result and decides the exit code, so the calls being timed can't
    // be dropped as having no effect.
    length += ai::format_thread("Subject", thread).size();
    format_ms.add(bench::ms_since(start));
  }
  std::printf(
      "format_thread, 16 messages of 6,000 characters  %.3f ms (range %s)   target < 2 ms\n",
      format_ms.median(), format_ms.range().c_str());
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  return length > 0 ? 0 : 1;
}
