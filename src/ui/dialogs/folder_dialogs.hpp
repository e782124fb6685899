// The New folder, Rename folder and Delete folder? windows. None changes the
// cache: each hands one folder change to the fast worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/messages.hpp"
#include "ui/mod/app.hpp"
#include "util/result.hpp"

namespace ui::dialogs {

// The trimmed name, or why it can't be used.
util::Result<std::string> validate_folder_name(std::string_view name);

// What Create or Rename sends for the dialog, or the error to show under it
// (a bad name, or for a new folder a sibling of that name in any ASCII case).
util::Result<engine::FolderChange> folder_name_request(const mod::App& app,
                                                       const mod::NewFolderDialog& dialog);

// The question and the second line (empty for none) of Delete folder?.
struct DeleteFolderText {
  std::string question, detail;
  bool operator==(const DeleteFolderText&) const = default;
};
DeleteFolderText delete_folder_text(const mod::App& app, const mod::DeleteFolderRequest& request);
// "1 item", "0 items", "12 items".
std::string item_count_text(int64_t count);

void folder_name_dialog(mod::App& app);
void delete_folder_dialog(mod::App& app);

}  // namespace ui::dialogs
