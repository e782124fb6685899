/*
 * Carries control messages between processes of one user over Unix sockets, one JSON line each way
 * per connection. On the client side deliver and probe both go through round_trip, which connects,
 * checks the peer, sends and waits for the answer. On the other side Listener::start clears a
 * stale socket, binds and starts a thread, in which run answers probes itself and passes decoded
 * messages to the handler. The encoder and decoder must agree on the kind words and field names.
 */
#include "control/channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "util/files.hpp"
#include "util/json.hpp"

namespace mcp {

namespace {

// In read_line this limits each wait for more bytes, not the reading of the whole line.
constexpr int kIoTimeoutMs = 2000;

// Owns one descriptor and closes it on destruction; -1 means none. A move leaves -1 behind, so a
// descriptor is closed once, by its last owner.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::string errno_text() { return std::strerror(errno); }

// Refuses a path that fills sun_path completely: the zeroed structure must keep at least one zero
// byte after the path to end it.
bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// The peer must run as this user: another local user must not be able to
// drive the window or pose as it.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel fills in these credentials for a connected Unix socket; nothing the peer writes
  // changes them. If they can't be read, the peer counts as another user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid();
}

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    // POLLHUP counts as ready so that the caller goes on to recv, which hands over what is left
    // and then reports the end. A time-out (r == 0) gives false. A wait broken by a signal starts
    // again with the full time.
    return r > 0 && (p.revents & (events | POLLHUP)) != 0;
  }
}

bool write_all(int fd, std::string_view data) { return util::write_all(fd, data, kIoTimeoutMs).ok(); }

// Reads one line (without its line end); nothing on time-out, a closed peer
// or a line over the limit.
std::optional<std::string> read_line(int fd, size_t limit) {
  std::string line;
  char buf[4096];
  for (;;) {
    if (!wait_for(fd, POLLIN, kIoTimeoutMs)) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return std::nullopt;
    line.append(buf, static_cast<size_t>(n));
    // What follows the line end in this chunk is dropped with it, since a connection carries one
    // line each way.
    if (auto nl = line.find('\n'); nl != std::string::npos) {
      line.resize(nl);
      return line;
    }
    // Tested after each chunk that brought no line end, so the buffer never grows past the limit
    // plus one chunk of 4096 bytes.
    if (line.size() > limit) return std::nullopt;
  }
}

util::Result<Fd> connect_to(const std::string& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return util::Error("The control socket path is too long");
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return util::Error("Couldn't make a socket: " + errno_text());
  if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return util::Error("Nothing answers at " + path + ": " + errno_text());
  // Checked before the caller gets the descriptor, so no part of a request reaches a process of
  // another user.
  if (!peer_is_same_user(fd.fd)) return util::Error("The process at " + path + " belongs to another user");
  return fd;
}

// One request, one answer line.
util::Result<util::json::Value> round_trip(const std::string& path, const std::string& request) {
  TV_ASSIGN(Fd fd, connect_to(path));
  if (!write_all(fd.fd, request + "\n")) return util::Error("Couldn't send to " + path);
  auto answer = read_line(fd.fd, kControlLineLimit);
  if (!answer) return util::Error("No answer from " + path);
  auto v = util::json::parse(*answer);
  if (!v.ok()) return std::move(v).error().context("The answer from " + path + " isn't readable");
  return v;
}

// Empty texts are left out rather than written as "", and probe relies on that: an answer with no
// "name" counts as nobody there.
std::string answer_line(bool ok, const std::string& who, const std::string& error) {
  util::json::Writer w;
  w.begin_object().field("v", kControlVersion).field("ok", ok);
  if (!who.empty()) w.field("name", who);
  if (!error.empty()) w.field("error", error);
  w.end_object();
  return w.take() + "\n";
}

