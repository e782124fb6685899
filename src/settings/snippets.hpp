// The user's own reusable texts, kept under "snippets" as one array.
// Snippets read from a team folder are held in memory only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kSnippetsKey = "snippets";

struct Snippet {
  std::string id;
  std::string name;
  std::string shortcut;  // typed after ";" in the composer
  std::string subject;
  std::string cc;
  std::string bcc;
  std::string body;        // Markdown
  bool from_team = false;  // never written
  bool operator==(const Snippet&) const = default;

  static constexpr size_t kIgnore = 7;
  static size_t visit_field(std::string_view name);
};

// The stored list: the snippets not from a team folder, in list order.
std::string write_own_snippets(const std::vector<Snippet>& snippets);

}  // namespace settings

TV_SETTINGS_CODEC(settings::Snippet);
