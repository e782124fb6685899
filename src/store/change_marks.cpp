/*
 * Keeps the send_marks row of a queued change: its id, its state and when its last try started.
 * queued_change_id creates the row and hands out the id, by which the other functions then find,
 * move or read the mark. The time from transfer_started is what sent_copy_may_come judges, and
 * not_yet wraps the failure of a change that has to wait. The lookups reset their cached statement
 * before binding and again after reading: SQLite refuses new bindings on a statement in mid-step,
 * and one left open holds its read open.
 */
#include "store/change_marks.hpp"

#include <sys/random.h>

#include "store/sqlite.hpp"
#include "util/hex.hpp"

namespace store {

namespace {

// As the message builder makes Message-IDs: the time, 8 random bytes in hex.
Result<std::string> new_change_id(int64_t now) {
  unsigned char bytes[8];
  // A short count is refused like a failure, so no id is made from partly filled bytes.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    return Error("Couldn't make an id for the change: no random numbers available.");
  std::string hex;
  util::hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), hex);
  // At 1700000000 this gives "1700000000.", 16 hex digits and "@tamsivane".
  return std::to_string(now) + "." + hex + "@tamsivane";
}

}  // namespace

Result<std::string> queued_change_id(const Store& store, int64_t queue_id, int64_t now) {
  TV_ASSIGN(auto find, store.db().cached("SELECT message_id FROM send_marks WHERE queue_id=?"));
  find->reset();
  TV_TRY(find->bind_all(queue_id));
  TV_ASSIGN(bool found, find->step());
  if (found) {
    // Taken before the reset, which ends the row. A failed read is returned as the error it is and
    // doesn't lead to a second id.
    auto id = find->text(0);
    find->reset();
    return id;
  }
  find->reset();
  TV_ASSIGN(std::string id, new_change_id(now));
  TV_ASSIGN(auto insert,
            store.db().cached("INSERT INTO send_marks(message_id,queue_id,state) VALUES(?,?,?)"));
  TV_TRY(insert->execute(id, queue_id, static_cast<int64_t>(ChangeMark::Queued)));
  return id;
}

Result<std::optional<ChangeMark>> change_mark(const Store& store, const std::string& id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT state FROM send_marks WHERE message_id=?"));
  stmt->reset();
  TV_TRY(stmt->bind_all(id));
  TV_ASSIGN(bool found, stmt->step());
  std::optional<ChangeMark> mark;
  if (found) {
    auto state = stmt->int64(0);
    if (!state.ok()) {
      stmt->reset();
      return std::move(state).error();
    }
    // The stored number is the enumerator's position (0 to 2), so reordering ChangeMark would
    // change what existing rows mean. A number outside the range reads as no mark.
    if (*state >= 0 && *state <= static_cast<int64_t>(ChangeMark::Accepted))
      mark = static_cast<ChangeMark>(*state);
  }
  stmt->reset();
  return mark;
}

Status set_change_mark(const Store& store, const std::string& id, ChangeMark mark) {
  TV_ASSIGN(auto stmt, store.db().cached("UPDATE send_marks SET state=? WHERE message_id=?"));
  return stmt->execute(static_cast<int64_t>(mark), id);
}

Status start_transfer(const Store& store, const std::string& id, int64_t now) {
  TV_ASSIGN(auto stmt,
            store.db().cached("UPDATE send_marks SET state=?, tried_at=? WHERE message_id=?"));
  // State and time go in one UPDATE, so the new state can't be stored without the time its wait is
  // measured from.
  return stmt->execute(static_cast<int64_t>(ChangeMark::InTransfer), now, id);
}

Result<int64_t> transfer_started(const Store& store, const std::string& id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT tried_at FROM send_marks WHERE message_id=?"));
  stmt->reset();
  TV_TRY(stmt->bind_all(id));
  TV_ASSIGN(bool found, stmt->step());
  int64_t at = 0;
  if (found) {
    auto value = stmt->int64(0);
    if (!value.ok()) {
      stmt->reset();
      return std::move(value).error();
    }
    at = *value;
  }
  stmt->reset();
  return at;
}

bool sent_copy_may_come(int64_t tried_at, int64_t now) {
  // With a try at 1000 and a wait of 600, this holds from 401 to 1599. A time of 0 means unknown
  // and gives false.
  return tried_at > 0 && now < tried_at + kSentCopyWait && now > tried_at - kSentCopyWait;
}

namespace {
const util::ErrorDetail kNotYet{"change_marks", 1};
}  // namespace

util::Error not_yet(util::Error error) {
  return std::move(error.set_kind(util::ErrorKind::Connection).set_detail(kNotYet));
}

// Goes by the detail and not the kind, since ordinary connection failures share the kind.
bool is_not_yet(const util::Error& error) { return error.detail() == kNotYet; }

}  // namespace store
