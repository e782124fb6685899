/*
 * Runs engine::unsubscribe against a local HTTPS server that records each POST and a fake backend
 * that supplies the list headers and receives replayed operations. A test sets the header pair for
 * a message, and perhaps the server's status, then calls run(), which does the whole request on
 * the test's thread, keeps the emitted events and returns the one outcome. The server answers on
 * other threads, so its records are kept behind a mutex and its status is atomic.
 */
#include <httplib.h>

#include <thread>

#include "engine/fast.hpp"
#include "engine_fixture.hpp"

namespace engine_test {
namespace {

// An HTTPS list server on 127.0.0.1 whose certificate comes from a CA made
// for this run; the client trusts that CA through its test-only setting.
class ListServer {
 public:
  // When the script fails, the constructor returns early: server_ stays null, port_ stays -1 and
  // ok() is false, which the fixture's SetUp turns into a failed test.
  explicit ListServer(const std::filesystem::path& dir) : certs_(dir / "certs") {
    std::string script = std::string(TAMSIVANE_TEST_DATA) + "/../servers/make-test-ca.sh";
    ok_ = std::system(("bash '" + script + "' '" + certs_.string() + "'").c_str()) == 0;
    if (!ok_) return;
    server_ = std::make_unique<httplib::SSLServer>((certs_ / "good.pem").c_str(),
                                                   (certs_ / "good.key").c_str());
    // The handler is registered before the server starts to listen, so no request can meet a
    // server without it.
    server_->Post("/unsub", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      bodies_.push_back(req.body);
      content_types_.push_back(req.get_header_value("Content-Type"));
      agents_.push_back(req.get_header_value("User-Agent"));
      res.status = status;
    });
    // Binding happens here, not on the new thread, so the port is known and url() is usable when
    // the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits until the server is listening, so that neither a request nor the destructor's stop()
    // comes too early. A failed bind skips the wait, which would otherwise never end.
    while (port_ > 0 && !server_->is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ListServer() {
    // stop() makes listen_after_bind() return; without it the join would wait forever. Both must
    // be done before server_ is destroyed.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ok_ && port_ > 0; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/unsub"; }
  std::string ca() const { return (certs_ / "ca.pem").string(); }
  size_t posts() const {
    std::lock_guard lock(mutex_);
    return bodies_.size();
  }
  // Returns a copy made under the lock, so the caller can compare it while the server goes on
  // recording.
  std::vector<std::string> bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> content_types() const {
    std::lock_guard lock(mutex_);
    return content_types_;
  }
  std::vector<std::string> agents() const {
    std::lock_guard lock(mutex_);
    return agents_;
  }
  // Written by the test and read by the handler on a server thread. The default is a success
  // status; a test sets 500 to have the request refused.
  std::atomic<int> status{202};

 private:
  std::filesystem::path certs_;
  bool ok_ = false;
  int port_ = -1;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_, content_types_, agents_;
};

class Unsubscribe : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    mb = add_mailbox("me@example.test");
    set_folders(mb, {folder(mb, "inbox", "Inbox", "inbox")});
    ASSERT_TRUE(store::upsert_messages(*db, {message(mb, "inbox", "news", 10)}).ok());
    server = std::make_unique<ListServer>(dir);
    ASSERT_TRUE(server->ok()) << "couldn't start the HTTPS fake";
    // Has to be set before run() makes its engine, or the client would reject the server's
    // certificate.
    options.trust.extra_ca_file = server->ca();
  }
  // Makes a new engine for each call, so changes to the options, the backend or the offline flag
  // since the last call take effect. If no result was emitted, the check fails and a default
  // outcome is returned, so results[0] is never read from an empty list.
  engine::UnsubscribeOutcome run(const std::string& id = "news",
                                 std::optional<std::string> body_link = std::nullopt) {
    auto engine = make_engine(false);
    engine::unsubscribe(engine, id, body_link);
    events = drain();
    auto results = only<EngineEvent::UnsubscribeResult>(events);
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? engine::UnsubscribeOutcome{} : results[0].outcome;
  }
  using Kind = engine::UnsubscribeOutcome::Kind;
  int64_t mb = 0;
  std::unique_ptr<ListServer> server;
  std::vector<EngineEvent> events;
};

TEST_F(Unsubscribe, OneClickAcceptedByTheServer) {
  // The pair holds the List-Unsubscribe value and the List-Unsubscribe-Post value. The mailto link
  // comes first on purpose: the HTTPS link must still be chosen when one-click is offered.
  backend->unsubscribe["news"] = {"<mailto:leave@list.test>, <" + server->url() + ">",
                                  "List-Unsubscribe=One-Click"};
  auto outcome = run();
  EXPECT_EQ(outcome.kind, Kind::Accepted);
  EXPECT_EQ(outcome.text, "127.0.0.1");
  EXPECT_EQ(server->bodies(), std::vector<std::string>{"List-Unsubscribe=One-Click"});
  EXPECT_EQ(server->content_types(), std::vector<std::string>{"application/x-www-form-urlencoded"});
  EXPECT_EQ(server->agents(), std::vector<std::string>{"Tamsivane"});
  // An accepted request must leave no unsubscribe mail behind, neither queued nor sent.
  EXPECT_TRUE((*store::list_pending_ops(*db)).empty());
  EXPECT_EQ(backend->count("apply_op"), 0u);
}

TEST_F(Unsubscribe, RefusedOneClickFallsBackToAMailThatLeavesAtOnce) {
  server->status = 500;
  // Here the HTTPS link is first and gets status 500, so the mailto link after it is used.
  backend->unsubscribe["news"] = {"<" + server->url() + ">, <mailto:leave@list.test>",
                                  "List-Unsubscribe=One-Click"};
  auto outcome = run();
  EXPECT_EQ(outcome.kind, Kind::RequestSent);
  EXPECT_EQ(outcome.text, "leave@list.test");
  auto n = names(events);
  ASSERT_GE(n.size(), 2u);
  // The mail is queued before the outcome is announced. Only these first two events are fixed; the
  // replay may add more.
  EXPECT_EQ(n[0], "PendingChanged");
  EXPECT_EQ(n[1], "UnsubscribeResult");
  auto applied = backend->applied();
  ASSERT_EQ(applied.size(), 1u) << "the replay at the end sends it";
  const auto& mail = std::get<model::Op::Send>(applied[0].value);
  EXPECT_EQ(mail.subject, "unsubscribe");
  EXPECT_EQ(mail.body, "unsubscribe");
  EXPECT_EQ(mail.from_mailbox, mb);
  EXPECT_EQ(mail.to, (std::vector<model::Recipient>{{"", "leave@list.test"}}));
}

TEST_F(Unsubscribe, WithoutOneClickNoRequestIsMade) {
  // The empty second value means one-click isn't offered, so the link may only be handed to the
  // user as a page, not posted to.
  backend->unsubscribe["news"] = {"<" + server->url() + ">", ""};
  auto outcome = run();
  EXPECT_EQ(outcome.kind, Kind::WebPage);
  EXPECT_EQ(outcome.text, server->url());
  EXPECT_EQ(server->posts(), 0u);
}

TEST_F(Unsubscribe, BodyLinkOrNothing) {
  // No headers are set for "news" in this test, so the link found in the body is the only way
  // left; the second run has not even that.
  auto outcome = run("news", "https://list.test/prefs");
  EXPECT_EQ(outcome.kind, Kind::WebPage);
  EXPECT_EQ(outcome.text, "https://list.test/prefs");
  outcome = run("news");
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.text, "This message doesn't offer a way to unsubscribe");
}

TEST_F(Unsubscribe, OfflineReadsNoHeaders) {
  // These headers would allow one-click when online. Offline they must not be asked for, so the
  // body link wins.
  backend->unsubscribe["news"] = {"<" + server->url() + ">", "List-Unsubscribe=One-Click"};
  offline->store(true);
  auto outcome = run("news", "https://list.test/prefs");
  EXPECT_EQ(outcome.kind, Kind::WebPage);
  EXPECT_EQ(outcome.text, "https://list.test/prefs");
  EXPECT_EQ(backend->count("unsubscribe_headers"), 0u);
}

TEST_F(Unsubscribe, UnknownMessageFailsAndTheQueueIsStillReplayed) {
  // This operation has nothing to do with the unsubscribe. It shows that the early failure still
  // reaches the replay at the end.
  ASSERT_TRUE(store::add_pending_op(*db, mb, model::Op{model::Op::MarkRead{{"news"}, true}}).ok());
  auto outcome = run("not-cached");
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.text, "Message not found");
  EXPECT_EQ(backend->count("apply_op"), 1u);
}

}  // namespace
}  // namespace engine_test
