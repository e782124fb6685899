#include "store/snooze.hpp"

#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/messages.hpp"

namespace store {
namespace {

constexpr int64_t kKeepUnfound = 259200;  // three days past due

// The Snoozed folder of a mailbox, telling a failed lookup apart from no
// folder: a busy database must not look like a mailbox without one, or the
// pass would drop the reminder and leave the message stranded there.
Result<std::optional<std::string>> snoozed_folder(const Store& store, int64_t mailbox_id) {
  TV_ASSIGN(auto stmt, store.db().cached(
                           "SELECT id FROM folders WHERE mailbox_id=?1 AND well_known IS NULL AND "
                           "(name=?2 COLLATE NOCASE OR name=?3 COLLATE NOCASE) ORDER BY name=?2 "
                           "COLLATE NOCASE DESC LIMIT 1"));
  TV_TRY(stmt->bind_all(mailbox_id, "Snoozed", "Snoozed Mail"));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<std::string>{};
  TV_ASSIGN(std::string id, stmt->text(0));
  return std::optional<std::string>{std::move(id)};
}

Result<SnoozedMessage> read_snoozed_row(const sql::Statement& row) {
  SnoozedMessage s;
  TV_ASSIGN(s.message_id, row.text(0));
  TV_ASSIGN(s.mailbox_id, row.int64(1));
  TV_ASSIGN(s.origin_folder, row.text(2));
  TV_ASSIGN(s.due, row.int64(3));
  TV_ASSIGN(s.woke, row.optional_int64(4));
  TV_ASSIGN(s.subject, row.text(5));
  TV_ASSIGN(s.from_addr, row.text(6));
  TV_ASSIGN(s.received, row.int64(7));
  return s;
}

// The message a due row stands for: by its id, or else, when the server
// gave it a new id, by its received time, subject and sender in the Snoozed
// folder.
Result<std::optional<Message>> find_snoozed_message(const Store& store, const SnoozedMessage& row,
                                                    const std::optional<std::string>& snoozed) {
  TV_ASSIGN(auto message, get_message(store, row.message_id));
  if (message || !snoozed) return message;
  TV_ASSIGN(auto stmt,
            store.db().cached("SELECT id FROM messages WHERE folder_id=? AND received=? AND "
                              "subject=? AND from_addr=? LIMIT 1"));
  TV_TRY(stmt->bind_all(*snoozed, row.received, row.subject, row.from_addr));
  TV_ASSIGN(bool found, stmt->step());
  if (!found) return std::optional<Message>{};
  TV_ASSIGN(std::string id, stmt->text(0));
  stmt->reset();
  return get_message(store, id);
}

// Reminders last seven days, twelve hours once read, and only while the
// message stays where it came back to.
Status clean_up_reminders(const Store& store, int64_t now) {
  TV_ASSIGN(
      auto stmt,
      store.db().cached("DELETE FROM snoozed WHERE woke IS NOT NULL AND (woke < ?1 - 7*86400 "
                        "OR NOT EXISTS (SELECT 1 FROM messages m WHERE m.id=snoozed.message_id AND "
                        "m.folder_id=snoozed.origin_folder) "
                        "OR (woke < ?1 - 12*3600 AND EXISTS (SELECT 1 FROM messages m WHERE "
                        "m.id=snoozed.message_id AND m.is_read=1)))"));
  return stmt->execute(now);
}

}  // namespace

Status snooze_message(const Store& store, const Message& message, int64_t due) {
  std::string origin = message.folder_id;
  {
    TV_ASSIGN(
        auto stmt,
        store.db().cached("SELECT origin_folder FROM snoozed WHERE message_id=? AND woke IS NULL"));
    TV_TRY(stmt->bind(1, message.id));
    TV_ASSIGN(bool row, stmt->step());
    // Snoozed again while still snoozed: it still belongs where it first was.
    if (row) {
      TV_ASSIGN(origin, stmt->text(0));
    }
  }
  SnoozedMessage row{message.id,      message.mailbox_id, origin,          due, std::nullopt,
                     message.subject, message.from_addr,  message.received};
  return put_snoozed_row(store, row, unix_now());
}

Result<std::vector<SnoozedMessage>> list_snoozed(const Store& store) {
  TV_ASSIGN(auto stmt, store.db().prepare(
                           "SELECT message_id,mailbox_id,origin_folder,due,woke,subject,from_addr,"
                           "received FROM snoozed ORDER BY due"));
  std::vector<SnoozedMessage> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    TV_ASSIGN(SnoozedMessage s, read_snoozed_row(stmt));
    out.push_back(std::move(s));
  }
}

