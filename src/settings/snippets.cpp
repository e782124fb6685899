/*
 * Writes the user's own snippets as a JSON array and maps a single snippet to and from JSON. One
 * member table serves the codec and visit_field alike.
 */
#include "settings/snippets.hpp"

namespace settings {

std::string write_own_snippets(const std::vector<Snippet>& snippets) {
  util::json::Writer w;
  w.begin_array();
  // Team snippets are skipped, so a list holding nothing else gives an empty array.
  for (const auto& s : snippets)
    if (!s.from_team) w.value(s);
  w.end_array();
  return w.take();
}

}  // namespace settings

namespace util::json {

namespace {
const auto& snippet_members() {
  using settings::Snippet;
  // from_team is left out, so a snippet read back has it false.
  static const auto table =
      std::make_tuple(member("id", &Snippet::id), member("name", &Snippet::name),
                      defaulted("shortcut", &Snippet::shortcut),
                      defaulted("subject", &Snippet::subject), defaulted("cc", &Snippet::cc),
                      defaulted("bcc", &Snippet::bcc), member("body", &Snippet::body));
  return table;
}
}  // namespace

void Codec<settings::Snippet>::write(Writer& w, const settings::Snippet& v) {
  write_record(w, v, snippet_members());
}

Result<settings::Snippet> Codec<settings::Snippet>::read(const Value& v) {
  return read_record<settings::Snippet>(v, "struct Snippet", snippet_members());
}

}  // namespace util::json

namespace settings {

size_t Snippet::visit_field(std::string_view name) {
  // A name outside the table, such as "from_team", gives kIgnore. That constant equals the table's
  // seven members, so adding a member means raising it.
  return util::json::member_number(util::json::snippet_members(), name).value_or(kIgnore);
}

}  // namespace settings
