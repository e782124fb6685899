/*
 * Converts the update manifest between its types and JSON. The Envelope and the Asset use member
 * tables, while a Release is handled step by step because it holds a map of assets. The envelope's
 * codec treats the payload as plain text, so getting at the Release takes a second parse of that
 * text.
 */
#include "settings/update.hpp"

#include "settings/codec.hpp"

namespace settings {

std::string envelope_text(const Envelope& e) {
  // The payload is stored as a string, not as a nested object, so decoding gives back exactly the
  // text that was signed.
  return pretty_string_object({{"payload", e.payload}, {"signature", e.signature}});
}

}  // namespace settings

namespace util::json {

namespace {
const auto& asset_members() {
  using settings::Asset;
  // All three members are required, so an asset without its hash or size is refused.
  static const auto table = std::make_tuple(
      member("url", &Asset::url), member("sha256", &Asset::sha256), member("size", &Asset::size));
  return table;
}
}  // namespace

void Codec<settings::Asset>::write(Writer& w, const settings::Asset& v) {
  write_record(w, v, asset_members());
}

Result<settings::Asset> Codec<settings::Asset>::read(const Value& v) {
  return read_record<settings::Asset>(v, "struct Asset", asset_members());
}

void Codec<settings::Release>::write(Writer& w, const settings::Release& r) {
  // The members go out in this fixed order. The payload is signed as text, so another order would
  // give other bytes and need a new signature.
  w.begin_object().field("version", r.version).field("published", r.published);
  w.field("notes", r.notes).key("platforms");
  settings::write_text_map(w, r.platforms);
  w.end_object();
}

Result<settings::Release> Codec<settings::Release>::read(const Value& v) {
  // A release must have "version" and "platforms"; the date and the notes may be missing.
  RecordReader r(
      v, "struct Release",
      {{"version"}, {"published", Need::Defaulted}, {"notes", Need::Defaulted}, {"platforms"}});
  TV_TRY(r.status());
  settings::Release out;
  TV_TRY(r.get("version", out.version));
  // A missing date becomes an empty string, so users of the field must expect one.
  TV_TRY(r.get_or("published", out.published, std::string()));
  TV_TRY(r.get_or("notes", out.notes, std::string()));
  // The final true marks the map as required, in step with the list given to the reader above.
  TV_TRY(settings::get_map(v, r, "platforms", out.platforms,
                           settings::read_text_map<settings::Asset>, true));
  return out;
}

namespace {
const auto& envelope_members() {
  using settings::Envelope;
  static const auto table = std::make_tuple(member("payload", &Envelope::payload),
                                            member("signature", &Envelope::signature));
  return table;
}
}  // namespace

void Codec<settings::Envelope>::write(Writer& w, const settings::Envelope& v) {
  write_record(w, v, envelope_members());
}

Result<settings::Envelope> Codec<settings::Envelope>::read(const Value& v) {
  return read_record<settings::Envelope>(v, "struct Envelope", envelope_members());
}

}  // namespace util::json
