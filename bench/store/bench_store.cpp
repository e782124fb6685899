// Fills a fresh cache the way a sync does (pages of 100 headers, then the
// bodies one by one) and prints how fast that went, how big the file got and
// how long the reads the window makes most often take.
//
//   bench_store [messages] [folder-for-the-cache-file] [keep|no-prefix|oldest-first]
//   bench_store --searches CACHE [rounds] [query...]   the first pages of the
//                          searches (or of the queries given) alone, on a kept cache
//   bench_store --beside-notmuch [messages] [folder]   the cache's size beside
//                          notmuch's database over the same mail (the folder
//                          keeps notmuch's copy between runs)
//   bench_store --bodies [messages] [rounds] [groups]   storing a prefetch's 100
//                          bodies (15 KB of text each) into a cache of that
//                          many headers, in groups as they come or in one
//                          call (the "groups" argument, 12 unless told)
//   bench_store --ways [messages] [rounds] [folder]   the full-text settings
//                          side by side, each round storing a fresh cache of
//                          each way in turn: medians and ranges of the rates
//                          and of the searches' first pages
//
// With "keep" the cache file stays for a look with sqlite3; with "no-prefix"
// the cache's full-text table is made without its two-letter prefix index;
// with "oldest-first" the messages are stored oldest first across all
// folders, not folder by folder newest first as a sync stores them.
#include <stdlib.h>
#include <sys/resource.h>
#include "bench_common.hpp"
#include "mail_generator.hpp"
#include "notmuch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/html_text.hpp"
#include "store/bodies.hpp"
#include "store/bulk.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"

namespace {

using bench::Clock;
using bench::fill_cache;
using bench::Filled;
using bench::kRareWord;
using bench::ms_since;
using bench::must;
using bench::seconds_since;
using bench::Text;
using bench::thread_cpu_ms;
using bench::Way;

struct Timing {
  double first_ms = 0;
  double median_ms = 0;
};

template <class Fn>
Timing time_it(Fn fn, int runs = 25) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    fn();
    ms.push_back(seconds_since(start) * 1000);
  }
  Timing t;
  t.first_ms = ms.front();
  std::sort(ms.begin(), ms.end());
  t.median_ms = ms[ms.size() / 2];
  return t;
}

void print_timing(const char* what, const Timing& t, double target_ms, size_t rows) {
  std::printf("%-38s median %7.3f ms  first %7.3f ms  (%zu rows; target <= %g ms)\n", what,
              t.median_ms, t.first_ms, rows, target_ms);
}

// Resident memory now, and how much of it is pages of the memory-mapped
// cache file: those are the kernel's file cache, dropped first under
// pressure, not the program's own.
struct Memory {
  double resident_mb = 0;
  double cache_mb = 0;
};

Memory memory_now(const std::string& cache_path) {
  Memory out;
  std::error_code ec;
  const std::string cache = std::filesystem::canonical(cache_path, ec).string();
  FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (!maps) return out;
  char line[4096];
  bool in_cache = false;
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long kb = 0;
    if (std::sscanf(line, "Rss: %lu kB", &kb) == 1) {
      out.resident_mb += static_cast<double>(kb) / 1024.0;
      if (in_cache) out.cache_mb += static_cast<double>(kb) / 1024.0;
      continue;
    }
    // A mapping's first line starts with its address range ("from-to"), where
    // a field's line starts with its name and a colon, and ends with its file.
    std::string text(line);
    const size_t space = text.find(' ');
    const size_t first_colon = text.find(':');
    if (space != std::string::npos && text.find('-') < space && first_colon > space) {
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      const size_t slash = text.find('/');
      in_cache = slash != std::string::npos && text.substr(slash) == cache;
    }
  }
  std::fclose(maps);
  return out;
}

