// The local control channel: how the window, the background service and the
// MCP server of one data folder find and ask each other. Each listening
// process owns a Unix socket in the data folder ("ui.sock" for the window,
// "svc.sock" for the service); a message is one JSON line, answered by one
// JSON line. Only processes of the same user are served. A module of its own
// below all three, so neither the window nor the service links the MCP server;
// its names keep the mcp:: namespace they are known by.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "util/result.hpp"

namespace mcp {

inline constexpr const char* kAppEndpoint = "ui.sock";
inline constexpr const char* kServiceEndpoint = "svc.sock";
// The wire form's version; a listener refuses other versions.
inline constexpr int kControlVersion = 1;
// The longest request line a listener reads.
inline constexpr size_t kControlLineLimit = 1 << 20;

namespace control {
// Open a compose window prefilled by an agent.
struct Compose {
  int64_t mailbox_id = 0;
  std::string to, cc, bcc;  // "Name <addr>; addr" as the compose fields hold them
  std::string subject;
  std::string body;
  std::string reply_kind;   // "", "Reply", "ReplyAll" or "Forward"
  std::string reply_to_id;  // the earlier message's id when reply_kind is set
  bool operator==(const Compose&) const = default;
};
struct ShowMessage {
  std::string id;
  bool operator==(const ShowMessage&) const = default;
};
struct ShowFolder {
  std::string id;
  bool operator==(const ShowFolder&) const = default;
};
struct Raise {
  bool operator==(const Raise&) const = default;
};
// The cache changed under the receiver (another process queued a change).
struct DataChanged {
  bool operator==(const DataChanged&) const = default;
};
struct ReplayQueue {
  bool operator==(const ReplayQueue&) const = default;
};
// Fetch this message's full body into the cache.
struct FetchBody {
  std::string id;
  bool operator==(const FetchBody&) const = default;
};
}  // namespace control

using ControlMessage =
    std::variant<control::Compose, control::ShowMessage, control::ShowFolder, control::Raise,
                 control::DataChanged, control::ReplayQueue, control::FetchBody>;

std::string encode_control_message(const ControlMessage& m);
util::Result<ControlMessage> decode_control_message(std::string_view line);

// The socket path of an endpoint of a data folder. Socket paths are limited to
// 107 bytes; a longer one moves to a per-user folder under the runtime folder
// (XDG_RUNTIME_DIR, else the temporary folder), named after the data folder.
util::Result<std::string> endpoint_path(const std::string& data_dir, const std::string& endpoint);

// A listening endpoint. Requests are handed to the handler on the listener's
// own thread. Destroying the listener stops it and removes its socket file.
class Listener {
 public:
  using Handler = std::function<void(ControlMessage)>;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Starts listening at the endpoint. Fails when another process of this user
  // already answers there (the window is single-instance); a stale socket file
  // left by a process that died is replaced. who is the name the listener
  // answers a presence probe with ("app" for the window, "service").
  static util::Result<std::unique_ptr<Listener>> start(const std::string& path, std::string who,
                                                      Handler handler);

  const std::string& path() const { return path_; }

 private:
  Listener() = default;
  void run();
  struct State;
  std::shared_ptr<State> state_;
  std::string path_;
};

// Hands one message to the process behind the endpoint; succeeds when it took it.
util::Status deliver(const std::string& path, const ControlMessage& m);
// Asks the endpoint who it is; nothing when no process of this user answers.
std::optional<std::string> probe(const std::string& path);

// Whether the window ("ui.sock") or the service ("svc.sock") of the data
// folder answers a presence probe; any failure to reach it counts as no.
bool send_to_app(const std::string& data_dir);
bool send_to_service(const std::string& data_dir);
// "app" when the window answers, else the service's name when it answers.
std::optional<std::string> connect_control_channel(const std::string& data_dir);

}  // namespace mcp
