// Mail actions: the change queue's one entry, grouping by mailbox, delete,
// archive, move and undo, flags, read state, replies and compose windows.
#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "nlohmann/json.hpp"
#include "signatures/signatures.hpp"
#include "store/bodies.hpp"
#include "store/changes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "ui/assist/assist.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::mod {

namespace {

// Setting that holds a JSON array of message ids whose "Replying" category this app added.
// mark_replying keeps it up to date, and clear_stale_replying_marks empties it at start.
constexpr std::string_view kReplyingMarksKey = "replying_marks";

std::string plural_s(size_t n) { return n == 1 ? "" : "s"; }

// The quoted or drafted text of a message: its cached body's plain text,
// else its preview.
std::string message_text(App& app, const store::Message& message) {
  // A failed read and a body that isn't cached are treated alike: both fall through to the
  // preview. Callers get a string either way, though it may be empty.
  if (app.store)
    if (auto body = store::get_body(*app.store, message.id); body.ok() && *body)
      return (*body)->text;
  return message.preview;
}

}  // namespace

// The pointer leads into the list model's own messages, so it must not be kept past a change of
// that list. Null means only that the list doesn't hold the id; the cache may still have it.
const store::Message* LoadedHeaders::find(std::string_view id) const {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : it->second;
}

// Indexes the live list by id with pointers instead of copies, so one action can look up many ids
// without scanning the list each time. With no list the index is empty and resolve_header goes to
// the cache for everything. If an id appears twice, emplace keeps the first.
LoadedHeaders loaded_headers(const App& app) {
  LoadedHeaders out;
  if (const ListModel* list = app.actions.list)
    for (const auto& m : list->messages) out.by_id.emplace(m.id, &m);
  return out;
}

// Returns a copy, so the result outlives a reload of the list. The loaded list is asked first,
// which saves a store read. No store, a failed read and an unknown id all give nullopt.
std::optional<store::Message> resolve_header(const App& app, const LoadedHeaders& loaded,
                                             const std::string& id) {
  if (const auto* m = loaded.find(id)) return *m;
  if (!app.store) return std::nullopt;
  auto got = store::get_message(*app.store, id);
  if (!got.ok() || !*got) return std::nullopt;
  return std::move(**got);
}

// Missing, unreadable and wrongly shaped settings all come back as an empty list, so callers need
// no error path. Entries that aren't strings are dropped: ["a", 3, "b"] gives a and b.
std::vector<std::string> read_id_list_setting(const App& app, std::string_view key) {
  std::vector<std::string> ids;
  if (!app.store) return ids;
  const auto text = store::get_setting(*app.store, key);
  if (!text) return ids;
  // The false argument turns parse exceptions off. Bad text yields a discarded value, which then
  // fails the is_array test below.
  const auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return ids;
  for (const auto& v : parsed)
    if (v.is_string()) ids.push_back(v.get<std::string>());
  return ids;
}

// Points into app.mailboxes, so use the result before that vector changes. Null for an unknown id.
const store::Mailbox* find_mailbox(const App& app, int64_t mailbox_id) {
  for (const auto& m : app.mailboxes)
    if (m.id == mailbox_id) return &m;
  return nullptr;
}

// Looks through the folders of every mailbox by id alone. Callers that care which mailbox owns the
// folder must compare its mailbox_id, as move_messages does.
const store::Folder* find_any_folder(const App& app, std::string_view folder_id) {
  for (const auto& [mailbox, folders] : app.folders)
    for (const auto& f : folders)
      if (f.id == folder_id) return &f;
  return nullptr;
}

// Without an engine the command is dropped. A queued change isn't lost by that, since it already
// sits in the store.
void send_fast(App& app, engine::FastCommand::Variant command) {
  if (app.engine) app.engine->fast.send(engine::FastCommand{std::move(command)});
}

