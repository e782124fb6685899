#include "settings/signatures.hpp"

namespace util::json {

void Codec<settings::Signature>::write(Writer& w, const settings::Signature& s) {
  w.begin_object().field("id", s.id).field("name", s.name).field("html", s.html).end_object();
}

Result<settings::Signature> Codec<settings::Signature>::read(const Value& v) {
  RecordReader r(v, "struct Signature", {{"id"}, {"name"}, {"html"}});
  TV_TRY(r.status());
  settings::Signature s;
  TV_TRY(r.get("id", s.id));
  TV_TRY(r.get("name", s.name));
  TV_TRY(r.get("html", s.html));
  return s;
}

void Codec<settings::Prefs>::write(Writer& w, const settings::Prefs& p) {
  w.begin_object().field("items", p.items).key("new_mail");
  settings::write_int_map(w, p.new_mail);
  w.key("replies");
  settings::write_int_map(w, p.replies);
  w.end_object();
}

Result<settings::Prefs> Codec<settings::Prefs>::read(const Value& v) {
  RecordReader r(v, "struct Prefs",
                 {{"items"}, {"new_mail", Need::Defaulted}, {"replies", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Prefs p;
  TV_TRY(r.get("items", p.items));
  auto read_map = settings::read_int_map<int64_t, std::string>;
  TV_TRY(settings::get_map(v, r, "new_mail", p.new_mail, read_map, false));
  TV_TRY(settings::get_map(v, r, "replies", p.replies, read_map, false));
  return p;
}

}  // namespace util::json
