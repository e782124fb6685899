/*
 * Sends real transfers through http::Client and checks both what the caller gets back and what the
 * server side received or managed to write. The Requests cases share one HTTPS fake, started once
 * for the suite; its handlers record the last echoed request in a mutex-guarded struct and count
 * hits and written bytes in static atomics, while each case gets a client of its own. The counters
 * outlive a case, so a case that reads a byte counter zeroes it first. The Tls and Transport cases
 * create their own clients and servers to look at certificate checks, allowed protocols and
 * whether a failure struck before or after the request went out.
 */
#include "http/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "imap/servers.hpp"
#include "sockets.hpp"
#include "tls_fake.hpp"

namespace {

using http_test::TlsFake;

// What the fake saw of the last request.
struct Seen {
  // Guards the fields below: handlers write them on the fake's threads while a case reads them on
  // its own.
  std::mutex mutex;
  // The last two are empty strings when the request had no such header.
  std::string method, body, content_type, agent;
  // A multimap, so a header sent twice shows up as two entries. Names compare by exact case here,
  // unlike in httplib's own header map, so a lookup must use the spelling that was sent.
  std::multimap<std::string, std::string> headers;
};

// The handlers capture nothing from the fixture; they reach the recorder and the counters as
// static members, which is why that state belongs to the suite and not to a case.
class Requests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created before the fake and deleted after it, because a handler uses this pointer and may
    // run as long as the fake lives.
    seen = new Seen;
    fake = new TlsFake("good", [](httplib::Server& s) {
      // One handler for all five methods. The answer repeats method and body, so the caller can
      // check the round trip: a POST of a=1&b=2 comes back as "POST a=1&b=2", a GET without a body
      // as "GET " with the blank at the end.
      auto echo = [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(seen->mutex);
        seen->method = req.method;
        seen->body = req.body;
        seen->content_type = req.get_header_value("Content-Type");
        seen->agent = req.get_header_value("User-Agent");
        // Emplacing only adds to a multimap, so the previous request's headers have to go first.
        seen->headers.clear();
        for (const auto& [name, value] : req.headers) seen->headers.emplace(name, value);
        res.set_content(req.method + " " + req.body, "text/plain");
      };
      s.Get("/echo", echo);
      s.Post("/echo", echo);
      s.Put("/echo", echo);
      s.Patch("/echo", echo);
      s.Delete("/echo", echo);
      s.Get("/twice", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Twice", "one");
        // httplib's set_header adds rather than replaces, so the answer carries two X-Twice lines.
        res.set_header("X-Twice", "two");
        res.set_header("Retry-After", "7");
        res.set_content("", "text/plain");
      });
      s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/target");
      });
      s.Get("/target", [](const httplib::Request&, httplib::Response& res) {
        // Stays at zero unless a client follows the redirect from /moved.
        ++target_hits;
        res.set_content("target", "text/plain");
      });
      s.Get("/no-content",
            [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
      s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
      // 8 MB in 16 KB pieces, counting what actually went out.
      s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        // httplib announces the length and calls the provider until that much is written: 8 MB in
        // 16 KB pieces makes 512 calls with nothing left over.
        res.set_content_provider(kBigSize, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                   std::string piece(16 * 1024, 'x');
                                   // A piece is counted only once its write succeeded. Returning
                                   // false ends the response, so a client that hangs up early
                                   // leaves the counter low.
                                   if (!sink.write(piece.data(), piece.size())) return false;
                                   big_written += piece.size();
                                   (void)offset;
                                   return true;
                                 });
      });
      // The same without a length: chunked pieces.
      s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t offset, httplib::DataSink& sink) {
                                           // The offset is the number of body bytes sent so far.
                                           // After 512 pieces it is 8388608, and done() writes the
                                           // closing chunk; without that the client would go on
                                           // waiting for more.
                                           if (offset >= kBigSize) {
                                             sink.done();
                                             return true;
                                           }
                                           std::string piece(16 * 1024, 'x');
                                           if (!sink.write(piece.data(), piece.size()))
                                             return false;
                                           big_written += piece.size();
                                           return true;
                                         });
      });
      // A body that never ends, without a length.
      s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t, httplib::DataSink& sink) {
                                           std::string piece(64 * 1024, 'x');
                                           // The provider never calls done(), so from its side a
                                           // failed write is the only way to end the response.
                                           if (!sink.write(piece.data(), piece.size()))
                                             return false;
                                           endless_written += piece.size();
                                           return true;
                                         });
      });
      s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Longer than the waits used against it, a stop after 150 ms and a time-out of 200 ms, so
        // both strike while the server is still silent.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
      });
    });
  }
  static void TearDownTestSuite() {
    delete fake;
    delete seen;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the case body, so no case runs when the fake or
    // the client couldn't be made.
    ASSERT_TRUE(fake->ok()) << "couldn't start the HTTPS fake";
    // The values are the User-Agent, the URL schemes the client may use and the trust settings
    // that make it accept the fake's certificate.
    auto made = http::Client::create({"Tamsivane/test", "https", fake->trust()});
    ASSERT_TRUE(made.ok()) << made.error().full();
    client = std::move(*made);
  }
  // Has to stay a multiple of the 16 KB piece: with a remainder the chunked handler would send
  // past this size and the exact size checks would fail.
  static constexpr size_t kBigSize = 8 * 1024 * 1024;
  static inline TlsFake* fake = nullptr;
  static inline Seen* seen = nullptr;
  // Atomic because handlers raise these counters on the fake's threads while a case reads or
  // resets them.
  static inline std::atomic<int> target_hits{0};
  static inline std::atomic<size_t> big_written{0};
  static inline std::atomic<size_t> endless_written{0};
  std::unique_ptr<http::Client> client;
};

