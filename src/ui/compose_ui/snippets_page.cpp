/*
 * Draws the Snippets tab afresh each frame. snippets_page takes the list out of the page state,
 * both columns edit it through the references in SnippetPage, and it is saved when the changed
 * flag is set, then put back. The list column comes before the editor, so a clicked or new snippet
 * is edited in the same frame. Both columns share the selected index, which may equal the list's
 * size only when the list is empty. The team folder row is drawn before its summary for the same
 * reason: a changed folder is read at once.
 */
#include "ui/compose_ui/snippets_page.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "snippets/snippets.hpp"
#include "store/store.hpp"
#include "ui/compose_ui/team_folder.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::assist {

namespace {

// The field shows the stored form as it is typed.
int normalise_shortcut(ImGuiInputTextCallbackData* data) {
  // BufTextLen counts bytes without the terminator, so the length is passed on.
  const std::string typed(data->Buf, static_cast<size_t>(data->BufTextLen));
  const std::string stored = snippets::normalize_shortcut(typed);
  // Replacing the whole text moves the caret to its end, so text already in stored form is left
  // alone and the caret stays where the user put it.
  if (stored != typed) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, stored.data(), stored.data() + stored.size());
  }
  return 0;
}

bool text_field(const char* id, std::string& value, float width, const char* hint = "") {
  ImGui::SetNextItemWidth(width);
  return ImGui::InputTextWithHint(id, hint, &value);
}

void snippet_fields(const SnippetPage& page, settings::Snippet& s) {
  bool changed = false;
  dialogs::form_label("Name");
  // The |= operator doesn't short-circuit: every field is drawn even after an earlier one has
  // changed.
  changed |= text_field("##name", s.name, 320);
  dialogs::form_label("Shortcut");
  // The semicolon is only a label beside the field; snippet_rows puts its own in front of the
  // shortcut.
  widgets::text(";");
  ImGui::SameLine(0, 2);
  ImGui::SetNextItemWidth(120);
  if (ImGui::InputTextWithHint("##shortcut", "thanks", &s.shortcut,
                               ImGuiInputTextFlags_CallbackEdit, normalise_shortcut)) {
    // The string itself is normalised too, so what gets saved doesn't depend on the callback
    // alone.
    s.shortcut = snippets::normalize_shortcut(s.shortcut);
    changed = true;
  }
  ImGui::SameLine();
  widgets::text("optional", page.muted);
  dialogs::form_label("Subject");
  changed |= text_field("##subject", s.subject, 320, "optional: used when the message has none");
  dialogs::form_label("Cc / Bcc");
  changed |= text_field("##cc", s.cc, 155, "optional cc");
  ImGui::SameLine();
  changed |= text_field("##bcc", s.bcc, 155, "optional bcc");
  // Only ever set, not assigned, so a change made by the list column in this frame isn't lost.
  if (changed) page.changed = true;
}

}  // namespace

void add_snippet(std::vector<settings::Snippet>& list, size_t& selected, int64_t now) {
  // With two snippets in the list and now = 1000, the new one is "Snippet 3" with the id
  // "s1000-3", and the index 2 is selected.
  const size_t n = list.size() + 1;
  settings::Snippet s;
  s.id = "s" + std::to_string(now) + "-" + std::to_string(n);
  s.name = "Snippet " + std::to_string(n);
  list.push_back(std::move(s));
  selected = list.size() - 1;
}

void delete_snippet(std::vector<settings::Snippet>& list, size_t& selected) {
  // Covers the empty list, where the index 0 is already out of range.
  if (selected >= list.size()) return;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(selected));
  // Deleting index 2 selects 1. Deleting index 0 keeps 0, which is now the following snippet, or
  // no snippet once the list is empty.
  if (selected > 0) --selected;
}

void snippet_rows(const SnippetPage& page) {
  for (size_t i = 0; i < page.list.size(); ++i) {
    const auto& s = page.list[i];
    // Trimming only decides whether the name counts as blank; a name with other text is shown with
    // its spaces.
    std::string label = util::trim_white_space(s.name).empty() ? std::string("(unnamed)") : s.name;
    if (!s.shortcut.empty()) label += "   ;" + s.shortcut;
    // Rows with the same label need different ids, or ImGui would take them for one item.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(label.c_str(), i == page.selected)) page.selected = i;
    ImGui::PopID();
  }
}

void snippet_list(const SnippetPage& page) {
  ImGui::BeginGroup();
  const float rows = ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(page.list.size());
  // At 20 pixels a line, one row gives 28 and is raised to 64, five give 108, and twenty give 408,
  // cut to 300 so that the rest scrolls.
  ImGui::BeginChild("snip-list", ImVec2(210, std::clamp(rows + 8, 64.0f, 300.0f)));
  snippet_rows(page);
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 4));
  if (ImGui::Button((std::string(theme::icon::kPlus) + "  New snippet").c_str())) {
    add_snippet(page.list, page.selected, store::unix_now());
    page.changed = true;
  }
  ImGui::EndGroup();
}

