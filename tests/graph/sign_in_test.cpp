/*
 * Tests signing in to Microsoft 365, by device code and through a browser, against a fake login
 * service. The fixture's monotonic clock moves only when the code under test sleeps, so device
 * code waits are measured without real time passing; tests that need real time turn both hooks
 * off. In the browser tests an opener gets the authorization address and has a thread or a real
 * browser send the redirect to the local listener while sign_in_with_browser waits. The sign-ins
 * share one generation counter, which is how a newer one ends an older one.
 */
#include "graph_client/sign_in.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "fake.hpp"
#include "graph/address.hpp"
#include "util/base64.hpp"
#include "util/sha256.hpp"
#include "util/temp_dir.hpp"

extern char** environ;

namespace {

using graph_test::Fake;
using graph_test::Reply;
using std::chrono::milliseconds;

constexpr const char* kDeviceStart =
    "POST login.microsoftonline.com/organizations/oauth2/v2.0/devicecode";
constexpr const char* kToken = "POST login.microsoftonline.com/organizations/oauth2/v2.0/token";
constexpr const char* kTokens =
    R"({"access_token":"AT-signin-secret","refresh_token":"RT-signin-secret","expires_in":3600})";

// What a browser does at the redirect: resolves "localhost" (trying every
// address, as browsers do), sends one request line and reads the answer.
std::string browse(uint16_t port, const std::string& target) {
  // The family stays unspecified, so both IPv6 and IPv4 addresses of localhost can come back.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &found) != 0)
    return "no localhost";
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return "no connection";
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
  ::close(fd);
  return answer;
}

std::map<std::string, std::string> query_of(const std::string& address) {
  std::map<std::string, std::string> q;
  // A form body is passed with "?" put in front, so "?code=C&state=x" is cut the same way as an
  // address.
  graph::parse_query_pairs(address.substr(address.find('?') + 1), q);
  return q;
}

uint16_t port_of(const std::string& redirect) {
  return uint16_t(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
}

class SignIn : public graph_test::FakeSuite {
 protected:
  void SetUp() override {
    fake->clear();
    auto o = options();
    g = *graph::GraphBackend::create("", "", dir.path() / "tokens.json", o);
  }
  graph::GraphOptions options() {
    graph::GraphOptions o;
    o.trust = fake->trust();
    o.now = [] { return int64_t(1'700'000'000); };
    o.monotonic_ms = [this] { return mono.load(); };
    o.sleep = [this](milliseconds d) {
      // Sleeping moves the monotonic clock by the time asked for, so a 900 s code can run out at
      // once and the waits can be compared exactly. The lock covers waits, as a sign-in may sleep
      // on another thread.
      mono += d.count();
      std::lock_guard lock(mutex);
      waits.push_back(d);
    };
    return o;
  }
  std::vector<milliseconds> seen_waits() {
    std::lock_guard lock(mutex);
    return waits;
  }

  util::TempDir dir{"graph-signin"};
  std::shared_ptr<graph::GraphBackend> g;
  std::atomic<int64_t> mono{0};
  std::mutex mutex;
  std::vector<milliseconds> waits;
  // Handed to every browser sign-in here; each one raises it, and one that finds it raised by
  // another gives up.
  std::atomic<uint64_t> generation{0};
};

milliseconds s(int n) { return milliseconds(n * 1000); }

// A program of that name in PATH, or empty.
std::string in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

// The base64 SHA-256 of a certificate's public key, as Chromium's
// --ignore-certificate-errors-spki-list takes it: the test browser trusts
// the fake's certificate and nothing else.
std::string spki_digest(const std::string& pem) {
  FILE* f = std::fopen(pem.c_str(), "r");
  if (!f) return "";
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return "";
  // A null der makes i2d_PUBKEY allocate the buffer, which is then the caller's to free with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  // X509_get0_pubkey only lends the key, so the certificate is freed after the encoding. The DER
  // written here is the SubjectPublicKeyInfo, the bytes whose digest the browser compares.
  const int n = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
  X509_free(cert);
  if (n <= 0) return "";
  auto digest = util::sha256(std::string_view(reinterpret_cast<const char*>(der), size_t(n)));
  OPENSSL_free(der);
  return util::base64_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// A browser started in a process group of its own, with HOME in the test's
// folder and its output in a file there; the group is killed on
// destruction.
class Browser {
 public:
  // home must exist already, since opening the log doesn't create folders. argv[0] has to be a
  // path, as posix_spawn doesn't search PATH. A failed start leaves pid_ at -1, which started()
  // reports as false.
  Browser(const std::vector<std::string>& argv, const std::filesystem::path& home)
      : log_(home / "browser.log") {
    std::vector<std::string> env;
    // The inherited HOME is left out before the new one is added; with both present, which one the
    // child sees would be open.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    // The pointers go into the strings of env, so they are taken only after the last push_back,
    // which could have moved them.
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order added: the log must be open on 1 before 2 is made a copy of
    // it.
    posix_spawn_file_actions_addopen(&files, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered as the child's own pid, so the destructor can reach the
    // browser's helper processes through -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    if (::posix_spawn(&pid_, cargv[0], &files, &attr, cargv.data(), cenv.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
  }
  ~Browser() {
    // Without this, a pid_ of -1 would turn into a signal to process 1 below, and 0 into one to
    // the test's own group.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    for (int i = 0; i < 1000 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(milliseconds(10));
  }
  bool started() const { return pid_ > 0; }
  std::string output() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

TEST_F(SignIn, DeviceCodeStart) {
  // The refused reply holds a user_code as well, which must not make it pass for a success.
  fake->script(kDeviceStart,
               {{400, R"({"user_code":"ABC","error_description":"AADSTS700016: unknown app"})"}});
  auto code = graph::start_device_code(*g);
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().message(), "AADSTS700016: unknown app");

  fake->script(kDeviceStart,
               {{200, R"({"user_code":"ABC","verification_uri":"https://microsoft.com/devicelogin",
      "message":"Go","device_code":"DC","interval":"9","expires_in":-1})"}});
  code = graph::start_device_code(*g);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(code->user_code, "ABC");
  EXPECT_EQ(code->device_code, "DC");
  // An interval that is a string and a negative expires_in both give way to the defaults, 5 and
  // 900.
  EXPECT_EQ(code->interval, 5u);
  EXPECT_EQ(code->expires_in, 900u);
  auto sent = fake->seen(kDeviceStart);
  EXPECT_EQ(sent.back().body, "client_id=" + std::string(graph::kDefaultClientId) +
                                  "&scope=" + graph::url_encode(graph::SIGN_IN_SCOPES));
}

TEST_F(SignIn, DeviceCodePolling) {
  const Reply pending{400, R"({"error":"authorization_pending"})"};
  const Reply slow{400, R"({"error":"slow_down"})"};
  // A wait comes before each poll. In the first case interval 1 is raised to 2 s, the pending
  // reply keeps it, and each slow_down adds 5 s: 2, 2, 7, 12. In the third the waits end at 2, 4
  // and 6 s; at 4 s the 5 s limit isn't reached, so a third wait starts, and at 6 s the code has
  // expired.
  const struct {
    const char* name;
    uint64_t interval, expires_in;
    std::vector<Reply> replies;
    const char* error;  // nullptr: signed in
    std::vector<milliseconds> waits;
  } cases[] = {
      {"interval 1 polls every 2 s; two slow_downs make 12 s",
       1,
       900,
       {pending, slow, slow, {200, kTokens}},
       nullptr,
       {s(2), s(2), s(7), s(12)}},
      {"expires_in 0 fails before any poll", 5, 0, {{200, kTokens}}, "Sign-in code expired", {}},
      {"the code runs out while pending",
       2,
       5,
       {pending},
       "Sign-in code expired",
       {s(2), s(2), s(2)}},
      {"another error is its description",
       5,
       900,
       {pending, {400, R"({"error":"expired_token","error_description":"AADSTS70020: gone"})"}},
       "AADSTS70020: gone",
       {s(5), s(5)}},
      {"an error without a description",
       5,
       900,
       {{400, R"({"error":"access_denied"})"}},
       "",
       {s(5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    // Only the list is emptied; mono keeps its value from the case before, so expiry has to be
    // counted from the start of each poll_device_code call.
    waits.clear();
    fake->script(kToken, c.replies);
    graph::DeviceCode code;
    code.device_code = "DC-1";
    code.interval = c.interval;
    code.expires_in = c.expires_in;
    auto polled = graph::poll_device_code(*g, code);
    // An empty string is an expected failure with an empty message; only a null pointer expects
    // success.
    if (c.error) {
      ASSERT_FALSE(polled.ok());
      EXPECT_EQ(polled.error().message(), c.error);
    } else {
      ASSERT_TRUE(polled.ok()) << polled.error().full();
      EXPECT_TRUE(g->is_signed_in());
      EXPECT_EQ(fake->seen(kToken).front().body,
                "client_id=" + std::string(graph::kDefaultClientId) +
                    "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&device_"
                    "code=DC-1");
    }
    EXPECT_EQ(seen_waits(), c.waits);
  }
}

TEST_F(SignIn, BrowserSignInThroughTheAuthorizationEndpoint) {
  fake->issue_codes(kTokens);
  std::string address, location;
  std::string icon_answer, page_answer;
  std::thread browser;
  auto opener = [&](const std::string& a) {
    address = a;
    // The opener must return before sign-in waits for the redirect, so the browser runs on its own
    // thread. The address is captured by value because the reference may end with the call.
    browser = std::thread([&, a] {
      auto client = http::Client::create({"test browser", "https", fake->trust()});
      auto authorize = (*client)->send({http::Method::Get, a});
      if (!authorize.ok() || authorize->status != 302) return;
      location = *authorize->header("Location");
      uint16_t port = port_of(location.substr(0, location.find("/?")));
      // A browser may ask for its icon first; this gets a not-found answer and must not end the
      // wait for the redirect.
      icon_answer = browse(port, "/favicon.ico");
      page_answer = browse(port, location.substr(location.find("/?")));
    });
  };
  auto signed_in = graph::sign_in_with_browser(*g, opener, true, "a+b@example.com", generation);
  browser.join();
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().full();
  EXPECT_TRUE(g->is_signed_in());
  EXPECT_EQ(generation.load(), 1u);

  auto q = query_of(address);
  const std::string redirect = q["redirect_uri"];
  EXPECT_EQ(redirect.rfind("http://localhost:", 0), 0u);
  // In unpadded base64url 16 random bytes take 22 characters and a 32-byte SHA-256 digest 43.
  EXPECT_EQ(q["state"].size(), 22u);
  EXPECT_EQ(q["code_challenge"].size(), 43u);
  EXPECT_EQ(address,
            "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?client_id=" +
                std::string(graph::kDefaultClientId) +
                "&response_type=code&response_mode=query&redirect_uri=" +
                graph::url_encode(redirect) + "&scope=" + graph::url_encode(graph::SIGN_IN_SCOPES) +
                "&code_challenge=" + q["code_challenge"] + "&code_challenge_method=S256&state=" +
                q["state"] + "&prompt=consent&login_hint=a%2Bb%40example.com");

  EXPECT_EQ(icon_answer, graph::kNotFoundResponse);
  // Compared byte for byte, so a page of another length needs a new Content-Length here too.
  EXPECT_EQ(
      page_answer,
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 660\r\n"
      "Connection: close\r\n\r\n"
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tamsivane</title><style>\n"
      "body{margin:0;height:100vh;display:grid;place-items:center;background:#0d0d11;color:#e4e6ee;"
      "font:16px -apple-system,Segoe UI,sans-serif}\n"
      ".c{text-align:center;padding:40px 48px;border:1px solid "
      "#24242e;border-radius:16px;background:#15151c}\n"
      ".m{width:56px;height:56px;border-radius:14px;margin:0 auto "
      "18px;background:linear-gradient(135deg,"
      "#8b5cf6,#22d3ee)}\n"
      "h1{font-size:20px;margin:0 0 8px}p{color:#8b8fa0;margin:0}</style></head>\n"
      "<body><div class=\"c\"><div class=\"m\"></div><h1>You're signed in</h1><p>You can close "
      "this tab. "
      "Tamsivane is loading your mail.</p></div></body></html>");

  // The code goes back with the verifier whose digest was the challenge.
  auto exchange = query_of("?" + fake->seen(kToken).at(0).body);
  EXPECT_EQ(exchange["grant_type"], "authorization_code");
  EXPECT_EQ(exchange["code"], query_of(location)["code"]);
  EXPECT_EQ(exchange["redirect_uri"], redirect);
  // S256 binds the two requests: the challenge sent first is the base64url digest of the verifier
  // sent now.
  auto digest = util::sha256(exchange["code_verifier"]);
  EXPECT_EQ(graph::base64url(
                std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())),
            q["code_challenge"]);
  EXPECT_EQ(exchange["code_verifier"].size(), 64u);
}

// What Microsoft answers when a code comes back a second time, or with
// another sign-in's verifier.
TEST_F(SignIn, AnAuthorizationCodeIsRedeemedOnce) {
  fake->issue_codes(kTokens);
  auto client = *http::Client::create({"test browser", "https", fake->trust()});
  // Follows the authorization endpoint's 302 to the listener with the code
  // given, or the endpoint's own when empty; answers the code sent.
  auto browser_sending = [&](std::string code, std::thread& browser) {
    return [&, code](const std::string& a) {
      browser = std::thread([&, a, code] {
        auto authorize = client->send({http::Method::Get, a});
        if (!authorize.ok() || authorize->status != 302) return;
        std::string location = *authorize->header("Location");
        auto q = query_of(location);
        (void)browse(port_of(location.substr(0, location.find("/?"))),
                     "/?code=" + (code.empty() ? q["code"] : code) + "&state=" + q["state"]);
      });
    };
  };
  std::thread browser;
  auto first = graph::sign_in_with_browser(*g, browser_sending("", browser), false, "", generation);
  browser.join();
  ASSERT_TRUE(first.ok()) << first.error().full();
  // Holds the whole exchange, so it can be repeated with the same verifier and redirect_uri; only
  // the code's reuse is then left to refuse.
  const auto redeemed = fake->seen(kToken).at(0);
  const std::string code = query_of("?" + redeemed.body)["code"];

  // The same exchange sent again, byte for byte.
  http::Request again{http::Method::Post, "https://" + redeemed.host + redeemed.target};
  again.content_type = "application/x-www-form-urlencoded";
  again.body = redeemed.body;
  auto answer = client->send(again);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->status, 400);
  EXPECT_NE(answer->body.find(R"("error":"invalid_grant")"), std::string::npos) << answer->body;
  EXPECT_NE(answer->body.find("AADSTS54005"), std::string::npos) << answer->body;

  // A later sign-in handed the spent code, or a code this service never gave.
  const struct {
    std::string code;
    const char* error;
  } cases[] = {
      {code,
       "AADSTS54005: OAuth2 Authorization code was already redeemed, please retry with a new "
       "valid code or use an existing refresh token."},
      {"made-up", "AADSTS70000: The provided value for the 'code' parameter is not valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The first sign-in left g signed in, so without this the last check couldn't tell whether the
    // later one signed in.
    g->sign_out();
    auto later =
        graph::sign_in_with_browser(*g, browser_sending(c.code, browser), false, "", generation);
    browser.join();
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().message(), c.error);
    EXPECT_FALSE(g->is_signed_in());
  }
}

TEST_F(SignIn, BrowserRedirectsThatEndTheSignIn) {
  const std::string mismatch = "state mismatch in sign-in response";
  // The state is judged before the error: a redirect with an error but a missing or wrong state is
  // reported as a mismatch. With the right state the message is error, colon, space, description,
  // and the description may be empty.
  const struct {
    const char* query;  // "{S}" is the sign-in's state
    std::string error;
    const char* page_title;
  } cases[] = {
      {"error=access_denied&state={S}", "access_denied: ", "Sign-in didn't finish"},
      {"error=x&error_description=Nope+now&code=C&state={S}", "x: Nope now",
       "Sign-in didn't finish"},
      {"error=access_denied", mismatch, "Sign-in failed"},
      {"error=access_denied&error_description=Mine&state=wrong", mismatch, "Sign-in failed"},
      {"code=C", mismatch, "Sign-in failed"},
      {"code=C&state={s}", mismatch, "Sign-in failed"},  // differs in case only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::string page;
    std::thread browser;
    auto opener = [&](const std::string& a) {
      browser = std::thread([&, a] {
        auto q = query_of(a);
        std::string state = q["state"], lower = state;
        // Swaps the case of each letter, "aB3" becoming "Ab3", so the state differs from the real
        // one by case alone.
        for (char& ch : lower) ch = char(std::islower(ch) ? std::toupper(ch) : std::tolower(ch));
        std::string query = c.query;
        if (auto at = query.find("{S}"); at != std::string::npos) query.replace(at, 3, state);
        if (auto at = query.find("{s}"); at != std::string::npos) query.replace(at, 3, lower);
        page = browse(port_of(q["redirect_uri"]), "/?" + query);
      });
    };
    auto result = graph::sign_in_with_browser(*g, opener, false, std::nullopt, generation);
    browser.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_NE(page.find(std::string("<h1>") + c.page_title + "</h1>"), std::string::npos) << page;
    EXPECT_FALSE(g->is_signed_in());
  }
}

TEST_F(SignIn, ANewerSignInCancelsAndTheDeadlineEnds) {
  auto o = options();
  o.monotonic_ms = {};  // the real clock: the listener polls for real
  o.sleep = {};
  // The opener below opens nothing, so the sign-in ends on these 300 ms.
  o.browser_deadline = milliseconds(300);
  auto waiting = *graph::GraphBackend::create("", "", dir.path() / "tokens.json", o);
  auto timed_out = graph::sign_in_with_browser(
      *waiting, [](const std::string&) {}, false, "", generation);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error().message(), "Sign-in timed out. Try again.");

  std::string first_address;
  std::optional<util::Status> first;
  std::atomic<bool> opened{false};
  // Long enough that the first sign-in is ended by the second, not by its deadline.
  o.browser_deadline = milliseconds(60'000);
  auto slow = *graph::GraphBackend::create("", "", dir.path() / "tokens.json", o);
  std::thread one([&] {
    first = graph::sign_in_with_browser(
        *slow,
        [&](const std::string& a) {
          // Written before opened is set, and read by the test only after it sees opened, so the
          // two threads don't touch it at once.
          first_address = a;
          opened = true;
        },
        false, "", generation);
  });
  while (!opened) std::this_thread::sleep_for(milliseconds(5));

  fake->script(kToken, {{200, kTokens}});
  std::thread browser;
  auto second = graph::sign_in_with_browser(
      *g,
      [&](const std::string& a) {
        auto q = query_of(a);
        // Both listeners are open at this moment, so they can't share a port.
        EXPECT_NE(q["redirect_uri"], query_of(first_address)["redirect_uri"]);
        browser = std::thread([q]() mutable {
          (void)browse(port_of(q["redirect_uri"]), "/?code=C-2&state=" + q["state"]);
        });
      },
      false, "", generation);
  browser.join();
  // The older sign-in ends by itself once it sees the raised counter; first may be read only after
  // this join.
  one.join();
  EXPECT_TRUE(second.ok());
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->ok());
  EXPECT_EQ(first->error().message(), graph::kSignInCancelled);
}

// Headless Chromium as the opener: it reaches the authorization endpoint,
// follows its 302 to "http://localhost:{port}" and so finds the listener,
// which takes only 127.0.0.1, through the name "localhost".
TEST_F(SignIn, ARealBrowserCompletesTheSignIn) {
  const std::string chromium = in_path("chromium");
  if (chromium.empty()) {
    if (std::getenv("CI")) FAIL() << "chromium isn't installed (scripts/install-deps installs it)";
    GTEST_SKIP() << "chromium isn't installed: the real-browser sign-in isn't tried";
  }
  fake->issue_codes(kTokens);
  auto o = options();
  o.monotonic_ms = {};  // a real browser needs real time
  o.sleep = {};
  o.browser_deadline = milliseconds(60'000);
  auto real = *graph::GraphBackend::create("", "", dir.path() / "tokens.json", o);

  const std::filesystem::path home = dir.path() / "browser";
  std::filesystem::create_directories(home / "profile");
  // Declared outside the opener so that the process lives on while sign-in waits for it, and its
  // output can be shown if that fails.
  std::optional<Browser> browser;
  auto signed_in = graph::sign_in_with_browser(
      *real,
      [&](const std::string& address) {
        browser.emplace(
            std::vector<std::string>{
                chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run",
                // Without these its own connections to Google are refused on a
                // closed network and the first page waits for them.
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + (home / "profile").string(),
                "--host-resolver-rules=MAP login.microsoftonline.com:443 127.0.0.1:" +
                    std::to_string(fake->port()),
                "--ignore-certificate-errors-spki-list=" +
                    spki_digest(graph_test::certs() + "/server.pem"),
                address},
            home);
      },
      false, "", generation);
  // Checked first: a browser that didn't start would otherwise show up only as a failed sign-in.
  ASSERT_TRUE(browser && browser->started());
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().full() << "\nbrowser output:\n"
                              << browser->output();
  EXPECT_TRUE(real->is_signed_in());
  auto authorize = fake->seen("GET login.microsoftonline.com/organizations/oauth2/v2.0/authorize");
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_NE(authorize[0].agent.find("Chrome"), std::string::npos) << authorize[0].agent;
  EXPECT_EQ(fake->seen(kToken).size(), 1u);
  browser.reset();
}

TEST_F(SignIn, ConsentAndHelpers) {
  EXPECT_EQ(graph::admin_consent_url(*g),
            "https://login.microsoftonline.com/organizations/v2.0/adminconsent?client_id=" +
                std::string(graph::kDefaultClientId) +
                "&scope=https%3A%2F%2Fgraph.microsoft.com%2F.default&redirect_uri=http%3A%2F%"
                "2Flocalhost");
  const struct {
    // The lower-case code expects false, so the match minds case; "access_denied: " is the form of
    // a plain refusal with no description.
    const char* text;
    bool admin;
  } consent[] = {
      {"AADSTS65001: The user or administrator has not consented", true},
      {"AADSTS90094: needs admin", true},
      {"AADSTS90008", true},
      {"AADSTS65004: declined", true},
      {"This app needs admin approval", true},
      {"invalid_grant: consent_required", true},
      {"Tamsivane needs permission to access resources", true},
      {"aadsts65001", false},
      {"access_denied: ", false},
  };
  for (const auto& c : consent) EXPECT_EQ(graph::needs_admin_consent(c.text), c.admin) << c.text;

  // 48 bytes divide evenly into 64 characters; 16 bytes need 22, where padded base64 would have
  // 24.
  for (size_t n : {48u, 16u}) {
    for (int i = 0; i < 50; ++i) {
      auto t = graph::random_token(n);
      ASSERT_TRUE(t.ok());
      EXPECT_EQ(t->size(), n == 48 ? 64u : 22u);
      EXPECT_EQ(t->find_first_of("+/="), std::string::npos) << *t;
    }
  }
  EXPECT_NE(*graph::random_token(16), *graph::random_token(16));
}

TEST_F(SignIn, IdTokenExpiry) {
  // Header and signature are filler, so only the middle part can decide the expiry.
  auto jwt = [](const std::string& payload) { return "h." + graph::base64url(payload) + ".sig"; };
  EXPECT_EQ(graph::jwt_expiry(jwt(R"({"exp":1700000400})")), 1700000400);
  EXPECT_EQ(graph::jwt_expiry("h." + graph::base64url(R"({"exp":5})") + "==.s"), 5);
  // A string or fractional exp, a payload that isn't JSON or base64, and a token without dots give
  // 0. The loop below shows id_token() renewing a token it can't decode.
  for (const std::string& bad : {jwt(R"({"exp":"1"})"), jwt("not json"), std::string("h.%%%.s"),
                                 std::string("nodots"), jwt(R"({"exp":1.5})")})
    EXPECT_EQ(graph::jwt_expiry(bad), 0) << bad;

  // Far enough ahead: returned as it is; undecodable or close: renewed first.
  const std::string fresh = jwt(R"({"exp":1700000301})");
  const std::string renewed = jwt(R"({"exp":1700009999})");
  EXPECT_EQ(g->id_token().error().message(), "Not signed in");
  for (const std::string& stored : {fresh, jwt(R"({"exp":1700000300})"), std::string("h.@@.s")}) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(
        graph::save_tokens(
            *g, *util::json::parse(R"({"access_token":"a","refresh_token":"r","id_token":")" +
                                   stored + "\"}"))
            .ok());
    fake->clear();
    // Scripted for the fresh token too; a needless renewal would bring back the renewed one and
    // fail the comparison.
    fake->script(kToken, {{200, R"({"access_token":"a","id_token":")" + renewed + "\"}"}});
    auto id = g->id_token();
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, stored == fresh ? fresh : renewed);
  }
}

}  // namespace
