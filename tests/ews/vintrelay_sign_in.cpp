// The browser sign-in: what its loopback listener takes as the redirect and
// what it turns away, driven with plain sockets, and the token exchange
// against the plain-HTTP fake standing in for the service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "ews/vintrelay.hpp"
#include "graph/address.hpp"
#include "vnr_fakes.hpp"

namespace ews {
namespace {

using vnr_test::FakeService;

// The listener's answer to one request line.
std::string raw_request(uint16_t port, const std::string& line) {
  // A plain socket can send request lines that an HTTP client wouldn't produce, such as an empty
  // one.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With no listener the answer is empty, which matches no expected status line, so the test fails
  // there and not here.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "";
  }
  std::string request = line + "\r\nHost: 127.0.0.1\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  // Reads until the other side closes. The call returns because the listener closes the connection
  // after its answer; a connection kept open would block here.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
  ::close(fd);
  return out;
}

// Without a line break find returns npos, and the whole text is the result; an empty answer stays
// empty.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// What the browser's side needs from the sign-in address: where the listener is, and the state it
// must send back.
struct Address {
  uint16_t port = 0;
  std::string state;
  std::map<std::string, std::string> query;
};

Address read_address(const std::string& address) {
  Address out;
  graph::parse_query_pairs(address.substr(address.find('?') + 1), out.query);
  std::string redirect = out.query["redirect_uri"];
  out.port = uint16_t(std::stoi(redirect.substr(17, redirect.find('/', 17) - 17)));
  out.state = out.query["state"];
  return out;
}

// Each test gets its own fake service, with the override pointing at it. The sign-in runs on the
// test's thread while browser_ sends the requests, so a test joins browser_ before it reads what
// that thread wrote.
class VintrelaySignIn : public ::testing::Test {
 protected:
  // The fake is a member and already has its port here. The override also makes the empty EWS
  // address in kConnection acceptable.
  void SetUp() override { ::setenv("TAMSIVANE_VNR_BASE", fake_.base().c_str(), 1); }
  void TearDown() override {
    ::unsetenv("TAMSIVANE_VNR_BASE");
    // Still joinable when a test didn't join it, for instance after a failed ASSERT. Destroying a
    // joinable std::thread would end the whole process.
    if (browser_.joinable()) browser_.join();
  }

  // Signs in; `requests` gets the listener's port and state and plays the
  // browser on its own thread, keeping the answers it got.
  Result<VintrelayConnection> sign_in(std::function<void(const Address&)> requests,
                                      SignInOptions options = {}) {
    // A fixed name makes the device in the address predictable: "desk.local" is sent as "desk".
    if (!options.host_name) options.host_name = [] { return std::string("desk.local"); };
    return vintrelay_browser_sign_in(
        VintrelayServerOptions{fake_.base(), false, false},
        [&](const std::string& address) {
          opened_ = address;
          Address a = read_address(address);
          // The requests block until they are answered, so they run on their own thread and this
          // callback returns at once. Both captures are copies because the locals here end first.
          // browser_ must not be joinable at this point, so a test that signs in twice joins it in
          // between.
          browser_ = std::thread([requests, a] { requests(a); });
        },
        stop_, options);
  }
  std::string redirect(const Address& a, const std::string& query) {
    return status_line(raw_request(a.port, "GET /vintrelay?" + query + " HTTP/1.1"));
  }

