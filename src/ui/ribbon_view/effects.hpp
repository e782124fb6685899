// What the ribbon's built-in buttons do to the App, apart from drawing them
// (src/ui/ribbon_view/ribbon.*): what the groups read (the selection, the
// open message, the current folder) and the effect of each control. Most
// buttons do what a command of the table does, and run it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/calendar/view.hpp"
#include "ui/mod/app.hpp"
#include "ui/ribbon/groups.hpp"

namespace ui::ribbon {

// The selected messages, else the open one, else none.
std::vector<std::string> group_targets(const mod::App& app);
bool message_open(const mod::App& app);
// The folder and folder groups of the shown location.
FolderGroups folder_groups(const mod::App& app);

// Runs a row of the command table on the selection.
void run(mod::App& app, std::string_view command_id);

// The mail and folder groups' clicks.
void carry_out(mod::App& app, const GroupAction& action);

// "New Email": the current mailbox, else the first primary, else the first.
void new_email(mod::App& app);
// "Update Folder": syncs the folder the list shows; nothing otherwise.
void update_folder(mod::App& app);
void rebuild_current_mailbox(mod::App& app);
// The shared switch and the status line; going online syncs everything and
// replays the queue.
void set_work_offline(mod::App& app, bool offline);
// One zoom step from the factor the window draws at; stored at one decimal.
void zoom(mod::App& app, float current, bool in);
// "Outbox / queue (N)" while changes wait; none otherwise.
std::optional<std::string> outbox_label(int64_t pending);
// The Upcoming check box: shown again means expanded; the layout is saved.
void set_upcoming_shown(mod::App& app, bool shown);
void set_conversations(mod::App& app, bool on);
void set_compact(mod::App& app, bool compact);
void set_reading_pane(mod::App& app, mod::ReadingPanePos pos);
void set_theme(mod::App& app, mod::ThemeChoice choice);

// The Calendar Home tab: a new event in the editor, today, and the view's
// span; the view reloads its range on its next frame.
void new_appointment(mod::App& app);
// The same draft as a meeting: the attendee row and an online meeting.
void new_meeting(mod::App& app);
void calendar_today(mod::App& app);
void set_calendar_mode(mod::App& app, calendar::CalMode mode);

}  // namespace ui::ribbon
