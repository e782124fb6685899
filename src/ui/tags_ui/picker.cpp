/*
 * Turns the tag list and the loaded messages into rows, marks and label texts, and carries the
 * user's choices back into the App. For the picker, picker_rows comes first and its result is used
 * for the whole frame, because the chosen number that finish_picker gets is an index into those
 * rows. The picker request and the pending deletion reach finish_picker and answer_delete already
 * taken out of the App; putting them back keeps their window open, and leaving them out closes it.
 * The Tags page functions write into the page state they are given, where a refused name leaves
 * the typed text in place.
 */
#include "ui/tags_ui/picker.hpp"

#include <algorithm>

#include "store/lists.hpp"
#include "tags/tags.hpp"
#include "ui/mod/settings_open.hpp"
#include "ui/mod/workspace.hpp"
#include "util/unicode.hpp"

namespace ui::tags_ui {

namespace {

std::string plural_s(int64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

bool carries(const store::Message& message, std::string_view tag) {
  return std::any_of(message.categories.begin(), message.categories.end(),
                     [&](const std::string& c) { return util::ascii_iequals(c, tag); });
}

// Zero is tested first, so an empty list gives None and not All, although 0 would equal its size.
// Two carriers among three messages give Some.
Mark mark_for(std::string_view tag, const std::vector<store::Message>& messages) {
  const auto n = std::count_if(messages.begin(), messages.end(),
                               [&](const store::Message& m) { return carries(m, tag); });
  if (n == 0) return Mark::None;
  return static_cast<size_t>(n) == messages.size() ? Mark::All : Mark::Some;
}

// Copies the messages, and gives an empty result without a list, so the marks are then None. Ids
// that aren't loaded are skipped: with five ids, two of them loaded and both tagged, the mark is
// All.
std::vector<store::Message> loaded_targets(const mod::App& app,
                                           const std::vector<std::string>& ids) {
  std::vector<store::Message> out;
  const mod::ListModel* list = app.actions.list;
  if (!list) return out;
  for (const auto& id : ids) {
    auto it = std::find_if(list->messages.begin(), list->messages.end(),
                           [&](const store::Message& m) { return m.id == id; });
    if (it != list->messages.end()) out.push_back(*it);
  }
  return out;
}

// The trimmed query keeps its case for the name of a new tag and is lower-cased just for the
// filter. The create check runs over all tags, not the filtered ones. With a tag "Team", the query
// " team " gives no create row, while "tea" lists Team and offers to create "tea".
PickerRows picker_rows(const std::vector<Tag>& all, std::string_view query) {
  PickerRows rows;
  rows.trimmed = std::string(util::trim_white_space(query));
  rows.tags = tags::filter_tags(all, util::to_lower(rows.trimmed));
  rows.create = !rows.trimmed.empty() && std::none_of(all.begin(), all.end(), [&](const Tag& t) {
    return util::ascii_iequals(tags::display_name(t.name), rows.trimmed) ||
           util::ascii_iequals(t.name, rows.trimmed);
  });
  return rows;
}

// The test for zero rows keeps `row_count - 1` from wrapping round to a huge number. With 3 rows,
// Down on row 2 stays at 2. Without an arrow the value is left as it is, even past the last row,
// which is why finish_picker checks the range itself.
void picker_keys(const PickerKeys& keys, size_t row_count, size_t& highlighted) {
  if (keys.down && row_count > 0) highlighted = std::min(row_count - 1, highlighted + 1);
  if (keys.up && highlighted > 0) --highlighted;
}

std::string picker_title(size_t messages) {
  return "Tag " + std::to_string(messages) + " message" + plural_s(static_cast<int64_t>(messages));
}

std::string create_row_text(std::string_view trimmed) {
  return "Create tag \xe2\x80\x9c" + std::string(trimmed) + "\xe2\x80\x9d";
}

// 7 and 25 share no factor, so 25 tag counts in a row give 25 different colours: 3 tags give 21, 4
// tags give 28 mod 25 = 3.
int32_t picker_new_color(size_t tag_count) {
  return static_cast<int32_t>((tag_count * 7) % tags::kPaletteSize);
}

// The second step lifts a negative remainder into the range: 20 gives 2, and -10 gives -3, then
// 22.
int32_t next_add_color(int32_t color) {
  return ((color + 7) % tags::kPaletteSize + tags::kPaletteSize) % tags::kPaletteSize;
}

// A number below `rows.tags.size()` is a tag and that size itself is the create row, if there is
// one. Any other number, such as Enter on an empty list, does nothing.
void finish_picker(mod::App& app, reading::TagPickerRequest picker, const PickerRows& rows,
                   std::optional<size_t> chosen, bool escape) {
  bool close = escape;
  if (chosen && *chosen < rows.tags.size()) {
    mod::set_message_categories(app, picker.targets, rows.tags[*chosen].name, mod::TagMode::Toggle);
    picker.filter.clear();
    picker.counters[0] = 0;
    // Makes draw_picker focus the search field again in the next frame, so typing can go on after
    // a toggle by mouse.
    picker.counters[1] = 0;
  } else if (chosen && rows.create && *chosen == rows.tags.size()) {
    // The count is read before the tag is made. From here on the name that create_tag returned is
    // used, not the typed one.
    auto made = mod::create_tag(app, rows.trimmed, picker_new_color(app.actions.tags.size()));
    if (made.ok()) {
      mod::set_message_categories(app, picker.targets, *made, mod::TagMode::Add);
      mod::push_toast(app, "Created and applied \"" + *made + "\"");
      close = true;
    } else {
      mod::push_error_toast(app, made.error().full());
    }
  }
  // The request was taken out of the App by show_tag_picker, so not putting it back is what closes
  // the picker.
  if (!close) app.reading.tag_picker = std::move(picker);
}

std::string menu_mark_text(Mark mark) {
  switch (mark) {
    case Mark::All:
      return "\xee\x81\xac  ";  // U+E06C check
    case Mark::Some:
      return "\xe2\x80\x93   ";
    case Mark::None:
      break;
  }
  return "     ";
}

std::string menu_label(Mark mark, const Tag& tag) {
  return menu_mark_text(mark) + "\xe2\x96\xa0  " + tags::display_name(tag.name);
}

// The palette value holds its first channel in the lowest byte: 0x332211 becomes {0x11, 0x22,
// 0x33, 255}.
theme::Color tag_colour(int32_t color) {
  const tags::Rgb rgb = tags::palette_color(color);
  return theme::Color{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb >> 16), 255};
}

// The last cell, 24, isn't named here because color_grid tests for it itself.
bool grid_row_ends_after(int32_t index) { return index == 8 || index == 17; }

// A current value outside the palette, such as -1, outlines no cell.
bool grid_outlined(int32_t cell, int32_t current) {
  return current >= 0 && current < tags::kPaletteSize && cell == current;
}

std::string messages_text(int64_t n) { return std::to_string(n) + " message" + plural_s(n); }

// The pair of generations is the key of the cached counts; a change in either one counts again.
// The result refers to `page.counts`, so it lives only as long as `page` and changes with the next
// count.
const std::map<std::string, int64_t>& page_counts(const mod::App& app, mod::TagsPageState& page) {
  const std::pair<uint64_t, uint64_t> now{app.lists_generation, app.reading.store_generation};
  if (page.counted_at == now) return page.counts;
  page.counts.clear();
  // The numbers of store::count_messages with each tag's query, in one pass.
  const auto all = app.store
                       ? store::count_by_category(*app.store, false)
                       : util::Result<store::CategoryCounts>(util::Error("The cache isn't open."));
  // Each tag gets an entry, 0 when the count failed or no store is open. Those zeros are kept
  // under the same key, so they too stay until a generation changes.
  for (const auto& t : app.actions.tags)
    page.counts[t.name] = all.ok() ? store::category_count(*all, t.name) : 0;
  page.counted_at = now;
  return page.counts;
}

// A refusal returns before anything is cleared, so the name and colour stay for another try. After
// a success with colour 0 the row offers 7.
void submit_new_tag(mod::App& app, mod::TagsPageState& page) {
  auto made = mod::create_tag(app, page.new_name, page.new_color);
  if (!made.ok()) {
    page.error = made.error().full();
    return;
  }
  mod::push_toast(app, "Tag \"" + *made + "\" added");
  page.new_name.clear();
  page.new_color = next_add_color(page.new_color);
  page.error.reset();
}

// On a refusal `page.rename` is untouched and the field stays open with its text. `old_name` and
// `text` must not refer into `page.rename`, which is reset here; show_tags_page passes its own
// copies.
void submit_rename(mod::App& app, mod::TagsPageState& page, const std::string& old_name,
                   const std::string& text) {
  auto renamed = mod::rename_tag(app, old_name, text);
  if (!renamed.ok()) {
    page.error = renamed.error().full();
    return;
  }
  page.rename.reset();
  page.error.reset();
}

// None writes straight into the App's page state, so this must not run while show_tags_page has
// that state taken out, or its final assignment would overwrite the deletion.
void answer_delete(mod::App& app, mod::TagsPageState::Deletion deletion, DeleteAnswer answer) {
  switch (answer) {
    case DeleteAnswer::Delete:
      mod::delete_tag(app, deletion.name, deletion.remove_from_messages);
      return;
    case DeleteAnswer::Cancel:
      return;
    case DeleteAnswer::None:
      app.actions.tags_page.pending_delete = std::move(deletion);
      return;
  }
}

std::string remove_from_messages_text(int64_t count) {
  return "Also remove it from the " + std::to_string(count) + " message" + plural_s(count) +
         " that have it";
}

std::string section_hover_text(const Tag& tag) {
  return tag.id.empty() ? "Not in Outlook's category list yet" : "Drop messages here to tag them";
}

// An empty drop changes nothing and shows no toast.
void drop_on_tag(mod::App& app, const std::string& name, std::vector<std::string> ids) {
  if (ids.empty()) return;
  mod::set_message_categories(app, std::move(ids), name, mod::TagMode::Add);
  mod::push_toast(app, "Tagged \"" + tags::display_name(name) + "\"");
}

// Each slot is emptied as it is read, so a second call with the same slots does nothing. A new
// pane is only queued as an event here, with the full name turned into the query and the display
// name as its title.
void apply_section_slots(mod::App& app, SectionSlots& slots) {
  if (auto open = std::exchange(slots.open, std::nullopt))
    app.panes.pane_events.push_back(mod::pane_event::OpenInNewPane{
        model::ListSource{model::ListSource::Query{tags::tag_query(open->first)}}, open->second,
        std::nullopt});
  if (auto colour = std::exchange(slots.colour, std::nullopt))
    mod::set_tag_color(app, colour->first, colour->second);
  if (std::exchange(slots.manage, false)) mod::open_settings(app, mod::SettingsTab::Tags);
}

}  // namespace ui::tags_ui
