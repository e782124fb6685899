// The records that carry mail between the store, the engine, the backends
// and the window: addresses, received and outgoing attachments, and one
// message to send. They are plain values; the store keeps them as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/enums.hpp"
#include "util/json.hpp"

namespace model {

struct Recipient {
  std::string name;  // empty when no display name is known
  std::string address;

  bool operator==(const Recipient&) const = default;
};

// One attachment of a received message, as the backend reports it.
struct Attachment {
  std::string id;  // the backend's id within its message; bytes are fetched under it
  std::string name;
  int64_t size = 0;
  std::string content_type;
  bool inline_ = false;    // JSON member "inline": part of the body rather than a file
  std::string content_id;  // without "<" and ">"; empty for none

  bool operator==(const Attachment&) const = default;
};

// One file attached to a message to send, carrying its bytes.
struct OutAttachment {
  std::string name;
  std::string content_type;
  std::string data;  // standard Base64, padded, no line breaks
  int64_t size = 0;  // bytes before encoding

  bool operator==(const OutAttachment&) const = default;
};

// One message to send, as the composer (or a rule, or the MCP server) hands
// it on. The body is never HTML: plain text, or Markdown when markdown is set.
struct Outgoing {
  int64_t from_mailbox = 0;  // the store's id of the sending mailbox
  std::vector<Recipient> to;
  std::vector<Recipient> cc;
  std::vector<Recipient> bcc;
  std::string subject;
  std::string body;
  Importance importance = Importance::Normal;
  // Absent for a new message; else how it relates to the cached message id.
  std::optional<std::pair<ReplyKind, std::string>> reply;
  std::string quoted;  // earlier text to stand under a reply or forward
  std::vector<OutAttachment> attachments;
  std::string signature_html;
  bool markdown = false;
  int64_t remind_after = 0;  // seconds; 0 or less means no reminder
  std::string track_id;      // 32 lower-case hex digits, or empty
  // The Message-ID (without angle brackets) this try sends under, set by the
  // queue's replay from the queued row, so every try of one Send uses the
  // same one. Not part of the stored form; empty: the builder makes one.
  std::string message_id;

  bool operator==(const Outgoing&) const = default;
};

}  // namespace model

namespace util::json {

template <>
struct Codec<model::Recipient> {
  static void write(Writer& w, const model::Recipient& v);
  static Result<model::Recipient> read(const Value& v);
};
template <>
struct Codec<model::Attachment> {
  static void write(Writer& w, const model::Attachment& v);
  static Result<model::Attachment> read(const Value& v);
};
template <>
struct Codec<model::OutAttachment> {
  static void write(Writer& w, const model::OutAttachment& v);
  static Result<model::OutAttachment> read(const Value& v);
};
template <>
struct Codec<model::Outgoing> {
  static void write(Writer& w, const model::Outgoing& v);
  static Result<model::Outgoing> read(const Value& v);
};

}  // namespace util::json