// Sets the flags on App and on the list model, because each keeps its own pair. The reloading
// happens later, wherever the flags are read, so calling this repeatedly within one action costs
// little.
void mark_views_dirty(App& app) {
  app.list_dirty = true;
  app.folders_dirty = true;
  if (app.actions.list) {
    app.actions.list->list_dirty = true;
    app.actions.list->folders_dirty = true;
  }
  if (app.actions.mark_panes_stale) app.actions.mark_panes_stale(app);
  app.actions.calendar_dirty = true;
  app.actions.tasks_dirty = true;
  app.actions.people_dirty = true;
}

// Applies one change to the cache and queues it for the server, but neither wakes the engine nor
// marks views. The caller must follow up with announce_queued_changes, once for a whole batch and
// after any transaction of its own has committed.
util::Result<int64_t> apply_and_queue_quietly(App& app, int64_t mailbox_id, const model::Op& op,
                                              bool* applied) {
  // Cleared first, so that every early return reports false.
  if (applied) *applied = false;
  // The one failure here that returns without a toast.
  if (!app.store) return util::Error("The cache isn't open.");
  // One transaction: a change the queue refused leaves the cache as it was,
  // rather than being undone unseen by the next sync.
  store::ChangeStep failed = store::ChangeStep::Apply;
  auto queued = store::apply_and_queue(*app.store, mailbox_id, op, &failed);
  if (!queued.ok()) {
    // The failed step tells which half refused the change. The user is told here, which is why
    // many callers discard the returned error.
    push_error_toast(app, (failed == store::ChangeStep::Apply ? "Local update failed: "
                                                              : "Couldn't queue change: ") +
                              queued.error().full());
    return std::move(queued).error();
  }
  if (applied) *applied = true;
  return queued->pending_id;
}

// Wakes the replay, then reads the pending count back from the store instead of adding to the old
// one, so it stays right when a batch queued many changes. App and the list model each show their
// own copy of the count.
void announce_queued_changes(App& app) {
  send_fast(app, engine::FastCommand::ReplayQueue{});
  if (app.store) app.pending_count = store::count_pending_ops(*app.store);
  if (app.actions.list) app.actions.list->pending_count = app.pending_count;
  mark_views_dirty(app);
}

// The usual way to queue a single change: apply, queue and announce in one call. Code that queues
// many changes inside one transaction uses the two halves separately.
util::Result<int64_t> queue_op(App& app, int64_t mailbox_id, const model::Op& op) {
  bool applied = false;
  auto queued = apply_and_queue_quietly(app, mailbox_id, op, &applied);
  // Nothing changed when the local apply failed: no wake, no reloads.
  if (applied) announce_queued_changes(app);
  return queued;
}

// Splits ids by mailbox, since a queued change belongs to exactly one. Groups appear in the order
// their mailbox is first met, and ids keep their order within a group: a and c of mailbox 1 with b
// of mailbox 2, given as a, b, c, become {1: a, c} and {2: b}.
std::vector<MailboxGroup> selected_messages(App& app, std::vector<std::string> ids) {
  const auto loaded = loaded_headers(app);
  std::vector<MailboxGroup> groups;
  for (auto& id : ids) {
    int64_t mailbox = 0;
    if (const auto* m = loaded.find(id)) {
      mailbox = m->mailbox_id;
    } else if (auto header = resolve_header(app, loaded, id)) {
      mailbox = header->mailbox_id;
    } else {
      // An id found neither in the list nor in the cache has no known mailbox to queue against, so
      // it is left out.
      continue;
    }
    auto it = std::find_if(groups.begin(), groups.end(),
                           [mailbox](const MailboxGroup& g) { return g.mailbox_id == mailbox; });
    if (it == groups.end()) {
      groups.push_back({mailbox, {}});
      // push_back may have reallocated the vector, so the iterator is taken again.
      it = std::prev(groups.end());
    }
    it->ids.push_back(std::move(id));
  }
  return groups;
}

