/*
 * Holds messages in scheduled_sends as JSON beside their mailbox and due time, and turns each row
 * into a queued Send by deleting it. Two paths lead out to the queue: send_due_scheduled lists the
 * rows and hands the due ones to release one by one, while release_scheduled_send takes a single
 * row by id. Both delete and queue inside one transaction, and an early return before the commit
 * puts the row back.
 */
#include "store/scheduled.hpp"

#include "store/changes.hpp"
#include "store/queue.hpp"
#include "util/json.hpp"

namespace store {
namespace {

// Reads by position, so both SELECTs that feed it must keep the order id, mailbox_id, due,
// outgoing. The callers treat a failure differently: the list skips the row,
// release_scheduled_send returns the error.
Result<ScheduledSend> read_scheduled_row(const sql::Statement& row) {
  ScheduledSend s;
  TV_ASSIGN(s.id, row.int64(0));
  TV_ASSIGN(s.mailbox_id, row.int64(1));
  TV_ASSIGN(s.due, row.int64(2));
  TV_ASSIGN(std::string json, row.text(3));
  TV_ASSIGN(s.outgoing, util::json::from_json<model::Outgoing>(json));
  return s;
}

// Removes one held message and queues its Send, all or nothing. False when
// another caller (the window's cancel or send-now, another timer) took the
// row first.
Result<bool> release(const Store& store, const ScheduledSend& entry) {
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  TV_ASSIGN(auto del, db.cached("DELETE FROM scheduled_sends WHERE id=?"));
  TV_TRY(del->execute(entry.id));
  // The count belongs to the latest write on this connection, so it is read before add_pending_op
  // runs.
  if (db.changes() == 0) return false;  // the transaction rolls back empty
  TV_TRY(add_pending_op(store, entry.mailbox_id, model::Op{entry.outgoing}));
  TV_TRY(tx.commit());
  return true;
}

}  // namespace

Result<int64_t> schedule_send(const Store& store, int64_t mailbox_id, int64_t due,
                              const model::Outgoing& outgoing) {
  const std::string json = util::json::to_json(outgoing);
  TV_ASSIGN(auto stmt,
            store.db().cached(
                "INSERT INTO scheduled_sends(mailbox_id,due,outgoing,created) VALUES(?,?,?,?)"));
  TV_TRY(stmt->execute(mailbox_id, due, json, unix_now()));
  return store.db().last_insert_rowid();
}

Result<std::vector<ScheduledSend>> list_scheduled_sends(const Store& store) {
  TV_ASSIGN(auto stmt, store.db().prepare(
                           "SELECT id,mailbox_id,due,outgoing FROM scheduled_sends ORDER BY due"));
  std::vector<ScheduledSend> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    auto entry = read_scheduled_row(stmt);
    // A row that no longer reads stays held: counted, never listed or sent.
    if (entry.ok()) out.push_back(std::move(entry).value());
  }
}

Result<bool> delete_scheduled_send(const Store& store, int64_t id) {
  TV_ASSIGN(auto del, store.db().cached("DELETE FROM scheduled_sends WHERE id=?"));
  TV_TRY(del->execute(id));
  return store.db().changes() > 0;
}

Result<bool> release_scheduled_send(const Store& store, int64_t id) {
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  TV_ASSIGN(auto read,
            db.cached("SELECT id,mailbox_id,due,outgoing FROM scheduled_sends WHERE id=?"));
  TV_TRY(read->bind(1, id));
  TV_ASSIGN(bool found, read->step());
  if (!found) return false;
  auto entry = read_scheduled_row(*read);
  // The values are already copied into entry, so the cached SELECT lets go of its row before the
  // delete, whether or not the row could be read.
  read->reset();
  // Returning before the delete keeps an unreadable row held.
  if (!entry.ok()) return std::move(entry).error();
  TV_ASSIGN(auto del, db.cached("DELETE FROM scheduled_sends WHERE id=?"));
  TV_TRY(del->execute(id));
  TV_TRY(apply_and_queue(store, entry->mailbox_id, model::Op{entry->outgoing}));
  TV_TRY(tx.commit());
  return true;
}

Result<int64_t> count_scheduled_sends(const Store& store) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT COUNT(*) FROM scheduled_sends"));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return int64_t{0};
  return stmt->int64(0);
}

Result<std::vector<std::string>> send_due_scheduled(const Store& store, int64_t now) {
  TV_ASSIGN(auto entries, list_scheduled_sends(store));
  std::vector<std::string> subjects;
  for (const auto& entry : entries) {
    // A due time equal to now counts: at now = 100, a row due at 100 goes and one due at 101
    // waits.
    if (entry.due > now) continue;
    // Each release commits on its own, so an error here leaves the earlier messages queued and the
    // remaining ones held.
    TV_ASSIGN(bool released, release(store, entry));
    if (released) subjects.push_back(entry.outgoing.subject);
  }
  return subjects;
}

}  // namespace store
