/*
 * Turns a parsed query tree back into readable text, one parenthesised group for each node.
 * describe starts the walk at level 1, and describe_into calls itself for the children, appending
 * to one shared string, so parents and children come out in tree order. Enum values become words
 * through two small lookup functions.
 */
#include "query/expr.hpp"

namespace query {
namespace {

const char* field_name(TextField f) {
  switch (f) {
    case TextField::Any:
      return "any";
    case TextField::From:
      return "from";
    case TextField::To:
      return "to";
    case TextField::Cc:
      return "cc";
    case TextField::Subject:
      return "subject";
    case TextField::Body:
      return "body";
    case TextField::Category:
      return "category";
  }
  // Reached only for a value that names no enumerator, since the switch covers each of them.
  return "?";
}

const char* is_name(IsKind k) {
  switch (k) {
    case IsKind::Unread:
      return "unread";
    case IsKind::Read:
      return "read";
    case IsKind::Flagged:
      return "flagged";
    case IsKind::Unflagged:
      return "unflagged";
    case IsKind::Complete:
      return "complete";
    case IsKind::Important:
      return "important";
    case IsKind::Low:
      return "low";
    case IsKind::HasAttachment:
      return "has-attachment";
    case IsKind::NoAttachment:
      return "no-attachment";
  }
  return "?";
}

void describe_into(std::string& out, const QueryExpr& e, int level) {
  // A string result has no way to report an error, so a tree beyond the limit is cut off with
  // "..." where the recursion would otherwise go on.
  if (level > kMaxDepth) {
    out += "...";
    return;
  }
  using K = QueryExpr::Kind;
  switch (e.kind) {
    case K::And:
    case K::Or:
    case K::Not:
      out += e.kind == K::And ? "(and" : e.kind == K::Or ? "(or" : "(not";
      for (const auto& c : e.children) {
        out += ' ';
        describe_into(out, c, level + 1);
      }
      out += ')';
      return;
    case K::Text:
      out += std::string("(text ") + field_name(e.field) + (e.quoted ? " quoted \"" : " \"") +
             e.text + "\")";
      return;
    case K::Is:
      out += std::string("(is ") + is_name(e.is) + ")";
      return;
    case K::Age:
      // An age of 7 days, newer, prints as (newer 604800): the stored seconds, not the unit typed.
      out +=
          std::string(e.newer_or_after ? "(newer " : "(older ") + std::to_string(e.seconds) + ")";
      return;
    case K::Date:
      out +=
          std::string(e.newer_or_after ? "(after " : "(before ") + std::to_string(e.seconds) + ")";
      return;
    case K::InMailbox:
      out += "(mailbox \"" + e.text + "\")";
      return;
    case K::InFolder:
      out += "(folder \"" + e.text + "\")";
      return;
  }
}

}  // namespace

std::string describe(const QueryExpr& e) {
  std::string out;
  describe_into(out, e, 1);
  return out;
}

}  // namespace query
