/*
 * Turns a list location into stored messages, drawn rows, a selection and an open message, all
 * kept in one ListModel. Messages that are to be shown pass through show_loaded, which filters,
 * marks, sorts and builds the rows in a fixed order, then settles the open message and the
 * selection. A list can arrive in two steps: each read takes a new load number, cx.load_rest is
 * asked for the whole list, and take_rest accepts the answer only while that number is current.
 * Rows refer to messages by index, so a change to the messages has to be followed by
 * rebuild_list_rows.
 */
#include "ui/mod/message_list.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "startup/accounts.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "store/smart_folders.hpp"
#include "store/snooze.hpp"
#include "ui/mod/format.hpp"
#include "util/thread.hpp"

namespace ui::mod {

namespace {

template <class Kind>
bool is(const model::ListSource& s) {
  return std::holds_alternative<Kind>(s.value);
}

// Asked by both the sorting and the date headings, so the lists that move woken messages to the
// top are the same ones whose headings are told about reminders.
bool groups_reminders(const model::ListSource& s) {
  return is<model::ListSource::Folder>(s) || is<model::ListSource::Unified>(s);
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::optional<size_t> position_of(const std::vector<std::string>& ids, std::string_view id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<size_t>(it - ids.begin());
}

// The result points into the vector and is valid only until that vector changes; select_message
// also relies on this to work out the message's index.
const store::Message* find_loaded(const std::vector<store::Message>& messages,
                                  std::string_view id) {
  for (const auto& msg : messages) {
    if (msg.id == id) return &msg;
  }
  return nullptr;
}

// A folder location is looked up in m.folders, so a folder that isn't loaded there counts as no
// inbox and gets no tabs.
bool shows_an_inbox(const ListModel& m) {
  if (const auto* u = std::get_if<model::ListSource::Unified>(&m.list_source.value)) {
    return u->well_known == "inbox";
  }
  if (const auto* f = std::get_if<model::ListSource::Folder>(&m.list_source.value)) {
    const store::Folder* folder = find_folder(m, f->id);
    return folder && folder->well_known == "inbox";
  }
  return false;
}

void apply_split_tabs(ListModel& m, const ListContext& cx) {
  m.split_counts.clear();
  std::optional<SplitInbox> split;
  if (cx.split_inbox && shows_an_inbox(m)) split = cx.split_inbox(m);
  if (!split || split->tabs.empty() || !split->classify) {
    m.split_tab.clear();
    return;
  }
  std::vector<std::string> keys;
  keys.reserve(m.messages.size());
  // keys[i] belongs to messages[i]; the counting and the filtering below both depend on the two
  // staying parallel.
  for (const auto& msg : m.messages) keys.push_back(split->classify(msg));
  // Counted before the filter, over the whole list, so the other tabs keep their numbers while one
  // tab is shown.
  m.split_counts = split_tab_unread_counts(split->tabs, m.messages, keys);
  if (m.split_tab.empty()) return;
  const bool known = std::any_of(m.split_counts.begin(), m.split_counts.end(),
                                 [&](const auto& c) { return c.first == m.split_tab; });
  if (known) {
    m.messages = retain_split_tab(m.messages, keys, m.split_tab);
  } else {
    // A selected tab that the counts don't have is dropped, which leaves the whole list shown
    // instead of filtering by a key that no longer exists.
    m.split_tab.clear();
  }
}

// Rebuilds the marks from the stored snoozes and refreshes scheduled_count on the way. When the
// snoozes can't be read the marks stay empty, and a failed count of scheduled sends shows as 0.
void mark_snoozed(ListModel& m, const ListContext& cx) {
  m.snoozed_marks.clear();
  auto scheduled = store::count_scheduled_sends(cx.store);
  m.scheduled_count = scheduled.ok() ? *scheduled : 0;
  std::set<std::string, std::less<>> snoozed_folders;
  for (const auto& mb : m.mailboxes) {
    if (auto f = store::find_snoozed_folder(cx.store, mb.id)) snoozed_folders.insert(*f);
  }
  auto rows = store::list_snoozed(cx.store);
  if (!rows.ok()) return;
  for (const auto& row : *rows) {
    bool mark = row.woke.has_value();
    if (!mark) {
      // Runs after the tab filter, so "not loaded" covers messages of another tab as well as those
      // of other locations; their waiting snoozes keep the mark.
      const store::Message* msg = find_loaded(m.messages, row.message_id);
      // A waiting snooze of a message back in an ordinary folder is stale.
      mark = msg == nullptr || snoozed_folders.count(msg->folder_id) > 0;
    }
    if (mark) m.snoozed_marks[row.message_id] = SnoozeMark{row.due, row.woke};
  }
}

// 0 stands for a message that hasn't woken, which puts it after every woken one in the descending
// sort below.
int64_t woke_time(const ListModel& m, const store::Message& msg) {
  auto it = m.snoozed_marks.find(msg.id);
  return it != m.snoozed_marks.end() && it->second.woke ? *it->second.woke : 0;
}

void sort_reminders_first(ListModel& m) {
  if (!groups_reminders(m.list_source)) return;
  const bool any = std::any_of(m.messages.begin(), m.messages.end(),
                               [&](const auto& msg) { return woke_time(m, msg) != 0; });
  if (!any) return;
  // Has to be stable: with woke times 0, 50, 0, 90 the order becomes 90, 50, and then the two
  // zeros as they stood, newest first.
  std::stable_sort(m.messages.begin(), m.messages.end(),
                   [&](const auto& a, const auto& b) { return woke_time(m, a) > woke_time(m, b); });
}

}  // namespace

void open_location(ListModel& m, const ListContext& cx, model::ListSource source, std::string title,
                   std::optional<int64_t> mailbox) {
  // `f` points into `source`, so its id is used up here, before `source` is moved into the model.
  if (const auto* f = std::get_if<model::ListSource::Folder>(&source.value)) {
    cx.effects.sync_folder(f->id);
    (void)store::set_setting(cx.store, "last_folder", f->id);
  }
  m.list_source = std::move(source);
  m.list_title = std::move(title);
  m.current_mailbox = mailbox;
  m.selection.clear();
  m.anchor.reset();
  m.search_text.clear();
  m.saved_location.reset();
  reload_in_steps(m, cx);
  auto ids = list_row_ids(m.rows, m.messages);
  if (ids.empty()) {
    m.open_message.reset();
    m.open_header.reset();
    m.open_body.reset();
    return;
  }
  // The first row is selected even when the previously open message is listed here too;
  // show_loaded by itself would have kept that one open.
  select_message(m, cx, ids.front(), false);
}

namespace {

// Counting starts at 1, so the 0 of a model that has never loaded is not handed out as a load
// number.
uint64_t next_load() {
  static std::atomic<uint64_t> loads{0};
  return ++loads;
}

// Freeing a list of tens of thousands of messages takes longer than reading
// a search's first page: a long one is let go on a thread of its own.
void drop_elsewhere(std::vector<store::Message> old) {
  constexpr size_t kLong = 5000;
  // A short list is simply freed here, as the parameter goes out of scope.
  if (old.size() < kLong) return;
  (void)util::spawn_named("list free", [old = std::move(old)]() mutable { old = {}; });
}

// Shows the messages read for the list's location, newest first, and what
// hangs on them.
void show_loaded(ListModel& m, const ListContext& cx, std::vector<store::Message> messages,
                 uint64_t fingerprint) {
  m.fingerprint = fingerprint;
  std::optional<size_t> open_pos;
  // The old rows index the old messages, so the open message's position must be taken before the
  // messages are replaced.
  if (m.open_message) open_pos = list_row_position(m.rows, m.messages, *m.open_message);
  drop_elsewhere(std::exchange(m.messages, std::move(messages)));

  // Order matters: the filter shrinks the messages, the marks say which have woken, the sort reads
  // those marks, and the rows store indexes into the sorted result.
  apply_split_tabs(m, cx);
  mark_snoozed(m, cx);
  sort_reminders_first(m);
  rebuild_list_rows(m, cx);

  if (m.open_message) {
    if (const store::Message* msg = find_loaded(m.messages, *m.open_message)) {
      m.open_header = *msg;
    } else {
      // Still cached (archived elsewhere, say): it stays open as it is.
      auto cached = store::get_message(cx.store, *m.open_message);
      if (!cached.ok() || !cached->has_value()) {
        m.open_message.reset();
        m.open_header.reset();
        m.open_body.reset();
      }
    }
  }

  // Ids that aren't loaded any more leave the selection, including those the split tab filtered
  // out, so actions on the selection don't reach messages the list doesn't hold.
  std::erase_if(m.selection,
                [&](const std::string& id) { return find_loaded(m.messages, id) == nullptr; });
  m.list_dirty = false;
  m.last_list_reload = cx.monotonic_now();

  // While a search is shown (saved_location is set) nothing is opened unasked.
  if (m.open_message || !m.selection.empty() || m.saved_location) return;
  auto ids = list_row_ids(m.rows, m.messages);
  if (ids.empty()) return;
  // The row that took the vanished message's place is opened: position 4 stays 4 in a list of ten,
  // but becomes 2 when three rows are left.
  const size_t at = open_pos ? std::min(*open_pos, ids.size() - 1) : 0;
  select_message(m, cx, ids[at], false);
}

// The new load number makes any answer still under way for an earlier load unacceptable to
// take_rest, so both waiting flags can be cleared. A failed read gives an empty list.
std::vector<store::Message> read_list(ListModel& m, const ListContext& cx, int64_t limit) {
  m.load = next_load();
  m.rest_pending = false;
  m.refreshing = false;
  auto listed = store::list_messages(cx.store, m.list_source, m.unread_only, limit);
  return listed.ok() ? std::move(listed).value() : std::vector<store::Message>{};
}

void show_read(ListModel& m, const ListContext& cx, std::vector<store::Message> messages) {
  // Taken before show_loaded filters and sorts, so that it can be compared with the fingerprint of
  // a later read.
  const uint64_t fingerprint = list_fingerprint(messages);
  show_loaded(m, cx, std::move(messages), fingerprint);
}

// For example, "ab" then "c" and "a" then "bc" feed in the same bytes, but differ through their
// lengths.
void mix(uint64_t& h, std::string_view bytes) {
  // FNV-1a, with the length so that neighbouring fields can't trade bytes.
  for (const unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  h = (h ^ bytes.size()) * 0x100000001b3ULL;
}

void mix(uint64_t& h, int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ULL; }

}  // namespace

uint64_t list_fingerprint(const std::vector<store::Message>& messages) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto& msg : messages) {
    for (std::string_view s : {std::string_view(msg.id), std::string_view(msg.folder_id),
                               std::string_view(msg.conversation_id), std::string_view(msg.subject),
                               std::string_view(msg.from_name), std::string_view(msg.from_addr),
                               std::string_view(msg.preview)})
      mix(h, s);
    for (const auto* people : {&msg.to, &msg.cc}) {
      // Without the counts, moving a recipient from `to` to `cc` could leave the sequence of mixed
      // values unchanged.
      mix(h, static_cast<int64_t>(people->size()));
      for (const auto& r : *people) {
        mix(h, r.name);
        mix(h, r.address);
      }
    }
    mix(h, static_cast<int64_t>(msg.categories.size()));
    for (const auto& c : msg.categories) mix(h, c);
    for (int64_t v : {msg.mailbox_id, msg.received, int64_t{msg.is_read},
                      static_cast<int64_t>(msg.flag), static_cast<int64_t>(msg.importance),
                      int64_t{msg.has_attachments}, int64_t{msg.is_draft}})
      mix(h, v);
  }
  return h;
}

void reload_message_list(ListModel& m, const ListContext& cx) {
  show_read(m, cx, read_list(m, cx, kListLimit));
}

void reload_in_steps(ListModel& m, const ListContext& cx) {
  if (!cx.load_rest) return reload_message_list(m, cx);
  auto first = read_list(m, cx, kFirstPage);
  // A full page of 200 may have more behind it; 199 messages are already the whole list.
  const bool more = static_cast<int64_t>(first.size()) >= kFirstPage;
  show_read(m, cx, std::move(first));
  // Set only after read_list, which clears the flag. If the context declines to load the rest, the
  // whole list is read here at once, so the list isn't left cut off at its first page.
  if (more && !(m.rest_pending = cx.load_rest(m))) reload_message_list(m, cx);
}

void refresh_in_background(ListModel& m, const ListContext& cx) {
  if (!cx.load_rest) return reload_message_list(m, cx);
  // An answer to an earlier request is refused from here on. rest_pending keeps its value: if only
  // the first page is in, take_rest must still show what comes, whatever its fingerprint.
  m.load = next_load();
  m.refreshing = true;
  if (!cx.load_rest(m)) reload_message_list(m, cx);
}

bool take_rest(ListModel& m, const ListContext& cx, uint64_t load,
               std::vector<store::Message> messages, uint64_t fingerprint) {
  // Refuses an answer nobody waits for, or one read for a load that has since been replaced,
  // perhaps by another location.
  if (!(m.rest_pending || m.refreshing) || load != m.load) return false;
  const bool whole_shown = !m.rest_pending;
  m.rest_pending = false;
  m.refreshing = false;
  if (whole_shown && fingerprint == m.fingerprint) return false;
  show_loaded(m, cx, std::move(messages), fingerprint);
  return true;
}

void rest_settled(ListModel& m, uint64_t load) {
  // A late answer to an older load must not end the wait for the current one.
  if (load != m.load) return;
  m.rest_pending = false;
  m.refreshing = false;
}

void rebuild_list_rows(ListModel& m, const ListContext& cx) {
  const std::tm today = local_date(cx.wall_now());
  const bool reminders = groups_reminders(m.list_source);
  std::vector<ListRow> rows;
  std::string heading;
  auto heading_for = [&](const store::Message& msg) {
    add_date_heading(rows, heading, msg, today, reminders, m.snoozed_marks);
  };
  // Search results stay flat, one row per message, even with conversations switched on.
  if (m.conversations && !is<model::ListSource::Search>(m.list_source)) {
    // The keys are views of the ids inside m.messages, which must stay unchanged while the groups
    // are in use.
    std::map<std::string_view, std::vector<size_t>> groups;
    for (size_t i = 0; i < m.messages.size(); ++i) {
      const auto& conv = m.messages[i].conversation_id;
      // Messages without a conversation id are kept out of the groups; otherwise they would all
      // fold into one conversation.
      if (!conv.empty()) groups[conv].push_back(i);
    }
    for (size_t i = 0; i < m.messages.size(); ++i) {
      const auto& msg = m.messages[i];
      if (msg.conversation_id.empty()) {
        heading_for(msg);
        rows.push_back(MessageRow{i, false});
        continue;
      }
      const auto& group = groups[msg.conversation_id];
      // A conversation stands where its first listed message does, and its later ones are skipped.
      // With messages A, B, A and A expanded, the rows are the conversation A at index 0, message
      // 2, then message 1.
      if (group.front() != i) continue;
      heading_for(msg);
      if (group.size() == 1) {
        rows.push_back(MessageRow{i, false});
        continue;
      }
      const bool expanded = m.expanded_conversations.count(msg.conversation_id) > 0;
      rows.push_back(ConversationRow{msg.conversation_id, group.size(), expanded, i});
      if (expanded) {
        // Starts at 1 because the conversation row already stands for the group's first message.
        for (size_t k = 1; k < group.size(); ++k) rows.push_back(MessageRow{group[k], true});
      }
    }
  } else {
    for (size_t i = 0; i < m.messages.size(); ++i) {
      heading_for(m.messages[i]);
      rows.push_back(MessageRow{i, false});
    }
  }
  m.rows = std::move(rows);
}

void select_message(ListModel& m, const ListContext& cx, const std::string& id, bool force) {
  // Without `force`, a multiple selection that already holds the message survives; with it, the
  // selection shrinks to this one message.
  if (force || !contains(m.selection, id)) m.selection = {id};
  m.anchor = id;
  // Selecting the message that is already open changes only the selection and the anchor; its body
  // isn't read or fetched again.
  if (m.open_message == id) return;
  m.open_message = id;
  m.opened_at = cx.monotonic_now();
  m.kept_unread.reset();

  m.open_header.reset();
  if (const store::Message* msg = find_loaded(m.messages, id)) {
    m.open_header = *msg;
  } else if (auto cached = store::get_message(cx.store, id); cached.ok()) {
    m.open_header = *cached;
  }
  auto body = store::get_body(cx.store, id);
  m.open_body = body.ok() ? *body : std::nullopt;
  m.body_error.reset();
  // fetching_bodies keeps a body from being requested twice while its fetch is under way.
  if (!m.open_body && !m.fetching_bodies.count(id)) {
    m.fetching_bodies.insert(id);
    cx.effects.fetch_body(id);
  }

  // Bodies around the opened one, so moving with the keyboard finds them.
  const store::Message* at = find_loaded(m.messages, id);
  if (!at) return;
  const size_t p = static_cast<size_t>(at - m.messages.data());
  // At most three messages before and seven after: index 10 covers 7 to 17, index 1 covers 0 to 8.
  const size_t from = p >= 3 ? p - 3 : 0;
  const size_t to = std::min(m.messages.size(), p + 8);
  std::vector<std::string> ahead;
  for (size_t i = from; i < to; ++i) {
    const auto& other = m.messages[i].id;
    if (other != id && !m.fetching_bodies.count(other)) ahead.push_back(other);
  }
  if (!ahead.empty()) cx.effects.prefetch_bodies(ahead);
}

void move_selection(ListModel& m, const ListContext& cx, int64_t step, bool extend) {
  auto ids = list_row_ids(m.rows, m.messages);
  if (ids.empty()) return;
  size_t target = 0;
  if (m.open_message) {
    // An open message that isn't listed (still cached, moved elsewhere)
    // gives the first row whatever the step.
    if (auto pos = position_of(ids, *m.open_message)) {
      const int64_t last = static_cast<int64_t>(ids.size()) - 1;
      // The step is limited before the addition, so huge steps can't overflow. With five rows,
      // position 2 and a step of 1,000,000, it becomes 4, the sum 6, and the target the last row,
      // 4.
      const int64_t want = static_cast<int64_t>(*pos) + std::clamp<int64_t>(step, -last, last);
      target = static_cast<size_t>(std::clamp<int64_t>(want, 0, last));
    }
  }
  const std::string id = ids[target];
  if (extend) {
    auto anchor = m.anchor;
    // Added first, so that select_message finds the id in the selection and leaves the rest of it
    // alone. The anchor it overwrites is then put back, keeping the start of the extended range.
    if (!contains(m.selection, id)) m.selection.push_back(id);
    select_message(m, cx, id, false);
    m.anchor = std::move(anchor);
  } else {
    select_message(m, cx, id, true);
  }
  m.scroll_to_selection = true;
}

// Replaces the folder and provider maps completely, so entries of removed mailboxes don't linger.
// Pointers from find_folder are invalid afterwards. A mailbox whose folders can't be read keeps an
// empty entry.
void reload_mailboxes(ListModel& m, const ListContext& cx) {
  auto mailboxes = store::list_mailboxes(cx.store);
  m.mailboxes = mailboxes.ok() ? std::move(mailboxes).value() : std::vector<store::Mailbox>{};
  m.mailbox_providers.clear();
  m.folders.clear();
  for (const auto& mb : m.mailboxes) {
    if (cx.provider_of) {
      if (auto name = cx.provider_of(mb)) m.mailbox_providers[mb.id] = *name;
    }
    auto folders = store::folders_of_mailbox(cx.store, mb.id);
    m.folders[mb.id] = folders.ok() ? std::move(folders).value() : std::vector<store::Folder>{};
  }
  m.pending_count = store::count_pending_ops(cx.store);
  m.folders_dirty = false;
  reload_smart_folders(m, cx);
  m.views = store::load_views(cx.store);
}

void reload_smart_folders(ListModel& m, const ListContext& cx) {
  m.smart_folders = store::load_smart_folders(cx.store);
  m.smart_folder_counts.clear();
  for (const auto& sf : m.smart_folders) {
    auto n = store::count_messages(cx.store, sf.query, true);
    // A smart folder whose count fails has no entry at all, which differs from a count of 0.
    if (n.ok()) m.smart_folder_counts[sf.id] = *n;
  }
}

std::vector<std::string> selected_ids(const ListModel& m) {
  if (!m.selection.empty()) return m.selection;
  if (m.open_message) return {*m.open_message};
  return {};
}

// Null when no loaded mailbox has the folder. The pointer refers into m.folders and lasts only
// until those are reloaded.
const store::Folder* find_folder(const ListModel& m, std::string_view folder_id) {
  for (const auto& [mailbox, folders] : m.folders) {
    for (const auto& f : folders) {
      if (f.id == folder_id) return &f;
    }
  }
  return nullptr;
}

std::string account_kinds_text(const ListModel& m, bool m365, std::string_view backend_kind) {
  return accounts_in_use_text(m.mailboxes, m.mailbox_providers, m365, backend_kind);
}

}  // namespace ui::mod
