// Syncs a private Dovecot the way the sync worker does and prints how long
// that took, next to the floor: one plain connection fetching the same
// headers (or bodies) with a single UID FETCH.
//
//   bench_imap [messages] [folders] [--rounds N] [--imap-port N] [--imaps-port N]
//              [--most-held-ms N] [--nine-folders-only]
//
// The ports may also come from TAMSIVANE_BENCH_IMAP_PORT and
// TAMSIVANE_BENCH_IMAPS_PORT; free ones are picked otherwise.
//
// Figures: over N rounds (5 unless told), each into a fresh cache, the
// first sync of one folder of `messages` realistic messages
// (headers stored in the cache, recent small bodies fetched and indexed)
// against the header floor (and the floor with those bodies), the sync
// thread's CPU and its wait for the cache writer, the longest the cache
// writer held the write lock in one transaction and the longest another
// connection (as the window's, applying a click) waited for it meanwhile
// (--most-held-ms sets the writer's bound on a transaction, 0 none, for
// comparing), the same sync with its
// pages dropped (what fetching and parsing alone take), N prefetch passes of
// 100 missing bodies each against one UID FETCH of the same bodies in each
// of their folders, the server's time to SELECT INBOX again on a
// connection that had it open before against a new connection's first
// SELECT, an unchanged pass over 10 folders with the commands it sent, and
// the folder list of an account with `folders` folders, and the first sync
// of a whole account of nine folders summing to `messages` (the engine's
// pass, beside a SELECT and one UID FETCH per folder, and beside the same
// with the bodies the pass fetches alongside; the lock's probe goes on until
// the writer has emptied the log after the pass; --nine-folders-only runs
// that alone). Needs
// root and dovecot-imapd (the server drops to its own users). Where mbsync
// (isync) is on PATH, the first sync is also set beside mbsync pulling the
// same folder into a Maildir with FSync off, and an unchanged pass over
// INBOX and the small folders beside mbsync's unchanged pull of them (N
// rounds).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench_common.hpp"
#include "engine/page_writer.hpp"
#include "engine/sync.hpp"
#include "imap/backend.hpp"
#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "imap/sync.hpp"
#include "servers.hpp"
#include "thread_cpu.hpp"
#include "store/bodies.hpp"
#include "store/checkpointer.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;
using imap::testing::Dovecot;

// A message of the kind a mailbox holds: a few addresses, a thread now and
// then, a plain or an HTML body of 1 to 30 KB, sometimes a small attachment.
std::string realistic_message(std::mt19937& rng, int n) {
  static const char* names[] = {"Ann Lee",      "Bo Petersen", "Chidi Okafor", "Dana Ruiz",
                                "Émile Durand", "Fatma Kaya",  "Gus Ng",       "Hana Sato"};
  static const char* words[] = {"quarterly", "report",   "meeting",  "budget",  "review", "draft",
                                "invoice",   "travel",   "update",   "project", "launch", "notes",
                                "schedule",  "feedback", "contract", "team"};
  auto pick = [&](auto& list) { return list[rng() % (sizeof(list) / sizeof(list[0]))]; };
  std::string subject;
  for (int i = 0, k = 3 + int(rng() % 6); i < k; ++i)
    subject += std::string(i ? " " : "") + pick(words);
  std::string from = pick(names);
  std::string msg = "From: \"" + from + "\" <sender" + std::to_string(rng() % 300) +
                    "@example.com>\r\nTo: Alice <alice@example.com>, team" +
                    std::to_string(rng() % 20) + "@example.com\r\n";
  if (rng() % 3 == 0) msg += "Cc: " + std::string(pick(names)) + " <cc@example.org>\r\n";
  msg += "Subject: " + std::string(rng() % 4 == 0 ? "Re: " : "") + subject + "\r\n";
  msg += "Message-ID: <bench" + std::to_string(n) + "@example.com>\r\n";
  if (rng() % 4 == 0)
    msg += "In-Reply-To: <bench" + std::to_string(rng() % (n + 1)) +
           "@example.com>\r\nReferences: <bench" + std::to_string(rng() % (n + 1)) +
           "@example.com>\r\n";
  msg += "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  std::string text;
  for (size_t want = 1000 + rng() % 29000; text.size() < want;) {
    text += pick(words);
    text += text.size() % 70 < 8 ? "\r\n" : " ";
  }
  const bool html = rng() % 2 == 0;
  const bool attachment = rng() % 8 == 0;
  std::string body = html ? "<html><body><p>" + text + "</p></body></html>" : text;
  std::string type = html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
  if (!attachment) return msg + "Content-Type: " + type + "\r\n\r\n" + body + "\r\n";
  return msg +
         "Content-Type: multipart/mixed; boundary=\"bb\"\r\n\r\n--bb\r\nContent-Type: " + type +
         "\r\n\r\n" + body +
         "\r\n--bb\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename=\"notes.pdf\"\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\nJVBERi0xLjQK\r\n--bb--\r\n";
}

// Arrival times spread over the last year, so about a twelfth of the mail
// falls in the 30 days whose small bodies the sync fetches ahead.
std::string internal_date(std::mt19937& rng) {
  std::time_t t = std::time(nullptr) - std::time_t(rng() % (365 * 86400));
  char buf[64];
  std::strftime(buf, sizeof buf, "\"%d-%b-%Y %H:%M:%S +0000\"", std::gmtime(&t));
  return buf;
}

// MULTIAPPEND in batches: one command, many messages.
void fill(imap::ImapSession& s, const std::string& folder, int count, std::mt19937& rng,
          int first_number = 0) {
  for (int done = 0; done < count;) {
    int batch = std::min(500, count - done);
    std::vector<std::string> pieces, literals;
    for (int i = 0; i < batch; ++i) {
      pieces.push_back((i == 0 ? "APPEND " + imap::testing::must_quote(folder) : std::string()) +
                       " () " + internal_date(rng) + " ");
      literals.push_back(realistic_message(rng, first_number + done + i));
    }
    pieces.push_back("");
    must(s.client.command_with_literals(pieces, literals), "append");
    done += batch;
  }
}

