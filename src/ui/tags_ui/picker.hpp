// What the tag picker, the tags menu, the colour grid and the Tags page
// decide, without drawing: rows, marks, keys, texts and the effect of a
// choice, over the App's tag list and its loaded messages. Drawn by
// src/ui/tags_ui/tags_ui.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/rules.hpp"
#include "store/records.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/reading/state.hpp"
#include "ui/theme/palette.hpp"

namespace ui::tags_ui {

using settings::Tag;

// Whether the messages carry a tag: every one, some, or none (also when
// there are none).
enum class Mark { None, Some, All };
// A category equal to the tag's full name, ASCII case ignored.
bool carries(const store::Message& message, std::string_view tag);
Mark mark_for(std::string_view tag, const std::vector<store::Message>& messages);
// The messages of `ids` the window has loaded, in the order of `ids`;
// others don't count for marks.
std::vector<store::Message> loaded_targets(const mod::App& app,
                                           const std::vector<std::string>& ids);

// The picker's rows: the tags whose display name holds the trimmed,
// lower-cased query, then a create row for the trimmed query unless a
// tag's display or full name equals it (ASCII case ignored).
struct PickerRows {
  std::vector<Tag> tags;
  bool create = false;
  std::string trimmed;  // the query without surrounding blanks
  size_t count() const { return tags.size() + (create ? 1 : 0); }
};
PickerRows picker_rows(const std::vector<Tag>& all, std::string_view query);

// The keys the picker reads before the search field is drawn.
struct PickerKeys {
  bool down = false, up = false, enter = false, escape = false;
};
// Moves the highlighted row by the arrows, kept within the rows.
void picker_keys(const PickerKeys& keys, size_t row_count, size_t& highlighted);

// "Tag 1 message", "Tag 3 messages".
std::string picker_title(size_t messages);
// "Create tag “Team”".
std::string create_row_text(std::string_view trimmed);

// The colour a tag created from the picker gets: (tags × 7) mod 25.
int32_t picker_new_color(size_t tag_count);
// The add row's colour after an added tag: (colour + 7) mod 25.
int32_t next_add_color(int32_t color);

// Carries out a chosen row and the frame's Escape on the picker taken out
// of the App, and puts it back unless it closes. A tag row toggles the tag
// and empties the query for the next one; the create row creates the tag,
// applies it and closes, or on a refused name keeps the picker and its
// query; Escape closes after the choice was carried out.
void finish_picker(mod::App& app, reading::TagPickerRequest picker, const PickerRows& rows,
                   std::optional<size_t> chosen, bool escape);

// The tags menu's label for a tag: the mark text (five blanks, an en dash
// and three blanks, or the check glyph and two blanks), the black square,
// two blanks and the display name.
std::string menu_mark_text(Mark mark);
std::string menu_label(Mark mark, const Tag& tag);

// A palette index's colour, the no-colour grey outside 0 to 24.
theme::Color tag_colour(int32_t color);
// The colour grid: whether a row ends after the cell of this index (rows
// of 9, 9 and 7), and whether the cell is outlined as the current one.
bool grid_row_ends_after(int32_t index);
bool grid_outlined(int32_t cell, int32_t current);

// "1 message", "2 messages".
std::string messages_text(int64_t n);

// The Tags page's message counts (each tag's tag: query, all messages),
// taken again only when the tag list or the cache changed since the last
// count.
const std::map<std::string, int64_t>& page_counts(const mod::App& app, mod::TagsPageState& page);

// The Tags page's add row submitted: the tag made (toast, emptied field,
// next colour) or the refusal kept as the page's error.
void submit_new_tag(mod::App& app, mod::TagsPageState& page);
// A rename submitted: done and closed, or the refusal kept as the error.
void submit_rename(mod::App& app, mod::TagsPageState& page, const std::string& old_name,
                   const std::string& text);
// The confirmation's answer on the pending deletion taken out of the page:
// Delete deletes, Cancel forgets, no answer keeps it waiting.
enum class DeleteAnswer { None, Delete, Cancel };
void answer_delete(mod::App& app, mod::TagsPageState::Deletion deletion, DeleteAnswer answer);
// "Also remove it from the 3 messages that have it".
std::string remove_from_messages_text(int64_t count);

// The Tags section of the folder pane: the query that opens a tag's list,
// the rows' hover texts, and what it does with dropped messages and the
// row menu's choices.
struct SectionSlots {
  std::optional<std::pair<std::string, std::string>> open;  // full name, title
  std::optional<std::pair<std::string, int32_t>> colour;    // full name, index
  bool manage = false;
};
std::string section_hover_text(const Tag& tag);
void drop_on_tag(mod::App& app, const std::string& name, std::vector<std::string> ids);
void apply_section_slots(mod::App& app, SectionSlots& slots);

}  // namespace ui::tags_ui
