// A Microsoft 365 mailbox of 10,000 messages in one folder on an in-process
// TLS fake with its delta pages rendered in advance: the first sync into a
// fresh cache through the engine's page store (until every page is
// committed, and until the writer's log is copied and emptied after that),
// beside the floor of fetching the same pages with the same HTTP client; an
// unchanged pass from the stored delta link; the first sync's pages
// fetched, parsed and mapped but dropped (the sync side alone); a 300-folder
// tree with its well-known batch; and, where nghttpx is installed, the first
// sync once more over HTTP/2 through it.
#include "mailbox_sync.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "engine/page_writer.hpp"
#include "engine/sync.hpp"
#include "graph_backend/mail_sync.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace bench_graph {

namespace {

constexpr int kMessages = 10'000;
constexpr int kPageSize = 200;
constexpr int kPages = kMessages / kPageSize;
constexpr int kFolders = 300;
constexpr int kRounds = 5;
const std::string kFolder =
    "AAMkADQ0ZjM4YjA1LTk3NmMtNDU4Zi1hYjc1LWE3ZTQ2OWI2NTY0MAAuAAAAAAAiQ8W967B7TKBjgx9rVEURAQAiIsqMbY"
    "jsT5e-T7KzowPTAAAAAAEMAAA=";

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

std::string recipient(const std::string& name, const std::string& address) {
  return R"({"emailAddress":{"name":)" + in_quotes(name) + R"(,"address":)" + in_quotes(address) +
         "}}";
}

// About 1.5 KB, shaped like the service's delta entries.
std::string message_json(int i) {
  char id[160];
  std::snprintf(id, sizeof id,
                "AAMkADQ0ZjM4YjA1LTk3NmMtNDU4Zi1hYjc1LWE3ZTQ2OWI2NTY0MABGAAAAAAAiQ8W967B7TKBjgx9r"
                "VEURBwAiIsqMbYjsT5e-T7KzowPTAAAAAAEMAAAiIsqMbYjsT5e-T7KzowPTAA%06dAAA=",
                i);
  std::string preview(255, 'x');
  for (size_t k = 0; k < preview.size(); k += 7) preview[k] = ' ';
  char when[32];
  std::snprintf(when, sizeof when, "2024-%02d-%02dT%02d:%02d:%02dZ", 1 + i % 12, 1 + i % 28, i % 24,
                i % 60, (i * 7) % 60);
  return "{" + in_quotes("@odata.etag") + ":" +
         in_quotes("W/\\\"CQAAABYAAAAiIsqMbYjsT5e+T7KzowPTAAH1abcd\\\"") + R"(,"id":)" +
         in_quotes(id) + R"(,"conversationId":)" +
         in_quotes("AAQkADQ0ZjM4YjA1LTk3NmMtNDU4Zi1hYjc1LWE3ZTQ2OWI2NTY0MAAQAOz" +
                   std::to_string(i % 997)) +
         R"(,"subject":)" +
         in_quotes("Quarterly planning notes and the budget review for the next cycle, part " +
                   std::to_string(i)) +
         R"(,"from":)" +
         recipient("Robin Example (Finance and Operations)", "robin.example@contoso.com") +
         R"(,"toRecipients":[)" + recipient("Ann Lee", "ann.lee@contoso.com") + "," +
         recipient("Team Alias", "team@contoso.com") + R"(],"ccRecipients":[)" +
         recipient("Sam Doe", "sam.doe@fabrikam.com") + R"(],"receivedDateTime":)" +
         in_quotes(when) + R"(,"bodyPreview":)" + in_quotes(preview) + R"(,"isRead":)" +
         (i % 3 ? "true" : "false") +
         R"(,"flag":{"flagStatus":"notFlagged"},"importance":"normal","hasAttachments":false,)"
         R"("categories":["Blue category","Project X"],"isDraft":false,"parentFolderId":)" +
         in_quotes(kFolder) + "}";
}

std::string delta_base() {
  return std::string(graph::kGraphRoot) + "/me/mailFolders/" + kFolder + "/messages/delta?";
}

class Fake {
 public:
  // `tls` false: plain HTTP behind a TLS front of its own (the HTTP/2 proxy).
  Fake(const std::string& certs, bool tls)
      : server_(tls ? std::make_unique<httplib::SSLServer>((certs + "/server.pem").c_str(),
                                                           (certs + "/server.key").c_str())
                    : std::make_unique<httplib::Server>()) {
    for (int p = 0; p < kPages; ++p) {
      std::string body =
          R"x({"@odata.context":"https://graph.microsoft.com/v1.0/$metadata#Collection(message)","value":[)x";
      for (int i = 0; i < kPageSize; ++i) {
        if (i) body += ',';
        body += message_json(p * kPageSize + i);
      }
      body += "],";
      body += p + 1 < kPages
                  ? R"("@odata.nextLink":)" +
                        in_quotes(delta_base() + "$skiptoken=" + std::to_string(p + 1))
                  : R"("@odata.deltaLink":)" + in_quotes(delta_base() + "$deltatoken=last");
      body += "}";
      pages_.push_back(std::move(body));
    }
    std::string top = R"({"value":[)", rest = R"({"value":[)";
    for (int i = 0; i < kFolders; ++i) {
      std::string f = R"({"id":"folder)" + std::to_string(i) +
                      R"(","displayName":"Folder","parentFolderId":"root","unreadItemCount":1,)"
                      R"("totalItemCount":10,"childFolderCount":0})";
      std::string& into = i < 250 ? top : rest;
      into += (into.size() > 10 ? "," : "") + f;
    }
    top += R"(],"@odata.nextLink":"https://graph.microsoft.com/v1.0/me/mailFolders?$skip=250"})";
    rest += "]}";

