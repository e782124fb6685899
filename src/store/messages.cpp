#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/writes.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "util/unicode.hpp"

namespace store {

namespace {

std::string select_messages(std::string_view rest) {
  return std::string("SELECT ") + MESSAGE_COLUMNS + " " + std::string(rest);
}

std::string sender_text(const Message& m) { return m.from_name + " " + m.from_addr; }

template <class... Args>
Result<std::vector<Message>> cached_message_list(const Store& store, const std::string& sql,
                                                 const Args&... args) {
  TV_ASSIGN(auto stmt, store.db().cached(sql));
  TV_TRY(stmt->bind_all(args...));
  return collect_messages(*stmt);
}

Result<std::vector<std::string>> collect_texts(sql::Statement& stmt) {
  std::vector<std::string> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    TV_ASSIGN(std::string id, stmt.text(0));
    out.push_back(std::move(id));
  }
}

}  // namespace

const std::string& qualified_columns() {
  static const std::string columns = [] {
    std::string out;
    std::string_view all = MESSAGE_COLUMNS;
    size_t start = 0;
    while (start < all.size()) {
      size_t comma = all.find(", ", start);
      if (comma == std::string_view::npos) comma = all.size();
      if (!out.empty()) out += ", ";
      out += "m.";
      out += all.substr(start, comma - start);
      start = comma + 2;
    }
    return out;
  }();
  return columns;
}

std::string_view utf8_prefix(std::string_view text, size_t most) {
  if (text.size() <= most) return text;
  size_t cut = most;
  // A character is at most four bytes: three continuation bytes to step over.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i)
    --cut;
  return text.substr(0, cut);
}

namespace {

void cut_text(std::string& text, size_t most) {
  if (text.size() > most) text.resize(utf8_prefix(text, most).size());
}

bool category_fits(const std::string& c) { return !c.empty() && c.size() <= kMostCategoryBytes; }

bool recipients_fit(const std::vector<model::Recipient>& list) {
  return list.size() <= kMostRecipientsEach &&
         std::all_of(list.begin(), list.end(),
                     [](const model::Recipient& r) { return r.name.size() <= kMostNameBytes; });
}

void fit_recipients(std::vector<model::Recipient>& list, int64_t& more) {
  if (list.size() > kMostRecipientsEach) {
    more += static_cast<int64_t>(list.size() - kMostRecipientsEach);
    list.resize(kMostRecipientsEach);
  }
  for (auto& r : list) cut_text(r.name, kMostNameBytes);
}

// The names as the cache keeps them: cut, the empty ones dropped, at most
// kMostCategories. Reads an older cache's column of a million names without
// making a string of each.
template <class Each>
void each_kept_category(std::string_view joined, Each each) {
  size_t kept = 0, start = 0;
  while (kept < kMostCategories && start <= joined.size()) {
    size_t end = joined.find('\x1f', start);
    if (end == std::string_view::npos) end = joined.size();
    const std::string_view name = utf8_prefix(joined.substr(start, end - start), kMostCategoryBytes);
    if (!name.empty()) {
      each(name);
      ++kept;
    }
    start = end + 1;
  }
}

std::vector<std::string> kept_categories(std::string_view joined) {
  std::vector<std::string> out;
  each_kept_category(joined, [&](std::string_view name) { out.emplace_back(name); });
  return out;
}

// A recipient column as an older cache may hold it, tens of thousands long:
// only the kept recipients are parsed, the rest are counted by a scan for
// the ends of the array's objects (parsing them all took the window's
// thread a second a read, in a debug build).
std::vector<model::Recipient> read_kept_recipients(std::string_view text, int64_t& more) {
  // A column of kMostRecipientsEach recipients of ordinary names is well
  // within this; a longer one is scanned first.
  constexpr size_t kParseWhole = 128 * 1024;
  if (text.size() <= kParseWhole) return parse_recipients(text);
  size_t depth = 0, objects = 0, kept_end = 0;
  bool in_string = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      if (c == '}' && depth == 2 && ++objects == kMostRecipientsEach) kept_end = i + 1;
      --depth;
    }
  }
  if (objects <= kMostRecipientsEach) return parse_recipients(text);
  std::string kept(text.substr(0, kept_end));
  kept += ']';
  more += static_cast<int64_t>(objects - kMostRecipientsEach);
  return parse_recipients(kept);
}

}  // namespace

