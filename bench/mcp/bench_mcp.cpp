// Figures for the MCP server. First whole processes, as an agent host starts
// them: `tamsivane --help`, and `tamsivane mcp` answering initialize and one
// search_messages, beside `notmuch search --limit=25` for the same query on
// the same mail, nine queries (when notmuch is installed; the benchmark
// indexes its own copy of the corpus). Then, through one server's
// stdin/stdout loop over the cache: the first answer after start, search
// calls, reading one message and listing a folder (per call), and the
// server's resident memory afterwards.
//
//   bench_mcp [messages] [path of tamsivane, or ""] [folder to keep the corpus in]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench_common.hpp"
#include "notmuch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"

extern char** environ;

namespace {

using bench::Clock;
using bench::ms_since;
using bench::must;
using bench::notmuch_environment;
using bench::notmuch_installed;
using bench::run_to_end;
using bench::seconds_since;
using bench::write_mail_file;

void fill(const store::Store& db, size_t total, const std::string& maildir) {
  std::mt19937_64 rng(20261215);
  const char* words[] = {"project", "meeting", "update", "review", "invoice", "travel",
                         "budget",  "launch",  "design", "vendor", "payroll", "audit"};
  std::uniform_int_distribution<int> word(0, 11), percent(0, 99), person(0, 1999);
  auto text = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += words[word(rng)];
      out += std::to_string(percent(rng));
    }
    return out;
  };
  const int64_t mailbox =
      must(store::add_mailbox(db, "bench@example.com", "Bench", store::MailboxKind::Primary, 0),
           "mailbox");
  std::vector<store::Folder> folders;
  const char* names[] = {"inbox", "sentitems", "archive", "deleteditems"};
  for (int f = 0; f < 4; ++f) {
    store::Folder folder;
    folder.id = std::string("bench-") + names[f];
    folder.mailbox_id = mailbox;
    folder.name = names[f];
    folder.well_known = names[f];
    folders.push_back(folder);
  }
  must(store::sync_folders(db, mailbox, folders), "folders");
  const int64_t now = store::unix_now();
  std::vector<store::Message> made;
  made.reserve(total);
  for (size_t i = 0; i < total; ++i) {
    store::Message m;
    m.id = "bench-" + std::to_string(i);
    m.mailbox_id = mailbox;
    m.folder_id = folders[i % 10 < 7 ? 0 : 1 + i % 3].id;
    m.conversation_id = "conv-" + std::to_string(i / 3);
    m.subject = text(6);
    const std::string p = std::to_string(person(rng));
    m.from_name = "Person " + p;
    m.from_addr = "person" + p + "@corp.example";
    m.to = {{"Bench", "bench@example.com"}};
    m.received = now - static_cast<int64_t>(total - i) * 300;
    m.preview = text(20);
    m.is_read = percent(rng) < 80;
    // A word of three messages, outside the random text (which it leaves as
    // it was).
    if (i == total / 10 || i == total / 2 || i + 3 == total) m.preview += " quokka";
    if (!maildir.empty()) write_mail_file(maildir, i, m, m.preview);
    made.push_back(std::move(m));
  }
  // Stored as a first sync stores them: folder after folder, each newest
  // first in pages of 100, so the newest mail gets the lowest row ids.
  std::stable_sort(made.begin(), made.end(), [](const store::Message& a, const store::Message& b) {
    if (a.folder_id != b.folder_id) return a.folder_id < b.folder_id;
    return a.received > b.received;
  });
  std::vector<store::Message> page;
  for (size_t i = 0; i < made.size(); ++i) {
    page.push_back(std::move(made[i]));
    if (page.size() == 100 || i + 1 == made.size()) {
      must(store::upsert_messages(db, page), "messages");
      page.clear();
    }
  }
  for (size_t i = total; i-- > total - 200 && i < total;) {
    store::MessageBody body;
    body.message_id = "bench-" + std::to_string(i);
    body.is_html = true;
    body.content = "<p>Hello,</p><table><tr><th>Item</th><th>Cost</th></tr><tr><td>" + text(3) +
                   "</td><td>12.50</td></tr></table><p>" + text(200) +
                   "</p><p>Reference INV-2026-0042</p>";
    body.text = text(200);
    must(store::put_body(db, body), "body");
  }
  for (const auto& f : folders) must(store::recount_folder(db, f.id), "recount");
}

