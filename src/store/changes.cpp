/*
 * Turns an operation into statements on the cache and, through apply_and_queue, into a queue row
 * in the same transaction. apply_op_locally hands created or updated events, tasks and contacts to
 * their own upsert functions; the other operations go to apply_in_transaction, which picks the
 * statements by the operation's type. Folder counts are adjusted by each message's share and not
 * recounted, so the order of statements matters: a message's old folder and read state must be
 * read before its row is moved or deleted. The same holds for the list of affected folders that is
 * returned.
 */
#include "store/changes.hpp"

#include <algorithm>

#include "store/events.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"

namespace store {
namespace {

using Folders = std::vector<std::string>;

// Takes a message out of its folder's unread and total counts.
constexpr const char* kLeaveFolderCounts =
    "UPDATE folders SET unread=MAX(0,unread-(SELECT 1-is_read FROM messages WHERE id=?1)),\n"
    "total=MAX(0,total-1)\n"
    "WHERE id=(SELECT folder_id FROM messages WHERE id=?1)";

// The condition is_read!=? makes the UPDATE touch a row only if its state really changes. With 5
// unread in a folder, marking one unread and one already read message as read leaves 4, and an id
// named twice counts once.
Status mark_read(sql::Database& db, const model::Op::MarkRead& op) {
  TV_ASSIGN(auto set, db.cached("UPDATE messages SET is_read=? WHERE id=? AND is_read!=?"));
  TV_ASSIGN(
      auto count,
      db.cached(
          "UPDATE folders SET unread=MAX(0,unread+?) WHERE id=(SELECT folder_id FROM messages "
          "WHERE id=?)"));
  for (const auto& id : op.ids) {
    // db.changes() tells of the latest statement, so the check has to follow this one directly,
    // before the folder update runs.
    TV_TRY(set->execute(op.read, id, op.read));
    // A message already in the requested state leaves its folder's count alone.
    if (db.changes() == 0) continue;
    // Reading takes one off the unread count, marking unread adds one; MAX stops a count that was
    // already too low from going negative.
    TV_TRY(count->execute(int64_t{op.read ? -1 : 1}, id));
  }
  return {};
}

// The statement must take the value as its first parameter and the id as its second. Folder counts
// need no care here, as flags and categories aren't part of them.
template <class Value>
Status set_column(sql::Database& db, const char* sql, const std::vector<std::string>& ids,
                  const Value& value) {
  TV_ASSIGN(auto stmt, db.cached(sql));
  for (const auto& id : ids) TV_TRY(stmt->execute(value, id));
  return {};
}

// Both count updates look up the message's row, and the first finds the old folder through it, so
// folder_id is changed last. Moving an unread message from a folder with 3 unread of 10 to one
// with 0 of 4 leaves 2 of 9 and 1 of 5.
Status move(sql::Database& db, const model::Op::Move& op) {
  TV_ASSIGN(auto leave, db.cached(kLeaveFolderCounts));
  TV_ASSIGN(auto enter,
            db.cached("UPDATE folders SET unread=unread+(SELECT 1-is_read FROM messages WHERE "
                      "id=?1), total=total+1 WHERE id=?2"));
  TV_ASSIGN(auto place, db.cached("UPDATE messages SET folder_id=? WHERE id=?"));
  for (const auto& id : op.ids) {
    TV_TRY(leave->execute(id));
    TV_TRY(enter->execute(id, op.dest));
    TV_TRY(place->execute(op.dest, id));
  }
  return {};
}

Status remove_messages(sql::Database& db, const model::Op::Delete& op) {
  // A message named twice leaves its folder's counts once.
  std::vector<std::string> ids;
  for (const auto& id : op.ids)
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  TV_ASSIGN(auto leave, db.cached(kLeaveFolderCounts));
  // Runs while the rows still exist: the statement takes both the folder and the read state from
  // them.
  for (const auto& id : ids) TV_TRY(leave->execute(id));
  TV_ASSIGN(auto index,
            db.cached("DELETE FROM msg_fts WHERE rowid=(SELECT rid FROM messages WHERE id=?)"));
  TV_ASSIGN(auto row, db.cached("DELETE FROM messages WHERE id=?"));
  for (const auto& id : ids) {
    // The index row is found through the message's rid, so it goes first. Once the message is
    // deleted the subquery finds nothing and the index entry would stay behind.
    TV_TRY(index->execute(id));
    TV_TRY(row->execute(id));  // the cached body goes with it (foreign key)
  }
  return {};
}

// Each mention adds 3 hits, so a new address in both To and Cc ends at 6. For a known address only
// the hits and the time change; the stored name is kept.
Status remember_recipients(sql::Database& db, const model::Outgoing& out) {
  TV_ASSIGN(auto stmt,
            db.cached("INSERT INTO addr_book(address,name,hits,last) VALUES(?,?,3,?) "
                      "ON CONFLICT(address) DO UPDATE SET hits=hits+3, last=excluded.last"));
  const int64_t now = unix_now();
  for (const auto* list : {&out.to, &out.cc, &out.bcc})
    for (const auto& r : *list) TV_TRY(stmt->execute(r.address, r.name, now));
  return {};
}

// Any answer but Declined keeps the event and records the response in its row.
Status respond(sql::Database& db, const model::Op::RespondEvent& op) {
  if (op.response == model::EventResponse::Declined) {
    // A declined meeting leaves the local calendar at once.
    TV_ASSIGN(auto del, db.cached("DELETE FROM events WHERE id=?"));
    return del->execute(op.id);
  }
  TV_ASSIGN(auto set, db.cached("UPDATE events SET response=? WHERE id=?"));
  return set->execute(model::to_store_number(op.response), op.id);
}

Status delete_by_id(sql::Database& db, const char* sql, const std::string& id) {
  TV_ASSIGN(auto stmt, db.cached(sql));
  return stmt->execute(id);
}

// The statements of one operation, on a connection already inside the
// operation's transaction.
Result<Folders> apply_in_transaction(const Store& store, const model::Op& op) {
  auto& db = store.db();
  using Op = model::Op;
  // The branch is chosen at compile time, and an operation type with no branch of its own fails
  // the static_assert at the end.
  return std::visit(
      [&](const auto& v) -> Result<Folders> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Op::MarkRead>) {
          TV_ASSIGN(Folders folders, folders_of_messages(store, v.ids));
          TV_TRY(mark_read(db, v));
          return folders;
        } else if constexpr (std::is_same_v<T, Op::Flag>) {
          // The counts stay the same, but the folders are still reported because their contents
          // changed.
          TV_ASSIGN(Folders folders, folders_of_messages(store, v.ids));
          TV_TRY(set_column(db, "UPDATE messages SET flag=? WHERE id=?", v.ids,
                            model::to_store_number(v.status)));
          return folders;
        } else if constexpr (std::is_same_v<T, Op::Categorize>) {
          TV_ASSIGN(Folders folders, folders_of_messages(store, v.ids));
          TV_TRY(set_column(db, "UPDATE messages SET categories=? WHERE id=?", v.ids,
                            join_kept_categories(v.categories)));
          return folders;
        } else if constexpr (std::is_same_v<T, Op::Move>) {
          // Read before the move: afterwards the rows name only the destination.
          TV_ASSIGN(Folders folders, folders_of_messages(store, v.ids));
          folders.push_back(v.dest);
          TV_TRY(move(db, v));
          return folders;
        } else if constexpr (std::is_same_v<T, Op::Delete>) {
          // Must come first, since the deleted rows can no longer tell their folder.
          TV_ASSIGN(Folders folders, folders_of_messages(store, v.ids));
          TV_TRY(remove_messages(db, v));
          return folders;
        } else if constexpr (std::is_same_v<T, Op::Send>) {
          // Locally a send only updates the address book; it touches no folder, so the list is
          // empty.
          TV_TRY(remember_recipients(db, v));
          return Folders{};
        } else if constexpr (std::is_same_v<T, Op::RespondEvent>) {
          TV_TRY(respond(db, v));
          return Folders{};
        } else if constexpr (std::is_same_v<T, Op::DeleteEvent>) {
          TV_TRY(delete_by_id(db, "DELETE FROM events WHERE id=?", v.id));
          return Folders{};
        } else if constexpr (std::is_same_v<T, Op::DeleteTask>) {
          TV_TRY(delete_by_id(db, "DELETE FROM tasks WHERE id=?", v.id));
          return Folders{};
        } else {
          static_assert(std::is_same_v<T, Op::CreateEvent> || std::is_same_v<T, Op::UpsertTask> ||
                        std::is_same_v<T, Op::UpsertContact>);
          return Error("unreachable");  // handled by apply_op_locally
        }
      },
      op.value);
}

}  // namespace

