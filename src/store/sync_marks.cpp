/*
 * Keeps two small tables through cached statements: message ids under growing marks, and one text
 * per folder. A caller takes last_replay_mark before its work and hands that number to
 * replayed_after later, to learn which ids were marked meanwhile. The readers copy their values
 * out before the reset that lets go of the statement's read.
 */
#include "store/sync_marks.hpp"

#include "store/sqlite.hpp"

namespace store {

namespace {
constexpr int64_t kKeepMarksSeconds = 24 * 3600;
}

Status mark_replayed(const Store& store, const std::vector<std::string>& message_ids, int64_t now) {
  if (message_ids.empty()) return {};
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  TV_ASSIGN(auto stale, db.cached("DELETE FROM replayed_messages WHERE at<?"));
  // Runs with each non-empty batch, in the same transaction. With now at 1000000, rows older than
  // 913600 go and one at exactly 913600 stays.
  TV_TRY(stale->execute(now - kKeepMarksSeconds));
  TV_ASSIGN(auto insert, db.cached("INSERT INTO replayed_messages(message_id,at) VALUES(?,?)"));
  for (const auto& id : message_ids) TV_TRY(insert->execute(id, now));
  return tx.commit();
}

// The table's AUTOINCREMENT gives no mark twice, even once every row before
// it is gone: a mark a pass noted stays below every later one.
Result<int64_t> last_replay_mark(const Store& store) {
  // MAX over no rows is NULL, hence the 0. It can return to 0 once all rows are deleted;
  // replayed_after(0) then still gives just the rows added since.
  TV_ASSIGN(auto read, store.db().cached("SELECT COALESCE(MAX(mark),0) FROM replayed_messages"));
  read->reset();
  TV_ASSIGN(bool row, read->step());
  Result<int64_t> mark = row ? read->int64(0) : Result<int64_t>(int64_t{0});
  read->reset();
  return mark;
}

// The bound itself is left out and the set folds repeats: after mark 7, rows 8 and 9 for the same
// message give one id.
Result<std::unordered_set<std::string>> replayed_after(const Store& store, int64_t mark) {
  TV_ASSIGN(auto read, store.db().cached("SELECT message_id FROM replayed_messages WHERE mark>?"));
  read->reset();
  TV_TRY(read->bind_all(mark));
  std::unordered_set<std::string> ids;
  for (;;) {
    auto row = read->step();
    // The step's result is kept rather than returned at once, so the statement is reset on failure
    // too.
    if (!row.ok() || !*row) {
      read->reset();
      if (!row.ok()) return std::move(row).error();
      return ids;
    }
    auto id = read->text(0);
    if (!id.ok()) {
      read->reset();
      return std::move(id).error();
    }
    ids.insert(std::move(*id));
  }
}

Result<std::optional<std::string>> interim_state(const Store& store, std::string_view folder_id) {
  TV_ASSIGN(auto read, store.db().cached("SELECT state FROM interim_states WHERE folder_id=?"));
  read->reset();
  TV_TRY(read->bind_all(folder_id));
  TV_ASSIGN(bool row, read->step());
  std::optional<std::string> state;
  if (row) {
    auto text = read->text(0);
    if (!text.ok()) {
      read->reset();
      return std::move(text).error();
    }
    state = std::move(*text);
  }
  read->reset();
  return state;
}

Status set_interim_state(const Store& store, std::string_view folder_id, std::string_view state) {
  TV_ASSIGN(auto write, store.db().cached(
                            "INSERT OR REPLACE INTO interim_states(folder_id,state) VALUES(?,?)"));
  return write->execute(folder_id, state);
}

Status clear_interim_state(const Store& store, std::string_view folder_id) {
  TV_ASSIGN(auto write, store.db().cached("DELETE FROM interim_states WHERE folder_id=?"));
  return write->execute(folder_id);
}

}  // namespace store