store::Mailbox file_account(store::Store& st, const std::string& dir, const Dovecot& server,
                            const std::string& user) {
  const std::string address = user + "@example.com";
  imap::Account a = imap::preset_account("imap", address, "", false);
  imap::ServerParams p = server.tls_params();
  a.imap_host = p.host;
  a.imap_port = p.port;
  a.imap_security = "tls";
  a.username = user;
  must(imap::save_account(st, address, a), "save account");
  must(imap::set_account_password(dir, address, "secret"), "password");
  int64_t id = must(store::add_mailbox(st, address, user, store::MailboxKind::Imap, 0), "mailbox");
  return **store::get_mailbox(st, id);
}

// Time spent storing pages (headers and the bodies fetched with them), for
// telling our share from the server's.
double storing_ms = 0;
double storing_cpu_ms = 0;
// The sync thread's own CPU, and its time waiting for the writer to take a
// page: which of the two threads holds the other up.
double sync_cpu_ms = 0;
double waiting_for_writer_ms = 0;
// The longest one transaction of the writer held the write lock (from its
// first page to the end of its commit), and how many held it past 100 ms.
double longest_hold_ms = 0;
size_t holds_past_100_ms = 0;
// The bound the writer keeps a transaction within.
std::chrono::milliseconds most_held = engine::PageWriter::kMostHeld;