TEST_F(Requests, EachMethodWithAndWithoutABody) {
  using M = http::Method;
  struct Case {
    M method;
    std::optional<std::string> body;
    std::string content_type;
    const char* name;
    std::string sent_type;  // what the server sees as Content-Type
  };
  // The first five rows send no body and expect the server to see no Content-Type. libcurl labels
  // a POST body application/x-www-form-urlencoded by itself, so the last row passes only if the
  // client takes that default out.
  const Case cases[] = {
      {M::Get, std::nullopt, "", "GET", ""},
      {M::Delete, std::nullopt, "", "DELETE", ""},
      {M::Post, std::nullopt, "", "POST", ""},
      {M::Put, std::nullopt, "", "PUT", ""},
      {M::Patch, std::nullopt, "", "PATCH", ""},
      {M::Post, "a=1&b=2", "application/x-www-form-urlencoded", "POST",
       "application/x-www-form-urlencoded"},
      {M::Put, "<x/>", "text/xml", "PUT", "text/xml"},
      {M::Patch, R"({"isRead":true})", "application/json", "PATCH", "application/json"},
      {M::Delete, R"({"id":1})", "application/json", "DELETE", "application/json"},
      // A body without a type is not passed off as a form.
      {M::Post, "raw", "", "POST", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.body.value_or("(none)"));
    http::Request r;
    r.method = c.method;
    r.url = fake->url("/echo");
    r.body = c.body;
    r.content_type = c.content_type;
    auto answer = client->send(r);
    ASSERT_TRUE(answer.ok()) << answer.error().full();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, std::string(c.name) + " " + c.body.value_or(""));
    // The handler fills the record before its answer goes out, so by now it describes this very
    // request.
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->method, c.name);
    EXPECT_EQ(seen->body, c.body.value_or(""));
    EXPECT_EQ(seen->content_type, c.sent_type);
    EXPECT_EQ(seen->agent, "Tamsivane/test");
    // libcurl can add "Expect: 100-continue" on its own and then hold the body back until the
    // server reacts; none of these requests may carry it.
    EXPECT_EQ(seen->headers.count("Expect"), 0u);
  }
}

