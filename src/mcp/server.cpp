// The server loop and the protocol methods. The server keeps no state from
// one message to the next: every line is parsed, handled and answered (and
// the output flushed) before the next is read.
#include "mcp/server.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <ostream>

#include "mcp/json_text.hpp"
#include "mcp/tools.hpp"
#include "paths/paths.hpp"
#include "settings/sign_in.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"
#include "util/version.hpp"

namespace mcp {

namespace {

// Arrays and objects nested deeper than this are refused.
constexpr int kMaxNesting = 127;

// The longest error text a tool result carries, in characters.
constexpr size_t kMaxErrorChars = 1000;

// The page cache a server's calls after its first share: the store opens with
// a small one, so that the first call reuses its few buffers rather than
// fault in new ones, and a host that keeps the server pays for the larger one
// a page at a time, as later calls read pages the first didn't.
constexpr const char* kKeptPageCache = "PRAGMA cache_size=-8192;";

constexpr const char* kInstructions =
    "Tamsivane is the user's desktop mail client (Microsoft 365, including shared mailboxes). "
    "Use search_messages / list_messages to find mail and get_message to read it (bodies come "
    "back as Markdown; tables are preserved and detected codes/references are listed). Triage "
    "tools change the user's real mailbox. To write mail, prefer draft_email: it opens a compose "
    "window in the app for the user to review and send. send_email only works if the user has "
    "enabled it.";

std::string compact(const Json& v) { return json_text(v); }

Json error_answer(const Json& id, int code, std::string message) {
  Json e = Json::object();
  e["code"] = code;
  e["message"] = std::move(message);
  Json a = Json::object();
  a["error"] = std::move(e);
  a["id"] = id;
  a["jsonrpc"] = "2.0";
  return a;
}

Json result_answer(const Json& id, Json result) {
  Json a = Json::object();
  a["id"] = id;
  a["jsonrpc"] = "2.0";
  a["result"] = std::move(result);
  return a;
}

Json initialize_result(const Json& params) {
  std::string version = "2025-06-18";
  if (params.is_object()) {
    auto it = params.find("protocolVersion");
    if (it != params.end() && it->is_string()) {
      const auto& asked = it->get_ref<const std::string&>();
      if (asked == "2025-11-25" || asked == "2025-06-18" || asked == "2025-03-26" ||
          asked == "2024-11-05")
        version = asked;
    }
  }
  Json tools = Json::object();
  tools["listChanged"] = false;
  Json caps = Json::object();
  caps["tools"] = std::move(tools);
  Json info = Json::object();
  info["name"] = "tamsivane";
  info["title"] = "Tamsivane Mail";
  info["version"] = tamsivane::kVersion;
  Json r = Json::object();
  r["capabilities"] = std::move(caps);
  r["instructions"] = kInstructions;
  r["protocolVersion"] = version;
  r["serverInfo"] = std::move(info);
  return r;
}

Json text_content(std::string text) {
  Json item = Json::object();
  item["text"] = std::move(text);
  item["type"] = "text";
  return Json::array({std::move(item)});
}

Json call_result(McpServer& server, const Json& params) {
  std::string name;
  Json args = Json::object();
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string())
      name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) args = *it;
  }
  Result<Json> outcome = Error("unknown tool " + excerpt(name));
  try {
    outcome = call_tool(server, name, args);
  } catch (const std::exception& e) {
    outcome = Error(std::string("internal error: ") + e.what());
  }
  Json r = Json::object();
  if (!outcome.ok()) {
    // Lower layers may quote input too; no error answer grows with it.
    r["content"] =
        text_content("Error: " + util::shortened(outcome.error().full(), kMaxErrorChars));
    r["isError"] = true;
    return r;
  }
  Json structured = std::move(outcome).value();
  if (!structured.is_object()) {
    Json wrapped = Json::object();
    wrapped["result"] = std::move(structured);
    structured = std::move(wrapped);
  }
  std::string text = fit_answer(structured, kMaxAnswerBytes);
  r["content"] = text_content(std::move(text));
  r["structuredContent"] = std::move(structured);
  return r;
}

}  // namespace

