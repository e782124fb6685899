// An unchanged IMAP re-sync as a whole process: `tamsivane service run` from
// its start until the mailbox's last-sync time is written, beside mbsync's
// unchanged pull of the same folder (also a whole process), in alternating
// rounds, against a private Dovecot.
//
//   bench_service_resync [messages] [--rounds N] [--program PATH] [--starts N]
//                        [--output FILE] [--compare PATH]
//
// The cache is in the state a user's is after a few passes: the first sync
// runs in this process with a prefetch large enough to store every body, so
// the service's pass has no body left to fetch (the figures print how many
// are missing, which must be 0). The program's start alone is timed too:
// `tamsivane service` with no word loads the service part, sets up the
// TLS trust and answers its usage (--starts runs, 50 unless told). The
// service's output goes to FILE where --output names one. --compare runs
// another build of the program in the same rounds, for telling a change's
// effect from the machine's load.
//
// Needs root and dovecot-imapd; mbsync (isync) on PATH for the ratio.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "engine/engine.hpp"
#include "engine/sync.hpp"
#include "imap/backend.hpp"
#include "imap/commands.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

extern char** environ;

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;
using imap::testing::Dovecot;

// Mail of the usual mix: plain or HTML bodies of 1 to 30 KB, a thread now
// and then, arrival times over the last year.
std::string message(std::mt19937& rng, int n) {
  static const char* words[] = {"quarterly", "report", "meeting", "budget",  "review",
                                "draft",     "invoice", "travel", "update",  "project",
                                "launch",    "notes",   "team",   "contract"};
  auto word = [&] { return words[rng() % (sizeof(words) / sizeof(words[0]))]; };
  std::string subject;
  for (int i = 0, k = 3 + int(rng() % 5); i < k; ++i) subject += std::string(i ? " " : "") + word();
  std::string msg = "From: Sender <sender" + std::to_string(rng() % 300) +
                    "@example.com>\r\nTo: Alice <alice@example.com>\r\nSubject: " + subject +
                    "\r\nMessage-ID: <resync" + std::to_string(n) + "@example.com>\r\n";
  if (n > 0 && rng() % 4 == 0)
    msg += "In-Reply-To: <resync" + std::to_string(rng() % n) + "@example.com>\r\n";
  msg += "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  std::string text;
  for (size_t want = 1000 + rng() % 29000; text.size() < want;) {
    text += word();
    text += text.size() % 70 < 10 ? "\r\n" : " ";
  }
  if (rng() % 2)
    return msg + "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
           "</p></body></html>\r\n";
  return msg + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n";
}

std::string internal_date(std::mt19937& rng) {
  std::time_t t = std::time(nullptr) - std::time_t(rng() % (365 * 86400));
  char buf[64];
  std::strftime(buf, sizeof buf, "\"%d-%b-%Y %H:%M:%S +0000\"", std::gmtime(&t));
  return buf;
}

void fill_inbox(imap::ImapSession& s, int count, std::mt19937& rng) {
  for (int done = 0; done < count;) {
    const int batch = std::min(500, count - done);
    std::vector<std::string> pieces, literals;
    for (int i = 0; i < batch; ++i) {
      pieces.push_back(std::string(i == 0 ? "APPEND INBOX" : "") + " () " + internal_date(rng) +
                       " ");
      literals.push_back(message(rng, done + i));
    }
    pieces.push_back("");
    must(s.client.command_with_literals(pieces, literals), "append");
    done += batch;
  }
}

store::Mailbox file_account(store::Store& st, const std::string& dir, const Dovecot& server) {
  imap::Account a = imap::preset_account("imap", "alice@example.com", "", false);
  imap::ServerParams p = server.tls_params();
  a.imap_host = p.host;
  a.imap_port = p.port;
  a.imap_security = "tls";
  a.username = "alice";
  must(imap::save_account(st, "alice@example.com", a), "save account");
  must(imap::set_account_password(dir, "alice@example.com", "secret"), "password");
  const int64_t id =
      must(store::add_mailbox(st, "alice@example.com", "alice", store::MailboxKind::Imap, 0),
           "mailbox");
  return **store::get_mailbox(st, id);
}

