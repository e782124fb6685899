/*
 * Runs the sign-in job against a fake Microsoft server and checks where its result shows: the
 * engine events it queues, the repaints it asks for and the mailbox it writes to the cache. The
 * fixture builds one request with the sending end of a channel, a repaint counter, the cache path
 * and the client, and a test changes only the fields it needs. The job blocks until sign-in ends,
 * so a browser's redirect or a cancel has to come from another thread, and events are drained
 * after the job has returned. Raising the shared generation counter ends a sign-in that is
 * waiting.
 */
#include "graph_backend/sign_in_job.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "fake.hpp"
#include "graph/address.hpp"
#include "graph_backend/backend.hpp"
#include "graph_client/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace {

using graph_test::Fake;
using graph_test::Reply;

constexpr const char* kDeviceStart =
    "POST login.microsoftonline.com/organizations/oauth2/v2.0/devicecode";
constexpr const char* kToken = "POST login.microsoftonline.com/organizations/oauth2/v2.0/token";
constexpr const char* kMe = "GET graph.microsoft.com/v1.0/me";
constexpr const char* kTokens =
    R"({"access_token":"AT-job-secret","refresh_token":"RT-job-secret","expires_in":3600})";

std::map<std::string, std::string> query_of(const std::string& address) {
  std::map<std::string, std::string> q;
  graph::parse_query_pairs(address.substr(address.find('?') + 1), q);
  return q;
}

// Sends the redirect straight to the listener on 127.0.0.1.
void redirect_to(const std::string& authorize_address, const std::string& query) {
  auto q = query_of(authorize_address);
  std::string redirect = q["redirect_uri"];
  int port = std::stoi(redirect.substr(redirect.rfind(':') + 1));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // Query "code=C-9" and state "abc" make the line "GET /?code=C-9&state=abc HTTP/1.1". The
    // state must be the one from the address, or the sign-in ends with a state mismatch.
    std::string line =
        "GET /?" + query + (query.empty() ? "" : "&") + "state=" + q["state"] + " HTTP/1.1\r\n\r\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    char buf[1024];
    // Reads until the listener closes, so the socket stays open while the answer is being written.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  }
  ::close(fd);
}

class SignInJob : public graph_test::FakeSuite {
 protected:
  void SetUp() override {
    fake->clear();
    graph::GraphOptions o;
    o.trust = fake->trust();
    // Waits between device code polls take no time.
    o.sleep = [](std::chrono::milliseconds) {};
    auto parts = graph::make_graph_parts("", "", dir.path() / "tokens.json", o);
    ASSERT_TRUE(parts.ok());
    client = parts->client;
    auto [tx, rx] = util::make_channel<engine::EngineEvent>();
    request.events = tx;
    events = std::make_unique<util::Receiver<engine::EngineEvent>>(std::move(rx));
    request.repaint = std::make_shared<const engine::Repaint>([this] { ++repaints; });
    request.cache_path = (dir.path() / "cache.db").string();
    request.graph = client;
  }
  std::vector<engine::EngineEvent::Variant> drain() {
    // Doesn't wait: it takes what is queued at this moment, so call it once the job has ended.
    std::vector<engine::EngineEvent::Variant> out;
    for (auto r = events->try_recv(); r.has_value(); r = events->try_recv())
      out.push_back(r.value->value);
    return out;
  }
  std::vector<store::Mailbox> mailboxes() {
    auto db = store::open(request.cache_path);
    return db.ok() ? store::list_mailboxes(*db).value_or({}) : std::vector<store::Mailbox>{};
  }

  util::TempDir dir{"graph-job"};
  std::shared_ptr<engine::GraphClient> client;
  engine::SignInRequest request;
  std::unique_ptr<util::Receiver<engine::EngineEvent>> events;
  std::atomic<int> repaints{0};
};

TEST_F(SignInJob, DeviceCodeSignsInAndRecordsTheMailbox) {
  fake->script(
      kDeviceStart,
      {{200, R"({"user_code":"ABC-123","verification_uri":"https://microsoft.com/devicelogin",
                                       "device_code":"DC","interval":1,"expires_in":900})"}});
  // The first poll is told to wait and the second gets the tokens, so the job has to keep polling
  // on authorization_pending.
  fake->script(kToken, {{400, R"({"error":"authorization_pending"})"}, {200, kTokens}});
  fake->script(kMe, {{200, R"({"mail":"ann@example.com","displayName":"Ann Lee"})"}});
  request.device_code = true;
  engine::sign_in_job(request, [](std::string_view) {
    ADD_FAILURE() << "no browser for a device code";
    return true;
  });
  auto got = drain();
  ASSERT_EQ(got.size(), 2u);
  auto* code = std::get_if<engine::EngineEvent::DeviceCode>(&got[0]);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->user_code, "ABC-123");
  EXPECT_EQ(code->verification_uri, "https://microsoft.com/devicelogin");
  EXPECT_TRUE(std::holds_alternative<engine::EngineEvent::SignedIn>(got[1]));
  EXPECT_EQ(repaints, 2);
  EXPECT_TRUE(client->is_signed_in());
  auto boxes = mailboxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].address, "ann@example.com");
  EXPECT_EQ(boxes[0].display_name, "Ann Lee");
  EXPECT_EQ(boxes[0].kind, store::MailboxKind::Primary);
  // Neither the request nor the /me reply says 12; it is the value a newly recorded mailbox gets.
  EXPECT_EQ(boxes[0].cache_months, 12);
}

