#include "ai/error.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "util/json.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace ai {

namespace {

constexpr std::string_view kDomain = "ai";

bool has(std::string_view text, std::string_view cue) {
  return text.find(cue) != std::string_view::npos;
}

// error.code as the HTTP status it states: a number, or a string of exactly
// three digits, from 100 to 599. A signed, padded or longer number, or
// digits inside a text, state none.
uint16_t status_in_body(const util::json::Value& body) {
  const auto* error = body.find("error");
  if (body.kind != util::json::Kind::Object || !error || error->kind != util::json::Kind::Object)
    return 0;
  const auto* code = error->find("code");
  if (!code) return 0;
  int64_t value = -1;
  if (code->kind == util::json::Kind::Int) {
    value = code->integer;
  } else if (code->kind == util::json::Kind::String) {
    const std::string_view digits = code->text;
    if (digits.size() != 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    value = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  }
  return value >= 100 && value <= 599 ? uint16_t(value) : 0;
}

}  // namespace

std::string error_text(AiError e) {
  switch (e.kind) {
    case AiErrorKind::NotConnected:
      return "Not connected to the Ylvan gateway. Sign in to Ylvan on this computer, or add a "
             "gateway in Settings \u25B8 Assistant.";
    case AiErrorKind::DataProtection:
      return "Your organization's data protection policy blocked this request.";
    case AiErrorKind::SpendLimit:
      return "Your organization's AI spending limit has been reached.";
    case AiErrorKind::RateLimited:
      return "The assistant is busy right now. Try again in a moment.";
    case AiErrorKind::SignInExpired:
      return e.source == KeySource::Ylvan
                 ? "Your Ylvan sign-in has expired. Open Ylvan and sign in again."
                 : "The gateway didn't accept that key. Check it in Settings \u25B8 Assistant.";
    case AiErrorKind::ModelNotAllowed:
      return "That model isn't available to you right now. Pick another in Settings \u25B8 "
             "Assistant.";
    case AiErrorKind::Unreachable:
      return "Couldn't reach the Ylvan gateway. Check your connection and try again.";
    case AiErrorKind::Insecure:
      return "The gateway address must start with https://";
    case AiErrorKind::Gateway:
      return "The Ylvan gateway couldn't complete the request (error " + std::to_string(e.status) +
             ").";
    case AiErrorKind::Stopped:
      return "Stopped.";
  }
  return "Stopped.";
}

std::string debug_text(AiError e) {
  static constexpr const char* kNames[] = {
      "NotConnected",    "DataProtection", "SpendLimit", "RateLimited", "SignInExpired",
      "ModelNotAllowed", "Unreachable",    "Insecure",   "Gateway",     "Stopped"};
  const char* name = kNames[size_t(e.kind)];
  if (e.kind == AiErrorKind::SignInExpired)
    return fmt::format("{}({})", name, e.source == KeySource::Ylvan ? "Ylvan" : "Manual");
  if (e.kind == AiErrorKind::Gateway) return fmt::format("{}({})", name, e.status);
  return name;
}

util::Error to_error(AiError e, std::optional<util::ErrorKind> kind) {
  if (!kind) {
    switch (e.kind) {
      case AiErrorKind::Unreachable:
      case AiErrorKind::RateLimited:
      case AiErrorKind::SignInExpired:
        kind = util::ErrorKind::Connection;
        break;
      case AiErrorKind::DataProtection:
      case AiErrorKind::SpendLimit:
      case AiErrorKind::ModelNotAllowed:
        kind = util::ErrorKind::Refused;
        break;
      case AiErrorKind::Gateway:
        kind = e.status == 0 ? util::ErrorKind::Connection : answer_kind(e.status);
        break;
      default:
        kind = util::ErrorKind::Other;
    }
  }
  const int64_t code = int64_t(e.kind) << 24 | int64_t(e.source) << 16 | e.status;
  return util::Error(error_text(e), *kind)
      .set_detail(util::ErrorDetail{std::string(kDomain), code});
}

std::optional<AiError> ai_error_of(const util::Error& e) {
  const auto& d = e.detail();
  if (!d || d->domain != kDomain) return std::nullopt;
  const int64_t kind = d->code >> 24;
  if (kind < 0 || kind > int64_t(AiErrorKind::Stopped)) return std::nullopt;
  return AiError{AiErrorKind(kind), KeySource((d->code >> 16) & 0xff), uint16_t(d->code & 0xffff)};
}

util::Error cut_off_answer() {
  return util::connection_error("The answer was cut off. Try again.");
}

util::ErrorKind answer_kind(long status) {
  if (status == 401 || status == 408 || status == 429 || (status >= 500 && status <= 599))
    return util::ErrorKind::Connection;
  if (status >= 400 && status <= 499) return util::ErrorKind::Refused;
  return util::ErrorKind::Other;
}

AiError classify_error(uint16_t status, std::string_view body, KeySource source) {
  std::string text;
  auto parsed = util::json::parse(body);
  if (parsed.ok() && !parsed->is_null()) {
    text = util::to_lower(util::json::write_sorted(*parsed));
    // Only a failure status counts: a 2xx in an error event says nothing.
    if (const uint16_t stated = status_in_body(*parsed); status == 0 && stated >= 400)
      status = stated;
  } else {
    text = util::to_lower(body);
  }
  const bool content = has(text, "content blocked") || has(text, "guardrail") ||
                       has(text, "content_policy_violation") || has(text, "content policy") ||
                       (has(text, "violated") && has(text, "policy"));
  const bool budget = has(text, "budget");
  bool model = false;
  for (std::string_view cue :
       {"model_access_denied", "not allowed to access model", "is not available for this api key",
        "model access", "does not have access to model", "model_not_found"})
    model = model || has(text, cue);
  model = model || has(text, "model group");

  using K = AiErrorKind;
  switch (status) {
    case 0:
      if (content) return AiError::of(K::DataProtection);
      if (budget) return AiError::of(K::SpendLimit);
      if (has(text, "rate limit") || has(text, "throttl")) return AiError::of(K::RateLimited);
      return AiError::of(K::Unreachable);
    case 400:
      if (content) return AiError::of(K::DataProtection);
      if (budget) return AiError::of(K::SpendLimit);
      if (model) return AiError::of(K::ModelNotAllowed);
      return AiError::gateway(400);
    case 401:
      if (model) return AiError::of(K::ModelNotAllowed);
      return AiError::sign_in_expired(source);
    case 403:
      if (budget) return AiError::of(K::SpendLimit);
      if (model) return AiError::of(K::ModelNotAllowed);
      return AiError::sign_in_expired(source);
    case 404:
      return AiError::of(K::ModelNotAllowed);
    case 422:
      if (content) return AiError::of(K::DataProtection);
      if (budget) return AiError::of(K::SpendLimit);
      return AiError::gateway(422);
    case 429:
      if (budget) return AiError::of(K::SpendLimit);
      return AiError::of(K::RateLimited);
    default:
      if (status >= 500 && status <= 599) return AiError::of(K::Unreachable);
      return AiError::gateway(status);
  }
}

namespace {

// Every copy of the key becomes "[key]"; copies that share characters
// become one, so no piece of any copy is left over.
std::string hide_key(std::string_view body, std::string_view key) {
  if (key.empty()) return std::string(body);
  std::string shown;
  size_t from = 0;
  for (size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, from)) {
    size_t end = at + key.size();
    for (size_t next = body.find(key, at + 1); next != std::string_view::npos && next < end;
         next = body.find(key, next + 1))
      end = next + key.size();
    shown.append(body.substr(from, at - from));
    shown += "[key]";
    from = end;
  }
  shown.append(body.substr(from));
  return shown;
}

}  // namespace

std::string debug_line(long status, std::string_view body, std::string_view key_in_use) {
  const std::string shown = hide_key(body, key_in_use);
  return "gateway " + std::to_string(status) + " " + std::string(http::reason_phrase(status)) +
         ": " + std::string(util::first_chars(shown, 600)) + "\n";
}

util::Result<http::Response> check_response(http::Response answer, KeySource source,
                                            std::string_view key_in_use) {
  if (answer.status >= 200 && answer.status <= 299) return answer;
  if (std::getenv("TAMSIVANE_AI_DEBUG"))
    std::fputs(debug_line(answer.status, answer.body, key_in_use).c_str(), stderr);
  const uint16_t status =
      answer.status > 0 && answer.status <= 0xffff ? uint16_t(answer.status) : 0;
  return to_error(classify_error(status, answer.body, source), answer_kind(answer.status));
}

}  // namespace ai
