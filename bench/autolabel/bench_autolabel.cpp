// Figures for the auto-label pass over a 100,000-message cache, the engine
// answering at once: one pass of three batches of 20 (all of its time is
// outside the engine), beside the bare query that finds a batch. Five runs
// each; every pass labels 60 further messages.
//
//   bench_autolabel [messages]
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "autolabel/worker.hpp"
#include "bench_common.hpp"
#include "mail_generator.hpp"
#include "store/messages.hpp"
#include "tags/autolabel.hpp"
#include "util/temp_dir.hpp"

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100'000;
  constexpr int kRuns = 5;
  util::TempDir dir;
  auto db = bench::must(store::open(dir.file("cache.db")), "open");
  bench::Way way;
  way.bodies = false;
  (void)bench::fill_cache(db, total, way);
  tags::save_autolabel_settings(db, {true, 0, tags::standard_labels()});

  std::string answer = "[";
  for (int n = 1; n <= 20; ++n)
    answer += (n > 1 ? "," : "") + std::string("{\"n\":") + std::to_string(n) + ",\"label\":\"" +
              (n % 3 ? "News" : "none") + "\"}";
  answer += "]";
  int64_t calls = 0;
  const autolabel::Complete at_once = [&](const store::Store&, std::string_view, std::string_view,
                                          const std::atomic<bool>&) {
    ++calls;
    return util::Result<std::string>(answer);
  };

  std::atomic<bool> stop{false};
  bench::Figures query, pass;
  int64_t labelled = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto start = bench::Clock::now();
    const auto found = bench::must(store::messages_to_autolabel(db, 0, 20), "query");
    query.add(bench::ms_since(start));
    if (found.size() != 20) return std::fprintf(stderr, "the query found %zu\n", found.size()), 1;
    start = bench::Clock::now();
    labelled += bench::must(autolabel::label_pass(db, stop, at_once), "pass");
    pass.add(bench::ms_since(start));
  }
  std::printf(
      "auto labels over %zu messages, %d runs: one pass of 3 batches %.2f ms median (%s), "
      "bare query for a batch %.2f ms median (%s); %lld engine calls, %lld labelled; "
      "load average %s\n",
      total, kRuns, pass.median(), pass.range().c_str(), query.median(), query.range().c_str(),
      static_cast<long long>(calls), static_cast<long long>(labelled), bench::load_average().c_str());
  return 0;
}