void snippet_editor(const SnippetPage& page) {
  ImGui::BeginGroup();
  // Reached with an empty list. The group has to be closed before this early return as well.
  if (page.selected >= page.list.size()) {
    widgets::text("No snippets yet. Create one to get started.", page.muted);
    ImGui::EndGroup();
    return;
  }
  settings::Snippet& s = page.list[page.selected];
  // The row's index in the id gives each position its own input state, so text being typed for one
  // snippet doesn't carry over when another row is selected.
  ImGui::PushID(static_cast<int>(page.selected));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
  if (dialogs::begin_form("snip-edit", {"Name", "Shortcut", "Subject", "Cc / Bcc"})) {
    snippet_fields(page, s);
    dialogs::end_form();
  }
  ImGui::PopStyleVar();
  const float width = std::max(320.0f, ImGui::GetContentRegionAvail().x);
  if (ImGui::InputTextMultiline("##body", &s.body,
                                ImVec2(width, ImGui::GetTextLineHeight() * 8 + 8)))
    page.changed = true;
  // The multi-line input takes no hint, so one is drawn over the empty box. GetItemRectMin refers
  // to the last item, so this has to follow the input directly.
  if (s.body.empty()) {
    const ImVec2 at = ImGui::GetItemRectMin();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(at.x + pad.x, at.y + pad.y), theme::straight(page.muted),
        "Hi {first_name},\n\nThanks for getting in touch\xe2\x80\xa6");
  }
  widgets::text(
      "Fill-ins: {first_name}  {name}  {my_first_name}  {my_name}  {subject}  {today}. "
      "Formatting works like in messages.",
      page.muted);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::straight(page.danger));
  const bool remove =
      ImGui::Button((std::string(theme::icon::kTrash) + " Delete this snippet").c_str());
  ImGui::PopStyleColor();
  ImGui::PopID();
  // Deleting waits until the fields are done with `s`, a reference into the list that the erase
  // would leave on another snippet or past the end.
  if (remove) {
    delete_snippet(page.list, page.selected);
    page.changed = true;
  }
  ImGui::EndGroup();
}

void open_snippets_page(mod::App& app) {
  auto& page = app.snippets_page;
  // Without a store the list is still set, though empty, so this isn't run again each frame.
  page.list = app.store ? snippets::load_snippets(*app.store) : std::vector<settings::Snippet>{};
  page.selected = 0;
  const auto stored =
      app.store ? store::get_setting(*app.store, snippets::kTeamDirKey) : std::nullopt;
  page.team_dir_text = stored && !util::trim_white_space(*stored).empty() ? *stored : std::string();
  // Makes the summary read the folder anew when the page opens.
  page.team_list.reset();
}

void save_snippets_page(mod::App& app, const std::vector<settings::Snippet>& list) {
  if (app.store) snippets::save_snippets(*app.store, list);
  app.compose_snippets = {};
}

void team_folder_row(mod::App& app) {
  auto& page = app.snippets_page;
  std::string working = page.team_dir_text;
  ImGui::SetNextItemWidth(420);
  // The input is called first so that it is always drawn; an edit that leaves the text as it was
  // doesn't count as a change.
  bool changed = ImGui::InputTextWithHint("##team-dir", "No team folder", &working) &&
                 working != page.team_dir_text;
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, "team-dir");
  ImGui::SameLine();
  // None means the desktop is still being asked: the button is greyed as for "no", but without the
  // hover text.
  const auto available = folder_dialog_available(app);
  const bool can_pick = available.value_or(false);
  {
    widgets::Disabled off(!can_pick || folder_pick_running(app));
    // No hover text while the desktop is still being asked.
    const char* hover = can_pick || !available
                            ? ""
                            : "No folder dialog on this desktop: type the folder's path in the box.";
    if (widgets::button("Choose\xe2\x80\xa6", hover) && can_pick) start_folder_pick(app);
  }
  // Polled each frame, as this call also ends the running pick. An answer without a folder is a
  // cancel or a failure and leaves the text alone; a chosen folder replaces what was typed in the
  // same frame.
  if (auto answer = take_folder_pick(app); answer && answer->folder) {
    working = *answer->folder;
    changed = true;
  }
  if (changed) set_team_folder(app, working);
}

void snippets_page(mod::App& app) {
  auto& page = app.snippets_page;
  if (!page.list) open_snippets_page(app);
  // From here to the last line page.list is set but moved from. An early return in between would
  // leave the page with an empty list that isn't loaded again.
  std::vector<settings::Snippet> list = std::move(*page.list);
  const theme::Palette& p = app.palette;
  ImGui::PushTextWrapPos(0);
  widgets::text(
      "Text you send often. In a message, pick one from the toolbar or type its shortcut (like "
      ";thanks) and a space.",
      p.text_muted);
  ImGui::Dummy(ImVec2(0, 6));
  bool changed = false;
  snippets_editor(SnippetPage{list, page.selected, changed, p.text_muted, p.red});
  // The flag is set by single edits, so typing in a field saves the list on every frame that
  // changes it.
  if (changed) save_snippets_page(app, list);
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::Separator();
  const theme::Fonts* fonts = dialogs::settings_fonts();
  widgets::text("Team snippets", std::nullopt, fonts ? fonts->medium : nullptr, 14);
  widgets::text(
      "Point this at a folder your team shares (OneDrive or SharePoint, synced to this "
      "computer). Every .md or .txt file in it is a snippet for everyone; the file name is its "
      "name.",
      p.text_muted);
  team_folder_row(app);
  if (auto summary = team_summary(app)) widgets::text(*summary, p.text_muted);
  ImGui::PopTextWrapPos();
  page.list = std::move(list);
}

void snippets_editor(const SnippetPage& page) {
  snippet_list(page);
  ImGui::SameLine(0, 16);
  snippet_editor(page);
}

}  // namespace ui::assist