// Depends on the bytes of s alone, so separate processes get the same number for the same text,
// which std::hash doesn't promise.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A folder of this user's only, made 0700; refuses one that another user
// owns or that is a link, since the socket inside must not be reachable by
// others.
util::Status private_folder(const std::string& dir) {
  // An existing entry isn't an error yet; the checks below decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return util::Error("Couldn't create " + dir + ": " + errno_text());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return util::Error("Couldn't read " + dir + ": " + errno_text());
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return util::Error(dir + " isn't a folder of this user");
  // Only the bits of group and others matter: a folder found with 0750 is narrowed to 0700, one
  // with 0700 is left alone.
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return util::Error("Couldn't protect " + dir + ": " + errno_text());
  return {};
}

}  // namespace

// --- wire form ------------------------------------------------------------------

std::string encode_control_message(const ControlMessage& m) {
  util::json::Writer w;
  w.begin_object().field("v", kControlVersion);
  // The variant's type picks the "kind" word. A new message type needs a branch here and one in
  // decode_control_message; without the first, the object goes out with no kind and the receiver
  // refuses it.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, control::Compose>) {
          w.field("kind", std::string("compose"))
              .field("mailbox_id", x.mailbox_id)
              .field("to", x.to)
              .field("cc", x.cc)
              .field("bcc", x.bcc)
              .field("subject", x.subject)
              .field("body", x.body)
              .field("reply_kind", x.reply_kind)
              .field("reply_to_id", x.reply_to_id);
        } else if constexpr (std::is_same_v<T, control::ShowMessage>) {
          w.field("kind", std::string("show_message")).field("id", x.id);
        } else if constexpr (std::is_same_v<T, control::ShowFolder>) {
          w.field("kind", std::string("show_folder")).field("id", x.id);
        } else if constexpr (std::is_same_v<T, control::Raise>) {
          w.field("kind", std::string("raise"));
        } else if constexpr (std::is_same_v<T, control::DataChanged>) {
          w.field("kind", std::string("data_changed"));
        } else if constexpr (std::is_same_v<T, control::ReplayQueue>) {
          w.field("kind", std::string("replay_queue"));
        } else if constexpr (std::is_same_v<T, control::FetchBody>) {
          w.field("kind", std::string("fetch_body")).field("id", x.id);
        }
      },
      m);
  w.end_object();
  return w.take();
}

util::Result<ControlMessage> decode_control_message(std::string_view line) {
  using util::json::Codec;
  TV_ASSIGN(auto v, util::json::parse(line));
  if (v.kind != util::json::Kind::Object) return util::Error("A control message must be an object");
  const auto* version = v.find("v");
  // Checked before the kind, so a message of another version is refused whatever else it holds.
  // The number must be a JSON integer; the text "1" isn't accepted.
  if (!version || version->kind != util::json::Kind::Int || version->integer != kControlVersion)
    return util::Error("Unsupported control message version");
  // An absent field reads as an empty string, so a compose message may leave out what it doesn't
  // prefill. A field that is present must be readable as a string.
  auto text = [&](const char* name) -> util::Result<std::string> {
    const auto* m = v.find(name);
    if (!m) return std::string();
    return Codec<std::string>::read(*m);
  };
  TV_ASSIGN(std::string kind, text("kind"));
  if (kind == "compose") {
    control::Compose c;
    if (const auto* id = v.find("mailbox_id")) {
      TV_ASSIGN(c.mailbox_id, Codec<int64_t>::read(*id));
    }
    TV_ASSIGN(c.to, text("to"));
    TV_ASSIGN(c.cc, text("cc"));
    TV_ASSIGN(c.bcc, text("bcc"));
    TV_ASSIGN(c.subject, text("subject"));
    TV_ASSIGN(c.body, text("body"));
    TV_ASSIGN(c.reply_kind, text("reply_kind"));
    TV_ASSIGN(c.reply_to_id, text("reply_to_id"));
    return ControlMessage(std::move(c));
  }
  if (kind == "show_message" || kind == "show_folder" || kind == "fetch_body") {
    TV_ASSIGN(std::string id, text("id"));
    // These three kinds act on one named item, so a missing id, which text() turns into an empty
    // one, is refused here and never reaches the handler.
    if (id.empty()) return util::Error("The control message names no id");
    if (kind == "show_message") return ControlMessage(control::ShowMessage{id});
    if (kind == "show_folder") return ControlMessage(control::ShowFolder{id});
    return ControlMessage(control::FetchBody{id});
  }
  if (kind == "raise") return ControlMessage(control::Raise{});
  if (kind == "data_changed") return ControlMessage(control::DataChanged{});
  if (kind == "replay_queue") return ControlMessage(control::ReplayQueue{});
  return util::Error("Unknown control message kind \"" + kind + "\"");
}

