// A parsed query evaluated against one message in memory: local rules on
// newly synced mail and the rules window's preview. Gives the same answers
// as the SQL condition except where noted in match.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/enums.hpp"
#include "model/message.hpp"
#include "query/expr.hpp"
#include "util/result.hpp"

namespace query {

// What the matcher reads: the fields of a cached header, where it lives and
// optionally its body text. Views: the caller keeps the values alive for the
// duration of the call.
struct MatchContext {
  // The message.
  std::string_view subject;
  std::string_view from_name;
  std::string_view from_addr;
  const std::vector<model::Recipient>* to = nullptr;
  const std::vector<model::Recipient>* cc = nullptr;
  int64_t received = 0;
  std::string_view preview;
  bool is_read = false;
  model::FlagStatus flag = model::FlagStatus::None;
  model::Importance importance = model::Importance::Normal;
  bool has_attachments = false;
  const std::vector<std::string>* categories = nullptr;
  // Its mailbox and folder (empty when the caller has no such row).
  std::string_view mailbox_address;
  std::string_view mailbox_name;
  std::string_view folder_name;
  std::optional<std::string_view> folder_well_known;
  // The plain text of its cached body; the preview stands in without one.
  std::optional<std::string_view> body_text;
};

// Fills the message part of a context from any header record with the
// fields of a cached message (the store's Message).
template <class Message>
MatchContext context_of(const Message& m) {
  MatchContext c;
  c.subject = m.subject;
  c.from_name = m.from_name;
  c.from_addr = m.from_addr;
  c.to = &m.to;
  c.cc = &m.cc;
  c.received = m.received;
  c.preview = m.preview;
  c.is_read = m.is_read;
  c.flag = m.flag;
  c.importance = m.importance;
  c.has_attachments = m.has_attachments;
  c.categories = &m.categories;
  return c;
}

// True when the message satisfies the query at time now (Unix seconds).
// Fails only on a tree deeper than kMaxDepth.
util::Result<bool> matches(const QueryExpr& query, const MatchContext& context, int64_t now);

// True when the query searches free text or the body anywhere, so an
// in-memory caller must supply the body text.
bool has_text_terms(const QueryExpr& query);

// Every word of the term begins a word of the field text (not quoted), or the
// term's words stand in the field as a run, the last one as a prefix (quoted).
bool words_match(std::string_view field_text, std::string_view term_text, bool quoted);

// Each recipient's display name, a blank and its address, joined by blanks.
std::string recipients_text(const std::vector<model::Recipient>& recipients);

}  // namespace query
