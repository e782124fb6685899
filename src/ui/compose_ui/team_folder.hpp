// The Snippets page's team folder: its summary line, the row's change of the
// folder text, and the desktop's folder dialog (the desktop portal's file
// chooser, else zenity or kdialog), run beside the window and asked each
// frame for its answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "settings/snippets.hpp"
#include "ui/mod/app.hpp"

namespace ui::mod {

struct FolderPick;
struct PortalProbe;

}  // namespace ui::mod

namespace ui::assist {

inline constexpr const char* kTeamFolderTitle = "Team snippets folder";

// "Ann (;thanks)" for a snippet with a shortcut, else its name.
std::string team_snippet_label(const settings::Snippet& snippet);
// "{n} team snippet{s}: {labels}", or "No snippet files found there yet.".
std::string team_summary_line(const std::vector<settings::Snippet>& team);

// The summary under the row for this frame: none while `snippets_team_dir`
// holds only white space. The folder is read again when the page has no
// list for it, when the setting changed, and at most once a second.
std::optional<std::string> team_summary(mod::App& app);

// The row's text changed to `text`: kept as typed in the page, stored
// trimmed in `snippets_team_dir` (a failed write is dropped, written again
// with the next change), the folder's list dropped so it is read again.
void set_team_folder(mod::App& app, const std::string& text);

// The fallback dialog's command with the title, looked up once: zenity,
// else kdialog; none when the desktop has neither.
const std::optional<std::vector<std::string>>& folder_picker_command(mod::App& app);
// Whether the desktop portal's file chooser answers on the session bus:
// asked once, beside the window; none while the answer hasn't come.
std::optional<bool> portal_answers(mod::App& app);
// Whether a folder dialog can be offered: the portal's, else the fallback
// command's. None while the portal is still being asked.
std::optional<bool> folder_dialog_available(mod::App& app);
// Starts the dialog, the portal's where it answers; false when it can't
// start (nothing is running then).
bool start_folder_pick(mod::App& app);
bool folder_pick_running(const mod::App& app);
// The dialog's answer once it has closed: the chosen folder, or nothing for
// a cancel. None while it is still open or none runs.
struct PickAnswer {
  std::optional<std::string> folder;
};
std::optional<PickAnswer> take_folder_pick(mod::App& app);

}  // namespace ui::assist