// --- endpoints ---------------------------------------------------------------------

util::Result<std::string> endpoint_path(const std::string& data_dir, const std::string& endpoint) {
  std::string direct = data_dir + "/" + endpoint;
  sockaddr_un addr;
  // Strictly less leaves room for the ending zero: with a sun_path of 108 bytes, a path of 107 is
  // used directly and one of 108 goes to the per-user folder.
  if (direct.size() < sizeof addr.sun_path) return direct;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : "/tmp";
  std::string dir = base + "/tamsivane-" + std::to_string(geteuid());
  TV_TRY(private_folder(dir));
  char hex[17];
  // Several data folders can share this per-user folder, so the hash of data_dir tells their
  // sockets apart. Both sides must spell data_dir alike here: a trailing slash changes the name.
  // Sixteen hex digits and the ending zero fill hex exactly.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(data_dir)));
  std::string path = dir + "/" + hex + "-" + endpoint;
  if (path.size() >= sizeof addr.sun_path) return util::Error("The control socket path is too long");
  return path;
}

// --- listener -----------------------------------------------------------------------

struct Listener::State {
  Fd listen_fd;
  Fd wake_read, wake_write;
  std::string who;
  Handler handler;
  std::thread thread;
  // Identifies the socket file that start made, so that the destructor can tell it from a later
  // one at the same path.
  ino_t inode = 0;
};

util::Result<std::unique_ptr<Listener>> Listener::start(const std::string& path, std::string who,
                                                       Handler handler) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return util::Error("The control socket path is too long");

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // lstat doesn't follow links, so a link or an ordinary file at this path stops the start
    // instead of being deleted below.
    if (!S_ISSOCK(st.st_mode)) return util::Error(path + " exists and isn't a socket");
    if (probe(path)) return util::Error("Tamsivane is already running for this data folder");
    // Nobody answers: a process that died left it behind.
    ::unlink(path.c_str());
  }

  auto state = std::make_shared<State>();
  state->who = std::move(who);
  state->handler = std::move(handler);
  state->listen_fd = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (state->listen_fd.fd < 0) return util::Error("Couldn't make a socket: " + errno_text());
  // The socket file is created 0600 from the start: no moment where another
  // user could connect.
  mode_t old_mask = ::umask(0177);
  // The mask 0177 takes the owner's execute bit and all bits of group and others, turning 0777
  // into 0600. It applies to the whole process, so it is put back right after the bind.
  int bound = ::bind(state->listen_fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) return util::Error("Couldn't listen at " + path + ": " + std::strerror(bind_errno));
  ::chmod(path.c_str(), 0600);
  if (::listen(state->listen_fd.fd, 16) != 0) {
    ::unlink(path.c_str());
    return util::Error("Couldn't listen at " + path + ": " + errno_text());
  }
  if (::lstat(path.c_str(), &st) == 0) state->inode = st.st_ino;
  // run waits in poll without a time limit; a byte written to this pipe is how the destructor ends
  // that wait.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ::unlink(path.c_str());
    return util::Error("Couldn't make a pipe: " + errno_text());
  }
  state->wake_read = Fd(pipe_fds[0]);
  state->wake_write = Fd(pipe_fds[1]);

  std::unique_ptr<Listener> l(new Listener());
  l->state_ = state;
  l->path_ = path;
  // Started last, when state_ and path_ are set, because run uses state_ at once. The raw pointer
  // stays valid since the destructor joins the thread before the object goes.
  state->thread = std::thread([raw = l.get()] { raw->run(); });
  return l;
}