  FakeService fake_;
  // Atomic because the browser's thread sets it while the sign-in is reading it.
  std::atomic<bool> stop_{false};
  std::string opened_;
  std::thread browser_;
  std::vector<std::string> answers_;
  std::mutex mutex_;
  void keep(const std::string& a) {
    std::lock_guard lock(mutex_);
    answers_.push_back(a);
  }
};

// Capitals in the address, no port and an empty EWS address, so a sign-in with it also covers
// lower-casing, the 993 fallback and the override.
const char* kConnection =
    R"({"email": "Ann@vnr.test", "name": "Ann", "password": "dev-pass-7", "imap": {"host": "mail.vnr.test", "user": "laptop!ann@vnr.test"}, "ews": {"url": ""}})";

TEST_F(VintrelaySignIn, StrayRequestsGet404AndTheRightRedirectStillSignsIn) {
  fake_.token_answer = kConnection;
  // The fake checks the verifier against the challenge it saw on its page.
  auto c = sign_in([&](const Address& a) {
    // Plays only the visit that gives the fake the challenge. Without it the token exchange would
    // be refused.
    httplib::Client page("127.0.0.1", fake_.port());
    (void)page.Get(("/mail/connect?code_challenge=" + a.query.at("code_challenge")).c_str());
    keep(status_line(raw_request(a.port, "GET /favicon.ico HTTP/1.1")));
    // The right code with a foreign state is a stray request too; it must neither end the sign-in
    // nor use up the code.
    keep(redirect(a, "code=" + fake_.code + "&state=other"));
    keep(redirect(a, "state=" + a.state));  // neither code nor error
    keep(status_line(raw_request(a.port, "GET /vintrelay HTTP/1.1")));
    keep(status_line(raw_request(a.port, "")));
    // Code and state are right, but the path has a slash too many, and it must match exactly.
    keep(status_line(raw_request(
        a.port, "GET /vintrelay/?code=" + fake_.code + "&state=" + a.state + " HTTP/1.1")));
    keep(redirect(a, "code=" + fake_.code + "&state=" + a.state));
  });
  ASSERT_TRUE(c.ok()) << c.error().full();
  // The sign-in can return before the browser's thread has stored its last answer, so the join has
  // to come before the comparison.
  browser_.join();
  EXPECT_EQ(answers_, (std::vector<std::string>{"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found",
                                                "HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found",
                                                "HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found",
                                                "HTTP/1.1 200 OK"}));
  EXPECT_EQ(c->email, "ann@vnr.test");
  EXPECT_EQ(c->port, 993);
  EXPECT_EQ(c->user, "laptop!ann@vnr.test");
  EXPECT_EQ(c->password, "dev-pass-7");

  Address a = read_address(opened_);
  EXPECT_EQ(opened_.rfind(fake_.base() + "/mail/connect?redirect_uri=http%3A%2F%2F127.0.0.1%3A", 0),
            0u);
  EXPECT_EQ(a.query["redirect_uri"], "http://127.0.0.1:" + std::to_string(a.port) + "/vintrelay");
  EXPECT_EQ(a.state.size(), 22u);
  // A SHA-256 digest of 32 bytes is 43 characters in unpadded base64url.
  EXPECT_EQ(a.query["code_challenge"].size(), 43u);
  EXPECT_EQ(a.query["code_challenge_method"], "S256");
  EXPECT_EQ(a.query["app"], "Tamsivane");
  EXPECT_EQ(a.query["device"], "desk");

  auto token = fake_.seen("/mail/api/connect/token");
  // Exactly one exchange: none of the six stray requests led to one.
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].body.rfind("{\"code\":\"" + fake_.code + "\",\"code_verifier\":\"", 0), 0u);
  EXPECT_EQ(token[0].content_type, "application/json");
  EXPECT_EQ(token[0].agent, "Tamsivane/0.3.6");
  EXPECT_EQ(token[0].authorization, "");
}

