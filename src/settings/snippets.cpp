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

void Codec<settings::Snippet>::write(Writer& w, const settings::Snippet& s) {
  w.begin_object()
      .field("id", s.id)
      .field("name", s.name)
      .field("shortcut", s.shortcut)
      .field("subject", s.subject)
      .field("cc", s.cc)
      .field("bcc", s.bcc)
      .field("body", s.body)
      .end_object();
}

Result<settings::Snippet> Codec<settings::Snippet>::read(const Value& v) {
  RecordReader r(v, "struct Snippet",
                 {{"id"},
                  {"name"},
                  {"shortcut", Need::Defaulted},
                  {"subject", Need::Defaulted},
                  {"cc", Need::Defaulted},
                  {"bcc", Need::Defaulted},
                  {"body"}});
  TV_TRY(r.status());
  settings::Snippet s;
  TV_TRY(r.get("id", s.id));
  TV_TRY(r.get("name", s.name));
  TV_TRY(r.get_or("shortcut", s.shortcut, std::string()));
  TV_TRY(r.get_or("subject", s.subject, std::string()));
  TV_TRY(r.get_or("cc", s.cc, std::string()));
  TV_TRY(r.get_or("bcc", s.bcc, std::string()));
  TV_TRY(r.get("body", s.body));
  return s;
}

}  // namespace util::json