// The server as a child process with pipes on both ends.
class Server {
 public:
  Server(const std::string& program, const std::string& data_dir) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string env_dir = "TAMSIVANE_DATA_DIR=" + data_dir;
    std::string env_tz = "TZ=UTC";
    char* envp[] = {env_dir.data(), env_tz.data(), nullptr};
    std::string arg0 = program, arg1 = "mcp";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    started_ = Clock::now();
    if (::posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, envp) != 0) {
      std::perror("spawn");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Server() {
    ::close(to_);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    ::close(from_);
  }
  Clock::time_point started() const { return started_; }

  std::string ask(const std::string& line) {
    std::string l = line + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::exit(1);
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string answer = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return answer;
      }
      char chunk[65536];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) {
        std::fprintf(stderr, "the server ended\n");
        std::exit(1);
      }
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }

  long rss_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  std::string buf_;
  Clock::time_point started_;
};

struct Figure {
  double median = 0, p90 = 0;
};

template <class Fn>
std::optional<Figure> repeat(int runs, Fn once) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const double one = once();
    if (one < 0) return std::nullopt;
    ms.push_back(one);
  }
  std::sort(ms.begin(), ms.end());
  return Figure{ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

// A rare word, a sender, two conditions, and a common word that matches
// nearly every message.
constexpr const char* kQueries[] = {"payroll42", "from:person12", "subject:review is:unread",
                                    "invoice"};

std::string tool_call(int id, const std::string& name, const std::string& args) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
         ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + name + "\",\"arguments\":" + args +
         "}}";
}

void report(Server& server, const char* what, double target_ms,
            const std::vector<std::string>& calls) {
  std::vector<double> ms;
  size_t bytes = 0;
  for (const auto& c : calls) {
    auto start = Clock::now();
    std::string answer = server.ask(c);
    ms.push_back(ms_since(start));
    bytes = answer.size();
    if (answer.find("\"isError\":true") != std::string::npos) {
      std::fprintf(stderr, "%s failed: %s\n", what, answer.c_str());
      std::exit(1);
    }
  }
  const double first = ms.front();
  std::sort(ms.begin(), ms.end());
  std::printf(
      "%-36s median %7.3f ms  p90 %7.3f ms  first %7.3f ms  (%zu-byte answer; target <= %g ms)\n",
      what, ms[ms.size() / 2], ms[ms.size() * 9 / 10], first, bytes, target_ms);
}

// A phrase of six words from the newest message's subject, its last word
// cut to its letters, so that the server reads it as a prefix of some
// thousand words ("travel" of "travel37"), as a phrase being typed is
// read; notmuch, whose phrases take no prefix, gets the whole word.
struct Phrase {
  std::string ours, notmuch;
};
Phrase newest_subject_phrase(const std::string& dir, size_t total) {
  store::Store db = must(store::open(dir + "/cache-demo.db"), "open");
  auto stmt = must(db.db().prepare("SELECT subject FROM messages WHERE id=?"), "subject");
  must(stmt.bind(1, "bench-" + std::to_string(total - 1)), "bind");
  if (!must(stmt.step(), "subject")) {
    std::fprintf(stderr, "the newest message is missing\n");
    std::exit(1);
  }
  const std::string subject = must(stmt.text(0), "subject");
  std::string cut = subject;
  while (!cut.empty() && cut.back() >= '0' && cut.back() <= '9') cut.pop_back();
  return {"\\\"" + cut + "\\\"", "\"" + subject + "\""};
}