    server_->set_keep_alive_max_count(100'000);
    server_->set_tcp_nodelay(true);
    server_->Get(".*", [this, top, rest](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.path.find("/messages/delta") != std::string::npos) {
        if (req.has_param("$deltatoken")) {
          res.set_content(R"({"value":[],"@odata.deltaLink":)" +
                              in_quotes(delta_base() + "$deltatoken=last") + "}",
                          "application/json");
          return;
        }
        size_t page =
            req.has_param("$skiptoken") ? std::stoul(req.get_param_value("$skiptoken")) : 0;
        res.set_content(pages_.at(page), "application/json");
        return;
      }
      if (req.path == "/v1.0/me/mailFolders") {
        res.set_content(req.has_param("$skip") ? rest : top, "application/json");
        return;
      }
      res.status = 404;
    });
    server_->Post("/v1.0/\\$batch", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      std::string body = R"({"responses":[)";
      for (int i = 0; i < 7; ++i)
        body += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) +
                R"(","status":200,"body":{"id":"folder)" + std::to_string(i) + R"("}})";
      res.set_content(body + "]}", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (port_ > 0 && !server_->is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Fake() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return port_ > 0; }
  size_t page_bytes() const { return pages_.front().size(); }
  int port() const { return port_; }
  http::TestTrust trust(const std::string& certs, int port = 0) const {
    http::TestTrust t;
    t.extra_ca_file = certs + "/ca.pem";
    t.connect_to.push_back(
        {"graph.microsoft.com", 443, "127.0.0.1", uint16_t(port ? port : port_)});
    return t;
  }
  std::atomic<int> requests{0};

 private:
  std::unique_ptr<httplib::Server> server_;
  std::vector<std::string> pages_;
  int port_ = -1;
  std::thread thread_;
};

// The page addresses of a first pass, fetched and dropped (or parsed).
double floor_seconds(graph::GraphBackend& g, bool parse) {
  std::vector<std::string> urls;
  store::Folder f;
  f.id = kFolder;
  urls.push_back(graph::delta_url("/me", f, std::nullopt));
  for (int p = 1; p < kPages; ++p) urls.push_back(delta_base() + "$skiptoken=" + std::to_string(p));
  auto token = bench::must(graph::access_token(g), "access token");
  auto start = bench::Clock::now();
  for (const auto& url : urls) {
    http::Request r;
    r.url = url;
    r.headers = {{"Authorization", "Bearer " + token},
                 {"Prefer", R"(IdType="ImmutableId", odata.maxpagesize=200)"}};
    auto answer = bench::must(g.http().send(r), "page");
    if (parse) bench::must(util::json::parse(answer.body), "page JSON");
  }
  return bench::seconds_since(start);
}

