// What the mail, folder, tag and App actions keep in the window's state: the
// undo records, the requests they leave for dialogs and windows drawn
// elsewhere (permanent deletion, a folder name, the Tags page, the event
// editor, the Ask AI window, the update dialog), and the sign-in and rebuild
// marks. App holds one of these as `actions`.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/engine.hpp"
#include "engine/messages.hpp"
#include "settings/rules.hpp"
#include "settings/update.hpp"
#include "store/messages.hpp"
#include "ui/calendar/people.hpp"
#include "ui/calendar/tasks.hpp"
#include "ui/calendar/view.hpp"
#include "ui/compose/state.hpp"
#include "ui/mod/message_list.hpp"
#include "util/channel.hpp"

namespace ui::mod {

struct App;

// A mailbox with message ids of it: every action queues one change per group.
struct MailboxGroup {
  int64_t mailbox_id = 0;
  std::vector<std::string> ids;
  bool operator==(const MailboxGroup&) const = default;
};

// A moved message, kept by its cache row as well: once the move reaches the
// server it may go by a new id there (an IMAP account's new UID, a Graph or
// EWS id), which the replay writes over the old one in the cache.
struct UndoMessage {
  std::string id;
  std::optional<store::MessageRow> row;  // none when the cache couldn't say
  bool operator==(const UndoMessage&) const = default;
};
// Where moved messages came from, so that an undo can send them back.
struct UndoEntry {
  std::string folder_id;
  int64_t mailbox_id = 0;
  std::vector<UndoMessage> messages;
  bool operator==(const UndoEntry&) const = default;
};
struct UndoRecord {
  std::string verb;  // "Archived", "Deleted", "Moved", ...
  std::vector<UndoEntry> entries;
};
inline constexpr size_t kUndoRecords = 30;

// The folder-name dialog: a new top-level folder, a subfolder, or a rename.
struct FolderTarget {
  enum class Kind { TopLevel, Subfolder, Rename };
  Kind kind = Kind::TopLevel;
  std::string folder_id;  // the parent, or the folder renamed
  bool operator==(const FolderTarget&) const = default;
};
struct NewFolderDialog {
  std::string name;
  FolderTarget target;
  int64_t mailbox = 0;
  std::optional<std::string> error;
  bool busy = false;
};
// A folder waiting for the "Delete folder?" confirmation.
struct DeleteFolderRequest {
  std::string id;
  std::string name;
  int64_t total = 0;
};

// A running Microsoft 365 sign-in, as the sign-in window shows it; the App
// holds none while no sign-in runs.
struct SignInProgress {
  struct Starting {
    bool operator==(const Starting&) const = default;
  };
  struct Browser {
    std::string url;  // the sign-in page opened in the browser
    bool operator==(const Browser&) const = default;
  };
  struct Code {
    std::string user_code;
    std::string verification_uri;
    bool operator==(const Code&) const = default;
  };
  struct AdminApproval {
    std::string link;
    std::string details;
    bool operator==(const AdminApproval&) const = default;
  };
  std::variant<Starting, Browser, Code, AdminApproval> form;
  bool operator==(const SignInProgress&) const = default;
};

// The Settings window's Tags page (drawn by src/ui/tags_ui), kept while the
// window lives so a typed name or an open rename survives a change of tab.
struct TagsPageState {
  std::string new_name;
  int32_t new_color = 0;
  struct Rename {
    std::string name;  // the tag's full name
    std::string text;
  };
  std::optional<Rename> rename;
  struct Deletion {
    std::string name;
    int64_t count = 0;
    bool remove_from_messages = false;
  };
  // Waits for the "Delete tag?" confirmation.
  std::optional<Deletion> pending_delete;
  std::optional<std::string> error;
  // Message counts per full name, and the generations they were counted at.
  std::map<std::string, int64_t> counts;
  std::optional<std::pair<uint64_t, uint64_t>> counted_at;
};

struct ActionState {
  // The message list the actions read (its headers, selection and open
  // message); the window points it at the live list.
  ListModel* list = nullptr;
  // Opens a message after the open one was removed; without it the list's
  // selection fields are set directly.
  std::function<void(App&, const std::string& id)> select_message;
  // Marks every mail pane's saved list stale, so each reloads when focused.
  std::function<void(App&)> mark_panes_stale;
  bool calendar_dirty = false, tasks_dirty = false, people_dirty = false;

  std::deque<UndoRecord> undo_stack;  // oldest first
  std::optional<std::vector<MailboxGroup>> confirm_delete;

  std::vector<compose::ComposeState> compose_windows;
  uint64_t next_compose_id = 1;

  std::optional<NewFolderDialog> new_folder;
  std::optional<DeleteFolderRequest> delete_folder;
  std::vector<std::string> favorites;

  std::vector<settings::Tag> tags;
  std::map<std::string, int64_t> tag_unread;
  // Unread messages by lower-cased category, as last counted: a change of
  // the tag list alone maps its tags onto these without reading the cache.
  std::map<std::string, int64_t, std::less<>> unread_by_category;
  TagsPageState tags_page;

  calendar::CalendarView calendar;
  calendar::TasksView tasks;
  calendar::PeopleView people;

  std::optional<std::string> sign_in_error;
  std::optional<SignInProgress> sign_in_progress;
  // A sign-in begun from the demo data reports here, not through the
  // engine, which has no Microsoft 365 client then (ui/mod/demo_sign_in.hpp).
  std::optional<util::Receiver<engine::EngineEvent>> demo_sign_in;
  // Runs such a sign-in on its thread; empty: the real sign-in job.
  std::function<void(const engine::SignInRequest&)> sign_in_runner;
  bool rebuild_requested = false;
  // Starts the workers of this state again after they were stopped; set by
  // start-up, replaced by tests.
  std::function<util::Status(App&)> restart_workers;

  bool ask_open = false, ask_focus_pending = false;
  std::map<std::string, std::optional<std::string>, std::less<>> unsubscribe_links;
};

}  // namespace ui::mod
