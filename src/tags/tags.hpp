// User tags: the mailbox categories the client keeps under the setting
// "tags", their palette and colours, and the merge with a server's list.
//
//   load_tags / save_tags          the stored list, sorted; both republish colours
//   load_tags_checked              the read that tells unreadable from absent
//   validate_tag_name              the rule for a new or changed name
//   tag_color / registered_color   the colour to paint for a category name
//   publish_colors                 rebuilds the process-wide colour registry
//   tag_query                      the search term that finds a tag's messages
//   filter_tags                    the tag picker's filter
//   merge_master_categories        local tags merged with the server's categories
//   parse_preset_color / preset_color_text   "preset<n>" colour texts
//   display_name, sort_tags, palette_color, default_tags
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/rules.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace tags {

using settings::Tag;

// Colours are packed as R | G << 8 | B << 16.
using Rgb = uint32_t;

inline constexpr int32_t kPaletteSize = 25;
inline constexpr Rgb kNoColorGrey = 0x99888a;  // #8A8899

struct PaletteEntry {
  std::string_view name;  // shown as hover text
  Rgb color;
};
// Index 0 to 24.
const PaletteEntry& palette_entry(int32_t index);
// The palette colour, or the no-colour grey outside 0 to 24.
Rgb palette_color(int32_t index);

// Outlook's six default categories, each with its colour, empty ids.
std::vector<Tag> default_tags();

// The name without one trailing " category" (exact, case-sensitive).
std::string display_name(std::string_view name);

// Stable, by lower-cased display name compared as bytes.
void sort_tags(std::vector<Tag>& list);

// The stored list, sorted: the defaults only when the setting is absent, an
// error when it can't be read, for callers that would write the list back.
util::Result<std::vector<Tag>> load_tags_checked(const store::Store& store);
// The same list to show: the defaults also when it can't be read.
std::vector<Tag> load_tags(const store::Store& store);
// Writes a sorted copy. An unreadable old value is first kept aside under
// "tags.unreadable"; a value that can't be read from the store at all is
// never written over.
util::Status save_tags(const store::Store& store, const std::vector<Tag>& list);

// The trimmed name, or the sentence that says why it can't be used.
util::Result<std::string> validate_tag_name(std::string_view proposed,
                                            const std::vector<Tag>& others);

Rgb tag_color(std::string_view name);
std::optional<Rgb> registered_color(std::string_view name);
void publish_colors(const std::vector<Tag>& list);

// tag:"name" with double quotes dropped; a name with nothing left gives a
// term that matches no message.
std::string tag_query(std::string_view name);

// filter: trimmed and lower-cased by the caller; empty keeps all.
std::vector<Tag> filter_tags(const std::vector<Tag>& list, std::string_view filter);

struct MasterCategory {
  std::string id;
  std::string name;
  std::string color;  // "preset3", "none", ...
};

struct Merged {
  std::vector<Tag> merged;     // sorted
  std::vector<Tag> to_create;  // local tags the server lacks, in local order
};
Merged merge_master_categories(const std::vector<Tag>& local,
                               const std::vector<MasterCategory>& master);

// "preset" + an integer 0 to 24 gives it; everything else -1.
int32_t parse_preset_color(std::string_view text);
// "preset<n>" for 0 to 24, else "none".
std::string preset_color_text(int32_t color);

}  // namespace tags
