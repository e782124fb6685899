// The Graph request pipeline's cost over the bare HTTP client: 1,000
// sequential GET /me through graph::request beside the same loop through one
// http::Client, alternating in five rounds, on one in-process TLS fake.
// Then eight threads that find the access token expired at once: how many
// token requests reach the sign-in service (each may renew on its own; the
// last save wins).
// Target: median ratio at most 1.2.
// Then the mailbox figures (mailbox_sync.cpp).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "graph_client/client.hpp"
#include "http/client.hpp"
#include "mailbox_sync.hpp"
#include "util/temp_dir.hpp"

namespace {

constexpr int kRequests = 1'000;
constexpr int kRounds = 5;
constexpr int kRenewers = 8;
// Written into the token file for the pipeline and sent as the bearer token by the bare client, so
// both sides start from the same token.
constexpr const char* kAccess = "AT-bench";
// Served by the fake and checked by both loops: the bare client compares the whole body, the
// pipeline looks for the name "Ann". Change the name here and in through_pipeline together.
constexpr const char* kProfile = R"({"displayName":"Ann","mail":"ann@contoso.com"})";

// Graph and its sign-in on one port; the real host names reach it through
// connect-to entries and the run's own CA.
class Fake {
 public:
  // `certs` must already hold server.pem and server.key. The constructor returns once the server
  // is running, or at once if no port could be bound; ask ok() before using it.
  explicit Fake(const std::string& certs)
      : server_((certs + "/server.pem").c_str(), (certs + "/server.key").c_str()) {
    // Each side sends 5 x 1,000 = 5,000 timed requests. A lower limit would close connections
    // midway and put new TLS handshakes into the timings.
    server_.set_keep_alive_max_count(100'000);
    server_.set_tcp_nodelay(true);  // no waiting on delayed acknowledgements
    server_.Get("/v1.0/me", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kProfile, "application/json");
    });
    // The path is a regular expression, so any tenant segment before /oauth2 matches.
    server_.Post(".*/oauth2/v2.0/token", [this](const httplib::Request&, httplib::Response& res) {
      ++token_requests;
      // Long enough that the eight renewers overlap.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      res.set_content(R"({"access_token":"AT-renewed","refresh_token":"RT-renewed",)"
                      R"("expires_in":3600,"scope":"User.Read"})",
                      "application/json");
    });
    // Bound before the thread starts, so the port is known here and a failure shows as a value
    // that isn't positive.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The port test comes first because a server that failed to bind never runs, and this loop
    // would then never end.
    while (port_ > 0 && !server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Fake() {
    // Stop before join: the thread sits in the listen call until the server is stopped.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return port_ > 0; }
  // Sends port 443 of both hosts to the fake's port and adds the run's CA. Call it only after
  // ok(): a port of -1 would become 65535 in the cast.
  http::TestTrust trust(const std::string& certs) const {
    http::TestTrust t;
    t.extra_ca_file = certs + "/ca.pem";
    for (const char* host : {"graph.microsoft.com", "login.microsoftonline.com"})
      t.connect_to.push_back({host, 443, "127.0.0.1", uint16_t(port_)});
    return t;
  }
  // Atomic because the server handles requests on several threads while main resets and reads it.
  std::atomic<int> token_requests{0};

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
};

// `expires_at` is in Unix seconds. The temporary stream closes at the end of the statement, so the
// file is complete when the function returns.
void write_tokens(const std::filesystem::path& path, int64_t expires_at) {
  std::ofstream(path, std::ios::binary)
      << R"({"access":")" << kAccess << R"(","refresh":"RT-bench","expires_at":)" << expires_at
      << R"(,"scope":"User.Read","id_token":""})";
}

std::shared_ptr<graph::GraphBackend> signed_in(const util::TempDir& dir, const http::TestTrust& t,
                                               int64_t expires_at) {
  auto path = dir.path() / "tokens.json";
  write_tokens(path, expires_at);
  graph::GraphOptions o;
  o.trust = t;
  return bench::must(graph::GraphBackend::create("", "", path, std::move(o)), "Graph client");
}

// Times one loop of kRequests calls, the check of each answer included. A wrong answer ends the
// process, so no figure is printed for a loop that partly failed.
double through_pipeline(graph::GraphBackend& g) {
  auto start = bench::Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto answer = graph::request(g, http::Method::Get, "/me");
    if (!answer.ok() || graph::json_str(answer.json, "displayName") != "Ann") {
      std::fprintf(stderr, "GET /me through the pipeline: %s\n",
                   answer.ok() ? "unexpected body" : graph::error_text(*answer.error).c_str());
      std::exit(1);
    }
  }
  return bench::ms_since(start);
}

double through_client(http::Client& client) {
  // Built once, before the clock starts, so the loop pays only for sending and for checking status
  // and body.
  http::Request r;
  r.url = std::string(graph::kGraphRoot) + "/me";
  r.headers = {{"Authorization", std::string("Bearer ") + kAccess},
               {"Prefer", R"(IdType="ImmutableId")"}};
  auto start = bench::Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto answer = bench::must(client.send(r), "GET /me through http::Client");
    if (answer.status != 200 || answer.body != kProfile) {
      std::fprintf(stderr, "unexpected answer %ld\n", answer.status);
      std::exit(1);
    }
  }
  return bench::ms_since(start);
}

