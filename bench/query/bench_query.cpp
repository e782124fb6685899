// Figures for the search language over a full cache and for the queue of
// pending operations: the first page of three typical searches, a
// smart-folder unread count, and queueing then listing 10,000 operations.
//
//   bench_query [messages] [folder-for-the-cache-file] [keep]
//
// With "keep" the cache file stays for a look with sqlite3.
#include <stdlib.h>
#include "bench_common.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;
using bench::seconds_since;

// Median and first of several runs of fn, which returns a row count.
template <class Fn>
void report(const char* what, double target_ms, Fn fn, int runs = 21) {
  // The target is only printed beside the result; missing it doesn't change the exit code. The row
  // count shown is the one from the last run.
  auto r = bench::time_runs(runs, fn);
  std::printf("%-44s median %8.3f ms  first %8.3f ms  (%zu rows; target <= %g ms)\n", what,
              r.median_ms, r.first_ms, static_cast<size_t>(r.last), target_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100000;
  // mkdtemp needs the six X at the end and overwrites them in place, so dir holds the real folder
  // name afterwards.
  std::string dir =
      (argc > 2 ? std::string(argv[2]) : std::filesystem::temp_directory_path().string()) +
      "/bench-query-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  store::Store db = must(store::open(dir + "/cache.db"), "open");

  // A fixed seed repeats the same words, folders and flags on every run with the same standard
  // library. All draws share this generator, so adding or moving one changes everything after it.
  std::mt19937_64 rng(20261215);
  std::vector<std::string> vocabulary;
  const char* syllables[] = {"ka",  "lo",  "mi",  "ren", "tas", "vor",
                             "bel", "qui", "dra", "son", "pel", "ux"};
  // These eight take the lowest places in the vocabulary, which words() picks most often.
  for (const char* w :
       {"project", "meeting", "update", "review", "report", "invoice", "travel", "team"})
    vocabulary.emplace_back(w);
  std::uniform_int_distribution<int> syllable(0, 11), length(2, 4), percent(0, 99);
  // Words have two to four syllables and may repeat: twelve syllables make only 144 different
  // pairs.
  while (vocabulary.size() < 5000) {
    std::string w;
    for (int i = length(rng); i > 0; --i) w += syllables[syllable(rng)];
    vocabulary.push_back(std::move(w));
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto words = [&](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      const double u = unit(rng);  // skewed: the first words are common
      if (i) out += ' ';
      // Cubing u pulls the index towards 0: u = 0.5 gives 625 of 5,000, so half of all draws fall
      // in the first eighth. "project" at index 0 comes up for u below about 0.058, nearly 6 words
      // in 100. The min keeps the index inside the vocabulary.
      out += vocabulary[std::min(vocabulary.size() - 1,
                                 static_cast<size_t>(vocabulary.size() * u * u * u))];
    }
    return out;
  };

  std::vector<int64_t> mailboxes;
  std::vector<std::string> folders;
  const char* well_known[] = {"inbox",        "sentitems", "drafts",
                              "deleteditems", "junkemail", "archive"};
  // Folders are appended mailbox by mailbox, ten each, and the fill below relies on that to get
  // from a folder's index to its mailbox.
  for (int m = 0; m < 2; ++m) {
    const int64_t id = must(store::add_mailbox(db, "user" + std::to_string(m) + "@example.com",
                                               "User", store::MailboxKind::Imap, 0),
                            "add mailbox");
    mailboxes.push_back(id);
    std::vector<store::Folder> list;
    for (int f = 0; f < 10; ++f) {
      store::Folder folder;
      folder.id = "mb" + std::to_string(m) + "-f" + std::to_string(f);
      folder.name = "Folder " + std::to_string(f);
      if (f < 6) folder.well_known = well_known[f];
      list.push_back(folder);
      folders.push_back(folder.id);
    }
    must(store::sync_folders(db, id, list), "sync folders");
  }

  // The real clock, unlike the fixed seed, so that the newest mail is recent enough for
  // newer_than:30d to find some.
  const int64_t now = store::unix_now();
  const auto fill_start = Clock::now();
  std::vector<store::Message> page;
  std::uniform_int_distribution<size_t> folder_pick(0, folders.size() - 1), person(0, 1999);
  for (size_t i = 0; i < total; ++i) {
    store::Message m;
    m.id = "AAMk-" + std::to_string(i);
    const size_t f = folder_pick(rng);
    // Index 13, for example, is the fourth folder of the second mailbox, so message and folder
    // always agree on the mailbox.
    m.mailbox_id = mailboxes[f / 10];
    m.folder_id = folders[f];
    // Three messages in a row share a conversation: 0, 1 and 2 are all in conv-0.
    m.conversation_id = "conv-" + std::to_string(i / 3);
    m.subject = words(6);
    const std::string p = std::to_string(person(rng));
    m.from_name = "Person " + p;
    m.from_addr = "person" + p + "@corp.example";
    m.to = {{"Someone", "someone" + std::to_string(person(rng)) + "@corp.example"}};
    // The last message is five minutes old and the first total times that: about 347 days for
    // 100,000 messages. The last 30 days hold some 8,640 of them.
    m.received = now - static_cast<int64_t>(total - i) * 300;  // one every five minutes
    m.preview = words(25);
    m.is_read = percent(rng) < 80;
    m.flag = percent(rng) < 3 ? model::FlagStatus::Flagged : model::FlagStatus::None;
    m.has_attachments = percent(rng) < 15;
    page.push_back(std::move(m));
    // Written in batches of 100; the second test flushes a shorter last batch, such as the final
    // 50 of 250.
    if (page.size() == 100 || i + 1 == total) {
      must(store::upsert_messages(db, page), "upsert");
      page.clear();
    }
  }
  // Bodies go to even numbers only, after all the messages are stored.
  for (size_t i = 0; i < total; i += 2) {
    store::MessageBody body;
    body.message_id = "AAMk-" + std::to_string(i);
    body.text = words(120);
    body.content = body.text;
    must(store::put_body(db, body), "body");
  }
  std::printf("cache of %zu messages (bodies for half) filled in %.1f s\n", total,
              ms_since(fill_start) / 1000);

  // The inner lambda keeps the bare pointer, not a copy of the text, so the string must outlive
  // the run. Literals do, and so does typical_query.
  auto first_page = [&](const char* text) {
    return [&db, text] {
      model::ListSource source{model::ListSource::Search{text, {}, {}}};
      return must(store::list_messages(db, source, false, 50), "search").size();
    };
  };
  // A word in one to three messages of a hundred stands for a typical
  // search; "project", in nine of ten, for the worst case of a common word.
  std::string typical;
  int64_t hits = 0;
  auto fts = must(db.db().prepare("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH ?"), "prepare");
  // Starts past the eight common words and samples every 25th, from frequent towards rare,
  // stopping at the first word in range.
  for (size_t i = 8; i < vocabulary.size() && typical.empty(); i += 25) {
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    fts.reset();
    // The quotes make the word a plain string and the star a prefix match, so longer words that
    // begin with it count too.
    must(fts.bind(1, "\"" + vocabulary[i] + "\"*"), "bind");
    must(fts.step(), "count");
    hits = must(fts.int64(0), "count");
    // One to three per cent in whole numbers, both ends included: 1,000 to 3,000 hits of 100,000
    // messages.
    if (hits * 100 >= static_cast<int64_t>(total) && hits * 100 <= 3 * static_cast<int64_t>(total))
      typical = vocabulary[i];
  }
  // Ends the last count's read, which would otherwise stay open on the database during the timed
  // searches.
  fts.reset();
  std::printf("typical word \"%s\" is in %lld messages\n", typical.c_str(),
              static_cast<long long>(hits));
  const std::string typical_query = typical;
  const auto run_searches = [&] {
    report(("search \"" + typical + "\" (first 50)").c_str(), 10,
           first_page(typical_query.c_str()));
    report("search \"project\" (first 50)", 10, first_page("project"));
    report("search \"from:person12 is:unread\" (first 50)", 10,
           first_page("from:person12 is:unread"));
    report("search \"has:attachment newer_than:30d\" (first 50)", 10,
           first_page("has:attachment newer_than:30d"));
    report("smart folder \"has:attachment\" unread count", 10, [&] {
      return static_cast<size_t>(must(store::count_messages(db, "has:attachment", true), "count"));
    });
  };
  run_searches();

  model::Op op{model::Op::MarkRead{{"AAMk-1", "AAMk-2"}, true}};
  auto start = Clock::now();
  // Each operation is queued by its own call, so the total includes the cost per call 10,000 times
  // over.
  for (int i = 0; i < 10000; ++i) must(store::add_pending_op(db, mailboxes[0], op), "queue");
  std::printf("%-44s total  %8.3f ms  (target <= 1000 ms)\n", "queue 10,000 operations",
              ms_since(start));
  // Reads back what the loop above queued, so it must come after it. Eleven runs instead of 21, as
  // each one lists the whole queue.
  report(
      "list 10,000 pending operations", 50,
      [&] { return must(store::list_pending_ops(db), "list").size(); }, 11);

  if (argc > 3 && std::string(argv[3]) == "keep")
    std::printf("cache kept in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
