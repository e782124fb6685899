// Runs over the vendor APIs: one streamed request, its "data:" lines read as
// they arrive. The body of an answer that isn't 2xx is never read.
#include <cstdlib>

#include "ai/error.hpp"
#include "ai/sse.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/status.hpp"
#include "util/json_get.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace ai_engines {

namespace json = util::json;

namespace {

constexpr int kRunSeconds = 300;

// The bound of one run; TAMSIVANE_AI_RUN_SECONDS shortens it for the window
// tests, which can't wait five minutes for a silent vendor.
int run_seconds() {
  // "5" gives 5; "5s", "0" and "301" give 300, since trailing text or a number out of range is
  // passed over without a word.
  if (const char* set = std::getenv("TAMSIVANE_AI_RUN_SECONDS"); set && *set) {
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    if (*end == '\0' && n > 0 && n <= kRunSeconds) return static_cast<int>(n);
  }
  return kRunSeconds;
}

util::Error overloaded(EngineKind kind) {
  return util::connection_error(std::string(vendor_name(kind)) +
                                " answered with an error (overloaded). Try again later.");
}

util::Error failed_request(EngineKind kind) {
  return util::Error(std::string(vendor_name(kind)) +
                     " couldn't complete the request (error 400).");
}

json::Value user_message(std::string_view role, std::string_view content) {
  auto m = json::make_object();
  json::set_member(m, "role", json::make_string(role));
  json::set_member(m, "content", json::make_string(content));
  return m;
}

// The vendor's own end of an answer: Anthropic's message_stop or a
// message_delta with its stop_reason, an OpenAI chunk with a finish_reason
// ("[DONE]" is read where the lines are).
bool ends_answer(EngineKind kind, const json::Value& event) {
  // A message_delta without a stop_reason doesn't end the answer, nor does a chunk without a
  // finish_reason. Only the first choice is looked at, as in on_openai_chunk.
  if (family(kind) == Family::Anthropic) {
    auto type = json::json_str(event, "type");
    if (type == "message_stop") return true;
    const json::Value* delta = json::json_member(event, "delta");
    return type == "message_delta" && delta && json::json_str(*delta, "stop_reason");
  }
  const json::Value* choices = json::json_array(event, "choices");
  return choices && !choices->items.empty() &&
         json::json_str(choices->items.front(), "finish_reason");
}

}  // namespace

// Three outcomes: text to add, none to read on, or an error that ends the run. Event types not
// named here give none, so an unfamiliar event doesn't break a run.
util::Result<std::optional<std::string>> on_anthropic_event(EngineKind kind,
                                                            const json::Value& event) {
  auto type = json::json_str(event, "type");
  if (!type) return std::optional<std::string>();
  const json::Value* delta = json::json_member(event, "delta");
  if (*type == "content_block_delta") {
    if (delta && json::json_str(*delta, "type") == "text_delta")
      return json::json_str(*delta, "text");
    return std::optional<std::string>();
  }
  if (*type == "message_delta") {
    // A refusal is an error even after some text has arrived; read_event_stream then returns the
    // error in place of that text.
    if (delta && json::json_str(*delta, "stop_reason") == "refusal")
      return util::refusal("The model declined this request.");
    return std::optional<std::string>();
  }
  if (*type == "error") {
    const json::Value* error = json::json_member(event, "error");
    if (error && json::json_str(*error, "type") == "overloaded_error") return overloaded(kind);
    return failed_request(kind);
  }
  return std::optional<std::string>();
}

util::Result<std::optional<std::string>> on_openai_chunk(EngineKind kind,
                                                         const json::Value& event) {
  // Looked at before the choices. An "error" member that is null counts as absent.
  if (const json::Value* error = json::json_member(event, "error"); error && !error->is_null())
    return failed_request(kind);
  const json::Value* choices = json::json_array(event, "choices");
  if (!choices || choices->items.empty()) return std::optional<std::string>();
  const json::Value* delta = json::json_member(choices->items.front(), "delta");
  if (!delta) return std::optional<std::string>();
  return json::json_str(*delta, "content");
}

