#include "store/queue.hpp"

#include "util/json.hpp"

namespace store {
namespace {

using model::RecordTable;

std::string_view record_table_name(RecordTable table) {
  switch (table) {
    case RecordTable::Events:
      return "events";
    case RecordTable::Tasks:
      return "tasks";
    case RecordTable::Contacts:
      return "contacts";
    case RecordTable::Messages:
      break;
  }
  return "messages";
}

Result<PendingOp> read_pending_row(const sql::Statement& row) {
  PendingOp p;
  TV_ASSIGN(p.id, row.int64(0));
  TV_ASSIGN(p.mailbox_id, row.int64(1));
  TV_ASSIGN(std::string json, row.text(2));
  TV_ASSIGN(p.op, util::json::from_json<model::Op>(json));
  TV_ASSIGN(p.attempts, row.int64(3));
  TV_ASSIGN(p.last_error, row.optional_text(4));
  TV_ASSIGN(p.waiting_reason, row.optional_text(5));
  return p;
}

// Rewrites queued operations naming old_id in the table to new_id. Rows are
// found by the old id as a JSON string; each is read to make sure the id is
// the record's own and not some other field that happens to hold the text.
Status rewrite_queued_ids(sql::Database& db, RecordTable table, std::string_view old_id,
                          std::string_view new_id) {
  TV_ASSIGN(auto select,
            db.prepare("SELECT id, op FROM pending_ops WHERE instr(op, ?) > 0 ORDER BY id"));
  TV_TRY(select.bind(1, util::json::to_json(std::string(old_id))));
  std::vector<std::pair<int64_t, std::string>> rewritten;
  for (;;) {
    TV_ASSIGN(bool row, select.step());
    if (!row) break;
    TV_ASSIGN(int64_t id, select.int64(0));
    TV_ASSIGN(std::string json, select.text(1));
    auto op = util::json::from_json<model::Op>(json);
    if (!op.ok()) continue;  // unreadable rows are never replayed anyway
    if (model::rename_named_ids(*op, table, old_id, new_id))
      rewritten.emplace_back(id, util::json::to_json(*op));
  }
  TV_ASSIGN(auto update, db.prepare("UPDATE pending_ops SET op=? WHERE id=?"));
  for (const auto& [id, json] : rewritten) TV_TRY(update.execute(json, id));
  return {};
}

}  // namespace

Status rewrite_queued_message_ids(const Store& store, std::string_view old_id, std::string_view new_id) {
  return rewrite_queued_ids(store.db(), RecordTable::Messages, old_id, new_id);
}

Result<int64_t> add_pending_op(const Store& store, int64_t mailbox_id, const model::Op& op) {
  const std::string json = util::json::to_json(op);
  TV_ASSIGN(auto stmt,
            store.db().cached("INSERT INTO pending_ops(mailbox_id,op,created) VALUES(?,?,?)"));
  TV_TRY(stmt->bind_all(mailbox_id, json, unix_now()));
  TV_TRY(stmt->run());
  return store.db().last_insert_rowid();
}

Result<std::vector<PendingOp>> list_pending_ops(const Store& store) {
  TV_ASSIGN(auto stmt,
            store.db().prepare(
                "SELECT id,mailbox_id,op,attempts,last_error,waiting_reason FROM pending_ops "
                "ORDER BY id"));
  std::vector<PendingOp> out;
  for (;;) {
    auto row = stmt.step();
    // A failing step (a busy database) hands back what was read so far.
    if (!row.ok() || !*row) return out;
    auto pending = read_pending_row(stmt);
    if (pending.ok()) out.push_back(std::move(pending).value());
  }
}

int64_t count_pending_ops(const Store& store) {
  auto stmt = store.db().cached("SELECT COUNT(*) FROM pending_ops");
  if (!stmt.ok()) return 0;
  auto row = (*stmt)->step();
  if (!row.ok() || !*row) return 0;
  return (*stmt)->int64(0).value_or(0);
}

Status record_op_failure(const Store& store, int64_t id, std::string_view error_text) {
  TV_ASSIGN(auto stmt, store.db().cached("UPDATE pending_ops SET attempts=attempts+1, "
                                         "last_error=?, waiting_reason=NULL WHERE id=?"));
  return stmt->execute(error_text, id);
}

Status record_op_waiting(const Store& store, int64_t id, std::string_view reason) {
  TV_ASSIGN(auto stmt, store.db().cached("UPDATE pending_ops SET waiting_reason=? WHERE id=? AND "
                                         "waiting_reason IS NOT ?"));
  return stmt->execute(reason, id, reason);
}

Status delete_pending_op(const Store& store, int64_t id) {
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto row, store.db().cached("DELETE FROM pending_ops WHERE id=?"));
  TV_TRY(row->execute(id));
  // Row ids are given again once freed: a mark left behind would pass to
  // the next change queued.
  TV_ASSIGN(auto mark, store.db().cached("DELETE FROM send_marks WHERE queue_id=?"));
  TV_TRY(mark->execute(id));
  return tx.commit();
}

Status rename_record_id(const Store& store, RecordTable table, std::string_view old_id,
                        std::string_view new_id) {
  // Messages keep their id through rename_message_id, which also moves the
  // body and the full-text row.
  if (table == RecordTable::Messages) return Error("bad table");
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  TV_ASSIGN(auto update, db.prepare("UPDATE " + std::string(record_table_name(table)) +
                                    " SET id=? WHERE id=?"));
  TV_TRY(update.execute(new_id, old_id));
  TV_TRY(rewrite_queued_ids(db, table, old_id, new_id));
  return tx.commit();
}

}  // namespace store
