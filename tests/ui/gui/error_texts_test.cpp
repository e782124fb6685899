// What the window says when something outside it fails: an AI vendor's
// error and its silence, a Microsoft 365 server that refuses TLS, and a
// connection setting that can't be saved. Each runs the real program
// against a fake and reads the sentence the window drew.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "ai/support.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

// Leaves the window by its title bar's Close, so the cache is written and
// closed; clicked again only while the program runs on.
bool closed(GuiApp& app) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on({"Close##window", "main"})) return false;
    if (app.wait_exit(20s)) return true;
  }
  return false;
}

// The label of the first control whose text holds any of `words`; empty
// when none does.
std::string showing_any(const std::vector<ui::testing::Control>& drawn,
                        const std::vector<std::string>& words) {
  for (const auto& c : drawn)
    for (const auto& w : words)
      if (has(c.label, w) || has(c.hover, w)) return c.label;
  return {};
}

// Waits for a control showing `sentence`, reading every frame on the way
// for `never`; answers what was wrong, empty when all was well.
// `again`, when given, is done each time a quarter of the wait passes
// without it.
std::string wait_for_sentence(const GuiApp& app, const std::string& sentence,
                              const std::vector<std::string>& never,
                              std::chrono::milliseconds timeout,
                              const std::function<void()>& again = {}) {
  std::string bad;
  std::set<std::string> notices;
  bool seen = false;
  for (int round = 0; round < 4 && !seen && bad.empty(); ++round) {
    if (round > 0 && again) again();
    seen = wait_for(
        [&] {
          const auto drawn = app.controls();
          for (const auto& c : drawn)
            if (has(c.label, "##toast") || has(c.label, "##status")) notices.insert(c.label);
          if (bad.empty()) bad = showing_any(drawn, never);
          return !bad.empty() || std::any_of(drawn.begin(), drawn.end(), [&](const auto& c) {
            return ui::testing::matches(c, {sentence, "", true});
          });
        },
        timeout / 4);
  }
  if (!bad.empty()) return "drew \"" + bad + "\"";
  if (seen) return {};
  std::string said;
  for (const auto& n : notices) said += "\n  " + n;
  return "no \"" + sentence + "\" within the wait; the toasts and status bar said:" + said +
         "\nthe last frame drew:\n" + app.describe_controls();
}

// The assistant's summary on the Anthropic API key engine, against the
// plain-http fake that stands for Anthropic: first a 500, then, on Try
// again, a request taken and never answered within the run's limit.
TEST(ErrorTexts, TheSummaryPanelSaysWhatAnthropicDid) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  ai_test::Reply broken;
  broken.status = 500;
  broken.body = R"({"type":"error","error":{"type":"api_error","message":"Internal"}})";
  fake.script("POST", "/v1/messages", {broken});
  ai_test::ScopedEnv base("TAMSIVANE_ANTHROPIC_BASE", fake.base());
  ai_test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-KEYMARK");
  ai_test::ScopedEnv limit("TAMSIVANE_AI_RUN_SECONDS", "3");

  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "ai_engine", "claude-api").ok());
  }
  ASSERT_TRUE(closed(seed));

  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  ASSERT_FALSE(ui::testing::select_second_row(app).empty()) << "no row selected";
  ASSERT_TRUE(ui::testing::run_command(app, "summarize", "Summarize this thread"))
      << app.describe_controls();
  const std::vector<std::string> raw{"HTTP/1.1", "api_error", "Operation timed out"};
  EXPECT_EQ(wait_for_sentence(app, "Anthropic answered with an error (HTTP 500). Try again later.",
                              raw, 60s),
            "");
  EXPECT_EQ(fake.count("/v1/messages"), 1u);

  // Headers, then silence past the three seconds the run may take.
  ai_test::Reply silent = ai_test::sse({": keep-alive"});
  silent.hold_ms = 8'000;
  fake.script("POST", "/v1/messages", {silent});
  ASSERT_TRUE(app.click_on({"Try again", "main"})) << app.describe_controls();
  EXPECT_EQ(wait_for_sentence(app, "Anthropic didn't answer in time.", raw, 60s), "");
  EXPECT_EQ(fake.count("/v1/messages"), 2u);
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

// A TCP server on loopback that takes each connection and either closes it
// at once or answers plain text where the TLS handshake should be.
class NoTlsServer {
 public:
  explicit NoTlsServer(bool garbage) : garbage_(garbage) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      return;
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~NoTlsServer() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  int taken() const { return taken_.load(); }

