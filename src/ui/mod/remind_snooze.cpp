// Remind me: the pop-up request, saving reminders and moving messages into
// the Snoozed folder, the folder request and its answer, and bringing
// messages back by hand.
#include <algorithm>

#include "store/folders.hpp"
#include "store/snooze.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "ui/mod/remind.hpp"
#include "when/when.hpp"

namespace ui::remind_ui {

namespace {

constexpr const char* kDot = "  \xc2\xb7  ";

// Only folders the window has loaded count here. For one known to the store alone, snoozing asks
// the engine first and bringing back falls through to the inbox.
bool folder_loaded(const App& app, const std::string& folder_id) {
  return mod::find_any_folder(app, folder_id) != nullptr;
}

}  // namespace

void remind_selected(App& app, std::vector<std::string> ids) {
  if (ids.empty()) {
    mod::push_toast(app, "Select a message to set a reminder");
    return;
  }
  compose::WhenPopup popup;
  popup.message_ids = std::move(ids);
  app.remind.remind_popup = std::move(popup);
  if (app.host) app.host->request_repaint();
}

// Reads the list app.actions.list points to. When that is null, or nothing is selected or open,
// the ids stay empty and remind_selected shows its hint instead of the pop-up.
void remind_selection(App& app) {
  std::vector<std::string> ids;
  if (const mod::ListModel* list = app.actions.list) {
    ids.assign(list->selection.begin(), list->selection.end());
    if (ids.empty() && list->open_message) ids.push_back(*list->open_message);
  }
  remind_selected(app, std::move(ids));
}

bool remind_popup_open(const App& app) { return app.remind.remind_popup.has_value(); }

// Groups the messages by mailbox in the order the mailboxes first appear, then treats each group
// by itself: ids from mailboxes 1, 2, 1 give two groups, the first with two messages. One group
// can be snoozed at once while another waits for its folder.
void ensure_snoozed_folder(App& app, std::vector<std::string> ids, int64_t due) {
  const auto loaded = mod::loaded_headers(app);
  std::vector<std::pair<int64_t, std::vector<store::Message>>> groups;
  for (const auto& id : ids) {
    auto header = mod::resolve_header(app, loaded, id);
    if (!header) continue;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g.first == header->mailbox_id; });
    if (it == groups.end()) {
      groups.push_back({header->mailbox_id, {}});
      it = std::prev(groups.end());
    }
    it->second.push_back(std::move(*header));
  }
  for (auto& [mailbox, messages] : groups) {
    std::optional<std::string> folder;
    if (app.store) folder = store::find_snoozed_folder(*app.store, mailbox);
    if (folder && folder_loaded(app, *folder)) {
      snooze_messages(app, std::move(messages), due, *folder);
      continue;
    }
    auto& waiting = app.remind.snooze_requests;
    // Tested before this request joins the list, or it would find itself and no command would go
    // out. A second snooze for a mailbox already waiting is only appended, and the one answer
    // serves both.
    const bool asked = std::any_of(waiting.begin(), waiting.end(),
                                   [&](const auto& r) { return r.mailbox_id == mailbox; });
    if (!asked) mod::send_fast(app, engine::FastCommand::EnsureSnoozedFolder{mailbox});
    waiting.push_back({std::move(messages), mailbox, due});
    app.status = "Setting up the Snoozed folder\xe2\x80\xa6";
  }
}

// The reminder rows are written before the move, and a failed save returns early, so no message
// enters the Snoozed folder from here without its row.
void snooze_messages(App& app, std::vector<store::Message> messages, int64_t due,
                     const std::string& snoozed_folder) {
  if (!app.store || messages.empty()) return;
  for (const auto& m : messages) {
    if (auto saved = store::snooze_message(*app.store, m, due); !saved.ok()) {
      mod::push_error_toast(app, "Couldn't save the reminder: " + saved.error().full());
      return;
    }
  }
  const size_t undo_before = app.actions.undo_stack.size();
  std::vector<std::string> ids;
  for (const auto& m : messages) ids.push_back(m.id);
  mod::move_messages(app, std::move(ids), snoozed_folder, "Snoozed");
  const size_t undo_after = app.actions.undo_stack.size();
  // A longer stack shows that the move left an undo record. At kUndoRecords the size alone can't
  // show a new one, so a stack of that length counts as recorded too.
  const bool recorded = undo_after > undo_before || undo_after == mod::kUndoRecords;

  std::string text = messages.size() == 1 ? std::string("Reminder set")
                                          : std::to_string(messages.size()) + " reminders set";
  text += kDot;
  text += "back " + when::relative_label(due, app.host->wall_now());

  // Searched from the newest toast back, so the move's own toast takes the reminder text and keeps
  // its Undo. If no undo was recorded, the toast found could belong to an earlier action, so a
  // plain one is added instead.
  auto undoable = std::find_if(app.toasts.rbegin(), app.toasts.rend(),
                               [](const mod::Toast& t) { return t.undo; });
  if (undoable != app.toasts.rend() && recorded)
    undoable->text = std::move(text);
  else
    mod::push_toast(app, text);
  app.list_dirty = true;
}

// The mailbox's requests leave the waiting list on success and failure alike, so a later snooze
// there finds none waiting and asks the engine again.
void snoozed_folder_ready(App& app, const engine::EngineEvent::SnoozedFolderReady& ready) {
  std::vector<mod::SnoozeRequest> mine;
  auto& waiting = app.remind.snooze_requests;
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (it->mailbox_id == ready.mailbox_id) {
      mine.push_back(std::move(*it));
      it = waiting.erase(it);
    } else {
      ++it;
    }
  }
  // Waiting messages have neither a row nor a move yet, so on failure they simply stay where they
  // are.
  if (!ready.folder_id) {
    mod::push_error_toast(app, "Couldn't set the reminder: " +
                                   ready.error.value_or("The Snoozed folder couldn't be made."));
    return;
  }
  // The new folder must be among the loaded ones before messages move into it.
  mod::reload_mailboxes(app);
  app.status = "Reminder set.";
  for (auto& r : mine) snooze_messages(app, std::move(r.messages), r.due, *ready.folder_id);
}

// Each id needs a snooze row that hasn't woken yet. Without a store, or when the listing fails,
// there are no rows and the toast says nothing snoozed is selected.
void unsnooze_selected(App& app, std::vector<std::string> ids) {
  std::vector<store::SnoozedMessage> rows;
  if (app.store)
    if (auto listed = store::list_snoozed(*app.store); listed.ok()) rows = std::move(*listed);
  // Only the rows of messages that moved go: a message skipped here keeps
  // its reminder and still comes back when due.
  std::vector<std::string> moved;
  for (const auto& id : ids) {
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const auto& r) { return r.message_id == id && !r.woke; });
    if (row == rows.end()) continue;
    std::string dest;
    // The origin folder may no longer be loaded, in which case the inbox of the row's mailbox
    // stands in. With neither, the message is skipped.
    if (folder_loaded(app, row->origin_folder))
      dest = row->origin_folder;
    else if (const auto* inbox = mod::find_well_known_folder(app, row->mailbox_id, "inbox"))
      dest = inbox->id;
    else
      continue;
    // Moved one by one because each message can have its own destination.
    mod::move_messages(app, {id}, dest, "Back in the inbox");
    moved.push_back(id);
  }
  if (app.store && !moved.empty()) (void)store::unsnooze(*app.store, moved);
  if (moved.empty()) mod::push_toast(app, "Nothing snoozed is selected");
  app.list_dirty = true;
}

}  // namespace ui::remind_ui
