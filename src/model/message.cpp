#include "model/message.hpp"

namespace util::json {

void Codec<model::Recipient>::write(Writer& w, const model::Recipient& v) {
  w.begin_object().field("name", v.name).field("address", v.address).end_object();
}

Result<model::Recipient> Codec<model::Recipient>::read(const Value& v) {
  RecordReader r(v, "struct Recipient", {{"name"}, {"address"}});
  TV_TRY(r.status());
  model::Recipient out;
  TV_TRY(r.get("name", out.name));
  TV_TRY(r.get("address", out.address));
  return out;
}

void Codec<model::Attachment>::write(Writer& w, const model::Attachment& v) {
  w.begin_object()
      .field("id", v.id)
      .field("name", v.name)
      .field("size", v.size)
      .field("content_type", v.content_type)
      .field("inline", v.inline_)
      .field("content_id", v.content_id)
      .end_object();
}

Result<model::Attachment> Codec<model::Attachment>::read(const Value& v) {
  RecordReader r(
      v, "struct Attachment",
      {{"id"}, {"name"}, {"size"}, {"content_type"}, {"inline"}, {"content_id", Need::Defaulted}});
  TV_TRY(r.status());
  model::Attachment out;
  TV_TRY(r.get("id", out.id));
  TV_TRY(r.get("name", out.name));
  TV_TRY(r.get("size", out.size));
  TV_TRY(r.get("content_type", out.content_type));
  TV_TRY(r.get("inline", out.inline_));
  TV_TRY(r.get_or("content_id", out.content_id, std::string()));
  return out;
}

void Codec<model::OutAttachment>::write(Writer& w, const model::OutAttachment& v) {
  w.begin_object()
      .field("name", v.name)
      .field("content_type", v.content_type)
      .field("data", v.data)
      .field("size", v.size)
      .end_object();
}

Result<model::OutAttachment> Codec<model::OutAttachment>::read(const Value& v) {
  RecordReader r(v, "struct OutAttachment", {{"name"}, {"content_type"}, {"data"}, {"size"}});
  TV_TRY(r.status());
  model::OutAttachment out;
  TV_TRY(r.get("name", out.name));
  TV_TRY(r.get("content_type", out.content_type));
  TV_TRY(r.get("data", out.data));
  TV_TRY(r.get("size", out.size));
  return out;
}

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
  TV_TRY(r.get("reply", out.reply));
  TV_TRY(r.get_or("quoted", out.quoted, std::string()));
  TV_TRY(r.get_or("attachments", out.attachments, std::vector<model::OutAttachment>()));
  TV_TRY(r.get_or("signature_html", out.signature_html, std::string()));
  TV_TRY(r.get_or("markdown", out.markdown, false));
  TV_TRY(r.get_or("remind_after", out.remind_after, int64_t{0}));
  TV_TRY(r.get_or("track_id", out.track_id, std::string()));
  return out;
}

}  // namespace util::json