std::optional<Json> handle_request(McpServer& server, const Json& message) {
  if (!message.is_object()) return std::nullopt;
  auto id_it = message.find("id");
  if (id_it == message.end()) return std::nullopt;
  const Json& id = *id_it;
  std::string method;
  if (auto it = message.find("method"); it != message.end() && it->is_string())
    method = it->get<std::string>();
  Json params;
  if (auto it = message.find("params"); it != message.end()) params = *it;

  if (method == "initialize") return result_answer(id, initialize_result(params));
  if (method == "ping") return result_answer(id, Json::object());
  if (method == "tools/list") {
    Json r = Json::object();
    r["tools"] = tool_list();
    return result_answer(id, std::move(r));
  }
  if (method == "tools/call") {
    Json answer = result_answer(id, call_result(server, params));
    if (!server.cache_error) (void)server.store.db().exec(kKeptPageCache);
    return answer;
  }
  if (method == "prompts/list") {
    Json r = Json::object();
    r["prompts"] = Json::array();
    return result_answer(id, std::move(r));
  }
  if (method == "resources/list") {
    Json r = Json::object();
    r["resources"] = Json::array();
    return result_answer(id, std::move(r));
  }
  return error_answer(id, -32601, "method not found: " + excerpt(method));
}

std::vector<Json> handle_batch(McpServer& server, const Json& elements) {
  std::vector<Json> answers;
  for (const auto& element : elements) {
    if (auto a = handle_request(server, element)) answers.push_back(std::move(*a));
  }
  return answers;
}

std::optional<std::string> handle_line(McpServer& server, std::string_view line) {
  if (util::trim_white_space(line).empty()) return std::nullopt;
  // The whole line is the message: a byte-order mark before the value or
  // anything but JSON white space after it (a NUL byte too) is a parse error.
  auto parsed = util::json::parse_tree(line, kMaxNesting);
  if (!parsed.ok())
    return compact(error_answer(nullptr, -32700, "parse error: " + parsed.error().full()));
  Json message = std::move(parsed).value();
  if (message.is_array()) {
    auto answers = handle_batch(server, message);
    if (answers.empty()) return std::nullopt;
    return compact(Json(std::move(answers)));
  }
  auto answer = handle_request(server, message);
  if (!answer) return std::nullopt;
  return compact(*answer);
}

void serve_stream(McpServer& server, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line that isn't UTF-8 counts as a failed read: the stream can't be
    // trusted past it.
    if (!util::is_valid_utf8(line)) break;
    std::optional<std::string> answer;
    try {
      answer = handle_line(server, line);
    } catch (const std::exception&) {
      answer.reset();
    }
    if (!answer) continue;
    answer->push_back('\n');
    out.write(answer->data(), static_cast<std::streamsize>(answer->size()));
    out.flush();
    // An agent that went away only loses that answer; reading goes on.
    out.clear();
  }
}

namespace {

Result<McpServer> open_server() {
  TV_ASSIGN(std::filesystem::path data_dir, paths::data_dir());
  settings::SignInConfig config = settings::load_config(data_dir);
  // One agent's reads need neither the window's large page cache nor its
  // mapping of the file: a host starts a server for a question or two, and
  // reading a few hundred pages into a small cache costs a new process far
  // less than first touches of the mapping or of new cache buffers. The
  // cache grows after the first call (kKeptPageCache).
  const std::string path = (data_dir / settings::cache_file_name(config)).string();
  auto opened = store::open(path, store::kShortLivedReads);
  if (!opened.ok()) {
    // Only some of the store's failures name the file; the user needs it.
    util::Error e = std::move(opened).error();
    if (e.message() != "open " + path) e.context("open " + path);
    return e;
  }
  return McpServer{std::move(data_dir), std::move(opened).value(), {}};
}

}  // namespace

int serve() {
  auto opened = open_server();
  McpServer server{{}, store::Store({}, {}), {}, {}};
  if (opened.ok()) {
    server = std::move(opened).value();
  } else {
    // An agent's host rarely shows a server's standard error, and a server
    // that ends at once looks to the agent like a broken install: it stays
    // and gives the reason as every tool's error instead.
    std::fprintf(stderr, "tamsivane mcp: can't open cache: %s\n", opened.error().full().c_str());
    server.cache_error = std::move(opened).error().context("can't open cache");
  }
  // Test hooks: a stand-in for the program a hand-off starts, and a shorter
  // wait for it, so that tests of the real binary never open a window.
  if (const char* p = std::getenv("TAMSIVANE_MCP_LAUNCH_PROGRAM"); p && *p)
    server.launch.program = p;
  if (const char* t = std::getenv("TAMSIVANE_MCP_LAUNCH_TIMEOUT_MS"); t && *t)
    server.launch.timeout_ms = std::strtoll(t, nullptr, 10);

  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  serve_stream(server, std::cin, std::cout);
  return 0;
}

}  // namespace mcp
