/*
 * Writes and looks up moved_messages rows by cached id; expired rows are purged only when a later
 * non-empty batch is written, so a lookup applies no age limit itself.
 */
#include "store/moved_mail.hpp"

#include "store/sqlite.hpp"

namespace store {

namespace {
// 2,592,000 seconds; a row exactly that old stays, as the purge compares with <.
constexpr int64_t kKeepSeconds = 30 * 24 * 3600;
}

Status remember_moved_messages(const Store& store, const std::vector<MovedMessage>& moved,
                               int64_t now) {
  if (moved.empty()) return {};
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  TV_ASSIGN(auto stale, db.cached("DELETE FROM moved_messages WHERE at<?"));
  TV_TRY(stale->execute(now - kKeepSeconds));
  TV_ASSIGN(auto insert,
            db.cached("INSERT OR REPLACE INTO moved_messages(id,message_id,at) VALUES(?,?,?)"));
  // A failed insert returns before the commit, leaving both the batch and the purge uncommitted.
  for (const auto& [id, message_id] : moved) TV_TRY(insert->execute(id, message_id, now));
  return tx.commit();
}

Result<std::optional<std::string>> moved_message_id(const Store& store, const std::string& id) {
  TV_ASSIGN(auto find, store.db().cached("SELECT message_id FROM moved_messages WHERE id=?"));
  find->reset();
  TV_TRY(find->bind_all(id));
  TV_ASSIGN(bool found, find->step());
  std::optional<std::string> out;
  if (found) {
    auto text = find->text(0);
    if (!text.ok()) {
      find->reset();
      return std::move(text).error();
    }
    out = std::move(*text);
  }
  // The cached statement outlives this call, and left unreset after a row it would keep its read
  // open.
  find->reset();
  return out;
}

}  // namespace store