TEST_F(Requests, CustomHeadersArriveAsSet) {
  http::Request r;
  r.method = http::Method::Post;
  r.url = fake->url("/echo");
  r.body = "{}";
  r.content_type = "application/json";
  r.headers = {{"Authorization", "Basic YW5uOnNlY3JldA=="},
               {"Prefer", "IdType=\"ImmutableId\", odata.maxpagesize=50"},
               {"Range", "bytes=0-99"},
               {"Content-Type", "text/xml; charset=utf-8"}};
  auto answer = client->send(r);
  ASSERT_TRUE(answer.ok()) << answer.error().full();
  std::lock_guard lock(seen->mutex);
  // Returns every value under the name, so comparing with a one-element vector proves that the
  // header arrived and that it arrived once. It takes no lock itself: the case already holds the
  // mutex, and std::mutex can't be locked twice by one thread.
  auto one = [](const std::string& name) {
    auto [a, b] = seen->headers.equal_range(name);
    std::vector<std::string> v;
    for (auto it = a; it != b; ++it) v.push_back(it->second);
    return v;
  };
  EXPECT_EQ(one("Authorization"), std::vector<std::string>{"Basic YW5uOnNlY3JldA=="});
  EXPECT_EQ(one("Prefer"),
            std::vector<std::string>{"IdType=\"ImmutableId\", odata.maxpagesize=50"});
  EXPECT_EQ(one("Range"), std::vector<std::string>{"bytes=0-99"});
  // The caller's type wins over the one that came with the body.
  EXPECT_EQ(one("Content-Type"), std::vector<std::string>{"text/xml; charset=utf-8"});
}

TEST_F(Requests, AHeaderWithALineBreakIsRefusedUnsent) {
  http::Request r;
  r.url = fake->url("/echo");
  // A line break ends a header on the wire, so the server would read this value as two headers,
  // X-Test and Injected. The client has to refuse it.
  r.headers = {{"X-Test", "a\r\nInjected: yes"}};
  EXPECT_FALSE(client->send(r).ok());
}

