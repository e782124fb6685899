// Figures for one auto-drafts pass over a 100,000-message cache with two
// follow-ups waiting, the model answering at once: the time of the pass
// (all of it outside the model) and the statements it ran on the store.
//
//   bench_auto_drafts [messages]
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "bench_common.hpp"
#include "followup/auto_drafts.hpp"
#include "mail_generator.hpp"
#include "util/temp_dir.hpp"

namespace {

int count_statement(unsigned, void* counter, void*, void*) {
  ++*static_cast<int64_t*>(counter);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100'000;
  util::TempDir dir;
  auto db = bench::must(store::open(dir.file("cache.db")), "open");
  bench::Way way;
  way.bodies = false;
  const auto filled = bench::fill_cache(db, total, way);
  (void)filled;
  // The generator's mail ends a while ago; move it so the newest is now and
  // the look-back finds candidates.
  bench::must(
      db.db().exec("UPDATE messages SET received = received + " +
                   std::to_string(std::time(nullptr)) + " - (SELECT MAX(received) FROM messages)"),
      "move the mail to now");
  followup::save_auto_drafts_settings(db, {true, 0});
  bench::must(db.db().exec("INSERT INTO ai_drafts(message_id,kind,state,text,at) SELECT id, "
                           "'followup', 0, '', 1 FROM messages ORDER BY received LIMIT 2"),
              "queue two follow-ups");

  int64_t statements = 0;
  sqlite3_trace_v2(db.db().handle(), SQLITE_TRACE_STMT, count_statement, &statements);
  std::atomic<bool> stop{false};
  int64_t calls = 0;
  const auto start = bench::Clock::now();
  auto written = followup::run_auto_drafts(db, stop, [&](std::string_view, std::string_view) {
    ++calls;
    return util::Result<std::string>(std::string("Draft"));
  });
  const double ms = bench::ms_since(start);
  sqlite3_trace_v2(db.db().handle(), 0, nullptr, nullptr);
  if (!written.ok()) {
    std::fprintf(stderr, "pass failed: %s\n", written.error().full().c_str());
    return 1;
  }
  std::printf(
      "auto drafts pass over %zu messages: %.1f ms outside the model (target < 200 ms), "
      "%lld store statements, %lld model calls, %lld drafts\n",
      total, ms, static_cast<long long>(statements), static_cast<long long>(calls),
      static_cast<long long>(*written));
  return 0;
}
