// The shared HTTP client. Easy handles are kept in a small pool and reset
// between requests; connections, names and TLS sessions live in one CURLSH
// that every handle of the client uses, so a request on any thread reuses
// what an earlier one opened.
#include "http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "util/unicode.hpp"

namespace http {

namespace {

constexpr long kMaxIdleConnections = 8;
constexpr size_t kPooledHandles = 8;

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

const char* method_name(Method m) {
  switch (m) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Patch:
      return "PATCH";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
  }
  return "GET";
}

bool may_go_again(const Request& r) {
  return r.repeatable || (r.method == Method::Get && r.method_token.empty());
}

// What one transfer collects, reached from the callbacks.
struct Transfer {
  const Request* request = nullptr;
  std::optional<size_t> limit;  // the request's own, or the client's for a collected body
  Response response;
  size_t body_bytes = 0;
  bool over_limit = false;
  bool stopped = false;
  bool head_given = false;
  int sends = 0;  // how often the request went out, libcurl's own retry included
};

bool stop_requested(const Transfer& t) {
  return t.request->stop && t.request->stop->load(std::memory_order_relaxed);
}

// Parses the status of a status line ("HTTP/1.1 200 OK", "HTTP/2 404").
long status_of_line(std::string_view line) {
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  long status = 0;
  auto [end, ec] =
      std::from_chars(rest.data(), rest.data() + std::min<size_t>(rest.size(), 3), status);
  (void)end;
  return ec == std::errc() ? status : 0;
}

// Hands the header part of the final answer to on_head once.
void give_head(Transfer& t) {
  if (t.head_given || !t.request->on_head) return;
  t.head_given = true;
  t.request->on_head(t.response);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A status line starts a new answer (after a 100 Continue, say): only the
  // final answer's headers are kept.
  if (line.substr(0, 5) == "HTTP/") {
    t->response.headers.clear();
    t->response.status = status_of_line(line);
    return size * count;
  }
  // The blank line ends a header part; an interim 1xx answer's isn't the
  // final one.
  if (line.empty()) {
    if (t->response.status >= 200) give_head(*t);
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  const std::string_view name = line.substr(0, colon);
  // An announced length above the limit ends the transfer before any of
  // the body is read.
  if (t->limit && util::ascii_iequals(name, "Content-Length")) {
    uint64_t announced = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), announced);
    if (ec == std::errc() && end == value.data() + value.size() && announced > *t->limit) {
      t->over_limit = true;
      return 0;
    }
  }
  t->response.headers.push_back(Header{std::string(name), std::string(value)});
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const Request& r = *t->request;
  if (t->limit && t->body_bytes + n > *t->limit) {
    t->over_limit = true;
    return 0;  // ends the transfer: the rest is never read
  }
  t->body_bytes += n;
  if (stop_requested(*t)) {
    t->stopped = true;
    return 0;
  }
  give_head(*t);
  if (r.on_body) {
    if (!r.on_body(std::string_view(data, n))) {
      t->stopped = true;
      return 0;
    }
  } else {
    t->response.body.append(data, n);
  }
  return n;
}

// Progress calls come about once a second while a transfer is silent, and
// more often while data flows: they end a stopped transfer either way.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!stop_requested(*t)) return 0;
  t->stopped = true;
  return 1;
}

// Called just before the request goes out on a connection, also before
// libcurl's own retry on a fresh one: a request that must not go twice stops
// there.
int before_sending(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (++t->sends > 1 && !may_go_again(*t->request)) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl_slist_free_all(list); }
  void add(const std::string& line) {
    if (curl_slist* next = curl_slist_append(list, line.c_str())) list = next;
  }
};

}  // namespace

std::string stopped_message() { return "The transfer was stopped"; }

std::string over_limit_message(size_t limit) {
  constexpr size_t kKB = 1024, kMB = kKB * kKB;
  std::string size = limit && limit % kMB == 0   ? std::to_string(limit / kMB) + " MB"
                     : limit && limit % kKB == 0 ? std::to_string(limit / kKB) + " KB"
                                                 : std::to_string(limit) + " bytes";
  return "The server's answer is larger than " + size;
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (util::ascii_iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::vector<std::string> Response::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : headers)
    if (util::ascii_iequals(h.name, name)) out.push_back(h.value);
  return out;
}

struct Client::Shared {
  ClientOptions options;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex pool_mutex;
  std::vector<CURL*> idle;