TEST_F(Requests, AnswersComeBackAsTheServerGaveThem) {
  http::Request r;
  r.url = fake->url("/twice");
  auto twice = client->send(r);
  ASSERT_TRUE(twice.ok()) << twice.error().full();
  // Lookups ignore the case of the name. header_values keeps repeated lines apart and in the order
  // they arrived; header gives an empty optional when the name is missing.
  EXPECT_EQ(twice->header_values("x-twice"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(twice->header("RETRY-AFTER"), "7");
  EXPECT_FALSE(twice->header("X-Missing"));

  r.url = fake->url("/moved");
  auto moved = client->send(r);
  ASSERT_TRUE(moved.ok()) << moved.error().full();
  EXPECT_EQ(moved->status, 302);
  EXPECT_EQ(moved->header("Location"), "/target");
  // Needs no wait: a followed redirect would have reached /target before send() returned.
  EXPECT_EQ(target_hits.load(), 0) << "a redirect is never followed";

  // One status that never carries a body and one that merely has none: both are good answers with
  // an empty body, not errors.
  for (const char* path : {"/no-content", "/empty"}) {
    r.url = fake->url(path);
    auto answer = client->send(r);
    ASSERT_TRUE(answer.ok()) << answer.error().full();
    EXPECT_EQ(answer->status, std::string(path) == "/empty" ? 200 : 204);
    EXPECT_EQ(answer->body, "");
  }
}

TEST_F(Requests, ABodyOverTheLimitEndsTheTransferEarly) {
  big_written = 0;
  http::Request r;
  r.url = fake->url("/big");
  r.body_limit = 64 * 1024;
  auto answer = client->send(r);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(), "The server's answer is larger than 64 KB");
  // The same request would run into the same limit again, so the error must not invite a retry.
  EXPECT_FALSE(answer.error().is_transient());
  // Give the fake a moment to notice the closed connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The bound is 4 MB and not 64 KB because the socket buffers on both sides take pieces that the
  // client never reads.
  EXPECT_LT(big_written.load(), kBigSize / 2) << "the rest was never read";

  // The fake announces its length: nothing of the body reaches the caller.
  size_t delivered = 0;
  r.on_body = [&delivered](std::string_view piece) {
    delivered += piece.size();
    return true;
  };
  auto announced = client->send(r);
  ASSERT_FALSE(announced.ok());
  EXPECT_EQ(announced.error().message(), "The server's answer is larger than 64 KB");
  EXPECT_EQ(delivered, 0u) << "refused from the announced length";
  // The request object is used again below. With a receiver still set, the answer's own body would
  // stay empty and the last size check would fail.
  r.on_body = nullptr;

  // Without a length the limit counts what arrives.
  big_written = 0;
  r.url = fake->url("/big-chunked");
  auto chunked = client->send(r);
  ASSERT_FALSE(chunked.ok());
  EXPECT_EQ(chunked.error().message(), "The server's answer is larger than 64 KB");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LT(big_written.load(), kBigSize / 2) << "the rest was never read";

  r.url = fake->url("/big");
  r.body_limit = kBigSize;
  auto whole = client->send(r);
  ASSERT_TRUE(whole.ok()) << whole.error().full();
  EXPECT_EQ(whole->body.size(), kBigSize) << "a body of exactly the limit is fine";
}

TEST_F(Requests, EveryCollectedBodyHasALimitEvenWhenTheRequestSetsNone) {
  // The program's own default, against a server that never stops sending.
  endless_written = 0;
  http::Request r;
  r.url = fake->url("/endless");
  auto endless = client->send(r);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error().message(), "The server's answer is larger than 64 MB");
  EXPECT_EQ(endless.error().kind(), util::ErrorKind::Other) << "not worth sending again";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The default is 64 MB and 8 << 20 adds 8 MB for pieces still sitting in socket buffers, so the
  // fake must have written less than 72 MB, or 75497472 bytes.
  EXPECT_LT(endless_written.load(), http::kDefaultBodyLimit + (8 << 20));

  http::ClientOptions small{"Tamsivane/test", "https", fake->trust()};
  // A limit on the client takes the place of the program's default, and a limit in the request
  // takes the place of both.
  small.body_limit = 1 << 20;
  auto made = http::Client::create(small);
  ASSERT_TRUE(made.ok()) << made.error().full();
  struct Case {
    const char* path;
    // No value leaves the client's 1 MB in force. A value replaces it, upwards too: 8388608 lets
    // the 8 MB body through, 8388607 stops it for a single byte.
    std::optional<size_t> request_limit;
    // With a receiver the client's own limit doesn't apply, so 8 MB pass despite the 1 MB. A limit
    // set in the request still does, as the case above shows with its announced length.
    bool streamed;
    // The text names the limit in the largest unit that fits evenly: 1 << 20 reads "1 MB", while
    // 8388607 is no multiple of 1024 and is given in bytes.
    const char* error;  // none: the whole body arrives
  };
  const Case cases[] = {
      {"/big", std::nullopt, false, "The server's answer is larger than 1 MB"},
      {"/big-chunked", std::nullopt, false, "The server's answer is larger than 1 MB"},
      // A caller that knows its answer is larger says so.
      {"/big", kBigSize, false, nullptr},
      {"/big-chunked", kBigSize + 1, false, nullptr},
      {"/big-chunked", kBigSize - 1, false, "The server's answer is larger than 8388607 bytes"},
      // A receiver that takes the pieces keeps its own count.
      {"/big-chunked", std::nullopt, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.streamed ? " streamed" : ""));
    http::Request q;
    q.url = fake->url(c.path);
    q.body_limit = c.request_limit;
    size_t received = 0;
    if (c.streamed)
      q.on_body = [&received](std::string_view piece) {
        received += piece.size();
        return true;
      };
    auto answer = (*made)->send(q);
    if (c.error) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().message(), c.error);
      // A failed answer holds an error and no response, so the size check below must not touch it.
      continue;
    }
    ASSERT_TRUE(answer.ok()) << answer.error().full();
    EXPECT_EQ(c.streamed ? received : answer->body.size(), kBigSize);
  }
}