// Another connection taking the write lock every few milliseconds while it
// lives, as the window does to apply a click, with the cache's busy
// time-out: the longest it waited is how long a click during the sync would
// have frozen the window.
class LockProbe {
 public:
  explicit LockProbe(const std::string& cache) : thread_([this, cache] { run(cache); }) {}
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;
  ~LockProbe() { (void)stop(); }
  // The longest wait, in ms.
  double stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return longest_ms_;
  }

 private:
  void run(const std::string& cache) {
    auto opened = store::open(cache);
    if (!opened.ok()) return;
    while (!stop_) {
      const auto asked = Clock::now();
      if (!opened->db().exec("BEGIN IMMEDIATE; COMMIT").ok())
        std::fprintf(stderr, "lock probe: no write lock in the busy time-out\n");
      longest_ms_ = std::max(longest_ms_, ms_since(asked));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::atomic<bool> stop_{false};
  double longest_ms_ = 0;
  std::thread thread_;
};

using bench::process_cpu_ms;
using bench::thread_cpu_ms;

size_t sync_folder(imap::ImapBackend& backend, store::Store& st, const store::Mailbox& mb,
                   const std::string& name) {
  const std::string id = imap::folder_id(mb.id, name);
  auto folder = must(store::get_folder(st, id), "folder");
  if (!folder) must(util::Status(util::Error("not in the cache")), "folder " + name);
  size_t rows = 0;
  // Stored by a writer thread of its own, as the sync worker stores them.
  // The pages waiting when the writer gets to them share a commit: a run's
  // time is from its first page's start to the end of that commit.
  std::optional<Clock::time_point> run_began;
  double run_cpu_began = 0;
  engine::PageWriter writer(
      st.path(),
      [&](const store::Store& db, engine::Page& page) -> util::Result<engine::AfterCommit> {
        if (!run_began) {
          run_began = Clock::now();
          run_cpu_began = thread_cpu_ms();
        }
        TV_TRY(engine::store_page(db, id, page.headers, page.removed, page.bodies));
        return engine::AfterCommit([&] {
          if (!run_began) return;
          const double held = ms_since(*run_began);
          storing_ms += held;
          longest_hold_ms = std::max(longest_hold_ms, held);
          if (held > 100) ++holds_past_100_ms;
          storing_cpu_ms += thread_cpu_ms() - run_cpu_began;
          run_began.reset();
        });
      },
      48, {}, engine::PageWriter::kMostBytesInFlight,
      most_held.count() > 0 ? most_held : std::chrono::hours(24));
  engine::PageFn on_page = [&](std::vector<store::Message> page,
                               const std::vector<std::string>& removed,
                               std::vector<store::MessageBody> bodies) {
    rows += page.size();
    const auto handing = Clock::now();
    auto handed = writer.hand_over(engine::Page{std::move(page), removed, std::move(bodies)});
    waiting_for_writer_ms += ms_since(handing);
    return handed;
  };
  const double cpu_began = thread_cpu_ms();
  auto token = must(backend.sync_folder(mb, *folder, std::nullopt, store::unix_now(), st, on_page),
                    "sync " + name);
  sync_cpu_ms += thread_cpu_ms() - cpu_began;
  const auto finishing = Clock::now();
  // The token after the last page, through the writer, as the engine has it.
  must(writer.hand_over(
           engine::Page{},
           std::make_shared<const engine::StorePageFn>(
               [&](const store::Store& db, engine::Page&) -> util::Result<engine::AfterCommit> {
                 TV_TRY(store::set_folder_delta(db, id, token));
                 return engine::AfterCommit();
               })),
       "token");
  must(writer.finish(), "store pages");
  waiting_for_writer_ms += ms_since(finishing);
  return rows;
}

// The same sync with every page dropped instead of stored: the fetching and
// parsing side alone, which is what the wall time comes to once the writer
// keeps up.
size_t fetch_alone(imap::ImapBackend& backend, store::Store& st, const store::Mailbox& mb,
                   const std::string& name) {
  auto folder = must(store::get_folder(st, imap::folder_id(mb.id, name)), "folder");
  if (!folder) must(util::Status(util::Error("not in the cache")), "folder " + name);
  size_t rows = 0;
  engine::PageFn on_page = [&](std::vector<store::Message> page, const std::vector<std::string>&,
                               std::vector<store::MessageBody>) -> util::Status {
    rows += page.size();
    return {};
  };
  must(backend.sync_folder(mb, *folder, std::nullopt, store::unix_now(), st, on_page),
       "sync " + name);
  return rows;
}

// Every command line the backend's sessions send, for counting.
struct Commands {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

size_t starting_with(const std::vector<std::string>& lines, const char* prefix) {
  size_t n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

uint16_t port_from(const char* text) {
  long v = text ? std::strtol(text, nullptr, 10) : 0;
  return v > 0 && v < 65536 ? uint16_t(v) : 0;
}

// When a prefetch pass's groups came, from its start, and how many calls
// stored them: what the pass waited for.
struct PrefetchTimes {
  double storing_ms = 0;  // spent storing, while later groups were on their way
  double first_ms = 0;    // the first group handed over
  double last_ms = 0;     // the last group handed over
  size_t calls = 0;
};

// The newest missing bodies, read and stored as the engine's prefetch does:
// a group at a time as they are read.
size_t prefetch_pass(imap::ImapBackend& backend, store::Store& st, const store::Mailbox& mb,
                     const std::vector<std::string>& ids, PrefetchTimes& times) {
  size_t stored = 0;
  times = {};
  const auto pass_start = Clock::now();
  must(backend.fetch_bodies_as_read(mb, ids, st,
                                    [&](std::vector<engine::FetchedBody> group) {
                                      auto started = Clock::now();
                                      if (times.calls++ == 0) times.first_ms = ms_since(pass_start);
                                      times.last_ms = ms_since(pass_start);
                                      std::vector<store::MessageBody> bodies;
                                      for (auto& one : group)
                                        if (one.body.ok()) bodies.push_back(std::move(*one.body));
                                      must(engine::store_prefetched(st, bodies), "store bodies");
                                      stored += bodies.size();
                                      times.storing_ms += ms_since(started);
                                    }),
       "fetch bodies");
  return stored;
}

// A folder's headers, then the bodies the sync fetches alongside (arrived in
// the last 30 days, at most 160 KB; by day, as SEARCH dates go).
void fetch_with_recent_bodies(imap::ImapSession& s, const std::string& folder) {
  must(imap::select_folder(s, folder), "select");
  must(s.client.command("UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER])"),
       "fetch");
  auto found = must(
      s.client.command("UID SEARCH " + imap::search_criterion(store::unix_now() - 2'592'000) +
                       " NOT LARGER 163840"),
      "search");
  for (const auto& set : imap::uid_sets(imap::search_uids(found)))
    must(s.client.command("UID FETCH " + set + " (UID BODY.PEEK[])"), "fetch bodies");
}


// One round of the first-sync figures: the floor, the first sync of INBOX
// into `st`, and mbsync's pull of the same folder where it is installed.
struct Round {
  double floor_ms = 0, first_ms = 0, storing_ms = 0;
  double first_cpu_ms = 0, storing_cpu_ms = 0;    // the whole process's, the writer's
  double sync_cpu_ms = 0, waiting_ms = 0;         // the sync thread's, its wait for the writer
  double floor_bodies_ms = 0;                     // the floor with the bodies fetched ahead
  double alone_ms = 0, alone_cpu_ms = 0;          // pages dropped: wall, the sync thread's CPU
  double longest_hold_ms = 0, probe_wait_ms = 0;  // the writer's longest hold, a click's wait
  size_t holds_past_100_ms = 0;
  size_t rows = 0;
  std::optional<double> mbsync_ms;
};

bool on_path(const char* program);
std::optional<double> mbsync_pull(const Dovecot& server, const std::string& dir);

Round first_sync_round(const Dovecot& server, imap::ImapBackend& backend, store::Store& st,
                       const store::Mailbox& alice, int messages) {
  Round round;
  // The floor: one fresh connection, one UID FETCH of every header.
  auto t = Clock::now();
  {
    imap::ImapSession s = must(imap::connect(server.tls_params(), "secret", server.options()), "c");
    must(imap::select_folder(s, "INBOX"), "select");
    auto r = must(s.client.command("UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE "
                                   "BODY.PEEK[HEADER])"),
                  "fetch");
    if (imap::fetch_records(r).size() != size_t(messages)) std::fprintf(stderr, "short fetch\n");
  }
  round.floor_ms = ms_since(t);

  // The same with the bodies the sync fetches ahead (arrived in the last 30
  // days, at most 160 KB; by day, as SEARCH dates go): one UID FETCH more.
  t = Clock::now();
  {
    imap::ImapSession s = must(imap::connect(server.tls_params(), "secret", server.options()), "c");
    fetch_with_recent_bodies(s, "INBOX");
  }
  round.floor_bodies_ms = ms_since(t);

  t = Clock::now();
  double cpu_began = thread_cpu_ms();
  if (fetch_alone(backend, st, alice, "INBOX") != size_t(messages))
    std::fprintf(stderr, "short sync without storing\n");
  round.alone_ms = ms_since(t);
  round.alone_cpu_ms = thread_cpu_ms() - cpu_began;

  storing_ms = 0;
  storing_cpu_ms = 0;
  sync_cpu_ms = 0;
  waiting_for_writer_ms = 0;
  longest_hold_ms = 0;
  holds_past_100_ms = 0;
  std::optional<LockProbe> probe;
  probe.emplace(st.path());
  t = Clock::now();
  const double cpu_started = process_cpu_ms();
  round.rows = sync_folder(backend, st, alice, "INBOX");
  round.first_ms = ms_since(t);
  round.first_cpu_ms = process_cpu_ms() - cpu_started;
  round.probe_wait_ms = probe->stop();
  probe.reset();
  round.longest_hold_ms = longest_hold_ms;
  round.holds_past_100_ms = holds_past_100_ms;
  round.storing_ms = storing_ms;
  round.storing_cpu_ms = storing_cpu_ms;
  round.sync_cpu_ms = sync_cpu_ms;
  round.waiting_ms = waiting_for_writer_ms;
  if (on_path("mbsync")) {
    imap::testing::TempDir mbsync_dir;
    round.mbsync_ms = mbsync_pull(server, mbsync_dir.path());
    if (!round.mbsync_ms) std::fprintf(stderr, "mbsync failed\n");
  }
  std::printf(
      "  round: floor %.0f ms, first sync %.0f ms (%.2fx; CPU %.0f ms), storing %.0f ms (CPU "
      "%.0f ms), sync thread CPU %.0f ms, waiting for the writer %.0f ms; pages dropped %.0f ms "
      "(%.2fx; sync thread CPU %.0f ms)",
      round.floor_ms, round.first_ms, round.first_ms / round.floor_ms, round.first_cpu_ms,
      round.storing_ms, round.storing_cpu_ms, round.sync_cpu_ms, round.waiting_ms, round.alone_ms,
      round.alone_ms / round.floor_ms, round.alone_cpu_ms);
  if (round.mbsync_ms)
    std::printf(", mbsync %.0f ms (%.2fx)", *round.mbsync_ms, round.first_ms / *round.mbsync_ms);
  std::printf(
      "; write lock held at most %.0f ms (%zu transactions past 100 ms), another connection "
      "waited at most %.0f ms",
      round.longest_hold_ms, round.holds_past_100_ms, round.probe_wait_ms);
  std::printf(", load %s\n", bench::load_average().c_str());
  std::fflush(stdout);
  return round;
}

// An account of nine folders of the sizes mail tends to come in, summing to
// `total`, for the first sync of a whole account: what a pass costs between
// folders (each folder's token, the writer, the log's copying) shows only
// where there are several.
struct NineFolder {
  const char* name;
  int per_mille;
};
constexpr NineFolder kNineFolders[] = {
    {"INBOX", 500},   {"Archive", 250}, {"Sent", 120},  {"Trash", 40}, {"Junk", 30},
    {"Projects", 30}, {"Receipts", 15}, {"Drafts", 10}, {"Lists", 5},
};

std::vector<std::pair<std::string, int>> nine_folder_sizes(int total) {
  std::vector<std::pair<std::string, int>> sizes;
  int left = total;
  for (const auto& f : kNineFolders) {
    int n = &f == &kNineFolders[0] ? 0 : int(int64_t(total) * f.per_mille / 1000);
    sizes.emplace_back(f.name, n);
    left -= n;
  }
  sizes.front().second = left;  // the rounding's rest goes to INBOX
  return sizes;
}

void fill_nine(const Dovecot& server, int total, std::mt19937& rng) {
  imap::ServerParams p = server.tls_params();
  p.username = "nine";
  imap::ImapSession s = must(imap::connect(p, "secret", server.options()), "nine");
  int number = 0;
  for (const auto& [name, count] : nine_folder_sizes(total)) {
    if (name != "INBOX") (void)imap::named_command(s, "CREATE", name);  // may be there already
    fill(s, name, count, rng, number);
    number += count;
  }
}

// The size of a cache's write-ahead log; 0 when it is empty or absent.
uint64_t log_bytes(const std::string& cache) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(cache + "-wal", ec);
  return ec ? 0 : uint64_t(size);
}

struct PassRound {
  double floor_ms = 0, floor_bodies_ms = 0, first_ms = 0, sync_cpu_ms = 0, process_cpu_ms = 0,
         probe_wait_ms = 0, log_emptied_ms = 0;
  size_t rows = 0;
  std::map<std::string, double> thread_ms;  // CPU by thread name
};

// The CPU of each thread of this process while it lives, by thread name,
// read from /proc every few milliseconds: the writer's threads end before
// the pass does, so their last reading counts.
class ThreadCpuWatch {
 public:
  ThreadCpuWatch() : thread_([this] { run(); }) {}
  ThreadCpuWatch(const ThreadCpuWatch&) = delete;
  ThreadCpuWatch& operator=(const ThreadCpuWatch&) = delete;
  ~ThreadCpuWatch() { (void)stop(); }
  std::map<std::string, double> stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    std::map<std::string, double> by_name;
    for (const auto& [tid, seen] : seen_) by_name[seen.first] += seen.second - first_[tid];
    return by_name;
  }

 private:
  void read() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      const auto t = bench::task_cpu(task.path());
      if (!t) continue;
      const int tid = std::atoi(task.path().filename().c_str());
      const double ms = t->seconds * 1000;
      if (!seen_.count(tid)) first_[tid] = started_ ? 0 : ms;
      seen_[tid] = {t->name, ms};
    }
    started_ = true;
  }
  void run() {
    while (!stop_) {
      read();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    read();
  }

  std::atomic<bool> stop_{false};
  bool started_ = false;
  std::map<int, std::pair<std::string, double>> seen_;
  std::map<int, double> first_;
  std::thread thread_;
};

