/*
 * Reads and writes the mailboxes table and deletes the cached rows tied to a mailbox id. Both
 * reads share one column list and one row reader, which must agree on column order. The deletes
 * that span several tables run inside a transaction and take the full-text rows out before the
 * messages, since those rows can only be found through the messages. Removal builds on clearing,
 * then drops the mailbox row itself.
 */
#include "store/mailboxes.hpp"

namespace store {

namespace {

// The order matters: read_mailbox_row reads by position, from 0 for id to 9 for in_unified. The
// trailing space lets callers append WHERE or ORDER BY directly.
constexpr const char* kMailboxColumns =
    "SELECT "
    "id,address,display_name,kind,enabled,cache_months,sort_order,last_sync,last_error,in_unified "
    "FROM mailboxes ";

// 30 days of 86,400 seconds, not a calendar month: 12 months reach back 360 days.
constexpr int64_t kSecondsPerMonth = 2592000;

Result<Mailbox> read_mailbox_row(const sql::Statement& row) {
  Mailbox m;
  TV_ASSIGN(m.id, row.int64(0));
  TV_ASSIGN(m.address, row.text(1));
  TV_ASSIGN(m.display_name, row.text(2));
  TV_ASSIGN(std::string kind, row.text(3));
  m.kind = mailbox_kind_from_text(kind);
  TV_ASSIGN(m.enabled, row.boolean(4));
  TV_ASSIGN(m.cache_months, row.int32(5));
  TV_ASSIGN(m.sort_order, row.int32(6));
  TV_ASSIGN(m.last_sync, row.optional_int64(7));
  TV_ASSIGN(m.last_error, row.optional_text(8));
  TV_ASSIGN(m.in_unified, row.boolean(9));
  return m;
}

}  // namespace

// The words go into the kind column and must match those mailbox_kind_from_text reads;
// list_mailboxes also compares against 'primary' in its SQL.
std::string_view mailbox_kind_text(MailboxKind kind) {
  switch (kind) {
    case MailboxKind::Shared:
      return "shared";
    case MailboxKind::Delegate:
      return "delegate";
    case MailboxKind::Imap:
      return "imap";
    case MailboxKind::Primary:
      break;
  }
  return "primary";
}

MailboxKind mailbox_kind_from_text(std::string_view text) {
  if (text == "shared") return MailboxKind::Shared;
  if (text == "delegate") return MailboxKind::Delegate;
  if (text == "imap") return MailboxKind::Imap;
  return MailboxKind::Primary;
}

Result<int64_t> add_mailbox(const Store& store, std::string_view address,
                            std::string_view display_name, MailboxKind kind, int32_t cache_months) {
  auto& db = store.db();
  // MAX over an empty table is NULL, which COALESCE turns into 0, so the first mailbox gets 1.
  // With orders 1, 2 and 5 the next gets 6, the end of the list.
  TV_ASSIGN(auto next, db.prepare("SELECT COALESCE(MAX(sort_order),0)+1 FROM mailboxes"));
  TV_ASSIGN(bool has_row, next.step());
  int64_t position = 1;
  if (has_row) {
    TV_ASSIGN(position, next.int64(0));
  }

  // For an address already present, the kind, months and position passed in are ignored and the
  // stored ones stay.
  TV_ASSIGN(auto insert,
            db.prepare("INSERT INTO mailboxes(address,display_name,kind,cache_months,sort_order) "
                       "VALUES(?,?,?,?,?) ON CONFLICT(address) DO UPDATE SET "
                       "display_name=excluded.display_name, enabled=1"));
  TV_TRY(insert.bind_all(address, display_name, mailbox_kind_text(kind), cache_months, position));
  TV_TRY(insert.run());

  // Looked up by address because an upsert that ends as an update leaves SQLite's last inserted
  // row id unchanged.
  TV_ASSIGN(auto find, db.prepare("SELECT id FROM mailboxes WHERE address=?"));
  TV_TRY(find.bind(1, address));
  TV_ASSIGN(bool found, find.step());
  if (!found) return Error("Query returned no rows");
  return find.int64(0);
}

Result<std::vector<Mailbox>> list_mailboxes(const Store& store) {
  // The comparison yields 1 or 0, so DESC puts primary mailboxes first whatever their sort_order.
  TV_ASSIGN(auto stmt,
            store.db().prepare(std::string(kMailboxColumns) +
                               "ORDER BY kind='primary' DESC, sort_order, display_name"));
  std::vector<Mailbox> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    TV_ASSIGN(Mailbox m, read_mailbox_row(stmt));
    out.push_back(std::move(m));
  }
}

// An unknown id gives an empty optional, not an error.
Result<std::optional<Mailbox>> get_mailbox(const Store& store, int64_t id) {
  TV_ASSIGN(auto stmt, store.db().cached(std::string(kMailboxColumns) + "WHERE id=?"));
  TV_TRY(stmt->bind(1, id));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<Mailbox>{};
  TV_ASSIGN(Mailbox m, read_mailbox_row(*stmt));
  return std::optional<Mailbox>(std::move(m));
}

