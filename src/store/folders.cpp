/*
 * Keeps the folders table in step with a mailbox's listing and reads it back as a flattened tree.
 * sync_folders writes the listed folders and removes the others with their messages, while the
 * sync token is written only by set_folder_delta. recount_folder later replaces the listed counts
 * with ones taken from the messages table. Lookups return an empty optional for a folder that
 * isn't there, apart from an error.
 */
#include "store/folders.hpp"

#include <unordered_set>

#include "model/order.hpp"

namespace store {

namespace {

// read_folder_row reads these columns by index, so the order here and there must match. The text
// ends after FROM folders, ready for a WHERE clause.
constexpr const char* kFolderColumns =
    "SELECT id,mailbox_id,parent_id,name,well_known,unread,total,delta FROM folders ";

Result<Folder> read_folder_row(const sql::Statement& row) {
  Folder f;
  TV_ASSIGN(f.id, row.text(0));
  TV_ASSIGN(f.mailbox_id, row.int64(1));
  TV_ASSIGN(f.parent_id, row.optional_text(2));
  TV_ASSIGN(f.name, row.text(3));
  TV_ASSIGN(f.well_known, row.optional_text(4));
  TV_ASSIGN(f.unread, row.int64(5));
  TV_ASSIGN(f.total, row.int64(6));
  TV_ASSIGN(f.delta, row.optional_text(7));
  return f;
}

// Appends the descendants of `parent` in depth-first order, each folder directly followed by its
// own subtree. It scans `all` once per folder and holds pointers into it, so the vector must not
// change during the walk.
void append_subtree(const Folder& parent, int32_t depth, const std::vector<Folder>& all,
                    std::vector<Folder>& out) {
  std::vector<const Folder*> children;
  for (const Folder& f : all)
    if (f.parent_id && *f.parent_id == parent.id) children.push_back(&f);
  // Sorts only the siblings; sorting `out` afterwards would tear children away from their parents.
  model::sort_folders(children);
  for (const Folder* child : children) {
    Folder copy = *child;
    copy.nest_level = depth;
    out.push_back(std::move(copy));
    append_subtree(*child, depth + 1, all, out);
  }
}

}  // namespace

Status sync_folders(const Store& store, int64_t mailbox_id, const std::vector<Folder>& folders) {
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  // The delta column is left out on purpose of keeping tokens: an existing folder retains the one
  // it has. COALESCE likewise keeps a stored well_known when the listing brings none. The
  // comparisons use IS NOT because parent_id and well_known can be NULL, and <> with NULL is never
  // true.
  TV_ASSIGN(auto upsert,
            db.prepare(
                "INSERT INTO folders(id,mailbox_id,parent_id,name,well_known,unread,total) "
                "VALUES(?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET parent_id=excluded.parent_id, "
                "name=excluded.name, well_known=COALESCE(excluded.well_known, folders.well_known), "
                "unread=excluded.unread, total=excluded.total "
                // A folder listed as it is stored is left unwritten, so an
                // unchanged listing changes nothing.
                "WHERE folders.parent_id IS NOT excluded.parent_id OR folders.name IS NOT "
                "excluded.name OR folders.well_known IS NOT COALESCE(excluded.well_known, "
                "folders.well_known) OR folders.unread IS NOT excluded.unread OR folders.total IS "
                "NOT excluded.total"));
  std::unordered_set<std::string> listed;
  for (const Folder& f : folders) {
    TV_TRY(upsert.execute(f.id, mailbox_id, f.parent_id, f.name, f.well_known, f.unread, f.total));
    listed.insert(f.id);
  }

  TV_ASSIGN(auto stored, db.prepare("SELECT id FROM folders WHERE mailbox_id=?"));
  TV_TRY(stored.bind(1, mailbox_id));
  // Ids are collected first and deleted later, so the table isn't changed while it is being read.
  // An empty listing puts all of the mailbox's folders in here, and their messages go with them.
  std::vector<std::string> gone;
  for (;;) {
    TV_ASSIGN(bool row, stored.step());
    if (!row) break;
    TV_ASSIGN(std::string id, stored.text(0));
    if (!listed.count(id)) gone.push_back(std::move(id));
  }
  stored.reset();

  if (!gone.empty()) {
    TV_ASSIGN(
        auto del_fts,
        db.prepare(
            "DELETE FROM msg_fts WHERE rowid IN (SELECT rid FROM messages WHERE folder_id=?)"));
    TV_ASSIGN(auto del_messages, db.prepare("DELETE FROM messages WHERE folder_id=?"));
    TV_ASSIGN(auto del_folder, db.prepare("DELETE FROM folders WHERE id=?"));
    for (const std::string& id : gone) {
      // The search index goes first, because its rows are found through the rid of the messages.
      // With the messages already deleted, the subquery would find nothing and the index rows
      // would stay behind.
      TV_TRY(del_fts.execute(id));
      TV_TRY(del_messages.execute(id));
      TV_TRY(del_folder.execute(id));
    }
  }
  return tx.commit();
}

Result<std::optional<Folder>> get_folder(const Store& store, std::string_view id) {
  TV_ASSIGN(auto stmt, store.db().cached(std::string(kFolderColumns) + "WHERE id=?"));
  TV_TRY(stmt->bind(1, id));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<Folder>{};
  TV_ASSIGN(Folder f, read_folder_row(*stmt));
  return std::optional<Folder>(std::move(f));
}

Result<std::vector<Folder>> folders_of_mailbox(const Store& store, int64_t mailbox_id) {
  TV_ASSIGN(auto stmt, store.db().prepare(std::string(kFolderColumns) + "WHERE mailbox_id=?"));
  TV_TRY(stmt.bind(1, mailbox_id));
  std::vector<Folder> all;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) break;
    TV_ASSIGN(Folder f, read_folder_row(stmt));
    all.push_back(std::move(f));
  }

  // A folder whose parent isn't among the mailbox's folders is treated as a root, so it still
  // shows. Given A without a parent, B under A and C under an unknown X, the roots are A and C at
  // level 0, and B follows A at level 1.
  std::unordered_set<std::string> ids;
  for (const Folder& f : all) ids.insert(f.id);
  std::vector<const Folder*> roots;
  for (const Folder& f : all)
    if (!f.parent_id || !ids.count(*f.parent_id)) roots.push_back(&f);
  model::sort_folders(roots);

  // A cycle of parents never reaches a root, so the walk never enters it.
  std::vector<Folder> out;
  out.reserve(all.size());
  for (const Folder* root : roots) {
    Folder copy = *root;
    copy.nest_level = 0;
    out.push_back(std::move(copy));
    append_subtree(*root, 1, all, out);
  }
  return out;
}