Status unsnooze(const Store& store, const std::vector<std::string>& message_ids) {
  TV_ASSIGN(auto stmt, store.db().cached("DELETE FROM snoozed WHERE message_id=?"));
  for (const auto& id : message_ids) TV_TRY(stmt->execute(id));
  return {};
}

Status put_snoozed_row(const Store& store, const SnoozedMessage& r, int64_t created) {
  TV_ASSIGN(auto stmt, store.db().cached(
                           "INSERT OR REPLACE INTO snoozed(message_id,mailbox_id,origin_folder,due,"
                           "woke,subject,from_addr,received,created) VALUES(?,?,?,?,?,?,?,?,?)"));
  return stmt->execute(r.message_id, r.mailbox_id, r.origin_folder, r.due, r.woke, r.subject,
                       r.from_addr, r.received, created);
}

Status bring_back_message(const Store& store, const Message& message, const std::string& dest,
                          int64_t mailbox_id) {
  const model::Op changes[] = {model::Op{model::Op::MarkRead{{message.id}, false}},
                               model::Op{model::Op::Move{{message.id}, dest}}};
  TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
  for (const auto& op : changes) TV_TRY(apply_and_queue(store, mailbox_id, op));
  return tx.commit();
}

Result<std::vector<Message>> wake_snoozed(const Store& store, int64_t now) {
  TV_ASSIGN(auto rows, list_snoozed(store));
  std::vector<Message> woken;
  for (const auto& row : rows) {
    if (row.woke || row.due > now) continue;
    TV_ASSIGN(auto snoozed, snoozed_folder(store, row.mailbox_id));
    TV_ASSIGN(auto message, find_snoozed_message(store, row, snoozed));
    if (!message) {
      // Not cached (yet): it may come with the next sync, so give it a while.
      if (row.due < now - kKeepUnfound) TV_TRY(unsnooze(store, {row.message_id}));
      continue;
    }
    if (!snoozed || message->folder_id != *snoozed) {
      // Moved out by hand, or no Snoozed folder: nothing to bring back.
      TV_TRY(unsnooze(store, {row.message_id}));
      continue;
    }
    TV_ASSIGN(auto origin, get_folder(store, row.origin_folder));
    std::string dest;
    if (origin) {
      dest = origin->id;
    } else {
      TV_ASSIGN(auto inbox, folder_by_well_known(store, message->mailbox_id, "inbox"));
      if (!inbox) continue;  // nowhere to go: stays snoozed, tried again next pass
      dest = *inbox;
    }
    // The message comes back and its row becomes the reminder together, so
    // a failure leaves it snoozed for the next pass.
    TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
    TV_TRY(bring_back_message(store, *message, dest, message->mailbox_id));
    TV_TRY(unsnooze(store, {row.message_id}));
    SnoozedMessage reminder{
        message->id,        message->mailbox_id, dest, row.due, now, message->subject,
        message->from_addr, message->received};
    TV_TRY(put_snoozed_row(store, reminder, unix_now()));
    TV_TRY(tx.commit());
    woken.push_back(std::move(*message));
  }
  TV_TRY(clean_up_reminders(store, now));
  return woken;
}

}  // namespace store