std::string join_kept_categories(const std::vector<std::string>& categories) {
  if (std::all_of(categories.begin(), categories.end(), category_fits) &&
      categories.size() <= kMostCategories)
    return join_categories(categories);
  std::string out;
  size_t kept = 0;
  for (const auto& c : categories) {
    if (kept == kMostCategories) break;
    const std::string_view name = utf8_prefix(c, kMostCategoryBytes);
    if (name.empty()) continue;
    if (kept++) out += '\x1f';
    out += name;
  }
  return out;
}

bool header_fits(const Message& m) {
  return m.subject.size() <= kMostSubjectBytes && m.from_name.size() <= kMostNameBytes &&
         recipients_fit(m.to) && recipients_fit(m.cc) && m.categories.size() <= kMostCategories &&
         std::all_of(m.categories.begin(), m.categories.end(), category_fits);
}

void fit_header(Message& m) {
  cut_text(m.subject, kMostSubjectBytes);
  cut_text(m.from_name, kMostNameBytes);
  fit_recipients(m.to, m.more_recipients);
  fit_recipients(m.cc, m.more_recipients);
  if (m.categories.size() > kMostCategories ||
      !std::all_of(m.categories.begin(), m.categories.end(), category_fits))
    m.categories = kept_categories(join_categories(m.categories));
}

Result<Message> read_message_row(const sql::Statement& row) {
  Message m;
  TV_ASSIGN(m.id, row.text(0));
  TV_ASSIGN(m.mailbox_id, row.int64(1));
  TV_ASSIGN(m.folder_id, row.text(2));
  TV_ASSIGN(m.conversation_id, row.text(3));
  TV_ASSIGN(m.subject, row.text(4));
  TV_ASSIGN(m.from_name, row.text(5));
  TV_ASSIGN(m.from_addr, row.text(6));
  int64_t left_out = 0;
  TV_ASSIGN(std::string to, row.text(7));
  m.to = read_kept_recipients(to, left_out);
  TV_ASSIGN(std::string cc, row.text(8));
  m.cc = read_kept_recipients(cc, left_out);
  TV_ASSIGN(m.received, row.int64(9));
  TV_ASSIGN(m.preview, row.text(10));
  TV_ASSIGN(m.is_read, row.boolean(11));
  TV_ASSIGN(int64_t flag, row.int64(12));
  m.flag = model::flag_status_from_store(flag);
  TV_ASSIGN(int64_t importance, row.int64(13));
  m.importance = model::importance_from_store(importance);
  TV_ASSIGN(m.has_attachments, row.boolean(14));
  TV_ASSIGN(std::string categories, row.text(15));
  m.categories = kept_categories(categories);
  TV_ASSIGN(m.is_draft, row.boolean(16));
  TV_ASSIGN(m.list_unsubscribe, row.boolean(17));
  TV_ASSIGN(m.one_click_unsubscribe, row.boolean(18));
  TV_ASSIGN(m.more_recipients, row.int64(19));
  m.more_recipients += left_out;
  // An older cache may hold the whole header as its server sent it.
  if (!header_fits(m)) fit_header(m);
  return m;
}

Result<std::vector<Message>> collect_messages(sql::Statement& stmt) {
  std::vector<Message> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    TV_ASSIGN(Message m, read_message_row(stmt));
    out.push_back(std::move(m));
  }
}

