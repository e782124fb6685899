// The full-text rows of a new cache's table, which indexes the text the
// messages and bodies tables hold and keeps none of its own: a row is taken
// out with FTS5's 'delete' command and the text it was made from, read
// before the batch overwrites it. A row whose text stays the same (a header
// stored again with new flags) is left alone, which also spares tokenising
// its body twice.
#include "store/writes.hpp"

namespace store {

namespace {

// Whether the table is an older cache's, with its own copy of the text: the
// new one names its content view. A missing table counts as that form, whose
// statements then fail as they should.
Result<bool> index_keeps_own_text(sql::Database& db) {
  TV_ASSIGN(std::string sql, full_text_table_sql(db));
  return sql.find("content") == std::string::npos;
}

}  // namespace

Result<std::string> full_text_table_sql(sql::Database& db) {
  TV_ASSIGN(auto stmt, db.cached("SELECT sql FROM sqlite_master WHERE name='msg_fts'"));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::string();
  return stmt->text(0);
}

Result<IndexedRows> read_indexed_rows(sql::Database& db, const std::vector<Message>& headers,
                                      const std::vector<MessageBody>& bodies) {
  IndexedRows out;
  TV_ASSIGN(out.own_text, index_keeps_own_text(db));
  if (out.own_text) return out;
  TV_ASSIGN(auto read, db.cached("SELECT rid, subject, sender, preview, body FROM msg_fts_text "
                                 "WHERE rid=(SELECT rid FROM messages WHERE id=?)"));
  auto read_one = [&](const std::string& id) -> Status {
    if (out.by_id.count(id)) return {};
    read->reset();
    TV_TRY(read->bind(1, id));
    TV_ASSIGN(bool row, read->step());
    if (row) {
      IndexedRows::Row r;
      TV_ASSIGN(r.rid, read->int64(0));
      TV_ASSIGN(r.text.subject, read->text(1));
      TV_ASSIGN(r.text.sender, read->text(2));
      TV_ASSIGN(r.text.preview, read->text(3));
      TV_ASSIGN(r.text.body, read->text(4));
      out.by_id.emplace(id, std::move(r));
    }
    read->reset();
    return {};
  };
  for (const auto& m : headers) TV_TRY(read_one(m.id));
  for (const auto& b : bodies) TV_TRY(read_one(b.message_id));
  return out;
}

Status reindex(sql::Database& db, IndexedRows& rows, const std::string& id, int64_t rid,
               IndexedText now) {
  auto was = rows.by_id.find(id);
  if (was != rows.by_id.end() && was->second.rid == rid && was->second.text == now) return {};
  if (was != rows.by_id.end()) {
    TV_ASSIGN(auto forget,
              db.cached("INSERT INTO msg_fts(msg_fts,rowid,subject,sender,preview,body) "
                        "VALUES('delete',?,?,?,?,?)"));
    const IndexedText& t = was->second.text;
    TV_TRY(forget->execute(was->second.rid, t.subject, t.sender, t.preview, t.body));
  }
  TV_ASSIGN(auto index,
            db.cached("INSERT INTO msg_fts(rowid,subject,sender,preview,body) VALUES(?,?,?,?,?)"));
  TV_TRY(index->execute(rid, now.subject, now.sender, now.preview, now.body));
  rows.by_id.insert_or_assign(id, IndexedRows::Row{rid, std::move(now)});
  return {};
}

}  // namespace store
