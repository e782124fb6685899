// The smart-folder editor's preview after a keystroke: the count across
// every mailbox and the five newest matches, worked out afresh, beside a
// bare store::count_messages of the same query. The cache holds 100,000
// messages with bodies in three mailboxes (bench/mail_generator.hpp).
//
//   smart_folder_preview [messages] [folder-for-the-cache-file]
#include <cstdio>
#include <string>
#include <variant>

#include "bench_common.hpp"
#include "mail_generator.hpp"
#include "store/lists.hpp"
#include "ui/dialogs/smart_folder.hpp"
#include "util/temp_dir.hpp"

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100000;
  const util::TempDir dir = bench::must(
      util::TempDir::create("tv-bench-smart-folder", argc > 2 ? argv[2] : ""), "make a folder");
  auto db = bench::must(store::open(dir.file("cache.db")), "open");
  bench::Way way;
  way.mailboxes = 3;  // the preview counts across every mailbox
  const auto filled = bench::fill_cache(db, total, way);
  std::printf("cache: %zu messages, headers %.1f s, bodies %.1f s\n", total, filled.header_seconds,
              filled.body_seconds);

  for (const char* query : {"from:person42", "subject:project", "body:review"}) {
    int64_t count = 0;
    const auto preview = bench::time_runs(5, [&] {
      ui::mod::SmartFolderEditor editor(store::SmartFolder{"", "", query});
      ui::dialogs::refresh_smart_folder_preview(db, editor);
      const auto* m = std::get_if<ui::mod::SmartFolderMatches>(&editor.preview->state);
      count = m ? m->count : -1;
      return m ? m->samples.size() : size_t{0};
    });
    const auto bare = bench::time_runs(
        5, [&] { return bench::must(store::count_messages(db, query, false), "count"); });
    std::printf(
        "%-18s %7lld matches, %zu shown: preview first %8.2f ms median %8.2f ms; "
        "bare count first %8.2f ms median %8.2f ms\n",
        query, static_cast<long long>(count), preview.last, preview.first_ms, preview.median_ms,
        bare.first_ms, bare.median_ms);
  }
}