namespace {

// A page's senders for the address book, one entry an address: a sender
// listed often (a newsletter, a busy colleague) is one upsert a page, with
// the same outcome as one a message. Addresses compare as the table's
// NOCASE does (ASCII letters only); the first spelling is kept for a new
// entry, the last non-empty name wins.
struct Sender {
  std::string address, name;
  int64_t hits = 0, last = 0;
};

std::vector<Sender> senders_of(const std::vector<Message>& messages) {
  std::vector<Sender> senders;
  std::unordered_map<std::string, size_t> index;
  for (const Message& m : messages) {
    if (m.from_addr.empty()) continue;
    std::string key = m.from_addr;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto [it, added] = index.try_emplace(std::move(key), senders.size());
    if (added) {
      senders.push_back({m.from_addr, m.from_name, 1, m.received});
      continue;
    }
    Sender& s = senders[it->second];
    ++s.hits;
    s.last = std::max(s.last, m.received);
    if (!m.from_name.empty()) s.name = m.from_name;
  }
  return senders;
}

// No message row ever has this id.
constexpr int64_t kNoRowInserted = INT64_MIN;

}  // namespace

Result<std::vector<int64_t>> write_header_rows(sql::Database& db,
                                               const std::vector<Message>& messages) {
  // No RETURNING: SQLite runs it as a trigger, which makes every upsert keep
  // a statement journal, a copy of each page it touches (a sixth of storing
  // a header). Reading the row id back by its unique id costs less.
  static const std::string kUpsert =
      std::string("INSERT INTO messages(") + MESSAGE_COLUMNS +
      ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
      "folder_id=excluded.folder_id, "
      "conversation_id=excluded.conversation_id, subject=excluded.subject, "
      "from_name=excluded.from_name, "
      "from_addr=excluded.from_addr, to_json=excluded.to_json, cc_json=excluded.cc_json, "
      "received=excluded.received, preview=excluded.preview, is_read=excluded.is_read, "
      "flag=excluded.flag, "
      "importance=excluded.importance, has_attachments=excluded.has_attachments, "
      "categories=excluded.categories, is_draft=excluded.is_draft, "
      "list_unsubscribe=excluded.list_unsubscribe, "
      "one_click_unsubscribe=excluded.one_click_unsubscribe, "
      "more_recipients=excluded.more_recipients";
  TV_ASSIGN(auto upsert, db.cached(kUpsert));
  TV_ASSIGN(auto row_id, db.cached("SELECT rid FROM messages WHERE id=?"));
  TV_ASSIGN(
      auto address,
      db.cached(
          "INSERT INTO addr_book(address,name,hits,last) VALUES(?,?,?,?) ON CONFLICT(address) DO "
          "UPDATE SET hits=hits+excluded.hits, last=MAX(last,excluded.last), "
          "name=CASE WHEN excluded.name!='' THEN excluded.name ELSE addr_book.name END"));
  std::vector<int64_t> rids;
  rids.reserve(messages.size());
  for (const Message& m : messages) {
    // The update half of the upsert leaves the last inserted row id as it
    // was, so a row id changed from this mark is a new row's: only an
    // existing row's is looked up (a first sync stores new rows only).
    db.set_last_insert_rowid(kNoRowInserted);
    TV_TRY(upsert->execute(m.id, m.mailbox_id, m.folder_id, m.conversation_id, m.subject,
                           m.from_name, m.from_addr, recipients_json(m.to), recipients_json(m.cc),
                           m.received, m.preview, m.is_read, model::to_store_number(m.flag),
                           model::to_store_number(m.importance), m.has_attachments,
                           join_categories(m.categories), m.is_draft, m.list_unsubscribe,
                           m.one_click_unsubscribe, m.more_recipients));
    int64_t rid = db.last_insert_rowid();
    if (rid == kNoRowInserted) {
      row_id->reset();
      TV_TRY(row_id->bind(1, m.id));
      TV_ASSIGN(bool has_row, row_id->step());
      if (!has_row) return Error("Query returned no rows");
      TV_ASSIGN(rid, row_id->int64(0));
      row_id->reset();
    }
    rids.push_back(rid);
  }
  for (const auto& sender : senders_of(messages))
    TV_TRY(address->execute(sender.address, sender.name, sender.hits, sender.last));
  return rids;
}