// Picks the message to open once the open one is gone: the next surviving row below it, else the
// nearest above. It reads the rows as they are now, so call it before the change is queued. With
// rows a, b, c, d and b open, removing b and c opens d; removing b, c and d opens a.
void select_after_removal(App& app, const std::vector<std::string>& removed) {
  ListModel* list = app.actions.list;
  if (!list || !list->open_message) return;
  // Views into `removed`, which must stay unchanged until the search below is over.
  const std::unordered_set<std::string_view> gone(removed.begin(), removed.end());
  // When the open message survives, the user's selection is left as it is.
  if (!gone.count(*list->open_message)) return;
  const auto ids = list_row_ids(list->rows, list->messages);
  // Stays 0 when the open message has no row, so the search then starts at the top.
  size_t at = 0;
  if (auto it = std::find(ids.begin(), ids.end(), *list->open_message); it != ids.end())
    at = static_cast<size_t>(it - ids.begin());
  list->selection.clear();
  std::optional<std::string> next;
  for (size_t i = at; i < ids.size() && !next; ++i)
    if (!gone.count(ids[i])) next = ids[i];
  // Runs only if nothing below survived. The decrement sits in the condition, so the first row
  // tested is the one just above `at` and the unsigned index never wraps inside the body.
  for (size_t i = std::min(at, ids.size()); i-- > 0 && !next;)
    if (!gone.count(ids[i])) next = ids[i];
  if (next) {
    if (app.actions.select_message) {
      app.actions.select_message(app, *next);
    } else {
      list->selection = {*next};
      list->open_message = *next;
      const auto loaded = loaded_headers(app);
      list->open_header = resolve_header(app, loaded, *next);
      // Drops the removed message's body, which would otherwise stay beside the new header.
      list->open_body.reset();
    }
  } else {
    list->open_message.reset();
    list->open_header.reset();
    list->open_body.reset();
  }
  list->scroll_to_selection = true;
}

// Finds a folder by its role in one mailbox. Null covers both a mailbox with no loaded folders and
// one without that role, so callers must handle the absence.
const store::Folder* find_well_known_folder(const App& app, int64_t mailbox_id,
                                            std::string_view well_known) {
  auto it = app.folders.find(mailbox_id);
  if (it == app.folders.end()) return nullptr;
  for (const auto& f : it->second)
    if (f.well_known && *f.well_known == well_known) return &f;
  return nullptr;
}

// Best effort: a failed write is ignored, and without a store nothing happens.
void save_setting(App& app, std::string_view key, std::string_view value) {
  if (app.store) (void)store::set_setting(*app.store, key, value);
}

// Works mailbox by mailbox, as each has its own Deleted Items. What can be moved there goes at
// once through move_messages and can be undone; what must go for good is only collected in
// confirm_delete, and delete_permanently queues it.
void delete_selected(App& app, std::vector<std::string> ids, bool permanent) {
  // An lvalue of the same type for the conditional below, so that `loaded` binds to the list's
  // messages without copying them.
  static const std::vector<store::Message> kNone;
  const auto& loaded = app.actions.list ? app.actions.list->messages : kNone;
  std::vector<MailboxGroup> for_good;
  std::vector<std::string> to_move;
  for (auto& group : selected_messages(app, std::move(ids))) {
    // Stays empty when the mailbox has no such folder, and then nothing of this group is moved.
    std::optional<std::string> deleted_items;
    if (const auto* f = find_well_known_folder(app, group.mailbox_id, "deleteditems"))
      deleted_items = f->id;
    auto parts = partition_for_delete(group.ids, permanent, deleted_items, loaded);
    if (!parts.delete_for_good.empty())
      for_good.push_back({group.mailbox_id, std::move(parts.delete_for_good)});
    if (deleted_items && !parts.to_deleted_items.empty())
      move_messages(app, std::move(parts.to_deleted_items), *deleted_items, "Deleted");
  }
  // Assigned only when there is something to confirm, so a delete that was all moves leaves the
  // request untouched.
  if (!for_good.empty()) app.actions.confirm_delete = std::move(for_good);
}

// Queues one Delete per mailbox and adds no undo record. The selection moves on first, because it
// needs both the old rows and the ids that the next statement moves away.
void delete_permanently(App& app, std::vector<MailboxGroup> groups) {
  for (auto& g : groups) {
    select_after_removal(app, g.ids);
    (void)queue_op(app, g.mailbox_id, model::Op{model::Op::Delete{std::move(g.ids)}});
  }
}

