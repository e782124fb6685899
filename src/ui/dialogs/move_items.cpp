/*
 * Builds the folder list of the Move Items window and draws it under a filter box. The caller
 * turns the chosen message ids into their mailboxes first, then passes those mailboxes to the
 * form. The form rebuilds the visible lines from the App and the filter text on each call, so only
 * the filter persists in the dialog. A pick is handed back as a folder id, and nothing here moves
 * a message.
 */
#include "ui/dialogs/move_items.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::dialogs {

namespace {

// An action's own list takes precedence over the main list when it is set, so the ids are looked
// up among the messages that action works on.
const std::vector<store::Message>& loaded(const mod::App& app) {
  return app.actions.list ? app.actions.list->messages : app.list.messages;
}

}  // namespace

std::vector<int64_t> move_source_mailboxes(const mod::App& app,
                                           const std::vector<std::string>& ids) {
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  std::unordered_set<int64_t> holding;
  for (const auto& m : loaded(app))
    if (wanted.count(m.id)) holding.insert(m.mailbox_id);
  // Walking the App's mailboxes rather than the set gives a stable order, and each mailbox comes
  // out once however many of its messages are wanted.
  std::vector<int64_t> out;
  for (const auto& mb : app.mailboxes)
    if (holding.count(mb.id)) out.push_back(mb.id);
  return out;
}

std::vector<MoveTarget> move_targets(const mod::App& app, const std::vector<int64_t>& sources,
                                     const std::string& filter) {
  const std::string needle = util::to_lower(filter);
  std::vector<MoveTarget> out;
  for (int64_t id : sources) {
    auto mb = std::find_if(app.mailboxes.begin(), app.mailboxes.end(),
                           [&](const auto& m) { return m.id == id; });
    if (mb == app.mailboxes.end()) continue;
    // The heading goes in before the folders are looked up, so a mailbox with no folder list, or
    // with no match for the filter, still shows its name.
    out.push_back({true, mb->display_name, {}});
    auto folders = app.folders.find(id);
    if (folders == app.folders.end()) continue;
    for (const auto& f : folders->second) {
      if (!needle.empty() && util::to_lower(f.name).find(needle) == std::string::npos) continue;
      // A folder at level 2 gets 8 spaces; a negative level counts as 0. Matches are shown flat
      // because their parents may be filtered out.
      const std::string indent =
          needle.empty() ? std::string(4 * static_cast<size_t>(std::max(0, f.nest_level)), ' ')
                         : std::string();
      out.push_back({false, indent + f.name, f.id});
    }
  }
  return out;
}

std::optional<std::string> move_items_form(mod::App& app, mod::MoveItemsDialog& dialog,
                                           const std::vector<int64_t>& sources) {
  widgets::text("Move " + std::to_string(dialog.ids.size()) + " item(s) to:");
  ImGui::SetNextItemWidth(-1);
  // The filter box keeps the keyboard while the window is open, but asks
  // for it back only once nothing is pressed: taking it during a press on
  // a folder would take the press from the folder.
  if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
    ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##move-filter", "Filter folders", &dialog.filter);
  // This asks about the last item drawn, so it must directly follow the filter box.
  const bool submitted =
      ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  const float h = ImGui::GetMainViewport()->Size.y;
  // A viewport 400 high gives 206, one of 800 stops at 360, and one of 200 is raised to 80.
  const float area = std::min(360.0f, std::max(80.0f, h - 194));
  std::optional<std::string> picked, first;
  ImGui::BeginChild("move-targets", ImVec2(0, area), false);
  const auto targets = move_targets(app, sources, dialog.filter);
  int n = 0;
  for (const auto& t : targets) {
    if (t.heading) {
      widgets::text(t.text, app.palette.text_muted);
      continue;
    }
    if (!first) first = t.folder_id;
    // Folders in different mailboxes can share a name, so the running number keeps their toolkit
    // ids apart.
    ImGui::PushID(n++);
    if (ImGui::Selectable(t.text.c_str(), false)) picked = t.folder_id;
    ImGui::PopID();
  }
  ImGui::EndChild();
  // Enter in the filter box picks the first match.
  if (!picked && (submitted || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)))
    picked = first;
  return picked;
}

}  // namespace ui::dialogs
