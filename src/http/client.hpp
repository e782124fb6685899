// The program's one HTTP client: blocking, over libcurl, HTTP/2 where the
// server offers it through ALPN and HTTP/1.1 otherwise.
//
// A Client is shared by any number of threads. Its transfers share one
// connection, name and TLS-session cache, keeping at most 8 idle
// connections. What it never does, whoever asks: follow a redirect (a 3xx
// is an answer like any other, so credentials never travel to another
// host), keep cookies, speak anything but http and https, accept less than
// TLS 1.2, or skip the peer and host checks. Nothing of a request (header,
// body, query) is written to a log.
//
// A transport failure is an ErrorKind::Connection error whose text is
// libcurl's own description, and says whether it happened before any of the
// request went out (name, connect, TLS handshake): only then may a caller
// repeat a request that isn't idempotent. The client itself never sends a
// request twice unless it is a GET or the caller marked it repeatable:
// libcurl would, on a fresh connection, when a reused one dies before any
// answer, and a server that read the first copy may have carried it out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/trust.hpp"
#include "util/result.hpp"

namespace http {

enum class Method { Get, Post, Patch, Put, Delete };

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Response;

struct Request {
  Method method = Method::Get;
  std::string url;
  // Sent as given, in order (Authorization, Prefer, Range, ...).
  std::vector<Header> headers;
  // The body as bytes; with a content type, a Content-Type header is sent
  // unless `headers` has one. POST, PUT and PATCH without a body send an
  // empty one.
  std::optional<std::string> body;
  std::string content_type;  // "application/json", "application/x-www-form-urlencoded", ...
  std::chrono::milliseconds timeout{60'000};  // the whole request
  std::optional<std::chrono::milliseconds> connect_timeout;
  // The transfer ends with an error (over_limit_message) as soon as the body
  // passes this many bytes, or before any of it when the answer announces a
  // longer Content-Length; the rest is never read. Unset: the client's
  // ClientOptions::body_limit, unless on_body takes the body (its receiver
  // then keeps its own count).
  std::optional<size_t> body_limit;
  // Given: each piece of the body as it arrives, instead of collecting it;
  // answering false ends the transfer with an error.
  std::function<bool(std::string_view piece)> on_body;
  // Given: called once with the final answer's status and headers (body
  // empty) when its header part is complete, before any piece reaches
  // on_body, so a receiver can tell a stream from an error answer.
  std::function<void(const Response& head)> on_head;
  // Given: the transfer ends with stopped_message() soon after another
  // thread sets it, also while the server sends nothing; no piece reaches
  // on_body once it is seen.
  const std::atomic<bool>* stop = nullptr;
  // Another method's name, sent in place of `method` ("PROPFIND"); the
  // caller checks that it is a token. Last, so that requests written as
  // {method, url} stay what they were.
  std::string method_token;
  // Whether sending the request twice does no harm (a PUT of the same
  // value, a DELETE). A GET always may go again; anything else, unless this
  // is set, is sent at most once, and a connection that dies under it is a
  // failure after sending.
  bool repeatable = false;
};

struct Response {
  long status = 0;
  // In arrival order; a header given twice is here twice.
  std::vector<Header> headers;
  std::string body;           // empty when Request::on_body took it
  long connections_made = 0;  // new connections this request opened (0: reused)
  int http_version = 0;       // 1 for HTTP/1.x, 2 for HTTP/2, as negotiated

  // The first value of the header, its name compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_values(std::string_view name) const;
};

// Where a transport failure happened.
enum class FailedAt { BeforeSending, AfterSending };

// What a body the client collects may be at most, unless the request says
// otherwise: a server can't make the program hold more than this of one
// answer, however long it sends.
inline constexpr size_t kDefaultBodyLimit = size_t(64) << 20;

struct ClientOptions {
  std::string user_agent;  // each caller's own
  // "http,https", or "https" for a caller that must never go unencrypted.
  std::string protocols = "http,https";
  TestTrust trust = test_trust();
  // The body limit of a request that sets none and leaves the body to the
  // client.
  size_t body_limit = kDefaultBodyLimit;
};

class Client {
 public:
  // Fails with libcurl's reason when its shared cache can't be made.
  static util::Result<std::unique_ptr<Client>> create(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // One request. An answer of any status is a value; only a transport
  // failure, a body over its limit or a receiver that stopped is an error.
  // `failed_at`, when given, says where a failure happened.
  util::Result<Response> send(const Request& request, FailedAt* failed_at = nullptr);

 private:
  struct Shared;
  explicit Client(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

// The error text of a transfer ended by Request::stop or by on_body.
std::string stopped_message();

// The error text of an answer over its body limit: "The server's answer is
// larger than 64 MB".
std::string over_limit_message(size_t limit);

// The kind of a failed answer to a queued change: 401 (sign in again), 408,
// 429 and any 5xx (a busy or broken server) pass like a lost connection;
// another 4xx is a refusal.
inline util::ErrorKind failure_kind(long status) {
  if (status == 401 || status == 408 || status == 429 || (status >= 500 && status <= 599))
    return util::ErrorKind::Connection;
  return util::http_status_kind(status);
}

// The standard reason phrase of a status ("Not Found" for 404), or
// "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace http
