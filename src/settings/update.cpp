#include "settings/update.hpp"

#include "settings/codec.hpp"

namespace settings {

std::string envelope_text(const Envelope& e) {
  return pretty_string_object({{"payload", e.payload}, {"signature", e.signature}});
}

}  // namespace settings

namespace util::json {

void Codec<settings::Asset>::write(Writer& w, const settings::Asset& a) {
  w.begin_object().field("url", a.url).field("sha256", a.sha256).field("size", a.size).end_object();
}

Result<settings::Asset> Codec<settings::Asset>::read(const Value& v) {
  RecordReader r(v, "struct Asset", {{"url"}, {"sha256"}, {"size"}});
  TV_TRY(r.status());
  settings::Asset a;
  TV_TRY(r.get("url", a.url));
  TV_TRY(r.get("sha256", a.sha256));
  TV_TRY(r.get("size", a.size));
  return a;
}

void Codec<settings::Release>::write(Writer& w, const settings::Release& r) {
  w.begin_object().field("version", r.version).field("published", r.published);
  w.field("notes", r.notes).key("platforms");
  settings::write_text_map(w, r.platforms);
  w.end_object();
}

Result<settings::Release> Codec<settings::Release>::read(const Value& v) {
  RecordReader r(
      v, "struct Release",
      {{"version"}, {"published", Need::Defaulted}, {"notes", Need::Defaulted}, {"platforms"}});
  TV_TRY(r.status());
  settings::Release out;
  TV_TRY(r.get("version", out.version));
  TV_TRY(r.get_or("published", out.published, std::string()));
  TV_TRY(r.get_or("notes", out.notes, std::string()));
  TV_TRY(settings::get_map(v, r, "platforms", out.platforms,
                           settings::read_text_map<settings::Asset>, true));
  return out;
}

void Codec<settings::Envelope>::write(Writer& w, const settings::Envelope& e) {
  w.begin_object().field("payload", e.payload).field("signature", e.signature).end_object();
}

Result<settings::Envelope> Codec<settings::Envelope>::read(const Value& v) {
  RecordReader r(v, "struct Envelope", {{"payload"}, {"signature"}});
  TV_TRY(r.status());
  settings::Envelope e;
  TV_TRY(r.get("payload", e.payload));
  TV_TRY(r.get("signature", e.signature));
  return e;
}

}  // namespace util::json
