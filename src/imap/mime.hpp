// Internet messages read and written with GMime 3.2, for the IMAP side.
//
// Part numbering: a parsed message's parts are numbered by a pre-order walk
// of the MIME tree, the message's own top-level part first (index 0), every
// multipart before its children, and an attached message (message/rfc822)
// one part whose inside is not walked. Multiparts nested more than 64
// levels deep count as parts, their children not. The numbers depend only on the bytes,
// so an attachment id "part:N" made at sync names the same bytes at a later
// fetch of the same message.
//
// Bodies and attachments: the first text/plain leaf is the text body and the
// first text/html leaf the HTML body, unless its Content-Disposition is
// "attachment" or names a file. A leaf whose Content-Type names no valid
// type/subtype counts as text/plain (RFC 2045). When no leaf qualifies, the
// first text leaf that names a file without being an "attachment" is the
// body. Every other leaf, later text leaves included, is an attachment part,
// in walk order: nothing is dropped.
//
// A header block that runs straight into the body, without its blank line,
// ends at the first line that is neither a field nor a continuation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/enums.hpp"
#include "model/message.hpp"
#include "util/result.hpp"

namespace imap {

using util::Result;

class ParsedMessage {
 public:
  // None when GMime gives no message for the bytes.
  static std::optional<ParsedMessage> parse(std::string_view bytes);

  size_t part_count() const;
  std::optional<size_t> text_body() const;
  std::optional<size_t> html_body() const;
  const std::vector<size_t>& attachment_parts() const;

  // What a part's headers say; nullopt where the header or parameter is absent.
  struct PartHeaders {
    bool has_content_type = false;
    std::string type;     // as GMime read it
    std::string subtype;  // empty when the header names none
    std::optional<std::string> disposition;
    std::optional<std::string> filename;    // Content-Disposition filename
    std::optional<std::string> name;        // Content-Type name
    std::optional<std::string> content_id;  // the header's value as it stands
  };
  PartHeaders part_headers(size_t index) const;
  // Content after transfer decoding; an attached message as its bytes.
  std::string part_bytes(size_t index) const;
  // A text part's content in UTF-8 (its charset converted, bad bytes repaired).
  std::string part_text(size_t index) const;

  // Top-level headers: every (name, value) in order, values unfolded and
  // decoded; raw values as they stood.
  std::vector<std::pair<std::string, std::string>> headers() const;
  std::optional<std::string> last_raw_header(
      std::string_view name) const;  // names without regard to case
  bool has_header(std::string_view name) const;
  std::string subject() const;
  // Mailboxes of From, To, Cc or Bcc ("From", ...) that have an address,
  // group members included, in header order.
  std::vector<model::Recipient> addresses(std::string_view header) const;
  std::optional<int64_t> date() const;
  // The message ids of a header (References, In-Reply-To, Message-ID)
  // without angle brackets, in order.
  std::vector<std::string> message_ids(std::string_view header) const;

  struct Impl;

 private:
  std::shared_ptr<const Impl> impl_;
};

// The top-level fields a cache row is made of, read straight from a header
// block with GMime's field decoders: the answers ParsedMessage gives for
// them, without building a message, which is what a folder sync of many
// thousand headers would otherwise spend its time on.
struct HeaderFields {
  std::string subject;
  std::vector<model::Recipient> from, to, cc;
  std::optional<int64_t> date;
  // The last raw values, as ParsedMessage::last_raw_header gives them.
  std::optional<std::string> importance, x_priority;
  // The first message id of the first of References, In-Reply-To and
  // Message-ID present (empty when that header names none); none when all
  // three are absent.
  std::optional<std::string> thread_root;
  bool multipart_mixed = false;  // the top-level Content-Type
  // The first List-Unsubscribe and List-Unsubscribe-Post values, unfolded
  // and trimmed.
  std::optional<std::string> list_unsubscribe, list_unsubscribe_post;
};
HeaderFields read_header_fields(std::string_view block);

// One attachment as it goes into an outgoing message.
struct SendAttachment {
  std::string name;
  std::string content_type;
  std::string bytes;
  bool operator==(const SendAttachment&) const = default;
};

// What a reply or forward takes from the earlier message.
struct ReplyContext {
  std::vector<std::string> references;  // without angle brackets
  std::optional<std::string> parent_message_id;
  std::vector<SendAttachment> forwarded;  // a forward only
};

struct Envelope {
  std::string sender;
  std::vector<std::string> recipients;
};

struct BuiltMessage {
  std::string bytes;  // RFC 5322, CRLF line ends
  Envelope envelope;
};

// A validated address with its display name (none when the name is blank).
struct MailboxAddress {
  std::string name;
  std::string address;
};

// Clock and random source of a build; tests pin them.
struct BuildEnvironment {
  int64_t now = 0;      // 0: the system clock
  std::string random8;  // 8 bytes; empty: the operating system's source
};

Result<MailboxAddress> recipient_mailbox(std::string_view name, std::string_view address);
std::optional<ReplyContext> reply_context(std::string_view raw, model::ReplyKind kind);
std::vector<SendAttachment> decode_attachments(
    const std::vector<model::OutAttachment>& attachments);
std::vector<SendAttachment> forwarded_attachments(const ParsedMessage& message);

// The whole message to send: headers, text and HTML bodies with the quote,
// the signature pictures inline, then the attachments. The same bytes go to
// the server and to the Sent folder. keep_bcc keeps the Bcc header (the
// Vintrelay road, whose service reads it).
Result<BuiltMessage> build_message(const model::Outgoing& outgoing, std::string_view sender_name,
                                   std::string_view sender_address, bool keep_bcc,
                                   const std::optional<ReplyContext>& reply,
                                   const BuildEnvironment& env = {});

// The content type an attachment is listed with: "type/subtype", the
// subtype "octet-stream" when the header names none, "application/octet-stream"
// without a header, and "text/plain" for a type that isn't a token.
std::string shown_content_type(const ParsedMessage::PartHeaders& headers);

// Every leading and trailing "<" and ">" removed.
std::string strip_angles(std::string_view text);

// CR, LF and NUL removed, so text from outside can't start a header of its own.
std::string header_safe(std::string_view text);

// The quote of a reply or forward put into the sent HTML before its last
// "</body></html>" (exactly once).
std::string html_with_quote(std::string html, std::string_view quoted);

}  // namespace imap