Status write_header_index(sql::Database& db, const std::vector<Message>& messages,
                          const std::vector<int64_t>& rids, const BodyTexts& known,
                          IndexedRows& before) {
  if (!before.own_text) {
    for (size_t i = 0; i < messages.size() && i < rids.size(); ++i) {
      const Message& m = messages[i];
      // A body not in the batch is the one the row already indexes.
      auto body = known.find(m.id);
      auto was = before.by_id.find(m.id);
      std::string text = body != known.end()         ? *body->second
                         : was != before.by_id.end() ? was->second.text.body
                                                     : std::string();
      TV_TRY(reindex(db, before, m.id, rids[i],
                     IndexedText{m.subject, sender_text(m), m.preview, std::move(text)}));
    }
    return {};
  }
  TV_ASSIGN(auto unindex, db.cached("DELETE FROM msg_fts WHERE rowid=?"));
  TV_ASSIGN(auto index,
            db.cached("INSERT INTO msg_fts(rowid,subject,sender,preview,body) "
                      "VALUES(?,?,?,?,COALESCE((SELECT text FROM bodies WHERE message_id=?),''))"));
  // A body written in the same batch is in memory: reading it back would walk
  // its overflow pages just written.
  TV_ASSIGN(auto index_with,
            db.cached("INSERT INTO msg_fts(rowid,subject,sender,preview,body) VALUES(?,?,?,?,?)"));
  for (size_t i = 0; i < messages.size() && i < rids.size(); ++i) {
    const Message& m = messages[i];
    TV_TRY(unindex->execute(rids[i]));
    auto body = known.find(m.id);
    if (body != known.end())
      TV_TRY(index_with->execute(rids[i], m.subject, sender_text(m), m.preview, *body->second));
    else
      TV_TRY(index->execute(rids[i], m.subject, sender_text(m), m.preview, m.id));
  }
  return {};
}

Status upsert_messages(const Store& store, const std::vector<Message>& messages) {
  if (messages.empty()) return {};
  // Cut before either half is written: the full-text row must index what
  // the header row holds, or FTS5 can't take it out again.
  if (!std::all_of(messages.begin(), messages.end(), header_fits)) {
    std::vector<Message> fitted = messages;
    for (auto& m : fitted) fit_header(m);
    return upsert_messages(store, fitted);
  }
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  TV_ASSIGN(auto before, read_indexed_rows(db, messages, {}));
  TV_ASSIGN(auto rids, write_header_rows(db, messages));
  TV_TRY(write_header_index(db, messages, rids, {}, before));
  return tx.commit();
}

Status update_message_flags(const Store& store, std::string_view folder_id,
                            const std::vector<Message>& rows) {
  if (rows.empty()) return {};
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin_or_join(db));
  TV_ASSIGN(auto update, db.cached("UPDATE messages SET is_read=?, flag=?, categories=?, "
                                   "is_draft=? WHERE id=? AND folder_id=?"));
  for (const Message& m : rows)
    TV_TRY(update->execute(m.is_read, model::to_store_number(m.flag),
                           join_kept_categories(m.categories),
                           m.is_draft, m.id, folder_id));
  return tx.commit();
}

Result<std::optional<Message>> get_message(const Store& store, std::string_view id) {
  // Asked for one message at a time, often (the open message, each body
  // fetched): parsing the long column list each time cost more than the read.
  static const std::string sql = select_messages("FROM messages WHERE id=?");
  TV_ASSIGN(auto stmt, store.db().cached(sql));
  TV_TRY(stmt->bind(1, id));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<Message>{};
  TV_ASSIGN(Message m, read_message_row(*stmt));
  return std::optional<Message>(std::move(m));
}