// How long opening the cache takes a short-lived reader (the server's open),
// and its first statement, which reads the schema.
// Beside it, the same with the checks an open made of every file before it
// found the schema's stamp there (the names the schema creates, each added
// column, the merge settings), run after the open.
void short_lived_open(const std::string& dir) {
  for (const bool checks : {false, true}) {
    std::vector<double> ms;
    for (int i = 0; i < 51; ++i) {
      auto start = Clock::now();
      store::Store db =
          must(store::open(dir + "/cache-demo.db", store::kShortLivedReads), "open");
      auto stmt = must(db.db().prepare("SELECT count(*) FROM folders"), "first statement");
      must(stmt.step(), "first statement");
      if (checks) {
        auto names = must(db.db().prepare("SELECT name FROM sqlite_schema"), "names");
        while (must(names.step(), "names")) {
        }
        for (const store::AddedColumn& c : store::added_columns()) {
          auto look =
              must(db.db().prepare("SELECT 1 FROM pragma_table_info(?) WHERE name=?"), "column");
          must(look.bind_all(std::string_view(c.table), std::string_view(c.name)), "column");
          must(look.step(), "column");
        }
        auto merge = must(db.db().prepare("SELECT count(*) FROM msg_fts_config WHERE "
                                          "(k='automerge' AND v=8) OR (k='crisismerge' AND v=32)"),
                          "merge settings");
        must(merge.step(), "merge settings");
      }
      ms.push_back(ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s median %7.3f ms  (range %.3f – %.3f)\n",
                checks ? "  with the checks it skips" : "open: short-lived reader + 1 read",
                ms[ms.size() / 2], ms.front(), ms.back());
  }
}

void whole_processes(const std::string& program, const std::string& dir, bool with_notmuch,
                     const Phrase& phrase) {
  const std::vector<std::string> env = {"TAMSIVANE_DATA_DIR=" + dir, "TZ=UTC"};
  if (auto help = repeat(201, [&] { return run_to_end({program, "--help"}, env); }))
    std::printf("%-36s median %7.3f ms  p90 %7.3f ms  (target <= 10 ms)\n",
                "process: tamsivane --help", help->median, help->p90);

  std::optional<std::vector<std::string>> notmuch_env;
  if (with_notmuch) notmuch_env = notmuch_environment(dir);
  // Each query in the server's syntax beside notmuch's for the same mail
  // (the server matches every word as a prefix; notmuch only when asked).
  const struct {
    std::string ours;
    std::string notmuch;
  } queries[] = {
      {"payroll42", "payroll42"},
      {"invoice", "invoice*"},
      {"from:person12", "from:person12"},
      {"subject:review", "subject:review*"},
      {"meeting budget", "meeting* and budget*"},
      {"audit7 vendor", "audit7* and vendor*"},
      {"launch55", "launch55"},
      {"quokka", "quokka"},
      {phrase.ours, phrase.notmuch},
  };
  std::vector<double> ratios;
  std::printf("%-36s %s\n", "load average (1 / 5 min)", bench::load_average().c_str());
  for (const auto& q : queries) {
    const char* word = q.ours.c_str();
    // As a host runs it: start, initialize, one search, close stdin, exit.
    // Where a process's time goes: up to the answer to initialize (start,
    // loading the part, opening the cache), the search call, and from
    // closing its input to its end (closing the cache, exit).
    std::vector<double> started, searched, ended;
    auto mcp = repeat(31, [&] {
      auto start = Clock::now();
      Clock::time_point initialized, answered;
      {
        Server server(program, dir);
        server.ask(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
        initialized = Clock::now();
        std::string answer = server.ask(
            tool_call(1, "search_messages", std::string("{\"query\":\"") + word + "\"}"));
        answered = Clock::now();
        if (answer.find("\"isError\":true") != std::string::npos) return -1.0;
      }
      started.push_back(std::chrono::duration<double, std::milli>(initialized - start).count());
      searched.push_back(std::chrono::duration<double, std::milli>(answered - initialized).count());
      ended.push_back(ms_since(answered));
      return ms_since(start);
    });
    if (!mcp) {
      std::fprintf(stderr, "tamsivane mcp failed\n");
      std::exit(1);
    }
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("%-36s median %7.3f ms  p90 %7.3f ms  (start %.3f, search %.3f, end %.3f)\n",
                ("process: mcp initialize+search \"" + std::string(word) + "\"").c_str(),
                mcp->median, mcp->p90, median(started), median(searched), median(ended));
    if (!notmuch_env) {
      std::printf("%-36s reference missing (%s)\n", "process: notmuch search --limit=25",
                  with_notmuch ? "notmuch couldn't index the corpus" : "notmuch is not installed");
      continue;
    }
    auto reference = repeat(31, [&] {
      return run_to_end({"notmuch", "search", "--limit=25", q.notmuch}, *notmuch_env);
    });
    if (!reference) {
      std::printf("%-36s reference failed\n", "process: notmuch search --limit=25");
      continue;
    }
    std::printf("%-36s median %7.3f ms  p90 %7.3f ms\n",
                ("process: notmuch search \"" + q.notmuch + "\"").c_str(),
                reference->median, reference->p90);
    ratios.push_back(mcp->median / reference->median);
    std::printf("%-36s %7.2fx  (target <= 0.5x)\n",
                ("  mcp / notmuch \"" + std::string(word) + "\"").c_str(), ratios.back());
  }
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-36s %.2fx – %.2fx over %zu queries (target <= 0.5x each)\n", "  mcp / notmuch",
                ratios.front(), ratios.back(), ratios.size());
  }
  std::printf("%-36s %s\n", "load average (1 / 5 min)", bench::load_average().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::stoul(argv[1]) : 100000;
  const std::string program = argc > 2 && *argv[2] ? argv[2] : TAMSIVANE_PROGRAM;
  // A kept folder holds the corpus (and notmuch's index of it) between runs:
  // indexing 100,000 messages with notmuch takes minutes.
  const bool kept = argc > 3;
  std::string dir =
      kept ? argv[3] : std::filesystem::temp_directory_path().string() + "/bench-mcp-XXXXXX";
  if (kept ? (std::filesystem::create_directories(dir), false) : !mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const bool with_notmuch = notmuch_installed();
  // "-2": the corpus with its word of three messages.
  const std::string filled_mark = dir + "/filled-2-" + std::to_string(total);
  if (!std::filesystem::exists(filled_mark)) {
    if (kept && !std::filesystem::is_empty(dir)) {
      std::fprintf(stderr, "%s: not empty and holds no corpus of %zu messages\n", dir.c_str(),
                   total);
      return 1;
    }
    const std::string maildir = with_notmuch ? dir + "/mail" : std::string();
    for (const char* sub : {"", "/mail", "/mail/cur", "/mail/new", "/mail/tmp"})
      std::filesystem::create_directories(dir + sub);
    store::Store db = must(store::open(dir + "/cache-demo.db"), "open");
    auto start = Clock::now();
    fill(db, total, maildir);
    std::printf("cache of %zu messages filled in %.1f s\n", total, ms_since(start) / 1000);
  }
  short_lived_open(dir);
  const Phrase phrase = newest_subject_phrase(dir, total);
  whole_processes(program, dir, with_notmuch, phrase);

  {
    Server server(program, dir);
    server.ask(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    std::printf("%-36s %7.3f ms  (target <= 50 ms)\n", "first answer after start",
                ms_since(server.started()));

    const int runs = 101;
    std::vector<std::string> reads, lists;
    for (int i = 0; i < runs; ++i) {
      reads.push_back(tool_call(i, "get_message",
                                "{\"id\":\"bench-" + std::to_string(total - 1 - i % 200) + "\"}"));
      lists.push_back(tool_call(
          i, "list_messages",
          "{\"folder_id\":\"bench-inbox\",\"offset\":" + std::to_string((i % 5) * 25) + "}"));
    }
    // A rare word, a sender, two conditions, and a common word that matches
    // nearly every message.
    for (const char* query :
         {"payroll42", "from:person12", "subject:review is:unread", "invoice"}) {
      std::vector<std::string> searches;
      for (int i = 0; i < runs; ++i)
        searches.push_back(
            tool_call(i, "search_messages", std::string("{\"query\":\"") + query + "\"}"));
      report(server, ("search_messages \"" + std::string(query) + "\"").c_str(), 10, searches);
    }
    report(server, "get_message (HTML body)", 10, reads);
    report(server, "list_messages (folder page of 25)", 10, lists);
    std::printf("%-36s %7.1f MB  (target < 100 MB)\n", "server resident memory",
                static_cast<double>(server.rss_kb()) / 1024);
  }
  {
    // The same searches straight from the store, to tell the server's own
    // share of a search call from the store's.
    store::Store db = must(store::open(dir + "/cache-demo.db"), "open");
    std::vector<std::string> alone(std::begin(kQueries), std::end(kQueries));
    alone.push_back("quokka");
    std::string unescaped = phrase.ours;  // without the JSON escapes
    unescaped.erase(std::remove(unescaped.begin(), unescaped.end(), '\\'), unescaped.end());
    alone.push_back(unescaped);
    for (const std::string& query : alone) {
      std::vector<double> ms;
      for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        model::ListSource source{model::ListSource::Search{query, {}, {}}};
        must(store::list_messages(db, source, false, 26), "search");
        ms.push_back(ms_since(start));
      }
      std::sort(ms.begin(), ms.end());
      std::printf("%-36s median %7.3f ms\n",
                  ("  store alone \"" + std::string(query) + "\"").c_str(), ms[ms.size() / 2]);
    }
  }
  if (kept)
    std::ofstream{filled_mark};
  else
    std::filesystem::remove_all(dir);
  return 0;
}