 private:
  void serve() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++taken_;
      // The client's hello read first: a socket closed with it unread ends
      // in a reset, which is another failure than the one under test.
      char hello[4096];
      for (pollfd q{c, POLLIN, 0}; ::poll(&q, 1, 200) > 0;)
        if (::recv(c, hello, sizeof hello, 0) <= 0) break;
      if (garbage_) {
        static constexpr char kText[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        (void)::send(c, kText, sizeof kText - 1, MSG_NOSIGNAL);
      }
      ::close(c);
    }
  }

  bool garbage_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> taken_{0};
  std::thread thread_;
};

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Signed in to Microsoft 365 with Microsoft's hosts sent to a server that
// never completes TLS: the window says what the person can act on, never
// OpenSSL's own words.
TEST(ErrorTexts, AMicrosoft365ServerRefusingTlsIsSaidInPlainWords) {
  ASSERT_TRUE(ui::testing::ensure_display());
  for (const bool garbage : {false, true}) {
    SCOPED_TRACE(garbage ? "plain text instead of TLS" : "closed at once");
    NoTlsServer server(garbage);
    ASSERT_GT(server.port(), 0);
    const std::string port = std::to_string(server.port());
    ai_test::ScopedEnv connect_to("TAMSIVANE_TEST_CONNECT_TO",
                                  "login.microsoftonline.com:443=127.0.0.1:" + port +
                                      ",graph.microsoft.com:443=127.0.0.1:" + port);
    util::TempDir dir("error-texts-m365");
    settings::SignInConfig config;
    config.mode = "m365";
    ASSERT_TRUE(settings::save_config(config, dir.path()).ok());
    settings::Tokens tokens{"AT-gui", "RT-gui", now_seconds() + 1'000'000, "", ""};
    ASSERT_TRUE(settings::save_tokens(tokens, dir.path()).ok());
    {
      auto db = store::open((dir.path() / "cache-m365.db").string());
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(
          store::add_mailbox(*db, "ada@contoso.test", "Ada", store::MailboxKind::Primary, 12).ok());
    }

    GuiApp app(dir.path());
    ASSERT_TRUE(app.find_window());
    EXPECT_EQ(wait_for_sentence(
                  app, "Couldn't make a secure connection to the server. Check your connection.",
                  {"SSL_connect", "SSL_ERROR", "OpenSSL", "SSL routines", "wrong version"}, 120s,
                  [&] { ui::testing::press(app, "F9"); }),
              "");
    EXPECT_GT(server.taken(), 0);
    EXPECT_FALSE(app.wait_exit(0s).has_value());
  }
}

// Settings ▸ Connection ▸ Apply with config.json a folder, which no write
// replaces: the window says so and keeps running on what it had.
TEST(ErrorTexts, AConnectionThatCantBeSavedIsSaid) {
  ASSERT_TRUE(ui::testing::ensure_display());
  constexpr const char* kSettings = "Account Settings";
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    opened = app.click_on({"Account Settings", "main"}) &&
             app.find({"Connection", kSettings}, 20s).has_value();
  ASSERT_TRUE(opened) << app.describe_controls();
  ASSERT_TRUE(app.click_on({"Connection", kSettings})) << app.describe_controls();
  const Find m365{"Microsoft 365", kSettings};
  for (int attempt = 0; attempt < 3 && !app.find(m365, 0ms); ++attempt) {
    ASSERT_TRUE(app.click_on({"Advanced", kSettings})) << app.describe_controls();
    app.find(m365, 10s);
  }
  ASSERT_TRUE(app.click_on(m365)) << app.describe_controls();
  // Apply lies below the page's first screen: wheel steps down over it.
  const Find apply{"Apply", kSettings};
  ASSERT_TRUE(wait_for(
      [&] {
        if (app.find(apply, 0ms)) return true;
        if (const auto at = app.find(m365, 0ms)) app.click(at->x(), at->y(), 4, 5);
        return app.find(apply, 2s).has_value();
      },
      30s))
      << app.describe_controls();

  const fs::path config = app.data_dir() / "config.json";
  std::error_code ignored;
  fs::remove(config, ignored);
  ASSERT_TRUE(fs::create_directory(config));
  std::ofstream(config / "keep") << "x";
  ASSERT_TRUE(app.click_on(apply)) << app.describe_controls();
  EXPECT_EQ(wait_for_sentence(app, "Couldn't save the connection: ", {}, 30s), "");
  EXPECT_TRUE(fs::is_directory(config));
  // Still on the demo: nothing was applied.
  EXPECT_TRUE(app.find({"Connected to: Demo (offline)", "main"}, 5s)) << app.describe_controls();
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

}  // namespace