double peak_resident_mb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// How the full-text index lies, read from FTS5's structure record: its
// segments, and how many of them each level holds ("35: 19 16"). A search
// reads every segment, so this says as much about its speed as the index's
// size does.
std::string full_text_segments(store::sql::Database& db) {
  auto read = must(db.prepare("SELECT hex(block) FROM msg_fts_data WHERE id=10"), "structure");
  if (!must(read.step(), "structure")) return "none";
  const std::string hex = must(read.text(0), "structure");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  size_t at = 4;  // past the cookie
  // SQLite's varints: seven bits a byte, the high bit set on all but the
  // last; a ninth byte gives all its eight.
  auto varint = [&]() {
    uint64_t v = 0;
    for (int n = 0; at < bytes.size(); ++n) {
      const uint8_t b = bytes[at++];
      if (n == 8) return (v << 8) | b;
      v = (v << 7) | (b & 0x7f);
      if (!(b & 0x80)) break;
    }
    return v;
  };
  const uint64_t levels = varint();
  std::string out = std::to_string(varint()) + ":";
  varint();  // the write counter
  for (uint64_t l = 0; l < levels && at < bytes.size(); ++l) {
    varint();  // segments being merged
    const uint64_t in_level = varint();
    for (uint64_t s = 0; s < 3 * in_level; ++s) varint();  // id, first and last page
    out += " " + std::to_string(in_level);
  }
  return out;
}

// A fresh cache whose full-text table has the way's options.
store::Store open_cache(const std::string& file, const Way& way) {
  if (!way.fts_prefix.empty() || way.fts_own_text) {
    // Made before the cache is opened, which then keeps it as it is.
    auto raw = must(store::sql::Database::open(file), "open");
    const std::string prefix = way.fts_prefix.empty() ? ", prefix = '2'" : way.fts_prefix;
    const std::string content =
        way.fts_own_text ? "" : ", content = 'msg_fts_text', content_rowid = 'rid'";
    must(raw.exec("CREATE VIRTUAL TABLE msg_fts USING fts5(subject, sender, preview, body, "
                  "tokenize = 'unicode61 remove_diacritics 2'" +
                  prefix + content + ")"),
         "prefix index");
  }
  return must(store::open(file), "open");
}

// Five searches' first pages (50 rows) on a kept cache, or those of the
// queries given, each timed 25 times a round: the median of the rounds'
// medians and their range.
int searches_alone(const std::string& path, int rounds, const std::vector<std::string>& queries) {
  std::printf("machine load (1 / 5 / 15 min) before: %s\n", bench::load_average().c_str());
  store::Store reader = must(store::open(path), "open");
  std::printf("full-text segments (all: per level) %s\n", full_text_segments(reader.db()).c_str());
  struct Search {
    std::string what;
    std::string text;
    bool in_folder;
  };
  std::vector<Search> searches = {{"rare word", kRareWord, false},
                                  {"common word \"meeting\"", "meeting", false},
                                  {"most common word \"the\"", "the", false},
                                  {"two-letter prefix \"mi\"", "mi", false},
                                  {"one folder, \"meeting\"", "meeting", true}};
  if (!queries.empty()) searches.clear();
  for (const auto& q : queries) searches.push_back({"\"" + q + "\"", q, false});
  auto first = must(reader.db().prepare("SELECT folder_id FROM messages LIMIT 1"), "folder");
  must(first.step(), "step");
  const std::string one_folder = must(first.text(0), "folder");
  for (const auto& s : searches) {
    std::vector<double> medians, cpu_medians;
    size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
      std::vector<double> cpu;
      medians.push_back(
          time_it([&] {
            model::ListSource source{model::ListSource::Search{
                s.text, {}, s.in_folder ? std::optional(one_folder) : std::nullopt}};
            const double before = thread_cpu_ms();
            rows = must(store::list_messages(reader, source, false, 50), "search").size();
            cpu.push_back(thread_cpu_ms() - before);
          }).median_ms);
      std::sort(cpu.begin(), cpu.end());
      cpu_medians.push_back(cpu[cpu.size() / 2]);
    }
    std::sort(medians.begin(), medians.end());
    std::sort(cpu_medians.begin(), cpu_medians.end());
    std::printf(
        "search first page, %-28s median %7.3f ms  (range %.3f – %.3f, %d rounds; %zu "
        "rows; target <= 10 ms); CPU %.3f ms (%.3f – %.3f)\n",
        s.what.c_str(), medians[medians.size() / 2], medians.front(), medians.back(), rounds, rows,
        cpu_medians[cpu_medians.size() / 2], cpu_medians.front(), cpu_medians.back());
  }
  std::printf("machine load (1 / 5 / 15 min) after: %s\n", bench::load_average().c_str());
  return 0;
}