Result<std::vector<Message>> relevant_messages(const Store& store,
                                               const std::vector<std::string>& words,
                                               int64_t limit) {
  std::string match;
  for (const std::string& word : words) {
    std::string clean;
    for (char c : word)
      if (c != '"') clean += c;
    if (!match.empty()) match += " OR ";
    match += '"' + clean + "\"*";
  }
  auto& db = store.db();
  if (!match.empty()) {
    TV_ASSIGN(
        auto stmt,
        db.prepare("SELECT " + qualified_columns() +
                   " FROM (SELECT rowid AS r, bm25(msg_fts) AS score FROM msg_fts WHERE msg_fts "
                   "MATCH ?1 ORDER BY score LIMIT 400) f\n"
                   "JOIN messages m ON m.rid = f.r WHERE m.is_draft=0 ORDER BY f.score - "
                   "(m.received / 86400.0) * 0.02 LIMIT ?2"));
    TV_TRY(stmt.bind_all(match, limit));
    TV_ASSIGN(auto found, collect_messages(stmt));
    if (!found.empty()) return found;
  }
  TV_ASSIGN(auto stmt, db.prepare(select_messages(
                           "FROM messages m WHERE m.is_draft=0 ORDER BY m.received DESC "
                           "LIMIT ?1")));
  TV_TRY(stmt.bind(1, limit));
  return collect_messages(stmt);
}

Result<std::vector<Message>> conversation_messages(const Store& store,
                                                   std::string_view conversation_id,
                                                   int64_t limit) {
  static const std::string sql =
      select_messages("FROM messages WHERE conversation_id=? ORDER BY received DESC LIMIT ?");
  return cached_message_list(store, sql, conversation_id, limit);
}

Result<std::vector<Message>> recent_sent_messages(const Store& store, int64_t limit) {
  static const std::string sql = select_messages(
      "FROM messages m WHERE m.is_draft=0 AND m.folder_id IN (SELECT id FROM folders WHERE "
      "well_known='sentitems') ORDER BY m.received DESC LIMIT ?1");
  return cached_message_list(store, sql, limit);
}

Result<std::vector<Message>> messages_to_autolabel(const Store& store, int64_t since,
                                                   int64_t limit) {
  static const std::string sql = select_messages(
      "FROM messages m WHERE m.received >= ?1 AND m.is_draft = 0\n"
      "AND m.folder_id IN (SELECT f.id FROM folders f JOIN mailboxes b ON b.id = f.mailbox_id "
      "WHERE f.well_known "
      "= 'inbox' AND b.enabled = 1)\n"
      "AND m.id NOT IN (SELECT message_id FROM autolabeled)\n"
      "ORDER BY m.received DESC LIMIT ?2");
  return cached_message_list(store, sql, since, limit);
}

Result<std::vector<std::string>> message_ids_in_folder(const Store& store,
                                                       std::string_view folder_id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT id FROM messages WHERE folder_id=?"));
  TV_TRY(stmt->bind(1, folder_id));
  return collect_texts(*stmt);
}

Result<std::vector<std::string>> flagged_ids_in_folder(const Store& store,
                                                       std::string_view folder_id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT id FROM messages WHERE folder_id=? AND flag=?"));
  TV_TRY(stmt->bind(1, folder_id));
  TV_TRY(stmt->bind(2, model::to_store_number(model::FlagStatus::Flagged)));
  return collect_texts(*stmt);
}

Status delete_messages_in_folder(const Store& store, const std::vector<std::string>& ids,
                                 std::string_view folder_id) {
  if (ids.empty()) return {};
  auto& db = store.db();
  // Within a sync page's transaction, joined: a savepoint would make SQLite
  // copy each page the deletes touch; that page's failure is undone whole.
  TV_ASSIGN(auto tx, sql::Transaction::begin_or_join(db));
  TV_ASSIGN(
      auto unindex,
      db.cached(
          "DELETE FROM msg_fts WHERE rowid=(SELECT rid FROM messages WHERE id=? AND folder_id=?)"));
  TV_ASSIGN(auto remove, db.cached("DELETE FROM messages WHERE id=? AND folder_id=?"));
  for (const std::string& id : ids) {
    TV_TRY(unindex->execute(id, folder_id));
    TV_TRY(remove->execute(id, folder_id));
  }
  return tx.commit();
}

