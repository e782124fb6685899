#include "settings/snippets.hpp"

#include <array>

namespace settings {

namespace {
constexpr std::array<std::string_view, 7> kSnippetFields{"id", "name", "shortcut", "subject",
                                                         "cc", "bcc",  "body"};
}  // namespace

size_t Snippet::visit_field(std::string_view name) {
  for (size_t i = 0; i < kSnippetFields.size(); ++i)
    if (kSnippetFields[i] == name) return i;
  return kIgnore;
}

std::string write_own_snippets(const std::vector<Snippet>& snippets) {
  util::json::Writer w;
  w.begin_array();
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
