// The pipeline over HTTP/2: nghttpx terminates TLS with the test certificate
// in front of a plain fake, as Microsoft's front doors speak HTTP/2.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "fake.hpp"
#include "graph_client/client.hpp"
#include "imap/servers.hpp"
#include "util/json_tree.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::Fake;
using graph_test::Reply;

// An absolute path, because execl does no PATH lookup; the skip check below tests this same file.
constexpr const char* kProxy = "/usr/sbin/nghttpx";

// Probes by completing a loopback connect and closing it at once. A refused connect, or a failed
// socket call whose -1 then fails in connect, reads as not accepting.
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

// Owns one nghttpx child process for the object's lifetime. Construction can end without a
// listening proxy, for instance when exec fails, so the caller checks accepts() before relying on
// it.
class Proxy {
 public:
  Proxy(int backend, const std::string& access_log) : port_(imap::testing::free_port()) {
    std::string front = "--frontend=127.0.0.1," + std::to_string(port_);
    std::string back = "--backend=127.0.0.1," + std::to_string(backend);
    std::string log = "--accesslog-file=" + access_log;
    std::string key = graph_test::certs() + "/server.key",
                cert = graph_test::certs() + "/server.pem";
    pid_ = ::fork();
    // Only the child enters here. If execl returns, _exit ends it without running the parent's
    // destructors or flushing its copied stdio buffers.
    if (pid_ == 0) {
      // Not the system's configuration: Debian's adds a frontend on port 3000,
      // which a second proxy running beside this one couldn't bind.
      ::execl(kProxy, kProxy, "--conf=/dev/null", front.c_str(), back.c_str(), "--workers=1",
              "--no-ocsp", log.c_str(), "--accesslog-format=$alpn $request",
              "--errorlog-file=/dev/null", key.c_str(), cert.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The child needs time to bind, so the port is polled: 500 tries 10 ms apart, about 5 s at
    // most.
    for (int i = 0; i < 500 && !accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Proxy() {
    // When fork failed pid_ is -1, and kill(-1, ...) would signal all processes this user may
    // signal. The waitpid reaps the child so that no zombie is left.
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

TEST(GraphOverHttp2, PagingThrottlingAndABatch) {
  if (::access(kProxy, X_OK) != 0)
    GTEST_SKIP() << "nghttpx isn't installed (Debian's nghttp2-proxy)";
  util::TempDir dir("graph-h2");
  // Declaration order matters: locals are destroyed in reverse, so the proxy stops before its
  // backend, and the directory holding its access log outlasts both.
  Fake fake(false);
  Proxy proxy(fake.port(), (dir.path() / "access.log").string());
  ASSERT_TRUE(accepts(proxy.port()));

  // Must exist before create() below gets its path. The expiry lies 9999 s past the fixed clock of
  // 1700000000.
  std::ofstream(dir.path() / "tokens.json")
      << R"({"access":"AT-h2","refresh":"RT-h2","expires_at":1700009999,"scope":"","id_token":""})";
  graph::GraphOptions o;
  // Passing the proxy's port sends the three host names to nghttpx instead of straight to the
  // fake, which speaks plain HTTP here.
  o.trust = fake.trust(proxy.port());
  o.now = [] { return int64_t(1'700'000'000); };
  // Recording the sleeps instead of sleeping lets the 3 s throttle wait be checked without
  // spending it.
  std::vector<std::chrono::milliseconds> waits;
  o.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
  auto g = *graph::GraphBackend::create("", "", dir.path() / "tokens.json", o);

  // Taken in turn: a throttle, page one, page two. The query isn't part of the route, so the next
  // link lands here too; the last reply repeats and also serves the direct request below.
  fake.script(
      "GET graph.microsoft.com/v1.0/me/messages",
      {{429, "", {{"Retry-After", "3"}}},
       {200,
        R"({"value":[1],"@odata.nextLink":"https://graph.microsoft.com/v1.0/me/messages?p=2"})"},
       {200, R"({"value":[2]})"}});
  auto items = graph::get_all_pages(*g, "/me/messages");
  ASSERT_TRUE(items.ok()) << items.error().full();
  EXPECT_EQ(items->size(), 2u);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)}));

  // The answers come back in reverse order, id 1 before id 0, so the checks below prove that
  // batch() matches them to the requests by id.
  fake.script(
      "POST graph.microsoft.com/v1.0/$batch",
      {{200,
        R"({"responses":[{"id":"1","status":404},{"id":"0","status":200,"body":{"ok":true}}]})"}});
  auto r = util::json::make_object();
  util::json::set_member(r, "method", util::json::make_string("GET"));
  util::json::set_member(r, "url", util::json::make_string("/me"));
  auto answers = graph::batch(*g, {r, r});
  ASSERT_TRUE(answers.ok()) << answers.error().full();
  EXPECT_EQ((*answers)[0].status, 200);
  EXPECT_EQ((*answers)[1].status, 404);

  // libcurl's side of the negotiation, and the proxy's record of each call.
  auto direct = g->http().send({http::Method::Get, "https://graph.microsoft.com/v1.0/me/messages"});
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(direct->http_version, 2);
  // The proxy writes its log after the answer: waited for, up to 5 s.
  std::vector<std::string> lines;
  // The file is read from its start on each try, so lines is cleared first. The calls above make
  // five requests; four logged lines end the wait.
  for (int i = 0; i < 500 && lines.size() < 4; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines.clear();
    std::ifstream in(dir.path() / "access.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 4u);
  // The log format starts with the negotiated protocol, and rfind from position 0 tests for a
  // prefix. HTTP/1.1 anywhere between client and proxy would fail here.
  for (const auto& line : lines) EXPECT_EQ(line.rfind("h2 ", 0), 0u) << line;
}

}  // namespace