// Messages lying in Inbox, Work and Inbox give Inbox, Work. The search through the result is
// linear, which suits a handful of folders.
Result<std::vector<std::string>> folders_of_messages(const Store& store,
                                                     const std::vector<std::string>& ids) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT folder_id FROM messages WHERE id=?"));
  Folders out;
  for (const auto& id : ids) {
    stmt->reset();
    TV_TRY(stmt->bind(1, id));
    TV_ASSIGN(bool row, stmt->step());
    if (!row) continue;
    TV_ASSIGN(std::string folder, stmt->text(0));
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(std::move(folder));
  }
  // Ends the last read, so that the statement isn't left open during the writes that callers make
  // next.
  stmt->reset();
  return out;
}

// The returned list names mail folders only, so changes to events, tasks and contacts give an
// empty one.
Result<std::vector<std::string>> apply_op_locally(const Store& store, const model::Op& op) {
  // Record upserts keep their own transaction, nested in a caller's.
  if (const auto* event = std::get_if<model::Op::CreateEvent>(&op.value)) {
    TV_TRY(upsert_events(store, {*event}));
    return Folders{};
  }
  if (const auto* task = std::get_if<model::Op::UpsertTask>(&op.value)) {
    TV_TRY(upsert_tasks(store, {*task}));
    return Folders{};
  }
  if (const auto* contact = std::get_if<model::Op::UpsertContact>(&op.value)) {
    TV_TRY(upsert_contacts(store, {*contact}));
    return Folders{};
  }
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  // An error returns from here before the commit, which leaves none of the operation's statements
  // in effect.
  TV_ASSIGN(Folders folders, apply_in_transaction(store, op));
  TV_TRY(tx.commit());
  return folders;
}

Result<QueuedChange> apply_and_queue(const Store& store, int64_t mailbox_id, const model::Op& op,
                                     ChangeStep* failed_step) {
  // Notes the failing half and passes the error through. failed_step isn't written on success, so
  // it means something only after a failure.
  auto fail = [failed_step](ChangeStep step, Error error) {
    if (failed_step) *failed_step = step;
    return error;
  };
  auto tx = sql::Transaction::begin(store.db());
  if (!tx.ok()) return fail(ChangeStep::Apply, std::move(tx).error());
  // The transaction this opens is nested in the one above, so its commit becomes final only with
  // the outer one. If queueing then fails, the cache change is undone too.
  auto folders = apply_op_locally(store, op);
  if (!folders.ok()) return fail(ChangeStep::Apply, std::move(folders).error());
  auto queued = add_pending_op(store, mailbox_id, op);
  if (!queued.ok()) return fail(ChangeStep::Queue, std::move(queued).error());
  auto committed = tx->commit();
  if (!committed.ok()) return fail(ChangeStep::Queue, std::move(committed).error());
  return QueuedChange{std::move(folders).value(), *queued};
}

}  // namespace store