// One round: the floor (one connection, a SELECT and one UID FETCH of every
// header in each folder), then the engine's own pass over the account into
// a fresh cache, as the sync worker runs it, with the body prefetch at the
// pass's end left out (the floor fetches no bodies either).
PassRound nine_folder_round(const Dovecot& server, const imap::BackendOptions& options, int total) {
  PassRound round;
  const auto sizes = nine_folder_sizes(total);
  imap::ServerParams p = server.tls_params();
  p.username = "nine";
  auto t = Clock::now();
  {
    imap::ImapSession s = must(imap::connect(p, "secret", server.options()), "c");
    size_t fetched = 0;
    for (const auto& [name, count] : sizes) {
      must(imap::select_folder(s, name), "select");
      if (count == 0) continue;
      auto r = must(s.client.command("UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE "
                                     "BODY.PEEK[HEADER])"),
                    "fetch");
      fetched += imap::fetch_records(r).size();
    }
    if (fetched != size_t(total)) std::fprintf(stderr, "short fetch of nine folders\n");
  }
  round.floor_ms = ms_since(t);

  // The same with the bodies the sync fetches alongside (arrived in the last
  // 30 days, at most 160 KB): what one connection can't do faster.
  t = Clock::now();
  {
    imap::ImapSession s = must(imap::connect(p, "secret", server.options()), "c");
    for (const auto& [name, count] : sizes) {
      if (count == 0) {
        must(imap::select_folder(s, name), "select");
        continue;
      }
      fetch_with_recent_bodies(s, name);
    }
  }
  round.floor_bodies_ms = ms_since(t);

  imap::testing::TempDir dir;
  const std::string cache = dir.path() + "/cache.db";
  store::Mailbox mailbox;
  {
    store::Store st = must(store::open(cache), "open cache");
    mailbox = file_account(st, dir.path(), server, "nine");
  }
  auto [events_tx, events_rx] = util::make_channel<engine::EngineEvent>();
  engine::Options engine_options;
  engine_options.prefetch_limit = 0;
  engine_options.data_dir = dir.path();
  engine::Engine engine{events_tx,
                        {},
                        {},
                        must(store::open(cache), "open cache"),
                        std::make_shared<std::atomic<bool>>(false),
                        imap::ImapBackend::create(dir.path(), options),
                        std::make_shared<const engine::Repaint>([] {}),
                        nullptr,
                        std::make_shared<const engine::Options>(engine_options),
                        std::make_shared<const engine::Services>()};
  {
    // The sync worker's own log copying, as run_sync_worker has it.
    store::Checkpointer log(cache, engine.store.db(), store::LogLimits{},
                            store::CommitsTold::ByHook);
    LockProbe probe(cache);
    ThreadCpuWatch watch;
    t = Clock::now();
    const double cpu = thread_cpu_ms(), process_cpu = process_cpu_ms();
    engine::sync_mailbox(engine, mailbox, false);
    round.first_ms = ms_since(t);
    round.sync_cpu_ms = thread_cpu_ms() - cpu;
    // The pass leaves the log's emptying to the writer, after it: the probe
    // goes on until that is done, so its wait for the lock counts too.
    const auto done = Clock::now();
    while (log_bytes(cache) > 0 && ms_since(done) < 2000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    round.log_emptied_ms = ms_since(done);
    round.process_cpu_ms = process_cpu_ms() - process_cpu;
    round.probe_wait_ms = probe.stop();
    round.thread_ms = watch.stop();
  }
  auto status = must(store::get_mailbox(engine.store, mailbox.id), "mailbox");
  if (status && status->last_error)
    std::fprintf(stderr, "nine-folder pass failed: %s\n", status->last_error->c_str());
  {
    auto counted = must(engine.store.db().prepare(
                            "SELECT COUNT(*) FROM messages m JOIN folders f ON f.id=m.folder_id "
                            "WHERE f.mailbox_id=?"),
                        "count");
    must(counted.bind(1, mailbox.id), "count");
    must(counted.step(), "count");
    round.rows = size_t(counted.int64(0).value_or(0));
  }
  std::printf(
      "  round: nine folders, floor %.0f ms (with the bodies %.0f ms), first sync %.0f ms (%.2fx; "
      "CPU %.0f ms, sync thread %.0f ms), log emptied %.0f ms after it, another connection "
      "waited at most %.0f ms, load %s\n",
      round.floor_ms, round.floor_bodies_ms, round.first_ms, round.first_ms / round.floor_ms,
      round.process_cpu_ms, round.sync_cpu_ms, round.log_emptied_ms, round.probe_wait_ms,
      bench::load_average().c_str());
  std::printf("    CPU by thread:");
  for (const auto& [name, ms] : round.thread_ms)
    if (ms > 0) std::printf(" %s %.0f ms;", name.c_str(), ms);
  std::printf("\n");
  std::fflush(stdout);
  return round;
}

void nine_folder_figures(const Dovecot& server, const imap::BackendOptions& options, int total,
                         int round_count) {
  bench::Figures floor, floor_bodies, first, ratio, cpu, sync_cpu, wait, emptied;
  size_t rows = 0;
  for (int r = 0; r < round_count; ++r) {
    PassRound round = nine_folder_round(server, options, total);
    floor.add(round.floor_ms);
    floor_bodies.add(round.floor_bodies_ms);
    first.add(round.first_ms);
    ratio.add(round.first_ms / round.floor_ms);
    cpu.add(round.process_cpu_ms);
    sync_cpu.add(round.sync_cpu_ms);
    wait.add(round.probe_wait_ms);
    emptied.add(round.log_emptied_ms);
    rows = round.rows;
  }
  std::printf("nine folders, %d rounds, medians (ranges):\n", round_count);
  std::printf("  floor (a SELECT and a UID FETCH of every header per folder): %.0f ms (%s)\n",
              floor.median(), floor.range().c_str());
  std::printf("  the same with the bodies the sync fetches alongside: %.0f ms (%s)\n",
              floor_bodies.median(), floor_bodies.range().c_str());
  std::printf(
      "  first sync of the account: %zu messages in %.0f ms (%s), %.2fx the floor (%s) "
      "(target <= 1.5x)\n",
      rows, first.median(), first.range().c_str(), ratio.median(), ratio.range().c_str());
  std::printf(
      "  CPU, all threads: %.0f ms (%s); of the sync thread: %.0f ms (%s); longest wait of "
      "another connection for the lock: %.0f ms (%s)\n",
      cpu.median(), cpu.range().c_str(), sync_cpu.median(), sync_cpu.range().c_str(), wait.median(),
      wait.range().c_str());
  std::printf("  the log emptied after the pass returned: %.0f ms (%s), load %s\n",
              emptied.median(), emptied.range().c_str(), bench::load_average().c_str());
  std::fflush(stdout);
}

bool on_path(const char* program) {
  return imap::testing::run(std::string("command -v ") + program + " >/dev/null 2>&1");
}

// mbsync's configuration for pulling the folders `patterns` names over TLS
// into dir's Maildir, FSync off (by the name "localhost": mbsync checks no
// address in a certificate); answers the command that runs it.
std::optional<std::string> mbsync_setup(const Dovecot& server, const std::string& dir,
                                        const std::string& patterns) {
  const std::string config = dir + "/mbsyncrc";
  {
    std::ofstream out(config);
    out << "FSync no\n\nIMAPAccount bench\nHost localhost\nPort " << server.imaps_port()
        << "\nUser alice\nPass secret\nSSLType IMAPS\nCertificateFile " << server.ca().ca()
        << "\n\nIMAPStore far\nAccount bench\n\nMaildirStore near\nPath " << dir
        << "/maildir/\nInbox " << dir
        << "/maildir/INBOX\n\nChannel bench\nFar :far:\nNear :near:\nPatterns " << patterns
        << "\nCreate Near\nSync Pull\nSyncState *\n";
  }
  if (!imap::testing::run("mkdir -p '" + dir + "/maildir'")) return std::nullopt;
  return "mbsync -q -c '" + config + "' bench";
}

// How long one run of an mbsync command took, or nothing when it failed.
std::optional<double> mbsync_run(const std::string& command) {
  auto started = Clock::now();
  if (!imap::testing::run(command)) return std::nullopt;
  return ms_since(started);
}

// mbsync pulling INBOX into a fresh Maildir: the whole run.
std::optional<double> mbsync_pull(const Dovecot& server, const std::string& dir) {
  auto command = mbsync_setup(server, dir, "INBOX");
  if (!command) return std::nullopt;
  return mbsync_run(*command);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> plain;
  int round_count = 5;
  bool nine_only = false;
  imap::testing::DovecotPorts ports{port_from(std::getenv("TAMSIVANE_BENCH_IMAP_PORT")),
                                    port_from(std::getenv("TAMSIVANE_BENCH_IMAPS_PORT"))};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--imap-port") == 0 && i + 1 < argc)
      ports.imap = port_from(argv[++i]);
    else if (std::strcmp(argv[i], "--imaps-port") == 0 && i + 1 < argc)
      ports.imaps = port_from(argv[++i]);
    else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      round_count = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--nine-folders-only") == 0)
      nine_only = true;
    else if (std::strcmp(argv[i], "--most-held-ms") == 0 && i + 1 < argc)
      most_held = std::chrono::milliseconds(std::max(0, std::atoi(argv[++i])));
    else
      plain.push_back(argv[i]);
  }
  const int messages = plain.size() > 0 ? std::atoi(plain[0]) : 10'000;
  const int folder_count = plain.size() > 1 ? std::atoi(plain[1]) : 300;
  if (!Dovecot::can_run()) {
    std::fprintf(stderr, "bench_imap needs root and dovecot-imapd\n");
    return 1;
  }
  // The nine-folder account's own user, so its folders leave alice's alone.
  ::setenv("DOVECOT_EXTRA_USERS", "nine:{PLAIN}secret::::::", 1);
  Dovecot server("", false, ports);
  ::unsetenv("DOVECOT_EXTRA_USERS");
  if (!server.running()) {
    std::fprintf(stderr, "Dovecot didn't start:\n%s\n", server.log().c_str());
    return 1;
  }
  std::mt19937 rng(42);
  auto t = Clock::now();
  if (nine_only) {
    fill_nine(server, messages, rng);
    std::printf("set-up: %d messages in nine folders (%.1f s)\n", messages, ms_since(t) / 1000);
    imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
    imap::BackendOptions options;
    options.connect = server.options();
    nine_folder_figures(server, options, messages, round_count);
    imap::set_default_key_store(nullptr);
    return 0;
  }
  fill_nine(server, messages, rng);
  {
    imap::ImapSession alice = server.admin();
    fill(alice, "INBOX", messages, rng);
    for (int i = 0; i < 10; ++i) {
      std::string name = "Small" + std::to_string(i);
      must(imap::named_command(alice, "CREATE", name), "create");
      fill(alice, name, 20, rng, messages + i * 20);
    }
  }
  {
    imap::ServerParams bob = server.tls_params();
    bob.username = "bob";
    imap::ImapSession s = must(imap::connect(bob, "secret", server.options()), "bob");
    for (int i = 0; i < folder_count; ++i)
      must(imap::named_command(s, "CREATE", "Projects/P" + std::to_string(i)), "create");
  }
  std::printf("set-up: %d messages, 10 small folders, %d folders for bob (%.1f s), ports %u/%u\n",
              messages, folder_count, ms_since(t) / 1000, server.imap_port(), server.imaps_port());

  imap::testing::TempDir dir;
  imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
  store::Store st = must(store::open(dir.path() + "/cache.db"), "open cache");
  // Its log copied alongside, as the engine's sync worker has it.
  store::Checkpointer copier(st.path(), st.db(), store::LogLimits{}, store::CommitsTold::ByHook);
  store::Mailbox alice = file_account(st, dir.path(), server, "alice");
  store::Mailbox bob = file_account(st, dir.path(), server, "bob");
  auto commands = std::make_shared<Commands>();
  imap::BackendOptions options;
  options.connect = server.options();
  options.connect.transcript = [commands](const std::string& line) {
    std::lock_guard lock(commands->mutex);
    commands->lines.push_back(line);
  };
  auto backend = imap::ImapBackend::create(dir.path(), options);
  must(store::sync_folders(st, alice.id, must(backend->list_folders(alice, st), "list")), "merge");

  // The last round syncs the cache the later figures use; the rounds
  // before it each sync a cache of their own.
  std::vector<Round> rounds;
  for (int r = 1; r < round_count; ++r) {
    imap::testing::TempDir round_dir;
    store::Store round_st = must(store::open(round_dir.path() + "/cache.db"), "open cache");
    store::Mailbox round_alice = file_account(round_st, round_dir.path(), server, "alice");
    auto round_backend = imap::ImapBackend::create(round_dir.path(), options);
    must(store::sync_folders(round_st, round_alice.id,
                             must(round_backend->list_folders(round_alice, round_st), "list")),
         "merge");
    rounds.push_back(first_sync_round(server, *round_backend, round_st, round_alice, messages));
  }
  rounds.push_back(first_sync_round(server, *backend, st, alice, messages));
  for (int i = 0; i < 10; ++i) sync_folder(*backend, st, alice, "Small" + std::to_string(i));

  // Prefetch passes of 100 missing bodies, each against one UID FETCH of the
  // same bodies in each folder they lie in (where the first sync fetched
  // every body of INBOX ahead, they are the small folders'). Each round takes
  // the next 100 still missing.
  auto connect = [&] {
    return must(imap::connect(server.tls_params(), "secret", server.options()), "c");
  };
  bench::Figures body_floor, prefetch_time, prefetch_storing, prefetch_ratio, prefetch_first,
      prefetch_last, prefetch_calls;
  size_t prefetched = 0, prefetch_folders = 0, prefetch_asked = 0;
  std::vector<std::string> prefetch_lines;
  for (int r = 0; r < round_count; ++r) {
    auto missing = must(store::messages_missing_body(st, alice.id, 100), "missing bodies");
    if (missing.empty()) break;
    std::map<std::string, std::vector<uint32_t>> missing_uids;
    for (const auto& id : missing)
      if (auto ref = imap::parse_message_id(id)) missing_uids[ref->folder].push_back(ref->uid);
    double floor_ms = 0;
    {
      imap::ImapSession s = connect();
      t = Clock::now();
      for (const auto& [folder, uids] : missing_uids) {
        must(imap::select_folder(s, folder), "select");
        for (const auto& set : imap::uid_sets(uids))
          must(s.client.command("UID FETCH " + set + " (UID BODY.PEEK[])"), "fetch bodies");
      }
      floor_ms = ms_since(t);
    }
    commands->take();
    t = Clock::now();
    PrefetchTimes times;
    size_t stored = prefetch_pass(*backend, st, alice, missing, times);
    const double pass_ms = ms_since(t);
    auto lines = commands->take();
    const size_t sent = lines.size(), logins = starting_with(lines, "LOGIN"),
                 authenticates = starting_with(lines, "AUTHENTICATE");
    if (r == 0) {
      prefetched = stored;
      prefetch_asked = missing.size();
      prefetch_folders = missing_uids.size();
      prefetch_lines = std::move(lines);
    }
    body_floor.add(floor_ms);
    prefetch_time.add(pass_ms);
    prefetch_storing.add(times.storing_ms);
    prefetch_first.add(times.first_ms);
    prefetch_last.add(times.last_ms);
    prefetch_calls.add(static_cast<double>(times.calls));
    std::printf(
        "  round: prefetch floor %.1f ms, pass %.1f ms (%.2fx), storing %.1f ms, groups handed "
        "over from %.1f ms to %.1f ms in %zu calls; %zu commands (%zu LOGIN, %zu "
        "AUTHENTICATE), load %s\n",
        floor_ms, pass_ms, pass_ms / floor_ms, times.storing_ms, times.first_ms, times.last_ms,
        times.calls, sent, logins, authenticates, bench::load_average().c_str());
    std::fflush(stdout);
    prefetch_ratio.add(pass_ms / floor_ms);
  }

  // What the server takes to open INBOX again on a connection that had it
  // open before (as the pass's connection has), beside a new connection's
  // first SELECT (as the floor's is).
  bench::Figures reopen_select, first_select;
  {
    imap::ImapSession kept = connect();
    must(imap::select_folder(kept, "INBOX"), "select");
    for (int r = 0; r < round_count; ++r) {
      must(imap::select_folder(kept, "Small0"), "select");
      t = Clock::now();
      must(imap::select_folder(kept, "INBOX"), "select");
      reopen_select.add(ms_since(t));
      imap::ImapSession fresh = connect();
      t = Clock::now();
      must(imap::select_folder(fresh, "INBOX"), "select");
      first_select.add(ms_since(t));
    }
  }

  t = Clock::now();
  for (int i = 0; i < 10; ++i) sync_folder(*backend, st, alice, "Small" + std::to_string(i));
  const double unchanged_ms = ms_since(t);
  auto unchanged_lines = commands->take();

  const std::vector<std::string> pass_folders = [] {
    std::vector<std::string> names{"INBOX"};
    for (int i = 0; i < 10; ++i) names.push_back("Small" + std::to_string(i));
    return names;
  }();
  auto pass_over = [&](imap::ImapBackend& b) {
    auto started = Clock::now();
    for (const auto& name : pass_folders) sync_folder(b, st, alice, name);
    return ms_since(started);
  };
  // An unchanged pass over INBOX and the small folders beside mbsync's
  // unchanged pull of the same folders, in alternating rounds. mbsync's
  // figure is a whole process: start, connect, TLS, sign-in, each folder.
  // Ours twice: on the running backend's open connection (a pass of a
  // service that runs), and on a new backend that connects and signs in
  // first (what a pass costs a service process once its part is loaded).
  bench::Figures warm_pass, cold_pass, mbsync_unchanged, warm_ratio, cold_ratio;
  std::optional<std::string> unchanged_command;
  imap::testing::TempDir unchanged_dir;
  if (on_path("mbsync")) {
    unchanged_command = mbsync_setup(server, unchanged_dir.path(), "INBOX Small*");
    if (unchanged_command && !mbsync_run(*unchanged_command)) unchanged_command.reset();
    if (!unchanged_command) std::fprintf(stderr, "mbsync failed\n");
  }
  size_t pass_commands = 0;
  // What the passes read and open: the password file, unchanged since it
  // was last read, not again; the cache no more (the backend works on the
  // caller's connection).
  const std::string secrets_file = dir.path() + "/" + imap::kSecretsFile;
  const size_t reads_before = secrets::file_reads(secrets_file);
  const size_t opens_before = store::sql::Database::opens(st.path());
  for (int r = 0; r < round_count; ++r) {
    commands->take();
    const double warm = pass_over(*backend);
    pass_commands = commands->take().size();
    auto fresh = imap::ImapBackend::create(dir.path(), options);
    const double cold = pass_over(*fresh);
    warm_pass.add(warm);
    cold_pass.add(cold);
    std::printf("  round: unchanged pass %.1f ms, with connecting %.1f ms", warm, cold);
    if (unchanged_command) {
      if (auto m = mbsync_run(*unchanged_command)) {
        mbsync_unchanged.add(*m);
        warm_ratio.add(warm / *m);
        cold_ratio.add(cold / *m);
        std::printf(", mbsync %.1f ms (%.2fx, %.2fx)", *m, warm / *m, cold / *m);
      }
    }
    std::printf(", load %s\n", bench::load_average().c_str());
    std::fflush(stdout);
  }
  commands->take();
  const size_t pass_secret_reads = secrets::file_reads(secrets_file) - reads_before;
  const size_t pass_cache_opens = store::sql::Database::opens(st.path()) - opens_before;

  nine_folder_figures(server, options, messages, round_count);

  (void)backend->list_folders(bob, st);  // connect and sign in outside the timing
  t = Clock::now();
  auto listed = must(backend->list_folders(bob, st), "list bob");
  const double list_ms = ms_since(t);

  bench::Figures floor, first, ratio, storing, mbsync, mbsync_ratio, first_cpu, storing_cpu,
      sync_cpu, waiting, alone, alone_ratio, alone_cpu, floor_bodies, alone_bodies_ratio, hold,
      probe_wait;
  for (const Round& r : rounds) {
    hold.add(r.longest_hold_ms);
    probe_wait.add(r.probe_wait_ms);
    floor.add(r.floor_ms);
    first.add(r.first_ms);
    ratio.add(r.first_ms / r.floor_ms);
    storing.add(r.storing_ms);
    first_cpu.add(r.first_cpu_ms);
    storing_cpu.add(r.storing_cpu_ms);
    sync_cpu.add(r.sync_cpu_ms);
    waiting.add(r.waiting_ms);
    alone.add(r.alone_ms);
    alone_ratio.add(r.alone_ms / r.floor_ms);
    alone_cpu.add(r.alone_cpu_ms);
    floor_bodies.add(r.floor_bodies_ms);
    alone_bodies_ratio.add(r.alone_ms / r.floor_bodies_ms);
    if (r.mbsync_ms) {
      mbsync.add(*r.mbsync_ms);
      mbsync_ratio.add(r.first_ms / *r.mbsync_ms);
    }
  }
  const size_t rows = rounds.back().rows;
  std::printf("%zu rounds, medians (ranges):\n", rounds.size());
  std::printf("plain UID FETCH of %d headers (floor): %.0f ms (%s)\n", messages, floor.median(),
              floor.range().c_str());
  const double first_ms = first.median();
  std::printf(
      "first sync: %zu messages in %.0f ms (%s), %.0f msgs/s, %.2fx the floor (%s) "
      "(target <= 2x)\n",
      rows, first_ms, first.range().c_str(), rows / (first_ms / 1000), ratio.median(),
      ratio.range().c_str());
  std::printf("  of which storing pages with their bodies (on the writer thread): %.0f ms (%s)\n",
              storing.median(), storing.range().c_str());
  std::printf("  CPU of the first sync, all threads: %.0f ms (%s); of the writer: %.0f ms (%s)\n",
              first_cpu.median(), first_cpu.range().c_str(), storing_cpu.median(),
              storing_cpu.range().c_str());
  std::printf(
      "  CPU of the sync thread: %.0f ms (%s); its wait for the writer to take pages: "
      "%.0f ms (%s)\n",
      sync_cpu.median(), sync_cpu.range().c_str(), waiting.median(), waiting.range().c_str());
  std::printf(
      "  longest write-lock hold of one writer transaction: %.0f ms (%s) (target <= 100 ms; "
      "bound %s); longest wait of another connection for the lock: %.0f ms (%s)\n",
      hold.median(), hold.range().c_str(),
      most_held.count() > 0 ? (std::to_string(most_held.count()) + " ms").c_str() : "none",
      probe_wait.median(), probe_wait.range().c_str());
  std::printf(
      "the same sync with its pages dropped (fetching and parsing alone): %.0f ms (%s), "
      "%.2fx the floor (%s); sync thread CPU %.0f ms (%s)\n",
      alone.median(), alone.range().c_str(), alone_ratio.median(), alone_ratio.range().c_str(),
      alone_cpu.median(), alone_cpu.range().c_str());
  std::printf(
      "the floor and a UID FETCH of the bodies the sync fetches ahead: %.0f ms (%s); the sync "
      "with its pages dropped %.2fx it (%s)\n",
      floor_bodies.median(), floor_bodies.range().c_str(), alone_bodies_ratio.median(),
      alone_bodies_ratio.range().c_str());
  if (!mbsync.values.empty())
    std::printf(
        "mbsync pull of the same folder, FSync off: %.0f ms (%s); first sync %.2fx "
        "mbsync (%s) (target <= 1x)\n",
        mbsync.median(), mbsync.range().c_str(), mbsync_ratio.median(),
        mbsync_ratio.range().c_str());
  if (!prefetch_time.values.empty()) {
    std::printf(
        "%zu bodies by a SELECT and one UID FETCH in each of their folders (%zu in the first "
        "round), floor: %.1f ms (%s)\n",
        prefetch_asked, prefetch_folders, body_floor.median(), body_floor.range().c_str());
    std::printf(
        "prefetch pass: %zu bodies stored in %.1f ms (%s), %zu SELECT, %zu UID FETCH in the first "
        "round, %.2fx the floor (%s) (target <= 2x)\n",
        prefetched, prefetch_time.median(), prefetch_time.range().c_str(),
        starting_with(prefetch_lines, "SELECT"), starting_with(prefetch_lines, "UID FETCH"),
        prefetch_ratio.median(), prefetch_ratio.range().c_str());
    std::printf("  of which storing, as the bodies came: %.1f ms (%s)\n", prefetch_storing.median(),
                prefetch_storing.range().c_str());
    std::printf(
        "  the first group handed over at %.1f ms (%s), the last at %.1f ms (%s); %.0f storing "
        "calls (%s)\n",
        prefetch_first.median(), prefetch_first.range().c_str(), prefetch_last.median(),
        prefetch_last.range().c_str(), prefetch_calls.median(), prefetch_calls.range().c_str());
  }
  std::printf(
      "SELECT INBOX on a connection that had it open before: %.1f ms (%s); on a new "
      "connection: %.1f ms (%s)\n",
      reopen_select.median(), reopen_select.range().c_str(), first_select.median(),
      first_select.range().c_str());
  std::printf(
      "unchanged pass over 10 folders: %.1f ms, %zu commands, %zu SELECT (target: one "
      "SELECT per folder)\n",
      unchanged_ms, unchanged_lines.size(), starting_with(unchanged_lines, "SELECT"));
  std::printf(
      "unchanged pass over INBOX and 10 small folders: %.1f ms (%s), %zu commands; with "
      "connecting and signing in: %.1f ms (%s); over these %d passes %zu reads of %s from "
      "disk, %zu cache connections opened\n",
      warm_pass.median(), warm_pass.range().c_str(), pass_commands, cold_pass.median(),
      cold_pass.range().c_str(), 2 * round_count, pass_secret_reads, imap::kSecretsFile,
      pass_cache_opens);
  if (!mbsync_unchanged.values.empty())
    std::printf(
        "mbsync unchanged pull of the same folders: %.1f ms (%s); unchanged pass %.2fx "
        "mbsync (%s), with connecting %.2fx (%s) (target <= 0.5x)\n",
        mbsync_unchanged.median(), mbsync_unchanged.range().c_str(), warm_ratio.median(),
        warm_ratio.range().c_str(), cold_ratio.median(), cold_ratio.range().c_str());
  std::printf("folder list of %zu folders: %.1f ms\n", listed.size(), list_ms);
  imap::set_default_key_store(nullptr);
  return 0;
}