// Each mailbox archives into its own folder, and one without an Archive folder gets an error toast
// while the others go ahead. Each move_messages call makes its own undo record, so archiving from
// two mailboxes takes two undos to reverse.
void archive_selected(App& app, std::vector<std::string> ids) {
  for (auto& group : selected_messages(app, std::move(ids))) {
    if (const auto* archive = find_well_known_folder(app, group.mailbox_id, "archive"))
      move_messages(app, std::move(group.ids), archive->id, "Archived");
    else
      push_error_toast(app, "This mailbox has no Archive folder");
  }
}

// Moves messages into one folder and records where they came from. An unknown destination does
// nothing. Messages of another mailbox are refused with a toast, group by group, while those of
// the destination's mailbox still move.
void move_messages(App& app, std::vector<std::string> ids, const std::string& destination,
                   const std::string& verb) {
  const store::Folder* dest = find_any_folder(app, destination);
  if (!dest) return;
  // Copied because find_any_folder points into app.folders, while the name and id are needed until
  // the final toast, after callbacks and queued changes have run.
  const store::Folder dest_copy = *dest;
  UndoRecord record{verb, {}};
  size_t moved = 0;
  const auto loaded = loaded_headers(app);
  for (auto& group : selected_messages(app, std::move(ids))) {
    if (group.mailbox_id != dest_copy.mailbox_id) {
      const auto* mailbox = find_mailbox(app, group.mailbox_id);
      push_error_toast(app, "Can't move items between mailboxes. Drop them on a folder in " +
                                (mailbox ? mailbox->display_name : std::string()) + ".");
      continue;
    }
    std::vector<std::string> remaining;
    for (auto& id : group.ids) {
      const auto* header = loaded.find(id);
      // Already in the destination: not queued, not counted and not recorded for undo.
      if (header && header->folder_id == dest_copy.id) continue;
      if (header) {
        // One entry per source folder, so an undo queues a single Move for all the messages that
        // came from it. Five messages out of two folders make two entries.
        auto entry =
            std::find_if(record.entries.begin(), record.entries.end(), [&](const UndoEntry& e) {
              return e.folder_id == header->folder_id && e.mailbox_id == header->mailbox_id;
            });
        if (entry == record.entries.end()) {
          record.entries.push_back({header->folder_id, header->mailbox_id, {}});
          entry = std::prev(record.entries.end());
        }
        std::optional<store::MessageRow> row;
        // The row is read before the move is queued, while this id still names the message in the
        // cache. A failed lookup leaves it empty, and undo then goes by the id.
        if (app.store)
          if (auto found = store::message_row(*app.store, id); found.ok()) row = *found;
        entry->messages.push_back({id, row});
      }
      // Must come after the entry took its copy, since this empties `id`.
      remaining.push_back(std::move(id));
    }
    if (remaining.empty()) continue;
    // The count and the new selection both need `remaining` before it is moved into the queued
    // change.
    moved += remaining.size();
    select_after_removal(app, remaining);
    (void)queue_op(app, group.mailbox_id,
                   model::Op{model::Op::Move{std::move(remaining), dest_copy.id}});
  }
  // Nothing left its folder, so an earlier undo toast and the undo stack stay as they were.
  if (moved == 0) return;
  // undo() takes the newest record, so only the newest move's toast may offer it. Older ones would
  // reverse the wrong move.
  std::erase_if(app.toasts, [](const Toast& t) { return t.undo; });
  push_toast(app, verb + ": " + std::to_string(moved) + " item" + plural_s(moved) +
                      " \xe2\x86\x92 " + dest_copy.name);
  app.toasts.back().undo = true;
  // The stack is capped from the front: the 31st record pushes out the first.
  app.actions.undo_stack.push_back(std::move(record));
  while (app.actions.undo_stack.size() > kUndoRecords) app.actions.undo_stack.pop_front();
}

