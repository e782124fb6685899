/*
 * Turns signatures and the per-mailbox choices into JSON and back. A Signature goes through one
 * member table in both directions, while Prefs is written and read step by step because its maps
 * have integer keys.
 */
#include "settings/signatures.hpp"

namespace util::json {

namespace {
const auto& signature_members() {
  using settings::Signature;
  static const auto table =
      std::make_tuple(member("id", &Signature::id), member("name", &Signature::name),
                      member("html", &Signature::html));
  return table;
}
}  // namespace

void Codec<settings::Signature>::write(Writer& w, const settings::Signature& v) {
  write_record(w, v, signature_members());
}

Result<settings::Signature> Codec<settings::Signature>::read(const Value& v) {
  return read_record<settings::Signature>(v, "struct Signature", signature_members());
}

void Codec<settings::Prefs>::write(Writer& w, const settings::Prefs& p) {
  // The key is left waiting for its value, so write_int_map has to follow at once.
  w.begin_object().field("items", p.items).key("new_mail");
  settings::write_int_map(w, p.new_mail);
  w.key("replies");
  settings::write_int_map(w, p.replies);
  w.end_object();
}

Result<settings::Prefs> Codec<settings::Prefs>::read(const Value& v) {
  // Only "items" is required; a record without the maps still reads and leaves them empty.
  RecordReader r(v, "struct Prefs",
                 {{"items"}, {"new_mail", Need::Defaulted}, {"replies", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Prefs p;
  TV_TRY(r.get("items", p.items));
  auto read_map = settings::read_int_map<int64_t, std::string>;
  // The final false goes with Need::Defaulted above; change the two together.
  TV_TRY(settings::get_map(v, r, "new_mail", p.new_mail, read_map, false));
  TV_TRY(settings::get_map(v, r, "replies", p.replies, read_map, false));
  return p;
}

}  // namespace util::json