TEST_F(SignInJob, BrowserWayAndConsentHint) {
  fake->script(kToken, {{200, kTokens}});
  fake->script(kMe, {{200, R"({"mail":"boss@example.com"})"}});
  request.consent = true;
  request.device_code = true;  // consent always goes through the browser
  request.primary_address = "boss@example.com";
  std::string opened;
  std::thread browser;
  engine::sign_in_job(request, [&](std::string_view address) {
    opened = address;
    // The redirect needs its own thread: redirect_to blocks until it is answered, and the job goes
    // on to its wait only after this opener returns. The thread gets its own copy of the address.
    browser = std::thread([a = opened] { redirect_to(a, "code=C-9"); });
    return true;
  });
  browser.join();
  EXPECT_NE(opened.find("&prompt=consent&login_hint=boss%40example.com"), std::string::npos)
      << opened;
  auto got = drain();
  ASSERT_EQ(got.size(), 2u);
  auto* browser_opened = std::get_if<engine::EngineEvent::SignInBrowserOpened>(&got[0]);
  ASSERT_TRUE(browser_opened);
  EXPECT_EQ(browser_opened->url, opened);
  EXPECT_TRUE(std::holds_alternative<engine::EngineEvent::SignedIn>(got[1]));

  // Without consent there is no hint.
  request.consent = false;
  request.device_code = false;
  fake->clear();
  fake->script(kToken, {{200, kTokens}});
  fake->script(kMe, {{200, R"({"mail":"boss@example.com"})"}});
  engine::sign_in_job(request, [&](std::string_view address) {
    opened = address;
    browser = std::thread([a = opened] { redirect_to(a, "code=C-10"); });
    return true;
  });
  browser.join();
  // primary_address is still set, so the missing hint comes from consent being off.
  EXPECT_EQ(opened.find("login_hint"), std::string::npos);
  EXPECT_NE(opened.find("&prompt=select_account"), std::string::npos);
}

TEST_F(SignInJob, FailuresAndCancel) {
  // Consent an administrator must give.
  fake->script(
      kDeviceStart,
      {{400, R"({"error":"invalid_grant","error_description":"AADSTS65001: no consent"})"}});
  request.device_code = true;
  engine::sign_in_job(request, [](std::string_view) { return true; });
  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  auto* consent = std::get_if<engine::EngineEvent::AdminConsentNeeded>(&got[0]);
  ASSERT_TRUE(consent);
  EXPECT_EQ(consent->error, "AADSTS65001: no consent");
  // admin_consent_url needs the graph client, which the concrete backend type gives out.
  auto account = std::dynamic_pointer_cast<graph::GraphAccountBackend>(client);
  EXPECT_EQ(consent->consent_url, graph::admin_consent_url(account->client()));

  // The user can't be read after the tokens came.
  fake->clear();
  fake->script(kDeviceStart, {{200, R"({"user_code":"U","device_code":"DC","interval":0})"}});
  fake->script(kToken, {{200, kTokens}});
  fake->script(kMe, {{403, R"({"error":{"message":"Denied."}})"}});
  engine::sign_in_job(request, [](std::string_view) { return true; });
  got = drain();
  ASSERT_EQ(got.size(), 2u);
  auto* failed = std::get_if<engine::EngineEvent::SignInFailed>(&got[1]);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "HTTP 403: Denied.");
  // The tokens arrived, yet no mailbox is recorded without a user read from /me.
  EXPECT_TRUE(mailboxes().empty());

  // A waiting browser sign-in cancelled as CancelSignIn does: no event.
  request.device_code = false;
  std::atomic<bool> opened{false};
  // The assignment inside the opener yields true, so it both raises the flag and reports that the
  // browser opened.
  std::thread job(
      [&] { engine::sign_in_job(request, [&](std::string_view) { return opened = true; }); });
  while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Raised only after the opener ran: raised earlier, it could come before the job took its own
  // number, and the job would go on waiting.
  ++engine::sign_in_generation();
  job.join();
  got = drain();
  ASSERT_EQ(got.size(), 1u);  // the browser was opened, nothing after
  EXPECT_TRUE(std::holds_alternative<engine::EngineEvent::SignInBrowserOpened>(got[0]));
}

// The job's own opener is the program's one link opener: xdg-open with the
// address as its one argument.
TEST_F(SignInJob, OpensTheBrowserThroughTheDesktopOpener) {
  std::filesystem::path bin = dir.path() / "bin", log = dir.path() / "calls";
  std::filesystem::create_directory(bin);
  // Writes the argument count on one line and the first argument on the next, so an address split
  // into several arguments would show.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } >> '"
                                  << log.string() << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // Copied, since setenv may invalidate the pointer getenv gave. PATH is changed before the job's
  // thread starts and put back after it is joined, because setenv must not run beside another
  // thread's getenv.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

  std::thread job([&] { engine::sign_in_job(request); });
  std::string calls;
  // Waits up to 500 times 10 ms, 5 s, for a second newline. While calls is empty the inner find
  // gives npos, npos + 1 is 0, and the outer search finds nothing either.
  for (int i = 0; i < 500 && calls.find('\n', calls.find('\n') + 1) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    calls = s.str();
  }
  // No redirect will come, so the job is ended through the counter.
  ++engine::sign_in_generation();
  job.join();
  ::setenv("PATH", old_path.c_str(), 1);

  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  auto* opened = std::get_if<engine::EngineEvent::SignInBrowserOpened>(&got[0]);
  ASSERT_TRUE(opened);
  EXPECT_EQ(calls, "1\n" + opened->url + "\n");
}

}  // namespace
