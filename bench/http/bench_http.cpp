// The shared client's cost over bare libcurl: 1,000 sequential 1 KB GETs
// over one kept-alive TLS connection through http::Client, beside the same
// loop on one reused curl easy handle, alternating in five rounds.
// Targets: median ratio at most 1.3; at most one connection per loop.
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "http/client.hpp"
#include "tls_fake.hpp"

namespace {

// Runs the same GET loop two ways against one TLS server that main starts in this process. Each
// loop opens its own connection, checks every answer and returns its times and connection count as
// a Loop. main collects one Loop of each kind per round, and summarise reduces each set to the
// medians and extremes that are printed. A request that fails or brings the wrong size ends the
// process, so no figure includes a bad answer.
constexpr int kRequests = 1'000;
constexpr int kRounds = 5;

struct Loop {
  double ms = 0;
  double first_ms = 0;  // the request that opened the connection
  long connections = 0;
};

// The client is created before the clock starts, but its connection opens during the first send,
// so connect and handshake count in `ms`.
Loop through_client(const http_test::TlsFake& fake) {
  auto client = bench::must(http::Client::create({"bench", "https", fake.trust()}), "client");
  http::Request r;
  r.url = fake.url("/1k");
  Loop loop;
  auto start = bench::Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    // At the top of the second pass exactly one request is complete, so this reads the first one's
    // time without a clock call in every pass.
    if (i == 1) loop.first_ms = bench::ms_since(start);
    auto answer = bench::must(client->send(r), "GET through the client");
    if (answer.status != 200 || answer.body.size() != 1024) {
      std::fprintf(stderr, "unexpected answer %ld\n", answer.status);
      std::exit(1);
    }
    loop.connections += answer.connections_made;
  }
  loop.ms = bench::ms_since(start);
  return loop;
}

// The same trust as the client's: the system roots and the test CA.
CURLcode add_test_ca(CURL*, void* ssl_ctx, void* ca) {
  // Adds to the context's existing store, so the roots libcurl put there stay.
  X509_STORE_load_file(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx)),
                       static_cast<const std::string*>(ca)->c_str());
  return CURLE_OK;
}

// libcurl may deliver a body in several pieces, hence the append. Returning any count but the one
// received would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

Loop bare_curl(const http_test::TlsFake& fake) {
  CURL* h = curl_easy_init();
  const std::string url = fake.url("/1k");
  const std::string ca = http_test::cert("ca.pem");
  // Only the connection is redirected to the loopback address; the URL keeps its host name, which
  // SNI and the certificate check still use.
  const std::string mapping = std::string(http_test::kHost) + ":" + std::to_string(fake.port()) +
                              ":127.0.0.1:" + std::to_string(fake.port());
  curl_slist* connect_to = curl_slist_append(nullptr, mapping.c_str());
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The option is read as a long from variadic arguments, so the enum needs the cast.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_test_ca);
  // libcurl keeps only the pointer, so `ca` has to outlive the transfers.
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &ca);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60'000L);
  Loop loop;
  auto start = bench::Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    if (i == 1) loop.first_ms = bench::ms_since(start);
    // Without this the second answer would bring the body to 2,048 bytes and fail the size check.
    body.clear();
    CURLcode rc = curl_easy_perform(h);
    long status = 0, connects = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Counts new connections for the last transfer only: 1 for the first request, 0 for each that
    // reuses it, so the sum is the loop's total.
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
    if (rc != CURLE_OK || status != 200 || body.size() != 1024) {
      std::fprintf(stderr, "bare curl: %s, status %ld\n", curl_easy_strerror(rc), status);
      std::exit(1);
    }
    loop.connections += connects;
  }
  loop.ms = bench::ms_since(start);
  // The handle refers to the `connect_to` list without copying it, so the list is freed after the
  // handle.
  curl_easy_cleanup(h);
  curl_slist_free_all(connect_to);
  return loop;
}

struct Summary {
  double median = 0, low = 0, high = 0;
  double first_median = 0;
  long most_connections = 0;
};

// `loops` must not be empty: the median and the extremes are read without a check.
Summary summarise(const std::vector<Loop>& loops) {
  std::vector<double> ms, first;
  Summary s;
  for (const auto& l : loops) {
    ms.push_back(l.ms);
    first.push_back(l.first_ms);
    s.most_connections = std::max(s.most_connections, l.connections);
  }
  std::sort(ms.begin(), ms.end());
  // With five rounds this is ms[2], the third fastest.
  s.median = ms[ms.size() / 2];
  s.low = ms.front();
  s.high = ms.back();
  std::sort(first.begin(), first.end());
  s.first_median = first[first.size() / 2];
  return s;
}

}  // namespace

int main() {
  http::global_init();
  const std::string kilobyte(1024, 'k');
  // The handler holds `kilobyte` by reference; declared before the server, the string is destroyed
  // after it.
  http_test::TlsFake fake("good", [&kilobyte](httplib::Server& s) {
    s.Get("/1k", [&kilobyte](const httplib::Request&, httplib::Response& res) {
      res.set_content(kilobyte, "application/octet-stream");
    });
  });
  if (!fake.ok()) {
    std::fprintf(stderr, "couldn't start the HTTPS fake\n");
    return 1;
  }
  std::vector<Loop> client_loops, bare_loops;
  // Alternating the two within a round lets a slow change in the machine's load fall on both.
  for (int round = 0; round < kRounds; ++round) {
    client_loops.push_back(through_client(fake));
    bare_loops.push_back(bare_curl(fake));
    std::printf("round %d: http::Client %.1f ms (%ld connection), bare curl %.1f ms (%ld)\n",
                round + 1, client_loops.back().ms, client_loops.back().connections,
                bare_loops.back().ms, bare_loops.back().connections);
  }
  Summary c = summarise(client_loops), b = summarise(bare_loops);
  std::printf("%d sequential 1 KB GETs over TLS, %d rounds\n", kRequests, kRounds);
  for (const auto& [name, s] : {std::pair{"http::Client", c}, std::pair{"bare curl   ", b}})
    std::printf(
        "  %s  median %.1f ms (range %.1f to %.1f), %.1f us a request; "
        "the first (connect, TLS) %.1f ms\n",
        name, s.median, s.low, s.high, s.median * 1000 / kRequests, s.first_median);
  // Divides the medians rather than taking a median of per-round ratios. With medians of 130 and
  // 110 ms and first requests of 10 ms each, it prints 1.18, then 120 / 100 = 1.20.
  std::printf("  ratio %.2f (target at most 1.3); without the first request %.2f\n",
              c.median / b.median, (c.median - c.first_median) / (b.median - b.first_median));
  std::printf(
      "  connections made per loop: client at most %ld, bare at most %ld (target at most 1)\n",
      c.most_connections, b.most_connections);
  // The targets are only printed; missing one doesn't change the exit status.
  return 0;
}
