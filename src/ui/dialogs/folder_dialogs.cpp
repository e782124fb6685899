#include "ui/dialogs/folder_dialogs.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "ui/dialogs/modal.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "util/unicode.hpp"

namespace ui::dialogs {

namespace {

constexpr size_t kMaxFolderName = 255;
constexpr const char* kWifiOff = "\xee\x86\xaf";     // U+E1AF wifi-off
constexpr const char* kFolderPlus = "\xee\x83\x99";  // U+E0D9 folder-plus

const store::Folder* find_folder_anywhere(const mod::App& app, const std::string& id) {
  for (const auto& [mailbox, folders] : app.folders)
    for (const auto& f : folders)
      if (f.id == id) return &f;
  return nullptr;
}

const store::Mailbox* find_mailbox(const mod::App& app, int64_t id) {
  for (const auto& mb : app.mailboxes)
    if (mb.id == id) return &mb;
  return nullptr;
}

const std::map<int64_t, std::string>& providers(const mod::App& app) {
  return app.actions.list ? app.actions.list->mailbox_providers : app.list.mailbox_providers;
}

void send_change(mod::App& app, engine::FolderChange change) {
  if (!app.engine) return;
  // A worker that ended drops the request; the dialog closes all the same.
  (void)app.engine->fast.send(
      engine::FastCommand{engine::FastCommand::FolderAction{std::move(change)}});
}

std::string top_level_text(const mod::App& app, int64_t mailbox) {
  const store::Mailbox* mb = find_mailbox(app, mailbox);
  return (mb ? mb->display_name : std::string()) + " (top level)";
}

std::optional<std::string> parent_of(const mod::NewFolderDialog& d) {
  if (d.target.kind == mod::FolderTarget::Kind::Subfolder) return d.target.folder_id;
  return std::nullopt;
}

void set_parent(mod::NewFolderDialog& d, std::optional<std::string> parent) {
  d.target = parent ? mod::FolderTarget{mod::FolderTarget::Kind::Subfolder, *parent}
                    : mod::FolderTarget{mod::FolderTarget::Kind::TopLevel, {}};
}

// The mailbox and parent pickers of a new folder.
void new_folder_place(const mod::App& app, mod::NewFolderDialog& d) {
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextUnformatted("Create it in");
  ImGui::SetNextItemWidth(400);
  const store::Mailbox* current = find_mailbox(app, d.mailbox);
  if (ImGui::BeginCombo("##folder-mailbox", current ? current->display_name.c_str() : "")) {
    for (const auto& mb : app.mailboxes) {
      ImGui::PushID(static_cast<int>(mb.id));
      if (ImGui::Selectable(mb.display_name.c_str(), mb.id == d.mailbox)) {
        d.mailbox = mb.id;
        set_parent(d, std::nullopt);
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  const auto parent = parent_of(d);
  const store::Folder* pf = parent ? find_folder_anywhere(app, *parent) : nullptr;
  const std::string shown = pf ? pf->name : top_level_text(app, d.mailbox);
  ImGui::SetNextItemWidth(400);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 360));
  if (ImGui::BeginCombo("##folder-parent", shown.c_str())) {
    if (ImGui::Selectable(top_level_text(app, d.mailbox).c_str(), !parent))
      set_parent(d, std::nullopt);
    if (auto it = app.folders.find(d.mailbox); it != app.folders.end()) {
      for (const auto& f : it->second) {
        if (f.well_known == "outbox") continue;
        const std::string text =
            std::string(4 * static_cast<size_t>(std::max(0, f.nest_level) + 1), ' ') + f.name;
        ImGui::PushID(f.id.c_str());
        if (ImGui::Selectable(text.c_str(), parent == f.id)) set_parent(d, f.id);
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }
}

}  // namespace

util::Result<std::string> validate_folder_name(std::string_view name) {
  const std::string_view trimmed = util::trim_white_space(name);
  if (trimmed.empty()) return util::Error("Give the folder a name.");
  if (util::char_count(trimmed) > kMaxFolderName) return util::Error("That name is too long.");
  return std::string(trimmed);
}

util::Result<engine::FolderChange> folder_name_request(const mod::App& app,
                                                       const mod::NewFolderDialog& dialog) {
  auto name = validate_folder_name(dialog.name);
  if (!name.ok()) return name.error();
  if (dialog.target.kind == mod::FolderTarget::Kind::Rename)
    // The server decides on duplicates of a rename.
    return engine::FolderChange{engine::FolderChange::Rename{dialog.target.folder_id, *name}};
  const auto parent = parent_of(dialog);
  if (auto it = app.folders.find(dialog.mailbox); it != app.folders.end()) {
    for (const auto& f : it->second)
      if (f.parent_id == parent && util::ascii_iequals(f.name, *name))
        return util::Error("A folder with that name already exists here.");
  }
  return engine::FolderChange{engine::FolderChange::Create{*name, parent, dialog.mailbox}};
}

std::string item_count_text(int64_t count) {
  return std::to_string(count) + " item" + (count == 1 ? "" : "s");
}

DeleteFolderText delete_folder_text(const mod::App& app, const mod::DeleteFolderRequest& request) {
  const std::string count = item_count_text(request.total);
  std::optional<std::string> provider;
  if (const store::Folder* f = find_folder_anywhere(app, request.id)) {
    const auto& p = providers(app);
    if (auto it = p.find(f->mailbox_id); it != p.end()) provider = it->second;
  }
  if (provider == "Gmail")
    return {"Delete the label \"" + request.name + "\"?",
            "Gmail keeps the mail itself: it stays in All Mail and under any other labels."};
  if (provider)
    return {"Delete the folder \"" + request.name + "\"?",
            request.total > 0 ? "Its " + count +
                                    " move to Trash first, so nothing is lost. Subfolders must be "
                                    "deleted first on some servers."
                              : std::string()};
  return {"Move \"" + request.name + "\" and everything in it to Deleted Items?",
          request.total > 0
              ? "It holds " + count + ". You can move the folder back from Deleted Items."
              : std::string()};
}

void folder_name_dialog(mod::App& app) {
  if (!app.actions.new_folder) return;
  mod::NewFolderDialog d = std::move(*app.actions.new_folder);
  app.actions.new_folder.reset();
  const bool rename = d.target.kind == mod::FolderTarget::Kind::Rename;
  bool open = true, done = false;
  if (modal_window(rename ? "Rename folder" : "New folder", &open, 420)) {
    const float h = ImGui::GetMainViewport()->Size.y;
    ImGui::BeginChild("folder-name-form", ImVec2(0, std::max(h - 104, 120.0f)), false,
                      ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextUnformatted("Name");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextWithHint("##folder-name", "Project Aurora", &d.name);
    const bool submitted =
        ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
    if (!rename) new_folder_place(app, d);
    if (d.error) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(app.palette.red));
      ImGui::TextWrapped("%s", d.error->c_str());
      ImGui::PopStyleColor();
    }
    if (mod::working_offline(app)) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(app.palette.text_muted));
      ImGui::TextWrapped("%s You're offline. Folders can be changed once you reconnect.", kWifiOff);
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 10));
    const std::string go = rename ? std::string(theme::icon::kCheck) + "  Rename"
                                  : std::string(kFolderPlus) + "  Create";
    if (ImGui::Button(go.c_str()) || submitted) {
      auto request = folder_name_request(app, d);
      if (request.ok()) {
        send_change(app, std::move(*request));
        done = true;
      } else {
        d.error = request.error().message();
      }
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) done = true;
    ImGui::EndChild();
  }
  ImGui::End();
  if (open && !done) app.actions.new_folder = std::move(d);
}

void delete_folder_dialog(mod::App& app) {
  if (!app.actions.delete_folder) return;
  mod::DeleteFolderRequest d = std::move(*app.actions.delete_folder);
  app.actions.delete_folder.reset();
  bool open = true;
  if (modal_window("Delete folder?", &open, 0)) {
    const DeleteFolderText text = delete_folder_text(app, d);
    ImGui::TextWrapped("%s", text.question.c_str());
    if (!text.detail.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(app.palette.text_muted));
      ImGui::TextWrapped("%s", text.detail.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PushStyleColor(ImGuiCol_Button, theme::im4(app.palette.red));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    if (ImGui::Button("Delete")) {
      send_change(app, engine::FolderChange{engine::FolderChange::Delete{d.id}});
      open = false;
    }
    ImGui::PopStyleColor(2);
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) open = false;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) open = false;
  }
  ImGui::End();
  if (open) app.actions.delete_folder = std::move(d);
}

}  // namespace ui::dialogs