Result<std::vector<std::string>> messages_missing_body(const Store& store, int64_t mailbox_id,
                                                       int64_t limit) {
  // The search below visits every message of the mailbox when none lacks its
  // body, which is what every pass finds once the prefetch has caught up.
  // Equal counts mean none is missing anywhere.
  TV_ASSIGN(int64_t missing, count_missing_bodies(store));
  if (missing <= 0) return std::vector<std::string>{};
  TV_ASSIGN(auto stmt, store.db().cached(
                           "SELECT m.id FROM messages m LEFT JOIN bodies b ON b.message_id=m.id\n"
                           "WHERE m.mailbox_id=? AND b.message_id IS NULL ORDER BY m.received DESC "
                           "LIMIT ?"));
  TV_TRY(stmt->bind_all(mailbox_id, limit));
  return collect_texts(*stmt);
}

Result<int64_t> count_missing_bodies(const Store& store) {
  // Two counts read only the smallest indexes.
  TV_ASSIGN(auto counts, store.db().cached("SELECT (SELECT count(*) FROM messages) - "
                                           "(SELECT count(*) FROM bodies)"));
  TV_ASSIGN(bool counted, counts->step());
  if (!counted) return int64_t{0};
  return counts->int64(0);
}

Result<bool> lacks_body(const Store& store, std::string_view message_id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT 1 FROM messages m WHERE m.id=? AND NOT EXISTS "
                                         "(SELECT 1 FROM bodies b WHERE b.message_id=m.id)"));
  TV_TRY(stmt->bind(1, message_id));
  return stmt->step();
}

Status rename_message_id(const Store& store, std::string_view old_id, std::string_view new_id) {
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  // The body's foreign key is checked at COMMIT, once both rows carry the new id.
  TV_TRY(db.exec("PRAGMA defer_foreign_keys=ON"));
  static constexpr const char* kSteps[] = {
      "UPDATE messages SET id=? WHERE id=?",
      "UPDATE bodies SET message_id=? WHERE message_id=?",
      "UPDATE OR REPLACE snoozed SET message_id=? WHERE message_id=?",
  };
  for (const char* step : kSteps) {
    TV_ASSIGN(auto stmt, db.prepare(step));
    TV_TRY(stmt.execute(new_id, old_id));
  }
  // Changes still queued for the old id must follow it, or they fail later.
  TV_TRY(rewrite_queued_message_ids(store, old_id, new_id));
  // Its move is over once the new id is known.
  TV_ASSIGN(auto moved, db.prepare("DELETE FROM moved_messages WHERE id=?"));
  TV_TRY(moved.execute(old_id));
  return tx.commit();
}

Result<std::optional<MessageRow>> message_row(const Store& store, std::string_view id) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT rid,received FROM messages WHERE id=?"));
  TV_TRY(stmt->bind(1, id));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<MessageRow>{};
  TV_ASSIGN(int64_t rid, stmt->int64(0));
  TV_ASSIGN(int64_t received, stmt->int64(1));
  return std::optional<MessageRow>(MessageRow{rid, received});
}

Result<std::optional<std::string>> message_id_in_row(const Store& store, const MessageRow& row) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT id FROM messages WHERE rid=? AND received=?"));
  TV_TRY(stmt->bind_all(row.row, row.received));
  TV_ASSIGN(bool found, stmt->step());
  if (!found) return std::optional<std::string>{};
  TV_ASSIGN(std::string id, stmt->text(0));
  return std::optional<std::string>(std::move(id));
}

Result<std::vector<std::pair<std::string, std::string>>> complete_address(const Store& store,
                                                                          std::string_view typed,
                                                                          int64_t limit) {
  std::string_view text = util::trim_white_space(typed);
  std::vector<std::pair<std::string, std::string>> out;
  if (text.empty()) return out;
  TV_ASSIGN(auto stmt, store.db().cached(
                           "SELECT name,address FROM addr_book WHERE address LIKE ?1 OR name LIKE "
                           "?1 OR name LIKE ?2\nORDER BY hits DESC, last DESC LIMIT ?3"));
  TV_TRY(stmt->bind_all(std::string(text) + "%", "% " + std::string(text) + "%", limit));
  for (;;) {
    TV_ASSIGN(bool row, stmt->step());
    if (!row) return out;
    TV_ASSIGN(std::string name, stmt->text(0));
    TV_ASSIGN(std::string address, stmt->text(1));
    out.emplace_back(std::move(name), std::move(address));
  }
}

}  // namespace store
