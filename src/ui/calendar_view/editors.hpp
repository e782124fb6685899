// Draws the event editor (`App::actions.calendar.editor`), the To Do view
// (`actions.tasks`) and the People view with the contact editor
// (`actions.people`); their rules without drawing are in
// src/ui/calendar/event_save.*, tasks.* and people.*. Controls collect what
// the user asked for while drawing; the functions below the drawing carry it
// out and are tested without a window.
#pragma once

#include <string>
#include <vector>

#include "model/event.hpp"
#include "model/local_id.hpp"
#include "store/events.hpp"
#include "store/records.hpp"
#include "ui/calendar/event_draft.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"

namespace ui::calendar {

// The editors' windows, the People and To Do tabs, their ribbon groups and
// the views' Ctrl+N; once, from install_calendar_views.
void install_editor_views();

// Whether an id is held by a cached record of that kind, for the local ids
// of new records (a failed read counts as taken).
model::IdTaken cached_id_taken(const mod::App& app, store::RecordKind kind);
// A form row of the editors' two-column grids: its label, then the field's cell.
void form_row(const char* label);

// --- the event editor ---------------------------------------------------------

// One frame of the editor window while the draft is open; Ctrl+Enter saves.
void show_event_editor(mod::App& app, const theme::Fonts* fonts = nullptr);
// The form inside the window: raises `save` for the primary button (or
// Ctrl+Enter, read by the host before the form is drawn).
void event_editor_body(EventDraft& draft, const std::vector<store::Mailbox>& mailboxes,
                       theme::Color accent, theme::Color danger, bool& save);
// A drop-down list's rows: the label, and whether it shows selected (the
// row whose value equals the slot; none when no row does).
struct ChoiceRow {
  std::string label;
  bool selected = false;
  bool operator==(const ChoiceRow&) const = default;
};
std::vector<ChoiceRow> mailbox_rows(const std::vector<store::Mailbox>& mailboxes,
                                    int64_t mailbox_id);
std::vector<ChoiceRow> duration_rows(int64_t minutes);
std::vector<ChoiceRow> show_as_rows(const std::string& show_as);
// The three drop-down lists ("ev-mb", "ev-dur", "ev-show"), each writing
// only into the slot it is given.
void mailbox_choice(const std::vector<store::Mailbox>& mailboxes, int64_t& mailbox_id);
void duration_choice(int64_t& minutes);
void show_as_choice(std::string& show_as);
// Saves the open draft: on a failure (of the form, or of the cache taking
// the event) the sentence stays in the form; otherwise the event is queued,
// the calendar moves to its day, the editor closes and "Saved" shows.
void save_event_draft(mod::App& app);

// --- the To Do view -----------------------------------------------------------

void show_tasks_pane(mod::App& app);
// The "tasks.new" and "tasks.show" groups; the ribbon calls them through
// show_tasks_ribbon.
void tasks_ribbon_groups(mod::App& app, std::string_view group_id);
// Reads the tasks and the flagged mail again when asked to or not yet read.
void load_tasks(mod::App& app);
// The quick-add box's Enter: queues the new task and empties the box, or
// keeps the text with the sentence that says why the cache refused it.
// True when a task was queued.
bool add_quick_task(mod::App& app);
void toggle_task_done(mod::App& app, const model::Task& task);
void star_task(mod::App& app, const model::Task& task);
void delete_task(mod::App& app, const model::Task& task);
// "Open in Mail": its folder in the focused pane with the message selected.
void open_flagged(mod::App& app, const store::Message& message);

// --- the People view ----------------------------------------------------------

void show_people_pane(mod::App& app, const theme::Fonts* fonts = nullptr);
// "people.new" and "people.contact" (only while a contact is selected).
void people_ribbon_groups(mod::App& app, std::string_view group_id);
void show_contact_editor(mod::App& app, const theme::Fonts* fonts = nullptr);
// The contact form's rows, the last refusal's sentence and its button;
// raises `save`. `opening`: the window's first frame, whose first field
// takes the keyboard.
void contact_editor_body(model::Contact& contact, std::string& emails_text,
                         std::string& phones_text, bool& save, bool opening,
                         const std::optional<std::string>& error, theme::Color danger);
void load_people(mod::App& app);
// "Save & Close": nothing for a blank name; a refused address or a change
// the cache didn't take keeps the form with its sentence; otherwise queued,
// selected and closed.
void save_contact(mod::App& app);
// The contact actions, given the contact's name and addresses.
void email_contact(mod::App& app, const std::string& name, const std::vector<std::string>& emails);
void meeting_with(mod::App& app, const std::vector<std::string>& emails);
void recent_mail_from(mod::App& app, const std::vector<std::string>& emails);
// The action row under the card's name: "Email" only with an address.
void show_contact_actions(mod::App& app, const std::string& name,
                          const std::vector<std::string>& emails);
// Opens the editor on a contact (a copy; a directory entry's copy has no id).
void edit_contact(mod::App& app, model::Contact contact);

}  // namespace ui::calendar
