// The smart-folder window: shown while the App holds a smart-folder editor,
// titled for a new folder or an edit. The form's rules (the preview, Save) are
// here without drawing; its body is drawn by the module
// that owns the conditions box, which installs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/mod/app.hpp"

namespace ui::dialogs {

using mod::SmartFolderEditor;
using mod::SmartFolderMatches;
using mod::SmartFolderPreview;

const char* smart_folder_window_title(const SmartFolderEditor& editor);

// Works the preview out again when nothing is cached or the query text
// changed since: the parse failure, the count's failure, or the count across
// every mailbox with the five newest matches (none when fetching them
// failed). Answers whether it did.
bool refresh_smart_folder_preview(const store::Store& store, SmartFolderEditor& editor);
// "{filter} {n} message{s} match right now".
std::string smart_folder_preview_line(int64_t count);
// The name after trimming holds something and the query parses.
bool smart_folder_can_save(const SmartFolderEditor& editor, bool query_parses);

// Save: the trimmed name and query stored (a new folder under the next free
// id), the folder pane's smart folders read again, the query opened under
// the name, the toast; then the editor asks to close. A failed read or write
// leaves the sentence in `save_error`, no toast, the editor open. Answers
// whether it saved.
bool save_smart_folder(mod::App& app, SmartFolderEditor& editor);

// The form inside the window's scroll area, drawn once a frame.
std::function<void(mod::App&, SmartFolderEditor&)>& smart_folder_body();

// Once per frame, from the modal host.
void smart_folder_window(mod::App& app);

}  // namespace ui::dialogs