  ~Shared() {
    // Handles first: the share can't go while a handle still uses it.
    for (CURL* h : idle) curl_easy_cleanup(h);
    if (share) curl_share_cleanup(share);
  }

  CURL* take() {
    {
      std::lock_guard lock(pool_mutex);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }

  void give_back(CURL* h) {
    curl_easy_reset(h);
    std::lock_guard lock(pool_mutex);
    if (idle.size() < kPooledHandles) {
      idle.push_back(h);
      return;
    }
    curl_easy_cleanup(h);
  }
};

namespace {

void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(size_t(data)).lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(size_t(data)).unlock();
}

}  // namespace

Client::Client(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
Client::~Client() = default;

util::Result<std::unique_ptr<Client>> Client::create(ClientOptions options) {
  global_init();
  auto shared = std::make_unique<Shared>();
  shared->options = std::move(options);
  shared->share = curl_share_init();
  if (!shared->share) return util::Error("Couldn't start the HTTP client (out of memory)");
  CURLSH* s = shared->share;
  for (curl_lock_data d :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    CURLSHcode rc = curl_share_setopt(s, CURLSHOPT_SHARE, d);
    if (rc != CURLSHE_OK)
      return util::Error(std::string("Couldn't start the HTTP client (") + curl_share_strerror(rc) +
                         ")");
  }
  curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lock_shared);
  curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlock_shared);
  curl_share_setopt(s, CURLSHOPT_USERDATA, &shared->locks);
  return std::unique_ptr<Client>(new Client(std::move(shared)));
}

util::Result<Response> Client::send(const Request& request, FailedAt* failed_at) {
  if (failed_at) *failed_at = FailedAt::BeforeSending;
  for (const auto& h : request.headers)
    if (h.name.empty() || has_line_break(h.name) || has_line_break(h.value))
      return util::Error("A request header is empty or holds a line break");
  if (has_line_break(request.content_type))
    return util::Error("The content type holds a line break");

  const ClientOptions& o = shared_->options;
  CURL* h = shared_->take();
  if (!h) return util::Error("Couldn't start an HTTP request (out of memory)");
  struct GiveBack {
    Shared* shared;
    CURL* handle;
    ~GiveBack() { shared->give_back(handle); }
  } give_back{shared_.get(), h};

  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer transfer;
  transfer.request = &request;
  transfer.limit = request.body_limit;
  if (!transfer.limit && !request.on_body) transfer.limit = o.body_limit;
  Slist headers, connect_to;

  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, o.protocols.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
  curl_easy_setopt(h, CURLOPT_USERAGENT, o.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
  if (request.connect_timeout)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout->count()));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (request.stop) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, before_sending);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
  apply_to_curl(h, o.trust, &connect_to.list);

  bool caller_content_type = false;
  for (const auto& header : request.headers) {
    caller_content_type = caller_content_type || util::ascii_iequals(header.name, "Content-Type");
    // "Name;" is curl's way to send a header with an empty value.
    headers.add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }

  static const char kEmpty[] = "";
  const bool sends_body = request.body || request.method == Method::Post ||
                          request.method == Method::Put || request.method == Method::Patch;
  if (sends_body) {
    const std::string* body = request.body ? &*request.body : nullptr;
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? body->size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->data() : kEmpty);
    if (request.method != Method::Post)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_name(request.method));
    if (!caller_content_type) {
      // Without one of ours curl would label the body a form.
      headers.add(request.content_type.empty() ? "Content-Type:"
                                               : "Content-Type: " + request.content_type);
    }
    headers.add("Expect:");  // no wait for 100 Continue before large bodies
  } else if (request.method == Method::Get) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_name(request.method));
  }
  if (!request.method_token.empty())
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method_token.c_str());
  if (headers.list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

  CURLcode rc = curl_easy_perform(h);
  long request_bytes = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_bytes);
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &transfer.response.connections_made);
  if (rc != CURLE_OK && failed_at && (request_bytes > 0 || transfer.sends > 1))
    *failed_at = FailedAt::AfterSending;
  if (transfer.over_limit) return util::Error(over_limit_message(*transfer.limit));
  if (transfer.stopped || (rc != CURLE_OK && stop_requested(transfer)))
    return util::Error(stopped_message());
  if (rc != CURLE_OK) return util::connection_error(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  give_head(transfer);
  long version = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
  transfer.response.http_version = version == CURL_HTTP_VERSION_2_0 ? 2
                                   : version == CURL_HTTP_VERSION_3 ? 3
                                                                    : 1;
  return std::move(transfer.response);
}

}  // namespace http