uint64_t folder_bytes(const std::string& dir) {
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// A fresh cache filled as the main run fills it, its file once the log is
// copied in, beside notmuch's database of the same mail: the same headers
// and body texts written as a maildir (made once in `keep` when given).
int beside_notmuch(size_t total, const std::string& keep) {
  std::printf("machine load (1 / 5 / 15 min) before: %s\n", bench::load_average().c_str());
  if (!bench::notmuch_installed()) {
    std::printf("notmuch is not installed\n");
    return 1;
  }
  std::string dir =
      keep.empty() ? std::filesystem::temp_directory_path().string() + "/bench-store-notmuch-XXXXXX"
                   : keep;
  if (keep.empty() ? !mkdtemp(dir.data()) : (std::filesystem::create_directories(dir), false)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string cache = dir + "/cache-" + std::to_string(getpid()) + ".db";
  double store_rate = 0, with_log_mb = 0, file_mb = 0;
  {
    store::Store db = open_cache(cache, Way{});
    const Filled filled = fill_cache(db, total, Way{});
    store_rate = static_cast<double>(total) / (filled.header_seconds + filled.body_seconds);
    with_log_mb = static_cast<double>(store::cache_file_size(db)) / 1e6;
    must(db.db().exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    file_mb = static_cast<double>(std::filesystem::file_size(cache)) / 1e6;
    const std::string mail = dir + "/mail-" + std::to_string(total);
    if (!std::filesystem::exists(mail + "/.notmuch")) {
      std::filesystem::remove_all(mail);
      for (const char* sub : {"", "/cur", "/new", "/tmp"})
        std::filesystem::create_directories(mail + sub);
      auto rows = must(db.db().prepare(std::string("SELECT ") + store::qualified_columns() +
                                       ", COALESCE(b.text,'') FROM messages m LEFT JOIN bodies b "
                                       "ON b.message_id=m.id ORDER BY m.rid"),
                       "corpus");
      for (size_t i = 0; must(rows.step(), "step"); ++i)
        bench::write_mail_file(mail, i, must(store::read_message_row(rows), "row"),
                               must(rows.text(17), "text"));
    }
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(cache + suffix);
  // notmuch_environment indexes dir/mail: that name points at this size's copy.
  const std::string link = dir + "/mail";
  std::filesystem::remove(link);
  std::filesystem::create_directory_symlink("mail-" + std::to_string(total), link);
  if (!bench::notmuch_environment(dir)) {
    std::printf("notmuch couldn't index the mail\n");
    return 1;
  }
  const double notmuch_mb = static_cast<double>(folder_bytes(link + "/.notmuch/")) / 1e6;
  std::printf("messages: %zu, stored %.0f per second\n", total, store_rate);
  std::printf(
      "cache file %.1f MB (%.1f MB with its log before the copy), notmuch database %.1f "
      "MB: %.3fx (%.3fx with the log; target <= 0.5x)\n",
      file_mb, with_log_mb, notmuch_mb, file_mb / notmuch_mb, with_log_mb / notmuch_mb);
  std::printf("machine load (1 / 5 / 15 min) after: %s\n", bench::load_average().c_str());
  if (keep.empty()) std::filesystem::remove_all(dir);
  return 0;
}

// One fresh cache stored the way's way, then the searches' first pages (the
// median of 25 each) on a connection of its own.
struct WayRound {
  double rate = 0;
  double cpu_rate = 0;  // by the storing thread's CPU time: less stretched by the load
  double size_mb = 0;
  std::vector<double> search_ms;
  std::string segments;
};

const char* const kSearchNames[] = {"rare", "meeting", "the", "mi", "folder+meeting"};

WayRound one_way_round(const std::string& dir, size_t total, const Way& way) {
  const std::string file = dir + "/way.db";
  WayRound out;
  {
    store::Store db = open_cache(file, way);
    const double cpu_before = thread_cpu_ms();
    const Filled f = fill_cache(db, total, way);
    out.cpu_rate = static_cast<double>(total) * 1000.0 / (thread_cpu_ms() - cpu_before);
    out.rate = static_cast<double>(total) / (f.header_seconds + f.body_seconds);
    out.size_mb = static_cast<double>(store::cache_file_size(db)) / 1e6;
    store::Store reader = must(store::open(file), "open reader");
    out.segments = full_text_segments(reader.db());
    const std::string texts[] = {kRareWord, "meeting", "the", "mi", "meeting"};
    for (size_t i = 0; i < std::size(texts); ++i) {
      std::optional<std::string> in_folder;
      if (i == 4) in_folder = f.folders[0];
      out.search_ms.push_back(time_it([&] {
                                model::ListSource source{
                                    model::ListSource::Search{texts[i], {}, in_folder}};
                                must(store::list_messages(reader, source, false, 50), "search");
                              }).median_ms);
    }
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
  return out;
}

int ways_side_by_side(size_t total, int rounds, const std::string& parent) {
  std::string dir = parent + "/bench-store-ways-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // The first is the cache as it was made before: FTS5's own 1 MB of
  // pending terms, merging 8 at a time.
  const std::string merging8 =
      "INSERT INTO msg_fts(msg_fts, rank) VALUES('automerge', 8);"
      "INSERT INTO msg_fts(msg_fts, rank) VALUES('crisismerge', 32);";
  const std::string merging16 =
      "INSERT INTO msg_fts(msg_fts, rank) VALUES('automerge', 16);"
      "INSERT INTO msg_fts(msg_fts, rank) VALUES('crisismerge', 32);";
  const auto hash = [](int mb) {
    return "INSERT INTO msg_fts(msg_fts, rank) VALUES('hashsize', " +
           std::to_string(mb * 1048576) + ");";
  };
  const struct {
    const char* what;
    Way way;
  } ways[] = {
      {"hashsize 1 MB, merging 8 (before)", Way{5000, merging8 + hash(1), {}}},
      {"the schema's own", Way{}},
      {"hashsize 8 MB, merging 8", Way{5000, merging8 + hash(8), {}}},
      {"hashsize 16 MB, merging 8", Way{5000, merging8 + hash(16), {}}},
      {"hashsize 1 MB, merging 16", Way{5000, hash(1) + merging16, {}}},
      {"hashsize 8 MB, merging 16", Way{5000, hash(8) + merging16, {}}},
      {"hashsize 16 MB, merging 16", Way{5000, hash(16) + merging16, {}}},
  };
  std::printf("%zu messages a cache, %d rounds\n", total, rounds);
  std::vector<std::vector<WayRound>> all(std::size(ways));
  for (int r = 0; r < rounds; ++r)
    for (size_t w = 0; w < std::size(ways); ++w) {
      const std::string load = bench::load_average();
      WayRound one = one_way_round(dir, total, ways[w].way);
      std::printf("  round %d  %-34s %6.0f msg/s (CPU %6.0f)  %.1f MB  segments %s  searches (ms):",
                  r + 1, ways[w].what, one.rate, one.cpu_rate, one.size_mb, one.segments.c_str());
      for (size_t i = 0; i < one.search_ms.size(); ++i)
        std::printf(" %s %.2f", kSearchNames[i], one.search_ms[i]);
      std::printf("  load %s\n", load.c_str());
      std::fflush(stdout);
      all[w].push_back(std::move(one));
    }
  std::printf(
      "medians (ranges) over %d rounds; targets: >= 5000 msg/s, rare <= 5 ms, others <= 10 ms\n",
      rounds);
  for (size_t w = 0; w < std::size(ways); ++w) {
    const auto of = [&](auto pick) {
      std::vector<double> v;
      for (const auto& one : all[w]) v.push_back(pick(one));
      return bench::figure(std::move(v));
    };
    const bench::Figure rate = of([](const WayRound& one) { return one.rate; });
    const bench::Figure cpu = of([](const WayRound& one) { return one.cpu_rate; });
    std::printf("  %-34s %6.0f msg/s (%.0f – %.0f), by CPU %6.0f (%.0f – %.0f)", ways[w].what,
                rate.median, rate.low, rate.high, cpu.median, cpu.low, cpu.high);
    for (size_t i = 0; i < std::size(kSearchNames); ++i) {
      const bench::Figure s = of([&](const WayRound& one) { return one.search_ms[i]; });
      std::printf("; %s %.2f (%.2f – %.2f)", kSearchNames[i], s.median, s.low, s.high);
    }
    std::printf("\n");
  }
  std::printf("machine load (1 / 5 min) at the end: %s\n", bench::load_average().c_str());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

// Rounds of 100 bodies for headers that have none yet, as the body
// prefetch stores them: `group` at a time (each its own transaction), then
// all in one call; the median and range of each way's milliseconds.
int bodies_alone(size_t total, int rounds, size_t group) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/bench-store-bodies-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("machine load (1 / 5 min) before: %s\n", bench::load_average().c_str());
  {
    const std::string file = dir + "/cache.db";
    store::Store db = open_cache(file, Way{});
    Way headers_only;
    headers_only.bodies = false;
    fill_cache(db, total, headers_only);
    auto ids_stmt = must(db.db().prepare("SELECT id FROM messages ORDER BY rid"), "ids");
    std::vector<std::string> ids;
    while (must(ids_stmt.step(), "step")) ids.push_back(must(ids_stmt.text(0), "id"));
    std::mt19937_64 rng(11);
    Text text(rng);
    size_t next = 0;
    const auto page = [&] {
      std::vector<store::MessageBody> out;
      for (int i = 0; i < 100 && next < ids.size(); ++i) {
        store::MessageBody b;
        b.message_id = ids[next++];
        b.text = text.words(15000);
        b.content = b.text;
        b.preview = b.text.substr(0, 200);
        out.push_back(std::move(b));
      }
      return out;
    };
    std::vector<double> grouped, whole, grouped_cpu, whole_cpu;
    std::vector<store::Message> none;
    for (int r = 0; r < rounds && next + 200 <= ids.size(); ++r) {
      auto bodies = page();
      double cpu = thread_cpu_ms();
      auto start = Clock::now();
      for (size_t at = 0; at < bodies.size(); at += group) {
        std::vector<store::MessageBody> part(
            bodies.begin() + static_cast<long>(at),
            bodies.begin() + static_cast<long>(std::min(bodies.size(), at + group)));
        must(store::write_batch(db, none, part), "store group");
      }
      grouped.push_back(ms_since(start));
      grouped_cpu.push_back(thread_cpu_ms() - cpu);
      bodies = page();
      cpu = thread_cpu_ms();
      start = Clock::now();
      must(store::write_batch(db, none, bodies), "store page");
      whole.push_back(ms_since(start));
      whole_cpu.push_back(thread_cpu_ms() - cpu);
    }
    const auto line = [](const char* what, std::vector<double> ms, std::vector<double> cpu) {
      const bench::Figure f = bench::figure(std::move(ms)), c = bench::figure(std::move(cpu));
      std::printf("%-44s %7.2f ms (%.2f – %.2f); CPU %.2f ms (%.2f – %.2f)\n", what, f.median,
                  f.low, f.high, c.median, c.low, c.high);
    };
    const std::string grouped_what = "100 bodies in groups of " + std::to_string(group) + ":";
    line(grouped_what.c_str(), grouped, grouped_cpu);
    line("100 bodies in one call:", whole, whole_cpu);
  }
  std::printf("machine load (1 / 5 min) after: %s\n", bench::load_average().c_str());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--bodies")
    return bodies_alone(argc > 2 ? std::stoul(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 15,
                        argc > 4 ? std::stoul(argv[4]) : 12);
  if (argc >= 2 && std::string(argv[1]) == "--ways")
    return ways_side_by_side(argc > 2 ? std::stoul(argv[2]) : 100000,
                             argc > 3 ? std::atoi(argv[3]) : 5,
                             argc > 4 ? argv[4] : std::filesystem::temp_directory_path().string());
  if (argc >= 2 && std::string(argv[1]) == "--beside-notmuch")
    return beside_notmuch(argc > 2 ? std::stoul(argv[2]) : 10000, argc > 3 ? argv[3] : "");
  if (argc >= 3 && std::string(argv[1]) == "--searches")
    return searches_alone(argv[2], argc > 3 ? std::atoi(argv[3]) : 5,
                          std::vector<std::string>(argv + std::min(argc, 4), argv + argc));
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100000;
  std::string parent = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  std::string tmpl = parent + "/bench-store-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const std::string path = dir + "/cache.db";

  Way way;
  if (argc > 3 && std::string(argv[3]) == "no-prefix") way.fts_prefix = " ";
  if (argc > 3 && std::string(argv[3]) == "oldest-first") way.sync_order = false;
  store::Store db = open_cache(path, way);
  const Filled filled = fill_cache(db, total, way);
  const std::vector<std::string>& folders = filled.folders;
  const double header_seconds = filled.header_seconds;
  const double body_seconds = filled.body_seconds;

  const double n = static_cast<double>(total);
  std::printf("messages: %zu in %zu folders of 2 mailboxes, ~2 KB body each, stored %s\n", total,
              folders.size(), way.sync_order ? "folder by folder, newest first" : "oldest first");
  std::printf("headers stored: %10.0f per second (%.2f s)\n", n / header_seconds, header_seconds);
  std::printf("bodies stored:  %10.0f per second (%.2f s)\n", n / body_seconds, body_seconds);
  std::printf("headers + bodies: %8.0f messages per second (target >= 5000)\n",
              n / (header_seconds + body_seconds));
  // The same cache before the received and unread indexes and the prefix
  // index took 1033.1 MB with its log (1023.1 MB file), measured with this
  // generator and seed.
  constexpr double kEarlierCacheMb = 1033.1;
  // The log keeps its largest size, that of the largest transaction's pages.
  std::printf(
      "cache size on disk: %.1f MB with log, %.1f MB file (target <= %.1f MB: 1.2x %.1f "
      "MB)\n",
      static_cast<double>(store::cache_file_size(db)) / 1e6,
      static_cast<double>(std::filesystem::file_size(path)) / 1e6, 1.2 * kEarlierCacheMb,
      kEarlierCacheMb);

  // The reads, on a connection of their own as the window has.
  store::Store reader = must(store::open(path), "open reader");
  std::printf("full-text segments (all: per level) %s\n", full_text_segments(reader.db()).c_str());
  const std::string folder = folders[0];
  const std::string page_sql = std::string("SELECT ") + store::MESSAGE_COLUMNS +
                               " FROM messages WHERE folder_id=? ORDER BY received DESC LIMIT 50";
  size_t rows = 0;
  auto first_page = time_it([&] {
    auto stmt = must(reader.db().cached(page_sql), "page");
    must(stmt->bind(1, folder), "bind");
    rows = must(store::collect_messages(*stmt), "page rows").size();
  });
  print_timing("folder first page (50 newest)", first_page, 2, rows);

  int64_t unread = 0;
  auto unread_count = time_it([&] {
    auto stmt =
        must(reader.db().cached("SELECT COUNT(*) FROM messages WHERE folder_id=? AND is_read=0"),
             "count");
    must(stmt->bind(1, folder), "bind");
    must(stmt->step(), "step");
    unread = must(stmt->int64(0), "count");
  });
  print_timing("unread count of a folder", unread_count, 2, static_cast<size_t>(unread));

  // What every sync pass asks before its body prefetch; here every body is cached.
  auto missing_bodies = time_it(
      [&] { rows = must(store::messages_missing_body(reader, 1, 100), "missing bodies").size(); });
  std::printf("%-38s median %7.3f ms  first %7.3f ms  (%zu rows)\n", "missing bodies of a mailbox",
              missing_bodies.median_ms, missing_bodies.first_ms, rows);

  // Searches through the program's own list operation, 50 newest matches.
  auto search = [&](const std::string& text, std::optional<std::string> in_folder = {}) {
    return time_it([&] {
      model::ListSource source{model::ListSource::Search{text, {}, in_folder}};
      rows = must(store::list_messages(reader, source, false, 50), "search").size();
    });
  };
  int64_t matches = 0;
  auto count_matches = [&](const std::string& word) {
    auto stmt =
        must(reader.db().prepare("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH ?"), "count");
    must(stmt.bind(1, "\"" + word + "\"*"), "bind");
    must(stmt.step(), "step");
    matches = must(stmt.int64(0), "count");
  };
  auto rare = search(kRareWord);
  count_matches(kRareWord);
  print_timing("search first page, rare word", rare, 5, rows);
  std::printf("%-38s %lld messages match\n", "", static_cast<long long>(matches));
  auto common = search("meeting");
  count_matches("meeting");
  print_timing("search first page, common word", common, 10, rows);
  std::printf("%-38s %lld messages match\n", "", static_cast<long long>(matches));
  auto most_common = search("the");
  count_matches("the");
  print_timing("search first page, most common word", most_common, 10, rows);
  std::printf("%-38s %lld messages match\n", "", static_cast<long long>(matches));
  auto two_letters = search("mi");
  print_timing("search first page, two-letter prefix", two_letters, 10, rows);
  // The same search limited to one folder, as the search box does inside a folder.
  auto in_folder = search("meeting", folder);
  print_timing("search in one folder, common word", in_folder, 10, rows);

  const Memory memory = memory_now(path);
  std::printf("peak resident: %.1f MB\n", peak_resident_mb());
  std::printf(
      "own memory: %.1f MB (resident %.1f MB less %.1f MB of mapped cache pages; "
      "target < 200 MB)\n",
      memory.resident_mb - memory.cache_mb, memory.resident_mb, memory.cache_mb);

  // What each step of the writing gives, on fresh caches of a fifth the size.
  const size_t part = std::max<size_t>(total / 5, 1000);
  std::printf(
      "-- storing %zu messages each way (the earlier code, a transaction per page with "
      "the index rows interleaved, did about 2,200 per second at 100,000):\n",
      part);
  const struct {
    const char* what;
    Way way;
  } ways[] = {
      {"a transaction per page of 100", Way{100, {}, {}}},
      {"transactions of 1,000", Way{1000, {}, {}}},
      {"transactions of 5,000 (BulkWriter's)", Way{5000, {}, {}}},
      {"5,000, own copy of the text (older)", Way{5000, {}, {}, true}},
      {"5,000, no prefix index", Way{5000, {}, " "}},
      {"5,000, prefix index of 2 and 3 letters", Way{5000, {}, ", prefix = '2 3'"}},
      {"5,000, 1 MB of terms, merging 8 (older)",
       Way{5000,
           "INSERT INTO msg_fts(msg_fts, rank) VALUES('automerge', 8);"
           "INSERT INTO msg_fts(msg_fts, rank) VALUES('crisismerge', 32);"
           "INSERT INTO msg_fts(msg_fts, rank) VALUES('hashsize', 1048576);",
           {}}},
  };
  for (size_t i = 0; i < std::size(ways); ++i) {
    const std::string file = dir + "/way" + std::to_string(i) + ".db";
    Filled f;
    double size_mb = 0;
    Timing two_letters;
    {
      store::Store way_db = open_cache(file, ways[i].way);
      f = fill_cache(way_db, part, ways[i].way);
      must(way_db.db().exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
      size_mb = static_cast<double>(store::cache_file_size(way_db)) / 1e6;
      two_letters = time_it([&] {
        model::ListSource source{model::ListSource::Search{"mi", {}, {}}};
        return must(store::list_messages(way_db, source, false, 50), "search").size();
      });
    }
    std::printf(
        "  %-38s headers + bodies %6.0f per second (headers %6.0f, bodies %6.0f); "
        "%.1f MB; \"mi\" first page %.2f ms\n",
        ways[i].what, static_cast<double>(part) / (f.header_seconds + f.body_seconds),
        static_cast<double>(part) / f.header_seconds, static_cast<double>(part) / f.body_seconds,
        size_mb, two_letters.median_ms);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
  }

  // HTML bodies get their text before the writer stores them; a page of 100
  // such bodies converted in the writer's thread, then on four workers.
  std::vector<std::vector<store::MessageBody>> html_pages(20);
  {
    std::mt19937_64 html_rng(7);
    Text html_text(html_rng);
    for (auto& html_page : html_pages)
      for (int i = 0; i < 100; ++i) {
        store::MessageBody b;
        b.is_html = true;
        for (int p = 0; p < 12; ++p)
          b.content += "<p>" + html_text.words(120) + " <b>" + html_text.word() +
                       "</b> <a href=\"https://example.com/" + html_text.word() + "\">" +
                       html_text.word() + "</a></p>\n";
        b.content = "<html><body><div>" + b.content + "</div></body></html>";
        html_page.push_back(std::move(b));
      }
  }
  size_t html_bytes = 0;
  for (const auto& b : html_pages.front()) html_bytes += b.content.size();
  for (unsigned threads : {1u, 4u}) {
    auto pages = html_pages;
    const auto start = Clock::now();
    for (auto& html_page : pages)
      store::fill_html_texts(html_page, threads,
                             [](std::string_view html) { return model::html_to_text(html); });
    std::printf("  HTML to text, page of 100 bodies (%.1f KB each), %u thread%s: %7.2f ms a page\n",
                static_cast<double>(html_bytes) / 100e3, threads, threads == 1 ? " " : "s",
                ms_since(start) / 20.0);
  }

  if (argc > 3 && std::string(argv[3]) == "keep") {
    std::printf("cache kept at %s\n", path.c_str());
    return 0;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