namespace {

// The ids the messages go by in the cache now; those no longer cached drop
// out, as moving them would name nothing.
std::vector<std::string> current_ids(const store::Store& store,
                                     const std::vector<UndoMessage>& messages) {
  std::vector<std::string> ids;
  for (const auto& m : messages) {
    // With a row, the id is read back from it, which follows a rename by the replay. Without one,
    // the recorded id is used only if the cache still knows it.
    if (m.row) {
      if (auto now = store::message_id_in_row(store, *m.row); now.ok() && *now)
        ids.push_back(std::move(**now));
    } else if (auto cached = store::get_message(store, m.id); cached.ok() && *cached) {
      ids.push_back(m.id);
    }
  }
  return ids;
}

}  // namespace

// Takes the newest record and sends each source folder's messages back with a Move of its own.
// Every entry has its own transaction, so one that fails doesn't hold back the others.
void undo(App& app) {
  if (app.actions.undo_stack.empty()) {
    push_toast(app, "Nothing to undo");
    return;
  }
  UndoRecord record = std::move(app.actions.undo_stack.back());
  app.actions.undo_stack.pop_back();
  // The success toast only when a move back reached the queue; otherwise
  // the error toasts say what went wrong.
  bool any_queued = false;
  for (const auto& e : record.entries) {
    if (!app.store) break;
    // Held from reading the ids to queueing the move back, so the replay
    // can't rename one of the messages in between.
    auto tx = store::sql::Transaction::begin(app.store->db());
    if (!tx.ok()) {
      push_error_toast(app, "Couldn't queue change: " + tx.error().full());
      continue;
    }
    std::vector<std::string> ids = current_ids(*app.store, e.messages);
    // None of these messages is cached any more. The transaction has written nothing and is left
    // uncommitted.
    if (ids.empty()) continue;
    // The quiet form, because the replay must not be woken before the commit below makes the
    // change visible to it.
    if (!apply_and_queue_quietly(app, e.mailbox_id,
                                 model::Op{model::Op::Move{std::move(ids), e.folder_id}}, nullptr)
             .ok())
      continue;
    if (auto done = tx->commit(); !done.ok()) {
      push_error_toast(app, "Couldn't queue change: " + done.error().full());
      continue;
    }
    any_queued = true;
  }
  if (!any_queued) return;
  announce_queued_changes(app);
  push_toast(app, "Undid: " + record.verb);
}

void set_flag_status(App& app, std::vector<std::string> ids, model::FlagStatus status) {
  for (auto& g : selected_messages(app, std::move(ids)))
    (void)queue_op(app, g.mailbox_id, model::Op{model::Op::Flag{std::move(g.ids), status}});
}

// One answer for the whole selection: if any message is flagged all become complete, otherwise all
// become flagged. One flagged and two unflagged messages thus end as three complete ones. Only
// messages in the loaded list are asked.
void toggle_flag_complete(App& app, std::vector<std::string> ids) {
  const auto loaded = loaded_headers(app);
  const bool any_flagged = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
    const auto* m = loaded.find(id);
    return m && m->flag == model::FlagStatus::Flagged;
  });
  set_flag_status(app, std::move(ids),
                  any_flagged ? model::FlagStatus::Complete : model::FlagStatus::Flagged);
}

void set_read_state(App& app, std::vector<std::string> ids, bool read) {
  // Marked unread while open, it stays so: the read delay has had its turn.
  if (ListModel* list = app.actions.list;
      !read && list && list->open_message &&
      std::find(ids.begin(), ids.end(), *list->open_message) != ids.end())
    list->kept_unread = list->open_message;
  const auto loaded = loaded_headers(app);
  for (auto& g : selected_messages(app, std::move(ids))) {
    // Drops messages already in the wanted state, so no pointless change is queued. An id the list
    // doesn't hold has no known state here and is queued regardless.
    std::erase_if(g.ids, [&](const std::string& id) {
      const auto* m = loaded.find(id);
      return m && m->is_read == read;
    });
    if (!g.ids.empty())
      (void)queue_op(app, g.mailbox_id, model::Op{model::Op::MarkRead{std::move(g.ids), read}});
  }
}

