/*
 * Decides whether one message satisfies a parsed query, without a database. matches hands the tree
 * to evaluate, which recurses through And, Or and Not and gives each leaf to a text, state, time
 * or place test. Query text arrives in lower case, so the tests lower the message's side before
 * comparing. No state is kept between calls, and the one error is a tree nested too deeply.
 */
#include "query/match.hpp"

#include "query/sql.hpp"
#include "query/text.hpp"
#include "util/unicode.hpp"

// Where this differs from the SQL condition, on purpose: SQLite folds only
// ASCII letters while this folds every letter; the full-text index drops
// diacritics while words here compare exactly; To and Cc search the stored
// JSON there but names and addresses here; and the preview stands in here
// for a body that is not cached.

namespace query {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::string sender_text(const MatchContext& c) {
  std::string out(c.from_name);
  out += ' ';
  out += c.from_addr;
  return out;
}

// A cached body that is empty still counts as a body: the preview is used only when body_text
// holds no value.
std::string_view body_or_preview(const MatchContext& c) {
  return c.body_text ? *c.body_text : c.preview;
}

bool has_address(const std::vector<model::Recipient>* list, std::string_view address) {
  if (list == nullptr) return false;
  for (const auto& r : *list) {
    if (util::to_lower(r.address) == address) return true;
  }
  return false;
}

bool text_matches(const QueryExpr& e, const MatchContext& c) {
  // An address term for From, To or Cc must equal the message's address in full, not merely be
  // part of it; for other fields the same text goes on to the switch.
  if (is_whole_address(e.text)) {
    if (e.field == TextField::From) return util::to_lower(c.from_addr) == e.text;
    if (e.field == TextField::To) return has_address(c.to, e.text);
    if (e.field == TextField::Cc) return has_address(c.cc, e.text);
  }
  switch (e.field) {
    case TextField::Any: {
      const std::string sender = sender_text(c);
      const std::string_view fields[] = {c.subject, sender, c.preview, body_or_preview(c)};
      for (std::string_view f : fields) {
        if (words_match(f, e.text, e.quoted)) return true;
      }
      // A quoted term must be a run within one field; in the joined text it could match across a
      // border, such as the end of the subject and the start of the sender.
      if (e.quoted) return false;
      // The words of an unquoted term may lie in different fields.
      std::string joined;
      for (std::string_view f : fields) {
        if (!joined.empty()) joined += ' ';
        joined += f;
      }
      return words_match(joined, e.text, false);
    }
    case TextField::From:
      return words_match(sender_text(c), e.text, e.quoted);
    case TextField::Subject:
      return words_match(c.subject, e.text, e.quoted);
    case TextField::Body:
      return words_match(body_or_preview(c), e.text, e.quoted);
    case TextField::To:
    case TextField::Cc: {
      const auto* list = e.field == TextField::To ? c.to : c.cc;
      if (list == nullptr) return false;
      // Here the term may begin in the middle of a word: "ann" finds "Joanna", which the word test
      // used for From would not.
      return contains(util::to_lower(recipients_text(*list)), e.text);
    }
    case TextField::Category:
      if (c.categories == nullptr) return false;
      for (const auto& category : *c.categories) {
        const std::string name = util::to_lower(category);
        // Quoted asks for the whole category name, unquoted for any part of it: "work" in quotes
        // passes over "Homework".
        if (e.quoted ? name == e.text : contains(name, e.text)) return true;
      }
      return false;
  }
  return false;
}

// Flagged and Unflagged are not opposites: a completed flag answers to neither. Normal importance
// likewise has no term.
bool is_matches(IsKind k, const MatchContext& c) {
  using model::FlagStatus;
  using model::Importance;
  switch (k) {
    case IsKind::Unread:
      return !c.is_read;
    case IsKind::Read:
      return c.is_read;
    case IsKind::Flagged:
      return c.flag == FlagStatus::Flagged;
    case IsKind::Unflagged:
      return c.flag == FlagStatus::None;
    case IsKind::Complete:
      return c.flag == FlagStatus::Complete;
    case IsKind::Important:
      return c.importance == Importance::High;
    case IsKind::Low:
      return c.importance == Importance::Low;
    case IsKind::HasAttachment:
      return c.has_attachments;
    case IsKind::NoAttachment:
      return !c.has_attachments;
  }
  return false;
}

// Stops at the first child that settles the result, so a part nested too deeply is reported only
// if the walk gets there. With no children, And is true, Or false and Not true.
util::Result<bool> evaluate(const QueryExpr& e, const MatchContext& c, int64_t now, int level) {
  if (level > kMaxDepth) return util::Error(kTooDeep);
  using K = QueryExpr::Kind;
  switch (e.kind) {
    case K::And:
      for (const auto& child : e.children) {
        TV_ASSIGN(bool hit, evaluate(child, c, now, level + 1));
        if (!hit) return false;
      }
      return true;
    case K::Or:
      for (const auto& child : e.children) {
        TV_ASSIGN(bool hit, evaluate(child, c, now, level + 1));
        if (hit) return true;
      }
      return false;
    case K::Not: {
      if (e.children.empty()) return true;
      TV_ASSIGN(bool hit, evaluate(e.children.front(), c, now, level + 1));
      return !hit;
    }
    case K::Text:
      return text_matches(e, c);
    case K::Is:
      return is_matches(e.is, c);
    case K::Age:
      // The bound belongs to the newer side. At now 1000000 a span of 604800 gives 395200: a
      // message received at 395200 is newer, one at 395199 older, so each message is exactly one
      // of the two.
      return e.newer_or_after ? c.received >= age_cutoff(now, e.seconds)
                              : c.received < age_cutoff(now, e.seconds);
    case K::Date:
      return e.newer_or_after ? c.received >= e.seconds : c.received < e.seconds;
    case K::InMailbox:
      return contains(util::to_lower(c.mailbox_address), e.text) ||
             contains(util::to_lower(c.mailbox_name), e.text);
    case K::InFolder:
      if (c.folder_well_known && *c.folder_well_known == well_known_folder_name(e.text))
        return true;
      return util::to_lower(c.folder_name) == e.text;
  }
  return false;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

util::Result<bool> matches(const QueryExpr& query, const MatchContext& context, int64_t now) {
  return evaluate(query, context, now, 1);
}

bool has_text_terms(const QueryExpr& query) {
  // An explicit stack: no depth at which this could fail.
  std::vector<const QueryExpr*> pending{&query};
  while (!pending.empty()) {
    const QueryExpr* e = pending.back();
    pending.pop_back();
    if (e->kind == QueryExpr::Kind::Text &&
        (e->field == TextField::Any || e->field == TextField::Body))
      return true;
    for (const auto& child : e->children) pending.push_back(&child);
  }
  return false;
}

bool words_match(std::string_view field_text, std::string_view term_text, bool quoted) {
  const std::vector<std::string> terms = split_words(term_text);
  // A term without a single word sets no condition and so matches even empty text.
  if (terms.empty()) return true;
  const std::vector<std::string> words = split_words(util::to_lower(field_text));
  if (!quoted) {
    for (const auto& t : terms) {
      bool found = false;
      for (const auto& w : words) {
        if (starts_with(w, t)) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  if (words.size() < terms.size()) return false;
  // For "annual rep" against "the annual report", start 0 fails at "the"; at start 1 "annual" is
  // equal and "report" begins with "rep". Only the last word may be cut short.
  for (size_t start = 0; start + terms.size() <= words.size(); ++start) {
    bool run = true;
    for (size_t k = 0; k < terms.size() && run; ++k) {
      const std::string& w = words[start + k];
      run = k + 1 == terms.size() ? starts_with(w, terms[k]) : w == terms[k];
    }
    if (run) return true;
  }
  return false;
}

std::string recipients_text(const std::vector<model::Recipient>& recipients) {
  std::string out;
  for (size_t i = 0; i < recipients.size(); ++i) {
    if (i) out += ' ';
    out += recipients[i].name;
    out += ' ';
    out += recipients[i].address;
  }
  return out;
}

}  // namespace query