TEST_F(Requests, TheBodyReceiverGetsThePiecesAndMayStop) {
  http::Request r;
  r.url = fake->url("/big");
  size_t received = 0;
  r.on_body = [&received](std::string_view piece) {
    received += piece.size();
    // The piece that crosses 4 MB is counted before the receiver says stop, so the total ends at
    // the half or slightly above it, well short of 8 MB.
    return received < kBigSize / 2;
  };
  auto answer = client->send(r);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(), "The transfer was stopped");
  EXPECT_GE(received, kBigSize / 2);
  EXPECT_LT(received, kBigSize);

  received = 0;
  r.on_body = [&received](std::string_view piece) {
    received += piece.size();
    return true;
  };
  auto whole = client->send(r);
  ASSERT_TRUE(whole.ok()) << whole.error().full();
  EXPECT_EQ(received, kBigSize);
  EXPECT_EQ(whole->body, "") << "the receiver took the body";
}

TEST_F(Requests, AStopFlagEndsTheTransferEvenWhileTheServerIsSilent) {
  // Opens the connection beforehand, so the stop falls into the wait for the answer and not into a
  // TLS handshake.
  http::Request warm;
  warm.url = fake->url("/empty");
  ASSERT_TRUE(client->send(warm).ok());
  std::atomic<bool> stop{false};
  http::Request r;
  r.url = fake->url("/slow");  // answers after 1.5 s
  // The request holds only a pointer, so the flag has to outlive the transfer.
  r.stop = &stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto answer = client->send(r);
  // Joined before the first assertion: a fatal one returns from the case, and destroying a thread
  // that is still joinable ends the program.
  stopper.join();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(), http::stopped_message());
  // The server answers after 1500 ms at the earliest, so finishing within 1400 ms shows that the
  // flag ended the transfer and not the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));

  // Set while pieces flow: no piece after the one that saw it set.
  stop = false;
  size_t pieces_after_stop = 0;
  long head_status = 0;
  r.url = fake->url("/big-chunked");
  r.on_head = [&head_status](const http::Response& head) { head_status = head.status; };
  // The first piece finds the flag clear and sets it. Returning true asks for more, so only the
  // flag can end this transfer, and the client has to look at it before it hands over another
  // piece.
  r.on_body = [&](std::string_view) {
    if (stop) ++pieces_after_stop;
    stop = true;
    return true;
  };
  auto cut = client->send(r);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message(), http::stopped_message());
  EXPECT_EQ(pieces_after_stop, 0u);
  // The head was passed on before the stop, so its status is known although send() reports a
  // failure.
  EXPECT_EQ(head_status, 200);
}

TEST_F(Requests, TheHeadComesBeforeTheBody) {
  http::Request r;
  // No handler is registered for this path. An HTTP error status still counts as an answer, so
  // ok() holds for it.
  r.url = fake->url("/missing-page");
  std::vector<std::string> order;
  r.on_head = [&order](const http::Response& head) {
    order.push_back("head " + std::to_string(head.status));
  };
  r.on_body = [&order](std::string_view) {
    // Pieces in a row make one "body" entry: the list records the order of head and body, not how
    // many pieces came.
    if (order.empty() || order.back() != "body") order.push_back("body");
    return true;
  };
  auto answer = client->send(r);
  ASSERT_TRUE(answer.ok());
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "head " + std::to_string(answer->status));
}

