// The parsed form of a search or rule query. One tree serves both
// evaluators: the SQL condition over the cache and the in-memory matcher.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace query {

// Where a text term searches.
enum class TextField { Any, From, To, Cc, Subject, Body, Category };

// A state of the message that an is:/has:/importance: term asks for.
enum class IsKind {
  Unread,
  Read,
  Flagged,
  Unflagged,
  Complete,
  Important,
  Low,
  HasAttachment,
  NoAttachment
};

// How deep a query tree may nest (And, Or and Not nodes each add a level).
// The parser and every walk over a tree refuse anything deeper, so a hostile
// text of thousands of parentheses never exhausts the stack.
inline constexpr int kMaxDepth = 100;
inline constexpr const char* kTooDeep = "The query is nested too deeply";

// One node of a parsed query. A plain value: copying copies the whole tree.
// And and Or hold two or more children, Not exactly one.
struct QueryExpr {
  enum class Kind { And, Or, Not, Text, Is, Age, Date, InMailbox, InFolder };

  Kind kind = Kind::Text;
  std::vector<QueryExpr> children;   // And, Or, Not
  std::string text;                  // Text, InMailbox, InFolder: lower-case, never empty
  bool quoted = false;               // Text
  TextField field = TextField::Any;  // Text
  IsKind is = IsKind::Unread;        // Is
  int64_t seconds = 0;          // Age: length of the span; Date: Unix seconds of a local midnight
  bool newer_or_after = false;  // Age: newer; Date: after

  static QueryExpr make_and(std::vector<QueryExpr> items) {
    return group(Kind::And, std::move(items));
  }
  static QueryExpr make_or(std::vector<QueryExpr> items) {
    return group(Kind::Or, std::move(items));
  }
  static QueryExpr make_not(QueryExpr inner) {
    QueryExpr e;
    e.kind = Kind::Not;
    e.children.push_back(std::move(inner));
    return e;
  }
  static QueryExpr make_text(std::string text, bool quoted, TextField field) {
    QueryExpr e;
    e.kind = Kind::Text;
    e.text = std::move(text);
    e.quoted = quoted;
    e.field = field;
    return e;
  }
  static QueryExpr make_is(IsKind k) {
    QueryExpr e;
    e.kind = Kind::Is;
    e.is = k;
    return e;
  }
  static QueryExpr make_age(int64_t seconds, bool newer) {
    return timed(Kind::Age, seconds, newer);
  }
  static QueryExpr make_date(int64_t unix_seconds, bool after) {
    return timed(Kind::Date, unix_seconds, after);
  }
  static QueryExpr make_in_mailbox(std::string text) {
    return named(Kind::InMailbox, std::move(text));
  }
  static QueryExpr make_in_folder(std::string text) {
    return named(Kind::InFolder, std::move(text));
  }

  bool operator==(const QueryExpr&) const = default;

 private:
  static QueryExpr timed(Kind k, int64_t seconds, bool flag) {
    QueryExpr e;
    e.kind = k;
    e.seconds = seconds;
    e.newer_or_after = flag;
    return e;
  }
  static QueryExpr named(Kind k, std::string text) {
    QueryExpr e;
    e.kind = k;
    e.text = std::move(text);
    return e;
  }
  static QueryExpr group(Kind k, std::vector<QueryExpr> items) {
    QueryExpr e;
    e.kind = k;
    e.children = std::move(items);
    return e;
  }
};

// The received-time bound of an age term: now minus the span, without
// overflow. A span reaching past the start of representable time means "since
// forever".
inline int64_t age_cutoff(int64_t now, int64_t seconds) {
  int64_t out = 0;
  if (__builtin_sub_overflow(now, seconds, &out))
    return seconds > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return out;
}

// A readable form of a tree for tests and logs, such as
// (and (text any "a") (not (is unread))).
std::string describe(const QueryExpr& e);

}  // namespace query