struct Summary {
  double median = 0, low = 0, high = 0;
};

// Takes a copy, so sorting leaves the caller's order by round alone. `ms` must not be empty; five
// rounds give index 2, the true middle.
Summary summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

}  // namespace

int main() {
  // Line buffering shows each round as it ends, even when the output goes to a pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  http::global_init();
  util::TempDir certs("bench-graph-certs");
  // Must come before the fake and its trust, which read the certificate, key and CA file from this
  // folder.
  if (std::system(("bash '" GRAPH_TEST_SCRIPTS "/make-certs.sh' '" + certs.path().string() + "'")
                      .c_str()) != 0) {
    std::fprintf(stderr, "couldn't make the test certificates\n");
    return 1;
  }
  Fake fake(certs.path().string());
  if (!fake.ok()) {
    std::fprintf(stderr, "couldn't start the HTTPS fake\n");
    return 1;
  }
  const auto trust = fake.trust(certs.path().string());
  const int64_t now = std::time(nullptr);

  util::TempDir dir("bench-graph");
  // An hour of validity keeps renewal, which takes at least 50 ms at the fake, out of the timed
  // rounds.
  auto g = signed_in(dir, trust, now + 3600);
  auto bare = bench::must(http::Client::create({std::string(graph::kUserAgent), "https", trust}),
                          "HTTP client");
  std::vector<double> pipeline, client;
  // Taking turns spreads a slow spell of the machine over both sides instead of loading it onto
  // one.
  for (int round = 0; round < kRounds; ++round) {
    pipeline.push_back(through_pipeline(*g));
    client.push_back(through_client(*bare));
    std::printf("round %d: graph::request %.1f ms, http::Client %.1f ms\n", round + 1,
                pipeline.back(), client.back());
  }
  Summary p = summarise(pipeline), c = summarise(client);
  std::printf("%d sequential GET /me over TLS, %d rounds\n", kRequests, kRounds);
  for (const auto& [name, s] : {std::pair{"graph::request", p}, std::pair{"http::Client  ", c}})
    std::printf("  %s  median %.1f ms (range %.1f to %.1f), %.1f us a request\n", name, s.median,
                s.low, s.high, s.median * 1000 / kRequests);
  // With medians of 600 ms and 500 ms this prints 1.20, just within the target.
  std::printf("  ratio %.2f (target at most 1.2)\n", p.median / c.median);

  // Eight threads that all find the token expired.
  util::TempDir renew_dir("bench-graph-renew");
  // Expired a minute ago, in a folder of its own, so the first client's token file stays
  // untouched.
  auto expired = signed_in(renew_dir, trust, now - 60);
  // Cleared so that the count covers only what the threads below cause.
  fake.token_requests = 0;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kRenewers; ++i)
    threads.emplace_back([&] {
      if (!graph::access_token(*expired).ok()) ++failures;
    });
  // Joined before the counts are read, and before the variables the threads capture by reference
  // go away.
  for (auto& t : threads) t.join();
  std::printf(
      "%d threads renewing an expired token at once: %d token request(s) sent, "
      "%d failed\n",
      kRenewers, fake.token_requests.load(), failures.load());

  util::TempDir mailbox_dir("bench-graph-mailbox");
  // The mailbox run starts from a fresh, unexpired token file, and its result becomes the exit
  // code.
  write_tokens(mailbox_dir.path() / "tokens.json", now + 3600);
  return bench_graph::run_mailbox_sync(certs.path().string(), mailbox_dir.path() / "tokens.json");
}
