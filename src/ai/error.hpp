// The one failure value of the assistant. Every failed model call becomes an
// AiError with a fixed sentence; it travels inside util::Error (its message
// is the sentence) and is read back with ai_error_of, never from the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "util/result.hpp"

namespace ai {

// How the gateway key in use was obtained.
enum class KeySource : uint8_t { Ylvan = 0, Manual = 1 };

enum class AiErrorKind : uint8_t {
  NotConnected = 0,
  DataProtection = 1,
  SpendLimit = 2,
  RateLimited = 3,
  SignInExpired = 4,  // with the source of the refused key
  ModelNotAllowed = 5,
  Unreachable = 6,
  Insecure = 7,
  Gateway = 8,  // with the HTTP status, 0 when there was no answer
  Stopped = 9,
};

struct AiError {
  AiErrorKind kind = AiErrorKind::Gateway;
  KeySource source = KeySource::Ylvan;  // meaningful for SignInExpired only
  uint16_t status = 0;                  // meaningful for Gateway only

  static AiError of(AiErrorKind k) { return AiError{k, KeySource::Ylvan, 0}; }
  static AiError sign_in_expired(KeySource s) { return AiError{AiErrorKind::SignInExpired, s, 0}; }
  static AiError gateway(uint16_t status) {
    return AiError{AiErrorKind::Gateway, KeySource::Ylvan, status};
  }
  bool operator==(const AiError&) const = default;
};

// The user's sentence.
std::string error_text(AiError e);
// "Gateway(418)", "SignInExpired(Manual)", "Stopped".
std::string debug_text(AiError e);

// The error value carrying e. Without a kind given: Unreachable, RateLimited,
// SignInExpired and Gateway 0 are Connection failures, DataProtection,
// SpendLimit and ModelNotAllowed refusals, the rest Other.
util::Error to_error(AiError e, std::optional<util::ErrorKind> kind = std::nullopt);
// The AiError an error carries, if any.
std::optional<AiError> ai_error_of(const util::Error& e);

// A streamed answer that ended before the model's own end: its text is
// never passed off as the whole answer.
util::Error cut_off_answer();

// The kind of a failed gateway answer: 401, 408, 429 and 5xx may pass later,
// any other 4xx is a refusal.
util::ErrorKind answer_kind(long status);

// The failure a gateway answer's status and body stand for. Status 0: the
// failure came inside an otherwise good stream. Never NotConnected, Insecure
// or Stopped.
AiError classify_error(uint16_t status, std::string_view body, KeySource source);

// An answer of 200 to 299 passes; any other is classified (and, with
// TAMSIVANE_AI_DEBUG set, written to standard error with `key_in_use`
// replaced by "[key]").
util::Result<http::Response> check_response(http::Response answer, KeySource source,
                                            std::string_view key_in_use = {});
// The diagnostic line of a failed answer, as check_response writes it.
std::string debug_line(long status, std::string_view body, std::string_view key_in_use);

}  // namespace ai