// The first sync, in this process, every body fetched ahead.
void first_sync(const Dovecot& server, const std::string& dir, const std::string& cache,
                const store::Mailbox& mailbox, int messages) {
  imap::BackendOptions options;
  options.connect = server.options();
  auto [events_tx, events_rx] = util::make_channel<engine::EngineEvent>();
  engine::Options engine_options;
  engine_options.prefetch_limit = size_t(messages) + 100;
  engine_options.data_dir = dir;
  engine::Engine engine{events_tx,
                        {},
                        {},
                        must(store::open(cache), "open cache"),
                        std::make_shared<std::atomic<bool>>(false),
                        imap::ImapBackend::create(dir, options),
                        std::make_shared<const engine::Repaint>([] {}),
                        nullptr,
                        std::make_shared<const engine::Options>(engine_options),
                        std::make_shared<const engine::Services>()};
  engine::sync_mailbox(engine, mailbox, false);
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& x : extra)
      if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0) replaced = true;
    if (!replaced) out.emplace_back(*e);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& output) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LastSync {
 public:
  LastSync(store::Store& st, int64_t mailbox) : st_(st), mailbox_(mailbox) {}
  void clear() {
    must(st_.db().exec("UPDATE mailboxes SET last_sync=NULL, last_error=NULL WHERE id=" +
                       std::to_string(mailbox_)),
         "clear last sync");
  }
  bool written() {
    auto m = must(store::get_mailbox(st_, mailbox_), "mailbox");
    return m && m->last_sync.has_value();
  }
  std::optional<std::string> error() {
    auto m = must(store::get_mailbox(st_, mailbox_), "mailbox");
    if (m && m->last_error) return *m->last_error;
    return std::nullopt;
  }

 private:
  store::Store& st_;
  int64_t mailbox_;
};

// One service run: from the spawn until the last-sync time is written (or
// nothing after 60 s); the process is then stopped outside the timing.
std::optional<double> service_pass(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env, const std::string& log,
                                   LastSync& last) {
  last.clear();
  {
    // The spawn's monotonic time beside the program's own output, for
    // lining up a trace of its steps.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    std::snprintf(line, sizeof line, "spawned at %ld.%06ld\n", static_cast<long>(now.tv_sec),
                  static_cast<long>(now.tv_nsec / 1000));
    std::ofstream(log, std::ios::app) << line;
  }
  const auto started = Clock::now();
  const pid_t pid = spawn(args, env, log);
  if (pid < 0) return std::nullopt;
  std::optional<double> took;
  while (ms_since(started) < 60'000) {
    if (last.written()) {
      took = ms_since(started);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ::kill(pid, SIGTERM);
  wait_for(pid);
  if (auto e = last.error()) {
    std::fprintf(stderr, "the pass failed: %s\n", e->c_str());
    return std::nullopt;
  }
  return took;
}

std::optional<std::string> mbsync_setup(const Dovecot& server, const std::string& dir) {
  const std::string config = dir + "/mbsyncrc";
  {
    std::ofstream out(config);
    out << "FSync no\n\nIMAPAccount bench\nHost localhost\nPort " << server.imaps_port()
        << "\nUser alice\nPass secret\nSSLType IMAPS\nCertificateFile " << server.ca().ca()
        << "\n\nIMAPStore far\nAccount bench\n\nMaildirStore near\nPath " << dir
        << "/maildir/\nInbox " << dir
        << "/maildir/INBOX\n\nChannel bench\nFar :far:\nNear :near:\nPatterns INBOX\nCreate "
           "Near\nSync Pull\nSyncState *\n";
  }
  if (!imap::testing::run("mkdir -p '" + dir + "/maildir'")) return std::nullopt;
  return "mbsync -q -c '" + config + "' bench";
}

std::optional<double> timed_shell(const std::string& command) {
  const auto started = Clock::now();
  if (!imap::testing::run(command)) return std::nullopt;
  return ms_since(started);
}

std::string default_program(const char* self) {
  // bench/imap/ under the build folder, the program under src/main/.
  std::string dir = self;
  dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/') + 1);
  return dir + "../../src/main/tamsivane";
}

}  // namespace

