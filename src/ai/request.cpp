/*
 * Sends gateway requests and reads a streamed chat answer. stream_chat gives
 * send_with_sign_in_refresh a recipe and a receiver; that calls send_once, and once more with a
 * newer key after a 401. Pieces of a 2xx body flow through the receiver into a line splitter and
 * then into on_line, which gathers the text and notes how the stream ended. Only after the send
 * returns are those notes weighed, in a fixed order: stop, send error, refused response, error
 * event, missing end, empty text.
 */
#include "ai/request.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "ai/sse.hpp"
#include "util/json.hpp"
#include "util/json_get.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"
#include "util/version.hpp"

namespace ai {

namespace fs = std::filesystem;
namespace json = util::json;

namespace {

// A 2xx body that isn't streamed (a model list) is kept up to this.
constexpr size_t kListBodyCap = 16 << 20;

// Guards tool_wait(), which hands out a reference: hold this lock for as long as that reference is
// used.
std::mutex& tool_wait_mutex() {
  static std::mutex m;
  return m;
}
util::PollOptions& tool_wait() {
  static util::PollOptions options;
  return options;
}

std::string user_agent() { return std::string("Tamsivane/") + tamsivane::kVersion; }

std::string strip_v1(std::string base) {
  while (base.size() >= 3 && base.compare(base.size() - 3, 3, "/v1") == 0)
    base.erase(base.size() - 3);
  return base;
}

http::Request authorised(http::Method method, std::string url, const std::string& key) {
  http::Request r;
  r.method = method;
  r.url = std::move(url);
  r.headers.push_back({"Authorization", "Bearer " + key});
  return r;
}

// The regular-file test matters because a directory can pass the X_OK test too.
bool is_executable_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// One attempt: the body is streamed for a 2xx answer when a receiver is
// given, and otherwise collected up to its cap.
util::Result<Answer> send_once(Client& client, http::Request request,
                               const std::function<bool(std::string_view)>& stream) {
  // Each request carries the key: checked here too, with the address it
  // really goes to, whatever configuration it was built from.
  if (!is_allowed_gateway_url(request.url)) return to_error(AiError::of(AiErrorKind::Insecure));
  // What the callbacks learn during the send. It outlives a failed send, so an answer that broke
  // off can still be reported with its status and the part of its body that came.
  struct State {
    http::Response head;
    bool have_head = false;
    bool capped = false;
    bool stream_ended = false;  // the receiver asked to stop
    std::string body;
  };
  auto state = std::make_shared<State>();
  request.timeout = client.total;
  request.connect_timeout = client.connect;
  request.on_head = [state](const http::Response& head) {
    state->head = head;
    state->have_head = true;
  };
  // The receiver is captured by reference and must outlive the send. The status comes from
  // on_head, so the head has to be in before the first piece.
  request.on_body = [state, &stream](std::string_view piece) {
    const bool ok = state->head.status >= 200 && state->head.status <= 299;
    if (ok && stream) {
      if (stream(piece)) return true;
      state->stream_ended = true;
      return false;
    }
    const size_t cap = ok ? kListBodyCap : kErrorBodyCap;
    // With 1,048,000 bytes kept of an error body's 1,048,576, room is 576: a piece of 1,000 adds
    // 576 and sets capped. A piece that fits exactly doesn't.
    const size_t room = cap - std::min(cap, state->body.size());
    state->body.append(piece.substr(0, room));
    if (piece.size() <= room) return true;
    state->capped = true;  // the rest is never read
    return false;
  };
  Answer answer;
  answer.key.clear();
  auto sent = client.http->send(request);
  if (sent.ok()) {
    answer.response = std::move(*sent);
    // The pieces went to on_body, so the collected body is put back here; it is empty when a
    // receiver took them.
    answer.response.body = std::move(state->body);
    return answer;
  }
  if (!state->have_head) {
    // No answer at all.
    if (sent.error().kind() == util::ErrorKind::Connection)
      return to_error(AiError::of(AiErrorKind::Unreachable));
    return to_error(AiError::gateway(0));
  }
  // The send failed after a head had come. It still counts as an answer, so that the caller can
  // act on its status, such as a 401.
  answer.response = state->head;
  answer.response.body = std::move(state->body);
  const bool ok = answer.response.status >= 200 && answer.response.status <= 299;
  // A list cut at its cap is incomplete and useless, while a cut error body is still enough to
  // classify. Streamed bodies never set capped.
  if (state->capped && ok) return to_error(AiError::gateway(0));
  // A receiver that ended the stream, or an error body past its cap, isn't
  // a broken answer.
  answer.read_failed = !state->capped && !state->stream_ended;
  return answer;
}

// Runs "ylvan models" so that the tool renews the sign-in; false when it
// can't start.
bool run_renewal(const fs::path& folder) {
  // The two names are tried in order under the folder's "bin", and the first executable file wins.
  std::string program = "ylvan";  // on the search path unless the folder has it
  for (const char* name : {"ylvan", "ylvan.exe"}) {
    if (is_executable_file(folder / "bin" / name)) {
      program = (folder / "bin" / name).string();
      break;
    }
  }
  util::PollOptions wait;
  {
    // The options are copied under the lock and the tool runs after its release, so set_tool_wait
    // never waits for a running tool.
    std::lock_guard lock(tool_wait_mutex());
    wait = tool_wait();
  }
  return util::run_discarded({program, "models"}, wait).ok();
}

}  // namespace

void set_tool_wait(util::PollOptions options) {
  std::lock_guard lock(tool_wait_mutex());
  tool_wait() = std::move(options);
}

// Only the total is set here; the connect time-out keeps the default in Client. Copies of the
// result share one http::Client.
util::Result<Client> http_client(int total_seconds) {
  http::ClientOptions options;
  options.user_agent = user_agent();
  auto made = http::Client::create(std::move(options));
  if (!made.ok()) return std::move(made).error();
  Client c;
  c.http = std::shared_ptr<http::Client>(std::move(*made));
  c.total = std::chrono::seconds(total_seconds);
  return c;
}

http::Request models_request(const GatewayConfig& config, const std::string& key) {
  return authorised(http::Method::Get, config.base_url + "/models", key);
}

http::Request model_groups_request(const GatewayConfig& config, const std::string& key) {
  return authorised(http::Method::Get, strip_v1(config.base_url) + "/model_group/info", key);
}

// The order of the set_member calls doesn't show in the output, as members are written sorted:
// "messages", "model", "stream". The array keeps its order, system before user.
std::string chat_body(std::string_view model, std::string_view system, std::string_view user) {
  auto message = [](std::string_view role, std::string_view content) {
    auto m = json::make_object();
    json::set_member(m, "role", json::make_string(role));
    json::set_member(m, "content", json::make_string(content));
    return m;
  };
  auto body = json::make_object();
  json::set_member(body, "model", json::make_string(model));
  json::set_member(body, "stream", json::make_bool(true));
  json::set_member(body, "messages",
                   json::make_array({message("system", system), message("user", user)}));
  return json::write_sorted(body);
}

http::Request chat_request(const GatewayConfig& config, const std::string& key,
                           std::string_view model, std::string_view system, std::string_view user) {
  auto r = authorised(http::Method::Post, config.base_url + "/chat/completions", key);
  r.body = chat_body(model, system, user);
  r.content_type = "application/json";
  return r;
}

// Sends at most twice. The receiver sees nothing of a refused first try, because a 401 body is
// collected and not streamed, so the retry can't double any text.
util::Result<Answer> send_with_sign_in_refresh(
    Client& client, const GatewayConfig& config, const Recipe& recipe,
    const std::function<bool(std::string_view)>& stream) {
  TV_ASSIGN(Answer first, send_once(client, recipe(config.key), stream));
  first.key = config.key;
  // A key entered by hand has no sign-in file to renew it from, so its 401 goes back to the caller
  // as the answer.
  if (first.response.status != 401 || config.source == KeySource::Manual ||
      config.ylvan_dir.empty())
    return first;
  // The file is read before the tool is run, since it may already hold a newer key than the one
  // refused.
  auto newer = load_ylvan_key(config.ylvan_dir, config.key);
  if (!newer) {
    if (!run_renewal(config.ylvan_dir)) return first;
    newer = load_ylvan_key(config.ylvan_dir, config.key);
    if (!newer) return first;
  }
  TV_ASSIGN(Answer second, send_once(client, recipe(*newer), stream));
  // Callers need the key that was really sent: stream_chat passes it on to check_response.
  second.key = *newer;
  return second;
}

util::Result<std::string> stream_chat(const GatewayConfig& config, std::string_view model,
                                      std::string_view system, std::string_view user,
                                      const std::atomic<bool>& stop,
                                      const std::function<void(std::string_view)>& on_text) {
  const auto stopped = [] { return to_error(AiError::of(AiErrorKind::Stopped)); };
  if (stop.load()) return stopped();
  TV_ASSIGN(Client client, http_client(kChatSeconds));

  std::string text;
  bool refused = false;
  bool ended = false;     // "[DONE]" or an error event
  bool finished = false;  // a finish reason came: the answer is whole
  bool saw_stop = false;
  std::optional<util::Error> failure;
  LineSplitter lines;

  // One line of the stream; false ends the reading.
  auto on_line = [&](std::string_view line) -> bool {
    // Checked for each line too, as one piece can hold many lines.
    if (stop.load()) {
      saw_stop = true;
      return false;
    }
    // Blank lines and other fields of the event stream are skipped.
    if (line.substr(0, 5) != "data:") return true;
    std::string_view event = util::trim_white_space(line.substr(5));
    if (event == "[DONE]") {
      ended = true;
      return false;
    }
    auto parsed = json::parse(event);
    // An event that isn't valid JSON is passed over and reading goes on.
    if (!parsed.ok()) return true;
    // A null "error" member doesn't count as an error.
    if (const auto* error = parsed->find("error"); error && !error->is_null()) {
      failure = to_error(classify_error(0, event, config.source));
      ended = true;
      return false;
    }
    const auto* choices = json::json_array(*parsed, "choices");
    if (!choices || choices->items.empty()) return true;
    const auto& first = choices->items.front();
    if (const auto* delta = json::json_member(first, "delta")) {
      if (auto piece = json::json_str(*delta, "content"); piece && !piece->empty()) {
        text += *piece;
        if (on_text) on_text(*piece);
      }
    }
    // Reading goes on after a finish reason, up to "[DONE]" or the end of the body. If the
    // connection breaks in between, finished still lets the text count as whole.
    if (auto reason = json::json_str(first, "finish_reason")) {
      finished = true;
      refused = refused || *reason == "refusal" || *reason == "content_filter";
    }
    return true;
  };
  auto receiver = [&](std::string_view piece) {
    if (stop.load()) {
      saw_stop = true;
      return false;
    }
    return lines.feed(piece, on_line);
  };

  // Called again with the newer key on a retry, so it builds a fresh request each time. The
  // request holds a pointer to stop, which must live until the send returns.
  const Recipe recipe = [&](const std::string& key) {
    auto r = chat_request(config, key, model, system, user);
    r.stop = &stop;
    return r;
  };
  auto sent = send_with_sign_in_refresh(client, config, recipe, receiver);
  // Comes before the error check: a stop makes the send itself fail, and that failure would
  // otherwise be reported in place of Stopped.
  if (saw_stop || stop.load()) return stopped();
  if (!sent.ok()) return std::move(sent).error();
  Answer answer = std::move(*sent);
  const bool read_failed = answer.read_failed;
  TV_TRY(check_response(std::move(answer.response), config.source, answer.key));
  if (failure) return std::move(*failure);
  // A last line without a line feed, such as a closing "data: [DONE]", is still waiting in the
  // splitter. After a broken read the rest may be half a line, so it is left alone.
  if (!read_failed && !ended) {
    std::string rest;
    if (lines.take_rest(rest)) on_line(rest);
    if (saw_stop) return stopped();
    if (failure) return std::move(*failure);
  }
  // Only the end marker or a finish reason says the answer is whole: text
  // from a stream that stopped short is never passed off as the answer.
  if (!ended && !finished) {
    // With no text at all, a broken read is reported as a connection problem; in the other cases
    // the answer was cut off.
    if (read_failed && text.empty()) return to_error(AiError::of(AiErrorKind::Unreachable));
    return cut_off_answer();
  }
  // The text is returned untrimmed, so it equals the pieces given to on_text. A refusal reason
  // counts only when there is no text to return.
  if (!util::trim_white_space(text).empty()) return text;
  if (refused) return to_error(AiError::of(AiErrorKind::DataProtection));
  return util::Error("The model returned nothing. Try again, or pick another model.");
}

}  // namespace ai