Result<std::optional<std::string>> folder_by_well_known(const Store& store, int64_t mailbox_id,
                                                        std::string_view well_known) {
  TV_ASSIGN(auto stmt,
            store.db().cached("SELECT id FROM folders WHERE mailbox_id=? AND well_known=?"));
  TV_TRY(stmt->bind_all(mailbox_id, well_known));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<std::string>{};
  TV_ASSIGN(std::string id, stmt->text(0));
  return std::optional<std::string>(std::move(id));
}

std::optional<std::string> find_snoozed_folder(const Store& store, int64_t mailbox_id) {
  // Requiring well_known to be NULL leaves out folders with a special role. The comparison in
  // ORDER BY yields 1 for "Snoozed" and 0 for "Snoozed Mail", so descending order puts the
  // preferred name first.
  auto stmt = store.db().cached(
      "SELECT id FROM folders WHERE mailbox_id=?1 AND well_known IS NULL AND (name=?2 COLLATE "
      "NOCASE OR "
      "name=?3 COLLATE NOCASE) ORDER BY name=?2 COLLATE NOCASE DESC LIMIT 1");
  if (!stmt.ok()) return std::nullopt;
  auto& s = **stmt;
  if (!s.bind_all(mailbox_id, "Snoozed", "Snoozed Mail").ok()) return std::nullopt;
  auto row = s.step();
  if (!row.ok() || !*row) return std::nullopt;
  auto id = s.text(0);
  if (!id.ok()) return std::nullopt;
  return std::move(id).value();
}

Status recount_folder(const Store& store, std::string_view folder_id,
                      std::optional<std::string_view> arriving_unread) {
  // Evaluates to 1 when an arriving id is given and no message with that id is stored, otherwise
  // to 0. With three unread messages stored, an arriving one not yet among them makes 3+1; once it
  // is stored, the count itself is 4 and this adds 0.
  constexpr const char* kArriving =
      "(?2 IS NOT NULL AND NOT EXISTS (SELECT 1 FROM messages WHERE id=?2))";
  TV_ASSIGN(
      auto stmt,
      store.db().cached(std::string("UPDATE folders SET unread=(SELECT COUNT(*) FROM "
                                    "messages WHERE folder_id=?1 AND is_read=0)+") +
                        kArriving + ", total=(SELECT COUNT(*) FROM messages WHERE folder_id=?1)+" +
                        kArriving + " WHERE id=?1"));
  TV_TRY(stmt->bind(1, folder_id));
  TV_TRY(stmt->bind(2, arriving_unread));
  return stmt->run();
}

Status set_folder_delta(const Store& store, std::string_view folder_id,
                        const std::optional<std::string>& delta) {
  // IS NOT also compares NULLs, so clearing an already empty token, or setting the same one again,
  // writes no row.
  TV_ASSIGN(auto stmt,
            store.db().cached("UPDATE folders SET delta=?1 WHERE id=?2 AND delta IS NOT ?1"));
  TV_TRY(stmt->bind_all(delta, folder_id));
  return stmt->run();
}

}  // namespace store
