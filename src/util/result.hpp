// Failures are values. An Error is a chain of sentences a user can read,
// outermost first: each layer that passes a failure up adds what it was
// trying to do with context("Couldn't ..."). The innermost sentence is the
// cause as the lowest layer saw it.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace util {

// What kind of failure an Error is. The replay of queued changes counts no
// attempt for a Connection failure (no network, time-out, refused sign-in...),
// since such a failure says nothing about the change itself, and drops a
// change at once on a Refused one: the server answered the request itself
// with a refusal that sending it again unchanged won't turn (an IMAP NO or
// BAD, an SMTP 5xx, an HTTP 4xx other than 401, 408 and 429). Everything
// else is Other and counts an attempt. The kind is set where the failure
// happens and never guessed from the text.
enum class ErrorKind { Other, Connection, Refused };

// A typed fact a module attaches to an Error for its own callers to read back
// (which AI failure it was, say), so nobody has to parse the sentences. The
// domain names the module; the code means what that module says it means.
struct ErrorDetail {
  std::string domain;
  int64_t code = 0;
  bool operator==(const ErrorDetail&) const = default;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string sentence, ErrorKind kind = ErrorKind::Other)
      : chain_{std::move(sentence)}, kind_(kind) {}

  // Adds an outer sentence in front of the chain.
  Error& context(std::string outer) & {
    chain_.insert(chain_.begin(), std::move(outer));
    return *this;
  }
  Error&& context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  const std::vector<std::string>& chain() const { return chain_; }
  // The outermost sentence, the one a toast or status line shows.
  const std::string& message() const {
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
  }
  // The innermost sentence: the cause.
  const std::string& cause() const {
    static const std::string empty;
    return chain_.empty() ? empty : chain_.back();
  }
  // Every sentence, outermost first, joined with ": ".
  std::string full() const {
    std::string out;
    for (const auto& s : chain_) {
      if (!out.empty()) out += ": ";
      out += s;
    }
    return out;
  }

  ErrorKind kind() const { return kind_; }
  bool is_transient() const { return kind_ == ErrorKind::Connection; }
  Error& set_kind(ErrorKind k) & {
    kind_ = k;
    return *this;
  }
  Error&& set_kind(ErrorKind k) && {
    kind_ = k;
    return std::move(*this);
  }

  const std::optional<ErrorDetail>& detail() const { return detail_; }
  Error& set_detail(ErrorDetail d) & {
    detail_ = std::move(d);
    return *this;
  }
  Error&& set_detail(ErrorDetail d) && {
    detail_ = std::move(d);
    return std::move(*this);
  }

 private:
  std::vector<std::string> chain_;
  ErrorKind kind_ = ErrorKind::Other;
  std::optional<ErrorDetail> detail_;
};

inline Error connection_error(std::string sentence) {
  return Error(std::move(sentence), ErrorKind::Connection);
}
inline Error refusal(std::string sentence) {
  return Error(std::move(sentence), ErrorKind::Refused);
}
// The kind of an HTTP answer's status: a client error (4xx) is a refusal,
// except 401 (sign in again), 408 (time-out) and 429 (slow down), which a
// later try may pass, as may anything else.
inline ErrorKind http_status_kind(long status) {
  if (status < 400 || status > 499) return ErrorKind::Other;
  if (status == 401 || status == 408 || status == 429) return ErrorKind::Other;
  return ErrorKind::Refused;
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

  // Adds an outer sentence when this holds an error; a value passes through.
  Result context(std::string outer) && {
    if (!ok()) std::get<1>(v_).context(std::move(outer));
    return std::move(*this);
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& {
    assert(!ok());
    return *e_;
  }
  Error&& error() && {
    assert(!ok());
    return std::move(*e_);
  }
  Result context(std::string outer) && {
    if (e_) e_->context(std::move(outer));
    return std::move(*this);
  }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace util

#define TV_CONCAT_INNER(a, b) a##b
#define TV_CONCAT(a, b) TV_CONCAT_INNER(a, b)

// TV_TRY(expr): returns the error of a failed Result<void>-like expression.
#define TV_TRY(expr)                                                    \
  do {                                                                  \
    auto&& tv_try_result_ = (expr);                                     \
    if (!tv_try_result_.ok()) return std::move(tv_try_result_).error(); \
  } while (0)

// TV_ASSIGN(decl, expr): declares decl from the value of a Result, or returns
// its error. Example: TV_ASSIGN(auto rows, store::list(db));
#define TV_ASSIGN(decl, expr) TV_ASSIGN_IMPL(TV_CONCAT(tv_res_, __LINE__), decl, expr)
#define TV_ASSIGN_IMPL(tmp, decl, expr)         \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