int main(int argc, char** argv) {
  int messages = 10'000, rounds = 5, starts = 50;
  std::string program = default_program(argv[0]);
  std::string output, compare;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc)
      starts = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
      program = argv[++i];
    else if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc)
      output = argv[++i];
    else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc)
      compare = argv[++i];
    else
      messages = std::max(1, std::atoi(argv[i]));
  }
  if (!Dovecot::can_run()) {
    std::fprintf(stderr, "bench_service_resync needs root and dovecot-imapd\n");
    return 1;
  }
  if (::access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no program at %s (--program)\n", program.c_str());
    return 1;
  }
  Dovecot server;
  if (!server.running()) {
    std::fprintf(stderr, "Dovecot didn't start:\n%s\n", server.log().c_str());
    return 1;
  }
  std::mt19937 rng(42);
  auto t = Clock::now();
  {
    imap::ImapSession alice = server.admin();
    fill_inbox(alice, messages, rng);
  }
  imap::testing::TempDir dir;
  imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
  const std::string cache = dir.path() + "/cache-demo.db";
  store::Store st = must(store::open(cache), "open cache");
  const store::Mailbox alice = file_account(st, dir.path(), server);
  first_sync(server, dir.path(), cache, alice, messages);
  std::printf("set-up: %d messages in INBOX, first sync with every body (%.1f s)\n", messages,
              ms_since(t) / 1000);

  const std::vector<std::string> env = environment_with(
      {"TAMSIVANE_DATA_DIR=" + dir.path(), "TAMSIVANE_TEST_CA=" + server.ca().ca()});
  const std::string log = output.empty() ? dir.path() + "/bench-output.txt" : output;
  const std::vector<std::string> service{program, "service", "run"};
  const std::vector<std::string> other{compare, "service", "run"};
  LastSync last(st, alice.id);
  // Two passes outside the timing: whatever a service's first start does
  // once (its own files, a first folder list) is done before the rounds.
  for (int i = 0; i < 2; ++i)
    if (!service_pass(service, env, log, last)) {
      std::fprintf(stderr, "the service's pass didn't end; its output:\n");
      imap::testing::run("tail -n 20 '" + log + "' >&2");
      return 1;
    }
  const int64_t missing = must(store::count_missing_bodies(st), "missing bodies");

  std::optional<std::string> mbsync;
  imap::testing::TempDir mbsync_dir;
  if (imap::testing::run("command -v mbsync >/dev/null 2>&1")) {
    mbsync = mbsync_setup(server, mbsync_dir.path());
    if (mbsync && !timed_shell(*mbsync)) mbsync.reset();  // the first, full pull
    if (!mbsync) std::fprintf(stderr, "mbsync failed\n");
  }

  if (!compare.empty() && !service_pass(other, env, log, last)) {
    std::fprintf(stderr, "the compared program's pass didn't end\n");
    return 1;
  }
  bench::Figures ours, theirs, ratio, compared, compared_ratio;
  for (int r = 0; r < rounds; ++r) {
    // Every other round the compared program goes first, so that neither
    // is always the one that follows the other.
    std::optional<double> other_pass;
    const bool other_first = !compare.empty() && r % 2 == 1;
    if (other_first) other_pass = service_pass(other, env, log, last);
    auto pass = service_pass(service, env, log, last);
    if (!pass) {
      std::fprintf(stderr, "a timed pass failed\n");
      return 1;
    }
    ours.add(*pass);
    if (!compare.empty() && !other_first) other_pass = service_pass(other, env, log, last);
    std::printf("  round: service run %.1f ms", *pass);
    if (other_pass) {
      compared.add(*other_pass);
      std::printf(", compared %.1f ms", *other_pass);
    }
    if (mbsync) {
      if (auto m = timed_shell(*mbsync)) {
        theirs.add(*m);
        ratio.add(*pass / *m);
        if (other_pass) compared_ratio.add(*other_pass / *m);
        std::printf(", mbsync %.1f ms (%.2fx)", *m, *pass / *m);
      }
    }
    std::printf(", load %s\n", bench::load_average().c_str());
    std::fflush(stdout);
  }

  // The start alone: the part loaded, the trust set up, the usage answered.
  bench::Figures start, compared_start;
  const std::vector<std::string> usage{program, "service"};
  const std::vector<std::string> other_usage{compare, "service"};
  auto time_start = [&](const std::vector<std::string>& args) -> std::optional<double> {
    const auto s = Clock::now();
    const pid_t pid = spawn(args, env, "/dev/null");
    if (pid < 0) return std::nullopt;
    wait_for(pid);
    return ms_since(s);
  };
  for (int i = 0; i < starts; ++i) {
    if (auto t = time_start(usage)) start.add(*t);
    if (compare.empty()) continue;
    if (auto t = time_start(other_usage)) compared_start.add(*t);
  }

  std::printf("unchanged re-sync of %d messages as a process (bodies missing from the cache: %lld)\n",
              messages, static_cast<long long>(missing));
  std::printf("  service run until the last-sync time is written: %.1f ms (%s)\n", ours.median(),
              ours.range().c_str());
  if (!theirs.values.empty())
    std::printf(
        "  mbsync unchanged pull of INBOX: %.1f ms (%s); service %.2fx mbsync (%s) (target <= "
        "0.3x)\n",
        theirs.median(), theirs.range().c_str(), ratio.median(), ratio.range().c_str());
  if (!compared.values.empty()) {
    std::printf("  the compared program (%s): %.1f ms (%s)", compare.c_str(), compared.median(),
                compared.range().c_str());
    if (!compared_ratio.values.empty())
      std::printf("; %.2fx mbsync (%s)", compared_ratio.median(), compared_ratio.range().c_str());
    std::printf("\n");
  }
  if (!start.values.empty())
    std::printf("  start alone (`tamsivane service`, %zu runs): %.1f ms (%s)\n",
                start.values.size(), start.median(), start.range().c_str());
  if (!compared_start.values.empty())
    std::printf("  start alone of the compared program: %.1f ms (%s)\n", compared_start.median(),
                compared_start.range().c_str());
  std::printf("  load %s\n", bench::load_average().c_str());
  imap::set_default_key_store(nullptr);
  return 0;
}