TEST_F(Requests, ATimeOutIsAConnectionFailureAfterSending) {
  // The connection is opened first, so the short time-out can only strike
  // once the request is out (not during a slow handshake on a busy machine).
  http::Request warm;
  warm.url = fake->url("/empty");
  ASSERT_TRUE(client->send(warm).ok());
  http::Request r;
  r.url = fake->url("/slow");
  r.timeout = std::chrono::milliseconds(200);
  // Preset to the opposite of what is expected, so the check passes only if send() really wrote
  // the value. The later cases that pass such a variable do the same.
  http::FailedAt at = http::FailedAt::BeforeSending;
  auto answer = client->send(r, &at);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind(), util::ErrorKind::Connection);
  // Leaves out the first letter so that both "Timed out" and "timed out" match.
  EXPECT_NE(answer.error().message().find("imed out"), std::string::npos)
      << answer.error().message();
  EXPECT_EQ(at, http::FailedAt::AfterSending);
}

TEST_F(Requests, EightThreadsShareTheConnectionPool) {
  std::atomic<long> connections{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        http::Request r;
        r.url = fake->url("/empty");
        auto answer = client->send(r);
        if (!answer.ok() || answer->status != 200) {
          // Failures are counted and checked after the join, since a fatal assertion inside a
          // thread would leave only that thread's function.
          ++failures;
          continue;
        }
        // Counts the connections opened for this request alone: 1 when a new one was needed, 0
        // when a pooled one was reused.
        connections += answer->connections_made;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(connections.load(), 1);
  // At most eight requests run at once, so eight connections are enough if finished ones are
  // handed on. Without reuse the sum would be 320.
  EXPECT_LE(connections.load(), 8) << "320 requests, at most one connection per thread";
}

// TLS: the certificate is checked for real under the mapped name.
TEST(Tls, VerificationDecidesWhatConnects) {
  struct Case {
    const char* cert;
    bool with_ca;
    bool connects;
    const char* why;
  };
  const Case cases[] = {
      {"good", true, true, "our CA, the right name"},
      {"wrong", true, false, "a certificate for another name"},
      {"good", false, false, "no extra CA: the test authority is unknown"},
      {"unknown", true, false, "signed by an authority nobody trusts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row gets a new fake and a new client, so no connection accepted in one row can be
    // reused in the next.
    TlsFake fake(c.cert, [](httplib::Server& s) {
      s.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
      });
    });
    ASSERT_TRUE(fake.ok());
    auto client = http::Client::create({"t", "https", fake.trust(c.with_ca)});
    ASSERT_TRUE(client.ok());
    http::Request r;
    r.url = fake.url("/");
    http::FailedAt at = http::FailedAt::AfterSending;
    auto answer = (*client)->send(r, &at);
    EXPECT_EQ(answer.ok(), c.connects) << (answer.ok() ? "" : answer.error().full());
    if (!answer.ok()) {
      EXPECT_EQ(answer.error().kind(), util::ErrorKind::Connection);
      // A rejected certificate ends the TLS handshake, and the request would only be sent after
      // it. A caller can therefore send again without risk of a duplicate.
      EXPECT_EQ(at, http::FailedAt::BeforeSending);
    }
  }
}

TEST(Tls, ProtocolsOutsideTheListAreRefused) {
  auto client = http::Client::create({"t", "https", {}});
  ASSERT_TRUE(client.ok());
  http::Request r;
  // This client allows https alone. libcurl can read file URLs itself, so without the list the
  // second one could come back as a good answer.
  for (const char* url : {"http://127.0.0.1:9/", "file:///etc/passwd", "ftp://127.0.0.1/"}) {
    r.url = url;
    auto answer = (*client)->send(r);
    EXPECT_FALSE(answer.ok()) << url;
  }
}