Listener::~Listener() {
  if (!state_) return;
  if (state_->wake_write.fd >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(state_->wake_write.fd, &c, 1);
  }
  // Waits for a request in progress, its handler included. Destroying the listener from inside the
  // handler would make the thread join itself.
  if (state_->thread.joinable()) state_->thread.join();
  // Remove the socket file only if it is still ours (a new instance may have
  // replaced a file it found stale).
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == state_->inode) ::unlink(path_.c_str());
}

// Serves one client at a time, so calls to the handler never overlap, and a probe waits while a
// handler runs.
void Listener::run() {
  State& s = *state_;
  for (;;) {
    pollfd fds[2] = {{s.listen_fd.fd, POLLIN, 0}, {s.wake_read.fd, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so a stop goes ahead of clients still waiting to be
    // accepted.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd client(::accept4(s.listen_fd.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.fd < 0) continue;
    if (!peer_is_same_user(client.fd)) continue;  // closed without an answer
    try {
      auto line = read_line(client.fd, kControlLineLimit);
      if (!line) continue;
      auto v = util::json::parse(*line);
      // Handled before decode_control_message, so a probe is answered whatever its version, and
      // the handler never hears of it. The presence of the field is enough; its value isn't read.
      if (v.ok() && v->kind == util::json::Kind::Object && v->find("probe")) {
        write_all(client.fd, answer_line(true, s.who, ""));
        continue;
      }
      auto m = decode_control_message(*line);
      if (!m.ok()) {
        write_all(client.fd, answer_line(false, "", m.error().full()));
        continue;
      }
      // The answer goes out after the handler returns, while the client waits at most kIoTimeoutMs
      // for it. A handler that takes longer makes deliver report a failure although the message
      // was taken, so long work belongs elsewhere.
      if (s.handler) s.handler(std::move(m).value());
      write_all(client.fd, answer_line(true, "", ""));
    } catch (...) {
      // A failing handler must not end the listener.
      write_all(client.fd, answer_line(false, "", "The request failed"));
    }
  }
}

// --- client side --------------------------------------------------------------------

util::Status deliver(const std::string& path, const ControlMessage& m) {
  TV_ASSIGN(auto answer, round_trip(path, encode_control_message(m)));
  const auto* ok = answer.find("ok");
  // Only a JSON true counts as success. If "ok" is missing or of another type, the request counts
  // as refused, with the peer's "error" text when there is one.
  if (ok && ok->kind == util::json::Kind::Bool && ok->boolean) return {};
  std::string why = "The request was refused";
  if (const auto* e = answer.find("error"); e && e->kind == util::json::Kind::String) why = e->text;
  return util::Error(why);
}

std::optional<std::string> probe(const std::string& path) {
  util::json::Writer w;
  w.begin_object().field("v", kControlVersion).field("probe", true).end_object();
  auto answer = round_trip(path, w.take());
  if (!answer.ok()) return std::nullopt;
  const auto* name = answer->find("name");
  // The name is the proof of presence, so a listener started with an empty who can't be found by a
  // probe.
  if (!name || name->kind != util::json::Kind::String) return std::nullopt;
  return name->text;
}

namespace {
std::optional<std::string> probe_endpoint(const std::string& data_dir, const char* endpoint) {
  // For a long data folder path this may create the per-user folder, even though the caller only
  // asks who is there.
  auto path = endpoint_path(data_dir, endpoint);
  if (!path.ok()) return std::nullopt;
  return probe(*path);
}
}  // namespace

bool send_to_app(const std::string& data_dir) {
  return probe_endpoint(data_dir, kAppEndpoint).has_value();
}

bool send_to_service(const std::string& data_dir) {
  return probe_endpoint(data_dir, kServiceEndpoint).has_value();
}

std::optional<std::string> connect_control_channel(const std::string& data_dir) {
  if (auto who = probe_endpoint(data_dir, kAppEndpoint)) return who;
  return probe_endpoint(data_dir, kServiceEndpoint);
}

}  // namespace mcp
