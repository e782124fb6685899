/*
 * Converts the mail records to and from JSON. The three small records each keep one table that
 * pairs member names with fields, and both directions run through it, so writing and reading
 * cannot drift apart. The outgoing message is spelled out by hand instead: its writer lists the
 * members in order, and its reader first declares which of them may be missing, then fetches them
 * one at a time.
 */
#include "model/message.hpp"

namespace util::json {

namespace {
// Built on the first call and shared by later ones; C++ makes the initialisation of a
// function-local static thread-safe.
const auto& recipient_members() {
  static const auto table = std::make_tuple(member("name", &model::Recipient::name),
                                            member("address", &model::Recipient::address));
  return table;
}

const auto& attachment_members() {
  using model::Attachment;
  // The JSON name and the field name differ for `inline`, which is a C++ keyword and cannot name a
  // field.
  static const auto table = std::make_tuple(
      member("id", &Attachment::id), member("name", &Attachment::name),
      member("size", &Attachment::size), member("content_type", &Attachment::content_type),
      member("inline", &Attachment::inline_), defaulted("content_id", &Attachment::content_id));
  return table;
}

const auto& out_attachment_members() {
  using model::OutAttachment;
  static const auto table = std::make_tuple(
      member("name", &OutAttachment::name), member("content_type", &OutAttachment::content_type),
      member("data", &OutAttachment::data), member("size", &OutAttachment::size));
  return table;
}
}  // namespace

void Codec<model::Recipient>::write(Writer& w, const model::Recipient& v) {
  write_record(w, v, recipient_members());
}

Result<model::Recipient> Codec<model::Recipient>::read(const Value& v) {
  return read_record<model::Recipient>(v, "struct Recipient", recipient_members());
}

void Codec<model::Attachment>::write(Writer& w, const model::Attachment& v) {
  write_record(w, v, attachment_members());
}

Result<model::Attachment> Codec<model::Attachment>::read(const Value& v) {
  return read_record<model::Attachment>(v, "struct Attachment", attachment_members());
}

void Codec<model::OutAttachment>::write(Writer& w, const model::OutAttachment& v) {
  write_record(w, v, out_attachment_members());
}

Result<model::OutAttachment> Codec<model::OutAttachment>::read(const Value& v) {
  return read_record<model::OutAttachment>(v, "struct OutAttachment", out_attachment_members());
}

// message_id is not written, so a message that goes through write and read comes back with it
// empty. A member added here needs two entries in read as well: one in the declared list and one
// fetch.
void Codec<model::Outgoing>::write(Writer& w, const model::Outgoing& v) {
  w.begin_object()
      .field("from_mailbox", v.from_mailbox)
      .field("to", v.to)
      .field("cc", v.cc)
      .field("bcc", v.bcc)
      .field("subject", v.subject)
      .field("body", v.body)
      .field("importance", v.importance)
      .field("reply", v.reply)
      .field("quoted", v.quoted)
      .field("attachments", v.attachments)
      .field("signature_html", v.signature_html)
      .field("markdown", v.markdown)
      .field("remind_after", v.remind_after)
      .field("track_id", v.track_id)
      .end_object();
}

Result<model::Outgoing> Codec<model::Outgoing>::read(const Value& v) {
  RecordReader r(v, "struct Outgoing",
                 {{"from_mailbox"},
                  {"to"},
                  {"cc"},
                  {"bcc"},
                  {"subject"},
                  {"body"},
                  {"importance"},
                  {"reply", Need::Optional},
                  {"quoted", Need::Defaulted},
                  {"attachments", Need::Defaulted},
                  {"signature_html", Need::Defaulted},
                  {"markdown", Need::Defaulted},
                  {"remind_after", Need::Defaulted},
                  {"track_id", Need::Defaulted}});
  // Checked before the first fetch, so a value that does not fit the declared members is reported
  // ahead of problems in a single one.
  TV_TRY(r.status());
  model::Outgoing out;
  TV_TRY(r.get("from_mailbox", out.from_mailbox));
  TV_TRY(r.get("to", out.to));
  TV_TRY(r.get("cc", out.cc));
  TV_TRY(r.get("bcc", out.bcc));
  TV_TRY(r.get("subject", out.subject));
  TV_TRY(r.get("body", out.body));
  TV_TRY(r.get("importance", out.importance));
  // A surplus element is reported where it stands, not at the whole pair.
  if (const Value* reply = r.member("reply");
      reply && reply->kind == Kind::Array && reply->items.size() > 2)
    return error_at(reply->items[2], "trailing element, expected a tuple of size 2");
  // Must follow the length check: a pair with a surplus element has by then been turned away, for
  // example [kind, id, 1] with the error placed at the 1.
  TV_TRY(r.get("reply", out.reply));
  // From here on each member has a fallback, so stored text without `markdown` reads as a
  // plain-text message and one without `remind_after` as having no reminder.
  TV_TRY(r.get_or("quoted", out.quoted, std::string()));
  TV_TRY(r.get_or("attachments", out.attachments, std::vector<model::OutAttachment>()));
  TV_TRY(r.get_or("signature_html", out.signature_html, std::string()));
  TV_TRY(r.get_or("markdown", out.markdown, false));
  TV_TRY(r.get_or("remind_after", out.remind_after, int64_t{0}));
  TV_TRY(r.get_or("track_id", out.track_id, std::string()));
  return out;
}

}  // namespace util::json