// Address, kind and the sync outcome are not written here, even if they differ in m.
Status update_mailbox_settings(const Store& store, const Mailbox& m) {
  TV_ASSIGN(auto stmt,
            store.db().cached("UPDATE mailboxes SET display_name=?, enabled=?, cache_months=?, "
                              "sort_order=?, in_unified=? WHERE id=?"));
  TV_TRY(
      stmt->bind_all(m.display_name, m.enabled, m.cache_months, m.sort_order, m.in_unified, m.id));
  return stmt->run();
}

Status set_mailbox_sync_status(const Store& store, int64_t id, bool success,
                               const std::optional<std::string>& error_text) {
  // A failure leaves last_sync alone, so it keeps the time of the last success; a success also
  // clears the old error.
  if (success) {
    TV_ASSIGN(auto stmt,
              store.db().cached("UPDATE mailboxes SET last_sync=?, last_error=NULL WHERE id=?"));
    TV_TRY(stmt->bind_all(unix_now(), id));
    return stmt->run();
  }
  TV_ASSIGN(auto stmt, store.db().cached("UPDATE mailboxes SET last_error=? WHERE id=?"));
  TV_TRY(stmt->bind_all(error_text, id));
  return stmt->run();
}

Status clear_mailbox(const Store& store, int64_t id) {
  // The msg_fts step must come first: its subquery finds the index rows through messages, and
  // would match nothing once those are gone. Each step takes the mailbox id as its one parameter.
  static constexpr const char* kSteps[] = {
      "DELETE FROM msg_fts WHERE rowid IN (SELECT rid FROM messages WHERE mailbox_id=?)",
      "DELETE FROM messages WHERE mailbox_id=?",
      "DELETE FROM folders WHERE mailbox_id=?",
      "DELETE FROM events WHERE mailbox_id=?",
      "DELETE FROM contacts WHERE mailbox_id=?",
      "DELETE FROM tasks WHERE mailbox_id=?",
      "UPDATE mailboxes SET last_sync=NULL WHERE id=?",
  };
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  for (const char* step : kSteps) {
    TV_ASSIGN(auto stmt, db.prepare(step));
    TV_TRY(stmt.execute(id));
  }
  return tx.commit();
}

// The clearing commits by itself, so if the last delete fails the mailbox stays listed with an
// empty cache, and a second call can finish the job.
Status remove_mailbox(const Store& store, int64_t id) {
  TV_TRY(clear_mailbox(store, id));
  TV_ASSIGN(auto stmt, store.db().prepare("DELETE FROM mailboxes WHERE id=?"));
  return stmt.execute(id);
}

Status prune_mailbox(const Store& store, const Mailbox& mailbox) {
  // Zero or less means no age limit, so nothing is deleted.
  if (mailbox.cache_months < 1) return {};
  // With 3 months the cutoff lies 7,776,000 seconds, or 90 days, before now.
  int64_t cutoff = unix_now() - static_cast<int64_t>(mailbox.cache_months) * kSecondsPerMonth;
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  // Both deletes must keep the same condition, or messages and index drift apart. Mail received
  // exactly at the cutoff stays.
  TV_ASSIGN(auto fts, db.prepare("DELETE FROM msg_fts WHERE rowid IN (SELECT rid FROM messages "
                                 "WHERE mailbox_id=? AND received<? AND flag!=1)"));
  TV_TRY(fts.execute(mailbox.id, cutoff));
  TV_ASSIGN(auto msgs,
            db.prepare("DELETE FROM messages WHERE mailbox_id=? AND received<? AND flag!=1"));
  TV_TRY(msgs.execute(mailbox.id, cutoff));
  return tx.commit();
}

Result<std::pair<int64_t, int64_t>> mailbox_cache_size(const Store& store, int64_t id) {
  // The size adds text lengths, which SQLite counts in characters, plus a flat 200 a message:
  // lengths of 40, 250 and 110 make 600 before any body. COALESCE covers a mailbox without rows,
  // where SUM is NULL.
  TV_ASSIGN(auto stmt,
            store.db().prepare(
                "SELECT (SELECT COUNT(*) FROM messages WHERE mailbox_id=?1),"
                " (SELECT COALESCE(SUM(length(subject)+length(preview)+length(to_json)+200),0)"
                " FROM messages WHERE mailbox_id=?1)"
                " + (SELECT COALESCE(SUM(length(b.content)+length(b.text)),0)"
                " FROM bodies b JOIN messages m ON m.id=b.message_id WHERE m.mailbox_id=?1)"));
  TV_TRY(stmt.bind(1, id));
  TV_ASSIGN(bool row, stmt.step());
  if (!row) return std::pair<int64_t, int64_t>{0, 0};
  TV_ASSIGN(int64_t count, stmt.int64(0));
  TV_ASSIGN(int64_t size, stmt.int64(1));
  return std::pair<int64_t, int64_t>{count, size};
}

}  // namespace store
