// The model of the one message list the window shows: its location, the
// headers loaded for it, the rows drawn from them, the selection and the
// open message, and the mailboxes, folders and smart folders every view
// reads. The window keeps one `ListModel` and calls these operations; what
// they ask of the workers goes through `ListEffects`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/list_source.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/mod/lists.hpp"

namespace ui::mod {

// The most headers one location loads.
inline constexpr int64_t kListLimit = 50000;
// The rows a list's first screen shows and a page beyond: a location opened
// in steps reads these first and the rest after, elsewhere.
inline constexpr int64_t kFirstPage = 200;

// The location shown before a search started.
struct SavedLocation {
  model::ListSource source;
  std::string title;
  std::optional<int64_t> mailbox;
};

// Split-inbox tabs of the current location: their keys in bar order and the
// classifier that gives each message its key. Absent: the list has no tabs.
struct SplitInbox {
  std::vector<std::string> tabs;
  std::function<std::string(const store::Message&)> classify;
};

struct ListModel {
  model::ListSource list_source{model::ListSource::Unified{"inbox"}};
  std::string list_title;
  std::optional<int64_t> current_mailbox;
  std::vector<store::Message> messages;  // newest first
  std::vector<ListRow> rows;
  bool unread_only = false;
  bool conversations = false;
  std::set<std::string, std::less<>> expanded_conversations;
  SnoozeMarks snoozed_marks;
  std::string split_tab;
  std::vector<std::pair<std::string, int64_t>> split_counts;
  std::vector<std::string> selection;  // in the order added
  std::optional<std::string> anchor;
  std::optional<std::string> open_message;
  std::optional<store::Message> open_header;
  std::optional<store::MessageBody> open_body;
  Clock::time_point opened_at{};
  // The open message the user marked unread: the read delay doesn't mark
  // it read again until it is opened anew.
  std::optional<std::string> kept_unread;
  std::optional<std::pair<std::string, std::string>> body_error;
  std::set<std::string, std::less<>> fetching_bodies;
  bool scroll_to_selection = false;
  std::optional<SavedLocation> saved_location;  // only while a search is shown
  std::string search_text;
  bool list_dirty = false;
  Clock::time_point last_list_reload{};
  // Numbers the list's loads, unique among all lists: the rest of a list
  // read elsewhere is taken only by the load it was read for.
  uint64_t load = 0;
  bool rest_pending = false;  // only the first page is loaded so far
  // The shown list is being read again elsewhere; it stays until that comes.
  bool refreshing = false;
  // Of the messages as last read, before tabs and sorting: a refresh that
  // reads the same has nothing new to show.
  uint64_t fingerprint = 0;

  std::vector<store::Mailbox> mailboxes;
  std::map<int64_t, std::vector<store::Folder>> folders;
  std::map<int64_t, std::string> mailbox_providers;
  std::vector<store::SmartFolder> smart_folders;
  std::map<std::string, int64_t> smart_folder_counts;
  std::vector<store::View> views;
  int64_t pending_count = 0;
  int64_t scheduled_count = 0;
  bool folders_dirty = false;
};

// What the list asks of the background workers.
class ListEffects {
 public:
  virtual ~ListEffects() = default;
  // Sync this one folder now.
  virtual void sync_folder(const std::string& folder_id) = 0;
  // Fetch the body of the opened message.
  virtual void fetch_body(const std::string& message_id) = 0;
  // Fetch these bodies ahead of need.
  virtual void prefetch_bodies(const std::vector<std::string>& message_ids) = 0;
};

// What the operations read besides the model: the cache, the workers, the
// clocks and the split-inbox tabs. The window fills it from its own fields.
struct ListContext {
  const store::Store& store;
  ListEffects& effects;
  std::function<Clock::time_point()> monotonic_now = [] { return Clock::now(); };
  // Unix seconds; the rows' date groups are taken against it.
  std::function<int64_t()> wall_now = [] { return store::unix_now(); };
  // Tabs for a location whose list is an Inbox; none when unset or when it
  // gives none.
  std::function<std::optional<SplitInbox>(const ListModel&)> split_inbox;
  // Provider display name of a mailbox with an IMAP or Vintrelay account.
  std::function<std::optional<std::string>(const store::Mailbox&)> provider_of;
  // Asks for the whole list of the model's location and load, read
  // elsewhere and handed to take_rest; false (or unset) when it can't, and
  // lists then load whole at once.
  std::function<bool(const ListModel&)> load_rest;
};

void open_location(ListModel& m, const ListContext& cx, model::ListSource source, std::string title,
                   std::optional<int64_t> mailbox);
void reload_message_list(ListModel& m, const ListContext& cx);
// The same in two steps where the context can load the rest: the first page
// now, the whole list when take_rest gets it.
void reload_in_steps(ListModel& m, const ListContext& cx);
// The whole list read again elsewhere while the shown one stays (at once
// where the context can't load it elsewhere).
void refresh_in_background(ListModel& m, const ListContext& cx);
// The whole list of load `load`: taken when no other load of the list came
// since and only its first page is in, or a refresh is awaited and brings
// something new; answers whether it was shown.
bool take_rest(ListModel& m, const ListContext& cx, uint64_t load,
               std::vector<store::Message> messages, uint64_t fingerprint);
// A read that found the list as shown, or couldn't read it: the list waits
// for nothing more.
void rest_settled(ListModel& m, uint64_t load);
// Tells lists apart by every field a row can show.
uint64_t list_fingerprint(const std::vector<store::Message>& messages);
void rebuild_list_rows(ListModel& m, const ListContext& cx);
void select_message(ListModel& m, const ListContext& cx, const std::string& id, bool force);
// Keyboard movement over the message rows; +-1,000,000 reach the ends.
void move_selection(ListModel& m, const ListContext& cx, int64_t step, bool extend);
// Mailboxes, folders, providers, the pending count, smart folders and views.
// The caller reloads the tags after it.
void reload_mailboxes(ListModel& m, const ListContext& cx);
void reload_smart_folders(ListModel& m, const ListContext& cx);

// What an action applies to: the selection, else the open message alone.
std::vector<std::string> selected_ids(const ListModel& m);
const store::Folder* find_folder(const ListModel& m, std::string_view folder_id);
// "Demo (offline), Gmail", or "no accounts" (startup/accounts.hpp). `m365`
// is whether the sign-in mode is Microsoft 365; `backend_kind` is the
// account backend's kind name.
std::string account_kinds_text(const ListModel& m, bool m365, std::string_view backend_kind);

}  // namespace ui::mod
