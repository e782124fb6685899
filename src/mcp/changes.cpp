// The change path every changing tool follows: apply to the cache, queue for
// the sync engine, one audit line, and a result that says who carries the
// change to the server. And the hand-off of a request to the window.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "mcp/tools.hpp"
#include "store/changes.hpp"
#include "store/queue.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/process.hpp"

namespace mcp {

namespace {

constexpr const char* kAuditFile = "mcp-audit.log";

// Log lines escape the ASCII controls; the Unicode line breaks (NEL, LINE
// and PARAGRAPH SEPARATOR) and the other C1 controls would still split or
// disguise a line in some readers, so the audit log escapes them too. Runs
// over an already escaped line, whose backslashes are doubled, so the
// escapes added here can't be mistaken for text.
std::string escape_unicode_breaks(std::string_view ascii) {
  std::string out;
  out.reserve(ascii.size());
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < ascii.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(ascii[i]);
    if (c == 0xC2 && i + 1 < ascii.size()) {
      unsigned char d = static_cast<unsigned char>(ascii[i + 1]);
      if (d >= 0x80 && d <= 0x9F) {
        out += "\\u00";
        out += hex[d >> 4];
        out += hex[d & 0xF];
        ++i;
        continue;
      }
    }
    if (c == 0xE2 && i + 2 < ascii.size() && static_cast<unsigned char>(ascii[i + 1]) == 0x80) {
      unsigned char d = static_cast<unsigned char>(ascii[i + 2]);
      if (d == 0xA8 || d == 0xA9) {
        out += d == 0xA8 ? "\\u2028" : "\\u2029";
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

Result<std::string> try_deliver(const std::filesystem::path& data_dir, const ControlMessage& m) {
  TV_ASSIGN(std::string path, endpoint_path(data_dir.string(), kAppEndpoint));
  TV_TRY(deliver(path, m));
  return path;
}

}  // namespace

Status apply_op(McpServer& server, int64_t mailbox_id, model::Op op) {
  store::ChangeStep failed = store::ChangeStep::Apply;
  auto done = store::apply_and_queue(server.store, mailbox_id, op, &failed);
  if (!done.ok())
    return std::move(done).error().context(
        failed == store::ChangeStep::Apply ? "apply to local cache" : "queue for sync");
  return {};
}

Json change_result(const std::filesystem::path& data_dir, int64_t changed) {
  auto who = connect_control_channel(data_dir.string());
  // The text promises the change is on its way now: wake the answering
  // process's replay instead of leaving it to its next timer.
  if (who) {
    auto path = endpoint_path(data_dir.string(), *who == "app" ? kAppEndpoint : kServiceEndpoint);
    if (path.ok()) (void)deliver(*path, control::ReplayQueue{});
  }
  const char* sync =
      !who ? "applied to the local cache and queued; it reaches the server the next time Tamsivane "
             "or its background service runs"
      : *who == "app" ? "applied; the Tamsivane app is syncing it to the server now"
                      : "applied; the background service is syncing it to the server now";
  Json r = Json::object();
  r["changed"] = changed;
  r["sync"] = sync;
  return r;
}

std::string audit_line(int64_t unix_seconds, std::string_view tool, std::string_view details) {
  std::string text(tool);
  text += ' ';
  text += details;
  return escape_unicode_breaks(util::log_line(unix_seconds, text));
}

void audit(const McpServer& server, std::string_view tool, std::string_view details) {
  std::string line = audit_line(static_cast<int64_t>(::time(nullptr)), tool, details);
  (void)util::append_private_line(server.data_dir / kAuditFile, line);
}

Result<std::string> deliver_or_launch(const McpServer& server, const ControlMessage& message) {
  if (try_deliver(server.data_dir, message).ok())
    return std::string("sent to the open Tamsivane window");

  std::string program =
      server.launch.program.empty() ? util::self_executable() : server.launch.program;
  if (program.empty()) return Error("Couldn't find the path of this program");
  auto started = util::spawn_detached({program});
  if (!started.ok()) return std::move(started).error().context("launch Tamsivane");

  const auto since = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(server.launch.timeout_ms);
  while (std::chrono::steady_clock::now() - since < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(server.launch.retry_interval_ms));
    if (try_deliver(server.data_dir, message).ok())
      return std::string("started Tamsivane and sent it to the new window");
  }
  return Error("Tamsivane didn't start in time");
}

}  // namespace mcp
