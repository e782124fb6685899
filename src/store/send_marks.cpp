/*
 * Keeps the send_marks rows, found by queue_id when an id is handed out or a send is removed, and
 * by message_id when the state is read or moved. queued_send_message_id creates a row as Queued,
 * set_send_mark changes its state later, and remove_queued_send deletes it. The lookups share
 * cached statements, so they reset them before binding and again once the value is copied out.
 */
#include "store/send_marks.hpp"

#include <sys/random.h>

#include "store/queue.hpp"
#include "store/sqlite.hpp"
#include "util/hex.hpp"

namespace store {

namespace {

// As the message builder makes them: the time, 8 random bytes in hex.
Result<std::string> new_message_id(int64_t now) {
  unsigned char bytes[8];
  // getrandom answers -1 on failure and may give fewer bytes than asked, so anything but 8 is an
  // error; the signed cast keeps the -1 comparable.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    return Error("Couldn't make a message id: no random numbers available.");
  std::string hex;
  util::hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), hex);
  return std::to_string(now) + "." + hex + "@tamsivane";
}

}  // namespace

Result<std::string> queued_send_message_id(const Store& store, int64_t queue_id, int64_t now) {
  TV_ASSIGN(auto find, store.db().cached("SELECT message_id FROM send_marks WHERE queue_id=?"));
  find->reset();
  TV_TRY(find->bind_all(queue_id));
  TV_ASSIGN(bool found, find->step());
  if (found) {
    auto id = find->text(0);
    find->reset();
    return id;
  }
  find->reset();
  TV_ASSIGN(std::string id, new_message_id(now));
  TV_ASSIGN(auto insert,
            store.db().cached("INSERT INTO send_marks(message_id,queue_id,state) VALUES(?,?,?)"));
  // The id is returned only once its row is stored, so the next call for this queue_id finds it
  // above instead of making another.
  TV_TRY(insert->execute(id, queue_id, static_cast<int64_t>(SendMark::Queued)));
  return id;
}

Result<std::optional<SendMark>> send_mark(const Store& store, const std::string& message_id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT state FROM send_marks WHERE message_id=?"));
  stmt->reset();
  TV_TRY(stmt->bind_all(message_id));
  TV_ASSIGN(bool found, stmt->step());
  std::optional<SendMark> mark;
  if (found) {
    auto state = stmt->int64(0);
    if (!state.ok()) {
      stmt->reset();
      return std::move(state).error();
    }
    // A stored number outside 0 to 2 names no SendMark and reads like a missing row.
    if (*state >= 0 && *state <= static_cast<int64_t>(SendMark::Accepted))
      mark = static_cast<SendMark>(*state);
  }
  stmt->reset();
  return mark;
}

Status set_send_mark(const Store& store, const std::string& message_id, SendMark mark) {
  TV_ASSIGN(auto stmt, store.db().cached("UPDATE send_marks SET state=? WHERE message_id=?"));
  return stmt->execute(static_cast<int64_t>(mark), message_id);
}

Status remove_queued_send(const Store& store, int64_t queue_id) {
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  TV_TRY(delete_pending_op(store, queue_id));
  TV_ASSIGN(auto stmt, store.db().cached("DELETE FROM send_marks WHERE queue_id=?"));
  TV_TRY(stmt->execute(queue_id));
  return tx.commit();
}

}  // namespace store
