// The `mcp` command: a Model Context Protocol server for one AI agent over
// standard input and output, one JSON-RPC 2.0 message (or batch) per line.
// It answers from its own connection to the cache, applies changes there at
// once and queues them for the engine of the window or the background
// service, and hands compose and show requests to the window over the local
// control channel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/store.hpp"

namespace mcp {

// Objects are maps ordered by key, so every object the server writes has its
// members in byte order of their names.
using Json = nlohmann::json;

// How a hand-off to the window starts the program when no window answers.
struct LaunchOptions {
  // The program to start, without arguments; empty means this executable.
  // Tests put a stand-in here so that no window ever opens.
  std::string program;
  int64_t timeout_ms = 15000;
  int64_t retry_interval_ms = 300;
};

// The state of one run, handed to every request and every tool.
struct McpServer {
  std::filesystem::path data_dir;
  store::Store store;
  LaunchOptions launch;
  // Set when the cache couldn't be opened: the server still answers, and
  // every tool fails with this, so that the agent can tell its user why.
  // The store is then an empty stand-in that nothing reads.
  std::optional<util::Error> cache_error;
};

// The whole command: opens the cache of the configured mode and serves
// standard input until it ends, also when the cache can't be opened (after
// one line on standard error). Returns the exit status.
int serve();

// The read-answer loop over any pair of streams (the command uses standard
// input and output). Ends at end of input, a read failure or a line that
// isn't UTF-8.
void serve_stream(McpServer& server, std::istream& in, std::ostream& out);

// One line as the loop handles it: the answer line to write (without its
// line end), or nothing.
std::optional<std::string> handle_line(McpServer& server, std::string_view line);

// One parsed message: the answer, or nothing for a notification.
std::optional<Json> handle_request(McpServer& server, const Json& message);
// The answers to a batch's elements in order, notifications leaving no gap.
std::vector<Json> handle_batch(McpServer& server, const Json& elements);

}  // namespace mcp
