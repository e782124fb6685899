#include "imap_proxy.hpp"

#include <cctype>
#include <optional>

#include "imap/net.hpp"

namespace imap::testing {

namespace {

// The server's side: whole lines, and the literals they announce, as they
// come.
class Upstream {
 public:
  explicit Upstream(net::Stream stream) : stream_(std::move(stream)) {}

  // One line with its CRLF; empty when the server went away.
  std::string line() {
    for (;;) {
      if (size_t lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string out = buffer_.substr(0, lf + 1);
        buffer_.erase(0, lf + 1);
        return out;
      }
      if (!fill()) return {};
    }
  }
  // `count` bytes as they are; fewer when the server went away.
  std::string bytes(size_t count) {
    while (buffer_.size() < count && fill()) {
    }
    std::string out = buffer_.substr(0, count);
    buffer_.erase(0, out.size());
    return out;
  }
  // The answer to the command tagged `tag`: every line up to its tagged
  // line, literals included. Empty when the server went away first.
  std::string answer(const std::string& tag) {
    std::string out;
    for (;;) {
      std::string l = line();
      if (l.empty()) return {};
      out += l;
      if (size_t literal = announced_literal(l)) {
        out += bytes(literal);
        continue;  // the line goes on after the literal
      }
      if (l.rfind(tag + " ", 0) == 0) return out;
    }
  }
  bool send(const std::string& text) { return stream_.write_all(text).ok(); }

 private:
  // The size a line ending in "{n}" announces; 0 for none.
  static size_t announced_literal(const std::string& l) {
    size_t end = l.size();
    while (end > 0 && (l[end - 1] == '\r' || l[end - 1] == '\n')) --end;
    if (end < 3 || l[end - 1] != '}') return 0;
    size_t open = l.rfind('{', end - 1);
    if (open == std::string::npos || open + 2 > end - 1) return 0;
    size_t n = 0;
    for (size_t i = open + 1; i < end - 1; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) return 0;
      n = n * 10 + size_t(l[i] - '0');
    }
    return n;
  }
  bool fill() {
    char chunk[16384];
    auto n = stream_.read_some(chunk, sizeof chunk);
    if (!n.ok()) return false;
    buffer_.append(chunk, *n);
    return true;
  }

  net::Stream stream_;
  std::string buffer_;
};

std::optional<Upstream> connect_upstream(const Dovecot& server) {
  auto addresses = net::resolve("127.0.0.2", server.imaps_port());
  if (!addresses.ok()) return std::nullopt;
  net::Timeouts timeouts;
  timeouts.read_ms = timeouts.write_ms = 10'000;
  auto stream = net::Stream::connect(*addresses, timeouts);
  if (!stream.ok()) return std::nullopt;
  net::TlsOptions tls;
  tls.host = "127.0.0.2";
  tls.extra_ca_file = server.ca().ca();
  tls.port = server.imaps_port();
  if (!stream->start_tls(tls).ok()) return std::nullopt;
  return Upstream(std::move(*stream));
}

}  // namespace

ImapProxy::ImapProxy(const Dovecot& server, Decide decide)
    : dovecot_(server),
      decide_(std::move(decide)),
      server_(std::make_unique<FakeServer>(
          [this](FakeConnection& client, int index) { relay(client, index); }, "127.0.0.2")) {}

ImapProxy::~ImapProxy() { release(); }

bool ImapProxy::wait_held(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return held_; });
}

void ImapProxy::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void ImapProxy::relay(FakeConnection& client, int index) {
  if (!client.start_tls(dovecot_.ca(), "good")) return;
  auto upstream = connect_upstream(dovecot_);
  if (!upstream) return;
  client.write(upstream->line());  // the greeting
  for (;;) {
    std::string command = client.read_line();
    if (client.eof()) return;
    const size_t space = command.find(' ');
    if (space == std::string::npos) return;
    const std::string tag = command.substr(0, space);
    const Action action = decide_(index, command.substr(space + 1));
    if (action == Action::Cut) {
      client.close();
      return;
    }
    if (!upstream->send(command + "\r\n")) return;
    std::string answer = upstream->answer(tag);
    if (answer.empty()) return;
    if (action == Action::HoldAnswer) {
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    }
    client.write(answer);
  }
}

}  // namespace imap::testing