constexpr const char* kProxy = "/usr/sbin/nghttpx";

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// nghttpx terminating TLS (HTTP/2 offered) in front of a plain fake.
class Proxy {
 public:
  Proxy(const std::string& certs, int backend) : port_(free_port()) {
    std::string front = "--frontend=127.0.0.1," + std::to_string(port_);
    std::string back = "--backend=127.0.0.1," + std::to_string(backend);
    std::string key = certs + "/server.key", cert = certs + "/server.pem";
    pid_ = ::fork();
    if (pid_ == 0) {
      // Not the system's configuration, whose frontend on port 3000 may be taken.
      ::execl(kProxy, kProxy, "--conf=/dev/null", front.c_str(), back.c_str(), "--workers=1",
              "--no-ocsp", "--accesslog-file=/dev/null", "--errorlog-file=/dev/null", key.c_str(),
              cert.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Proxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

// A fresh cache holding the mailbox and its one folder.
struct Cache {
  util::TempDir dir{"bench-graph-sync"};
  store::Store db = bench::must(store::open(dir.file("cache.db")), "cache");
  store::Mailbox me;
  store::Folder folder;
  size_t stored = 0;
  double storing = 0;         // seconds in the engine's page store
  double storing_cpu_ms = 0;  // the writer thread's CPU in it
  double emptying = 0;        // seconds from finish() to the writer's end (its log's last copy)

  Cache() {
    me.id = bench::must(
        store::add_mailbox(db, "me@contoso.com", "Me", store::MailboxKind::Primary, 0), "mailbox");
    folder.id = kFolder;
    folder.mailbox_id = me.id;
    folder.name = "Inbox";
    bench::must(store::sync_folders(db, me.id, {folder}), "folder");
  }

  // One pass from the folder's token through the engine's page store;
  // seconds.
  double pass(graph::GraphBackend& g, const std::string& what) {
    // Stored by a writer thread of its own, as the sync worker stores them.
    // The pages waiting when the writer gets to them share a commit: a
    // run's time is from its first page's start to the end of that commit.
    std::optional<bench::Clock::time_point> run_began;
    double run_cpu_began = 0;
    auto writer = std::make_unique<engine::PageWriter>(
        db.path(),
        [&](const store::Store& cache, engine::Page& page) -> util::Result<engine::AfterCommit> {
          if (!run_began) {
            run_began = bench::Clock::now();
            run_cpu_began = bench::thread_cpu_ms();
          }
          TV_TRY(engine::store_page(cache, folder.id, page.headers, page.removed, page.bodies));
          return engine::AfterCommit([&] {
            if (!run_began) return;
            storing += bench::seconds_since(*run_began);
            storing_cpu_ms += bench::thread_cpu_ms() - run_cpu_began;
            run_began.reset();
          });
        });
    engine::PageFn on_page = [&](std::vector<store::Message> page,
                                 const std::vector<std::string>& removed,
                                 std::vector<store::MessageBody> bodies) {
      stored += page.size();
      return writer->hand_over(engine::Page{std::move(page), removed, std::move(bodies)});
    };
    auto start = bench::Clock::now();
    auto token = graph::sync_folder(g, me, folder, std::nullopt, db, on_page);
    bench::must(writer->finish(), what);
    folder.delta = bench::must(std::move(token), what);
    const double seconds = bench::seconds_since(start);
    // Every page is committed at finish(); the log is then copied whole and
    // emptied before the writer ends.
    const auto ending = bench::Clock::now();
    writer.reset();
    emptying = bench::seconds_since(ending);
    return seconds;
  }

  // The same first pass with every page dropped instead of stored: the
  // fetching, parsing and mapping side alone; seconds.
  double pass_dropped(graph::GraphBackend& g) {
    store::Folder fresh = folder;
    fresh.delta.reset();
    size_t rows = 0;
    engine::PageFn on_page = [&](std::vector<store::Message> page, const std::vector<std::string>&,
                                 std::vector<store::MessageBody>) -> util::Status {
      rows += page.size();
      return {};
    };
    auto start = bench::Clock::now();
    bench::must(graph::sync_folder(g, me, fresh, std::nullopt, db, on_page), "pages dropped");
    const double seconds = bench::seconds_since(start);
    if (rows != size_t(kMessages)) std::fprintf(stderr, "short pass without storing\n");
    return seconds;
  }
};

}  // namespace

int run_mailbox_sync(const std::string& certs, const std::filesystem::path& tokens_path) {
  Fake fake(certs, true);
  if (!fake.ok()) {
    std::fprintf(stderr, "couldn't start the mailbox fake\n");
    return 1;
  }
  graph::GraphOptions o;
  o.trust = fake.trust(certs);
  auto g =
      bench::must(graph::GraphBackend::create("", "", tokens_path, std::move(o)), "Graph client");

  std::printf("mailbox: %d messages in pages of %d, about %zu bytes of JSON a message\n", kMessages,
              kPageSize, fake.page_bytes() / kPageSize);
  // Each round a fresh cache's first sync, then the two floors over the
  // same client, so the three share the round's load.
  // CPU figures beside the wall clock's: on a loaded machine the writer's
  // CPU against the floor's own says more than their waits do.
  bench::Figures first, emptied, storing, storing_cpu, bare, parsed, parsed_cpu, ratio, cpu_ratio,
      dropped_ms, dropped_ratio;
  std::unique_ptr<Cache> cache;
  for (int round = 0; round < kRounds; ++round) {
    cache = std::make_unique<Cache>();
    const double sync = cache->pass(*g, "first sync");
    const double floor = floor_seconds(*g, false);
    const double cpu_began = bench::thread_cpu_ms();
    const double floor_parse = floor_seconds(*g, true);
    const double floor_parse_cpu = bench::thread_cpu_ms() - cpu_began;
    const double dropped = Cache().pass_dropped(*g);
    std::printf(
        "round %d: first sync %.3f s (%zu stored, %.3f s in the page store on its writer thread, "
        "CPU %.0f ms), floor %.3f s, floor+parse %.3f s (CPU %.0f ms), pages dropped %.3f s\n",
        round + 1, sync, cache->stored, cache->storing, cache->storing_cpu_ms, floor, floor_parse,
        floor_parse_cpu, dropped);
    dropped_ms.add(dropped * 1000);
    dropped_ratio.add(dropped / floor_parse);
    first.add(sync * 1000);
    emptied.add((sync + cache->emptying) * 1000);
    storing.add(cache->storing * 1000);
    storing_cpu.add(cache->storing_cpu_ms);
    bare.add(floor * 1000);
    parsed.add(floor_parse * 1000);
    parsed_cpu.add(floor_parse_cpu);
    ratio.add(sync / floor_parse);
    cpu_ratio.add(cache->storing_cpu_ms / floor_parse_cpu);
  }
  std::printf("load: %s\n", bench::load_average().c_str());
  std::printf("first sync: %.1f ms (%s), %.0f messages/s\n", first.median(), first.range().c_str(),
              1000.0 * kMessages / first.median());
  std::printf("  and until the writer's log was copied and emptied after it: %.1f ms (%s)\n",
              emptied.median(), emptied.range().c_str());
  std::printf("in the page store: %.1f ms (%s), the writer's CPU %.1f ms (%s)\n", storing.median(),
              storing.range().c_str(), storing_cpu.median(), storing_cpu.range().c_str());
  std::printf("floor: %.1f ms (%s) for the same %d pages over the same client\n", bare.median(),
              bare.range().c_str(), kPages);
  std::printf("floor+parse: %.1f ms (%s), CPU %.1f ms (%s)\n", parsed.median(),
              parsed.range().c_str(), parsed_cpu.median(), parsed_cpu.range().c_str());
  std::printf("ratio: %.2f (%s) (first sync / floor+parse; target <= 2)\n", ratio.median(),
              ratio.range().c_str());
  std::printf("CPU ratio: %.2f (%s) (the writer's CPU / floor+parse's)\n", cpu_ratio.median(),
              cpu_ratio.range().c_str());
  std::printf(
      "the same pass with its pages dropped (fetching, parsing and mapping alone): %.1f ms "
      "(%s), %.2fx floor+parse (%s)\n",
      dropped_ms.median(), dropped_ms.range().c_str(), dropped_ratio.median(),
      dropped_ratio.range().c_str());

  int before = fake.requests;
  double unchanged = cache->pass(*g, "unchanged pass");
  std::printf("unchanged pass: %.4f s, %d request(s)\n", unchanged, fake.requests - before);

  before = fake.requests;
  auto start = bench::Clock::now();
  auto folders = bench::must(graph::list_folders(*g, cache->me), "folder list");
  std::printf("folder list: %.4f s, %d requests, %zu folders\n", bench::seconds_since(start),
              fake.requests - before, folders.size());

  if (::access(kProxy, X_OK) != 0) {
    std::printf("first sync over HTTP/2: skipped, nghttpx isn't installed\n");
    return 0;
  }
  Fake plain(certs, false);
  Proxy proxy(certs, plain.port());
  if (!plain.ok() || !accepts(proxy.port())) {
    std::fprintf(stderr, "couldn't start nghttpx in front of the fake\n");
    return 1;
  }
  graph::GraphOptions o2;
  o2.trust = plain.trust(certs, proxy.port());
  auto g2 =
      bench::must(graph::GraphBackend::create("", "", tokens_path, std::move(o2)), "Graph client");
  Cache h2;
  double over_h2 = h2.pass(*g2, "first sync over HTTP/2");
  std::printf("first sync over HTTP/2 (nghttpx): %.3f s, %.0f messages/s\n", over_h2,
              double(h2.stored) / over_h2);
  return 0;
}

}  // namespace bench_graph