// The header already names its mailbox, so there is no lookup or grouping.
void queue_op_for_item(App& app, const store::Message& message, model::FlagStatus status) {
  (void)queue_op(app, message.mailbox_id, model::Op{model::Op::Flag{{message.id}, status}});
}

// Each draft passes through here to become a window. Signature, Markdown mode and id are set last
// and replace whatever the draft carried.
void open_compose(App& app, compose::ComposeState draft) {
  if (app.store) {
    const auto choice =
        signatures::signature_for(*app.store, draft.from_mailbox, draft.reply.has_value());
    draft.signature_choice = choice.id;
    draft.signature_html = choice.html;
    // Records which mailbox the signature was chosen for.
    draft.signature_mailbox = draft.from_mailbox;
    const auto markdown = store::get_setting(*app.store, "compose_markdown");
    // Markdown is on unless the setting is exactly "0": unset, empty and "1" all turn it on.
    draft.markdown = !markdown || markdown->size() != 1 || *markdown != "0";
  }
  // Ids come from a counter that only goes up, so closing a window doesn't free its id for a later
  // one.
  draft.id = app.actions.next_compose_id++;
  app.actions.compose_windows.push_back(std::move(draft));
}

// Quotes the cached body or the preview and hands over the user's own addresses in lower case. A
// forward leaves no "Replying" mark; the other kinds do.
void start_reply(App& app, const store::Message& message, model::ReplyKind kind) {
  const std::string quoted = message_text(app, message);
  std::vector<std::string> own;
  for (const auto& m : app.mailboxes) own.push_back(util::to_lower(m.address));
  open_compose(app, compose::reply_or_forward(message, quoted, kind, own));
  if (kind != model::ReplyKind::Forward) mark_replying(app, message, true);
}

void reply_to_focused(App& app, model::ReplyKind kind) {
  if (!app.actions.list || !app.actions.list->open_header) return;
  // A copy, because mark_replying may queue a change and run callbacks while the message is still
  // in use.
  const store::Message message = *app.actions.list->open_header;
  start_reply(app, message, kind);
}

// The first primary mailbox, else the first of any kind, else 0 when there are none.
int64_t default_send_mailbox(const App& app) {
  for (const auto& m : app.mailboxes)
    if (m.kind == store::MailboxKind::Primary) return m.id;
  return app.mailboxes.empty() ? 0 : app.mailboxes.front().id;
}

int64_t acting_mailbox(const App& app) {
  return app.current_mailbox ? *app.current_mailbox : default_send_mailbox(app);
}

void compose_to_address(App& app, const std::string& address) {
  open_compose(app, compose::new_compose(acting_mailbox(app), address));
}

std::string user_first_name(const App& app) { return assist::user_first_name(app.mailboxes); }

namespace {

std::vector<std::string> read_replying_marks(const App& app) {
  return read_id_list_setting(app, kReplyingMarksKey);
}

void write_replying_marks(App& app, const std::vector<std::string>& ids) {
  save_setting(app, kReplyingMarksKey, nlohmann::json(ids).dump());
}

}  // namespace

// Shows others in a shared mailbox that someone is answering, through a category of "Replying: "
// and the user's first name. In other mailboxes it does nothing. The id is also saved, so a mark
// left behind can be removed at the next start.
void mark_replying(App& app, const store::Message& message, bool mark) {
  const auto* mailbox = find_mailbox(app, message.mailbox_id);
  if (!mailbox || mailbox->kind != store::MailboxKind::Shared || !app.store) return;
  // Categories come from the cache, not from the header passed in, which may be older. Categorize
  // replaces the whole list, so an outdated one would wipe tags added since.
  auto stored = store::get_message(*app.store, message.id);
  if (!stored.ok() || !*stored) return;
  const std::string text = "Replying: " + user_first_name(app);
  std::vector<std::string> categories = (*stored)->categories;
  const bool present = std::find(categories.begin(), categories.end(), text) != categories.end();
  // Already as wanted: nothing is queued and the saved ids stay unchanged.
  if (mark == present) return;
  if (mark)
    categories.push_back(text);
  else
    std::erase(categories, text);
  (void)queue_op(app, message.mailbox_id,
                 model::Op{model::Op::Categorize{{message.id}, std::move(categories)}});
  auto ids = read_replying_marks(app);
  // Erased before it may be added, so an id is stored at most once.
  std::erase(ids, message.id);
  if (mark) ids.push_back(message.id);
  write_replying_marks(app, ids);
}