TEST(Transport, FailuresSayWhetherTheRequestWentOut) {
  auto client = http::Client::create({"t", "http,https", {}});
  ASSERT_TRUE(client.ok());
  http::Request r;
  r.method = http::Method::Post;
  r.body = "x=1";
  r.timeout = std::chrono::milliseconds(5'000);

  // Nothing should be listening on this port, so the connect fails before any byte of the POST is
  // written.
  r.url = "http://127.0.0.1:" + std::to_string(imap::testing::free_port()) + "/";
  http::FailedAt at = http::FailedAt::AfterSending;
  auto refused = (*client)->send(r, &at);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), util::ErrorKind::Connection);
  EXPECT_EQ(at, http::FailedAt::BeforeSending) << refused.error().full();

  // Here the connection is made and then lost after the request has gone out. The error kind is
  // the same as above, so only the FailedAt value tells the caller that the server may have acted
  // on the POST.
  http_test::HangUpServer dropping;
  r.url = "http://127.0.0.1:" + std::to_string(dropping.port()) + "/";
  at = http::FailedAt::BeforeSending;
  auto dropped = (*client)->send(r, &at);
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().kind(), util::ErrorKind::Connection);
  EXPECT_EQ(at, http::FailedAt::AfterSending) << dropped.error().full();
}

TEST(ReasonPhrase, StandardPhrasesElseUnknown) {
  // The status is a long, so values outside the HTTP range can be passed too. 0 and -1 get the
  // same fallback text as 599, a code without a registered phrase.
  const std::pair<long, std::string_view> cases[] = {
      {200, "OK"},
      {404, "Not Found"},
      {429, "Too Many Requests"},
      {451, "Unavailable For Legal Reasons"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {511, "Network Authentication Required"},
      {599, "<unknown status code>"},
      {0, "<unknown status code>"},
      {-1, "<unknown status code>"},
  };
  for (const auto& [status, phrase] : cases)
    EXPECT_EQ(http::reason_phrase(status), phrase) << status;
}

}  // namespace

// libcurl sends a request again on a fresh connection when a reused one dies
// before any answer; a server that read the first copy may have acted on it.
TEST(Transport, ARequestThatIsNotRepeatableGoesOutOnce) {
  auto client = http::Client::create({"t", "http,https", {}});
  ASSERT_TRUE(client.ok());
  // POST, PATCH and DELETE without the flag may go out only once, while the PUT marked repeatable
  // is sent again. GET is sent again even with the flag false, so the flag doesn't hold it back.
  const struct {
    http::Method method;
    bool repeatable;
    size_t sends;  // of the second request
  } cases[] = {
      {http::Method::Post, false, 1},   {http::Method::Patch, false, 1},
      {http::Method::Delete, false, 1}, {http::Method::Put, true, 2},
      {http::Method::Get, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.method));
    http_test::SecondRequestDropper server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    // The next request has to reuse this connection, because the resend happens only when a reused
    // connection dies.
    ASSERT_TRUE((*client)->send({http::Method::Get, url}).ok());  // leaves the connection open

    http::Request r{c.method, url};
    r.body = c.method == http::Method::Get ? std::nullopt : std::optional<std::string>("x=1");
    r.repeatable = c.repeatable;
    http::FailedAt at = http::FailedAt::BeforeSending;
    auto answer = (*client)->send(r, &at);
    auto lines = server.request_lines();
    // The opening GET is among the recorded lines: a POST makes 1 + 1 = 2, the repeatable PUT 1 +
    // 2 = 3.
    ASSERT_EQ(lines.size(), 1 + c.sends);
    // With a single send the lost answer reaches the caller as a failure after sending. With two,
    // the second copy was answered and the caller sees only the success.
    if (c.sends == 1) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().kind(), util::ErrorKind::Connection);
      EXPECT_EQ(at, http::FailedAt::AfterSending) << answer.error().full();
    } else {
      EXPECT_TRUE(answer.ok()) << answer.error().full();
    }
  }
}