// Three flags tell how the stream ended: saw_stop when a line found the stop flag set, ended on
// "[DONE]", finished once an event carried the vendor's own end. A false from on_line goes back
// through feed and on_body to break off the transfer.
util::Result<std::string> read_event_stream(EngineKind kind, http::Client& client,
                                            http::Request request, const std::atomic<bool>& stop,
                                            const OnText& on_text, const EventFunction& on_event) {
  const auto stopped = [] { return ai::to_error(ai::AiError::of(ai::AiErrorKind::Stopped)); };
  long status = 0;
  bool saw_stop = false, ended = false, finished = false;
  std::optional<util::Error> failure;
  std::string answer;
  ai::LineSplitter lines;

  auto on_line = [&](std::string_view line) -> bool {
    if (stop.load()) {
      saw_stop = true;
      return false;
    }
    if (line.substr(0, 5) != "data:") return true;
    std::string_view payload = util::trim_white_space(line.substr(5));
    // Tested before parsing: it isn't JSON and would be skipped below as unreadable, leaving the
    // end unseen.
    if (payload == "[DONE]") {
      ended = true;
      return false;
    }
    auto event = json::parse(payload);
    if (!event.ok()) return true;
    auto piece = on_event(kind, *event);
    if (!piece.ok()) {
      failure = std::move(piece).error();
      return false;
    }
    if (*piece && !(*piece)->empty()) {
      answer += **piece;
      if (on_text) on_text(**piece);
    }
    // Set after the text is taken, as the closing event may carry some, and kept from then on.
    // Reading continues, so a later error event still counts.
    finished = finished || ends_answer(kind, *event);
    return true;
  };
  request.stop = &stop;
  request.on_head = [&](const http::Response& head) { status = head.status; };
  request.on_body = [&](std::string_view piece) {
    // The status comes from on_head. A false here refuses the body, so an error page is never
    // parsed as events.
    if (status < 200 || status > 299) return false;
    return lines.feed(piece, on_line);
  };
  auto sent = client.send(request);
  // The stop comes before the transport error, since breaking off from on_body can make send()
  // report a failure that isn't the network's. The status is judged next, then a failure told in
  // an event.
  if (saw_stop || stop.load()) return stopped();
  const util::Error transport = sent.ok() ? util::Error("") : sent.error();
  if (status == 0) return no_answer(kind, transport);
  if (status < 200 || status > 299) return status_error(kind, status);
  if (failure) return std::move(*failure);
  // A transfer broken off on purpose at "[DONE]" doesn't count as a failed read.
  const bool read_failed = !sent.ok() && !ended;
  if (!ended) {
    std::string rest;
    // The last line may lack its newline and still hold the closing event, an error or text, so it
    // goes through on_line and the flags are looked at again.
    if (lines.take_rest(rest)) on_line(rest);
    if (saw_stop) return stopped();
    if (failure) return std::move(*failure);
  }
  // As on the gateway: text from a stream that stopped short of the vendor's
  // end is never passed off as the answer.
  if (!ended && !finished) {
    // A connection lost before any text is reported as no answer; lost after "Hel", it's a cut-off
    // answer. A clean close without an end mark is cut off too.
    if (read_failed && answer.empty()) return no_answer(kind, transport);
    return ai::cut_off_answer();
  }
  if (util::trim_white_space(answer).empty())
    return util::Error("The model returned nothing. Try again, or pick another model.");
  return answer;
}

namespace detail {

// Shapes the request for the vendor and leaves the sending and reading to read_event_stream.
// Without a key it returns before any request is made.
util::Result<std::string> run_api(EngineKind kind, const std::filesystem::path& data_dir,
                                  std::string_view model, std::string_view system,
                                  std::string_view user, const std::atomic<bool>& stop,
                                  const OnText& on_text) {
  const bool anthropic = kind == EngineKind::ClaudeApi;
  auto key = find_api_key(kind, data_dir);
  if (!key)
    return util::Error(anthropic ? "Enter an Anthropic API key in Settings \u25B8 Assistant."
                                 : "Enter an OpenAI API key in Settings \u25B8 Assistant.");
  auto body = json::make_object();
  json::set_member(body, "model", json::make_string(model));
  json::set_member(body, "stream", json::make_bool(true));
  http::Request r;
  r.method = http::Method::Post;
  r.content_type = "application/json";
  if (anthropic) {
    // Anthropic's Messages API requires max_tokens and takes the system text as a field of its
    // own; OpenAI's chat takes it as the first message.
    json::set_member(body, "max_tokens", json::make_int(8000));
    json::set_member(body, "system", json::make_string(system));
    json::set_member(body, "messages", json::make_array({user_message("user", user)}));
    r.url = api_base(kind) + "/messages";
    r.headers = {{"x-api-key", key->key}, {"anthropic-version", "2023-06-01"}};
  } else {
    json::set_member(
        body, "messages",
        json::make_array({user_message("system", system), user_message("user", user)}));
    r.url = api_base(kind) + "/chat/completions";
    r.headers = {{"Authorization", "Bearer " + key->key}};
  }
  r.body = json::write_sorted(body);
  TV_ASSIGN(ai::Client client, http_client(run_seconds()));
  r.timeout = client.total;
  r.connect_timeout = client.connect;
  // The event function must match the body and address built above, so it's chosen by the same
  // test.
  return read_event_stream(
      kind, *client.http, std::move(r), stop, on_text,
      anthropic ? EventFunction(on_anthropic_event) : EventFunction(on_openai_chunk));
}

}  // namespace detail

}  // namespace ai_engines
