// Snippets: reusable texts for messages, inserted from the composer's
// toolbar or by typing ";shortcut" and a space in the body. The user's own
// live in the settings under "snippets"; a team shares more as ".md" or
// ".txt" files in one folder (setting "snippets_team_dir"), read afresh on
// every call and never stored.
//
// Positions in a body are characters (code points), as the editor counts
// them. Nothing here reports a failure: what can't be read is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/snippets.hpp"
#include "store/store.hpp"
#include "util/time.hpp"

namespace snippets {

using settings::Snippet;

inline constexpr std::string_view kTeamDirKey = "snippets_team_dir";

// What a snippet's fill-ins are filled from.
struct SnippetContext {
  std::string recipient_name;
  std::string my_name;
  std::string subject;
};

// The user's own snippets; empty when absent or unreadable.
std::vector<Snippet> load_snippets(const store::Store& store);
// Stores the snippets that are not the team's. An unreadable stored value is
// kept aside first, never written over unseen; a failure is dropped.
void save_snippets(const store::Store& store, const std::vector<Snippet>& list);
// The user's own, then the team folder's.
std::vector<Snippet> all_snippets(const store::Store& store);

// The snippets of the regular ".md" and ".txt" files directly in the folder
// (extension in any case), sorted by name; empty when it can't be listed.
std::vector<Snippet> load_team_snippets(const std::filesystem::path& folder);
// One team file: optional byte-order marks, optional "key: value" header
// lines (shortcut, subject, cc, bcc), then the body. None when the file
// can't be read, isn't a regular file, or its name or text isn't UTF-8.
std::optional<Snippet> parse_team_snippet_file(const std::filesystem::path& path);

// As stored: trimmed, no leading ";", only letters, digits, "-" and "_",
// lower-cased. "; Thanks!" is "thanks".
std::string normalize_shortcut(std::string_view typed);
// "Ann" of "Ann Lee", of "Lee, Ann" and of "  Ann  ".
std::string first_name_of(std::string_view name);

// Replaces "{first_name}", "{name}", "{my_first_name}", "{my_name}",
// "{subject}" and "{today}" ("Monday, March 3" in the zone), in that order;
// a fill-in whose value is empty stays as written.
std::string fill_placeholders(std::string_view text, const SnippetContext& context);
std::string fill_placeholders_at(std::string_view text, const SnippetContext& context, int64_t now,
                                 util::Zone zone);

struct ShortcutMatch {
  size_t position = 0;  // characters: where the ";" stands
  Snippet snippet;
};
// When the characters before the cursor end in ";word" and one white-space
// character, and a snippet's shortcut is that word (ASCII case aside): the
// first such snippet, and where the ";" stands.
std::optional<ShortcutMatch> match_shortcut(std::string_view body, size_t cursor,
                                            const std::vector<Snippet>& list);

}  // namespace snippets