TEST_F(VintrelaySignIn, TheBrowsersAnswerPageAndDecoding) {
  fake_.token_answer = kConnection;
  fake_.code = "a bA";  // "+" and "%41" arrive decoded; a name given twice keeps its last value
  std::string page;
  auto c = sign_in([&](const Address& a) {
    httplib::Client p("127.0.0.1", fake_.port());
    (void)p.Get(("/mail/connect?code_challenge=" + a.query.at("code_challenge")).c_str());
    // "code" is given twice and the last one counts: "a+b%41" decodes to "a bA", the code the fake
    // expects. With "first" the exchange would fail.
    page =
        raw_request(a.port, "GET /vintrelay?code=first&code=a+b%41&state=" + a.state + " HTTP/1.1");
  });
  ASSERT_TRUE(c.ok()) << c.error().full();
  browser_.join();
  std::string body =
      sign_in_page("You're signed in", "You can close this tab. Tamsivane is loading your mail.");
  // Compares the whole answer byte for byte, including a Content-Length taken from the page
  // itself.
  EXPECT_EQ(page, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

TEST_F(VintrelaySignIn, ErrorInTheBrowserCancels) {
  std::string page;
  auto c = sign_in([&](const Address& a) {
    // The request carries both a code and an error, and the error decides.
    page = raw_request(a.port,
                       "GET /vintrelay?code=x&error=access_denied&state=" + a.state + " HTTP/1.1");
  });
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().message(), "Sign-in was cancelled in the browser.");
  // Makes the page, written by the browser's thread, ready to read.
  browser_.join();
  EXPECT_NE(page.find("<h1>Nothing was connected</h1>"), std::string::npos);
  // A cancelled sign-in must not spend the code, so no exchange may have been sent.
  EXPECT_TRUE(fake_.seen("/mail/api/connect/token").empty());
}

TEST_F(VintrelaySignIn, StopFlagAndDeadline) {
  auto cancelled = sign_in([&](const Address&) {
    // Gives the sign-in time to be waiting when the flag goes up, so that the wait itself is
    // interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop_ = true;
  });
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().message(), "Sign-in cancelled.");
  // Needed before the next sign-in, which assigns a new thread to browser_.
  browser_.join();

  // The flag is shared by both halves; left set, it would cancel the second sign-in before its
  // deadline.
  stop_ = false;
  SignInOptions soon;
  soon.wait = std::chrono::milliseconds(200);
  auto late = sign_in([](const Address&) {}, soon);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message(), "Sign-in timed out. Try again.");
}

TEST_F(VintrelaySignIn, TokenExchangeFailures) {
  struct Case {
    vnr_test::Reply reply;
    std::string error;
  };
  // A refusal shows the server's own message if that is text, even when it is empty. HTML or a
  // message of another type gives the general sentence. A 200 that can't be read or lacks fields
  // is reported as incomplete.
  const Case cases[] = {
      {{400, R"({"message": "That code has expired."})"}, "That code has expired."},
      {{400, R"({"message": ""})"}, ""},
      {{400, "<html>Bad</html>", "text/html"},
       "The server didn't complete the sign-in. Try again."},
      {{500, R"({"message": 5})"}, "The server didn't complete the sign-in. Try again."},
      {{200, "not json"}, "The server's answer was incomplete. Try again."},
      {{200, R"({"email": "ann@vnr.test"})"}, "The server's answer was incomplete. Try again."},
  };
  for (const auto& k : cases) {
    // A scripted reply comes before the fake's own check of code and verifier, so "c" will do as
    // the code and no visit to the connect page is needed. Each sign-in uses up one reply.
    fake_.script("POST * /mail/api/connect/token", k.reply);
    auto c = sign_in([&](const Address& a) { redirect(a, "code=c&state=" + a.state); });
    browser_.join();
    ASSERT_FALSE(c.ok()) << k.error;
    EXPECT_EQ(c.error().message(), k.error);
  }

  // No service at all behind the base.
  uint16_t closed = imap::testing::free_port();
  std::string base = "http://127.0.0.1:" + std::to_string(closed);
  ::setenv("TAMSIVANE_VNR_BASE", base.c_str(), 1);
  // Called directly because the fixture's sign_in would pass the fake's own base. The listener
  // still works; what fails is the exchange with the closed port.
  auto unreachable = vintrelay_browser_sign_in(
      VintrelayServerOptions{base, false, false},
      [&](const std::string& address) {
        Address a = read_address(address);
        browser_ = std::thread([this, a] { redirect(a, "code=c&state=" + a.state); });
      },
      stop_);
  ASSERT_FALSE(unreachable.ok());
  // Only the start is fixed; the rest is the detail of the failed connection and may differ
  // between systems.
  EXPECT_EQ(unreachable.error().message().rfind("Couldn't reach the Vintrelay server: ", 0), 0u)
      << unreachable.error().message();
}

}  // namespace
}  // namespace ews