// Works on its own copy of the ids, because mark_replying rewrites the setting on each pass.
void clear_stale_replying_marks(App& app) {
  const auto ids = read_replying_marks(app);
  if (!app.store) return;
  for (const auto& id : ids) {
    auto m = store::get_message(*app.store, id);
    if (m.ok() && *m) mark_replying(app, **m, false);
  }
  // Also clears the ids that mark_replying left alone, such as messages no longer cached.
  write_replying_marks(app, {});
}

// Run once the store is open: all three steps read from it, and the last may queue changes.
void start_actions(App& app) {
  app.actions.favorites = read_id_list_setting(app, "favorites");
  tags_reload(app);
  clear_stale_replying_marks(app);
}

// Drafts an event from a message: a time found in the text, the subject without its prefix, the
// other correspondents as attendees and the text as body. It only opens the draft; saving is left
// to the user.
void event_from_message(App& app, const store::Message& message) {
  const int64_t now = app.host->wall_now();
  const std::string text = message_text(app, message);
  const auto found = assist::find_time_in_text(text, now);
  std::optional<int64_t> start;
  // The time found is a local clock time and is turned into an instant in the current zone. With
  // none found, `start` stays empty.
  if (found) start = when::local_instant(util::current_zone(), *found);
  auto draft = calendar::new_event_draft(app.mailboxes, app.actions.calendar.hidden, start, now);

  std::string_view subject = util::trim_white_space(message.subject);
  // Each prefix is tried once, in this order: "RE: FW: Plan" becomes "Plan", while "FW: RE: Plan"
  // becomes "RE: Plan".
  for (std::string_view prefix : {"RE: ", "FW: ", "Re: ", "Fw: ", "Fwd: "})
    if (subject.substr(0, prefix.size()) == prefix) subject.remove_prefix(prefix.size());
  draft.subject = std::string(subject);

  std::vector<std::string> own;
  for (const auto& m : app.mailboxes) own.push_back(util::to_lower(m.address));
  std::vector<std::string> attendees;
  // Leaves out empty addresses, the user's own in any case, and one equal to the address added
  // just before.
  auto add = [&](const std::string& address) {
    if (address.empty()) return;
    if (std::find(own.begin(), own.end(), util::to_lower(address)) != own.end()) return;
    if (!attendees.empty() && attendees.back() == address) return;
    attendees.push_back(address);
  };
  add(message.from_addr);
  for (const auto& r : message.to) add(r.address);
  for (const auto& r : message.cc) add(r.address);
  for (size_t i = 0; i < attendees.size(); ++i) draft.attendees += (i ? "; " : "") + attendees[i];
  // The event is a meeting only if somebody besides the user is left to invite.
  draft.is_meeting = !draft.attendees.empty();

  std::string body;
  size_t pos = 0;
  for (;;) {
    const size_t nl = text.find('\n', pos);
    std::string_view line =
        std::string_view(text).substr(pos, nl == std::string::npos ? nl : nl - pos);
    // Strips trailing blanks and carriage returns from each line: "Hi  \r\nBye" becomes "Hi\nBye".
    // The cast matters, since isspace is undefined for negative char values.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    body += line;
    // Tested before the newline is added, so the last line gains none that the text didn't have.
    if (nl == std::string::npos) break;
    body += '\n';
    pos = nl + 1;
  }
  // Cut after the trimming, so stripped blanks don't use up the limit.
  draft.body = std::string(util::first_chars(body, 1500));

  calendar::open_event_draft(app.actions.calendar, std::move(draft));
  push_toast(app, found ? "Event drafted with the time from the message. Check it before saving."
                        : "Event drafted from the message. Pick a time.");
}

}  // namespace ui::mod
