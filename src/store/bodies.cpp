/*
 * Stores and reads cached bodies, and passes on what a body brings to two other places: the
 * preview and attachment flag in its message's row, and its full-text row. A single body goes
 * through put_bodies as a batch of one. That method opens the transaction, reads the indexed rows
 * as they stand, writes the body rows and then the index. The two write_ functions open no
 * transaction, because write_batch in bulk.cpp calls them inside its own as well.
 */
#include "store/bodies.hpp"

#include "store/writes.hpp"
#include "util/json.hpp"

namespace store {

// A message without a cached body is a success holding an empty optional; an error means that the
// read itself failed.
Result<std::optional<MessageBody>> get_body(const Store& store, std::string_view message_id) {
  TV_ASSIGN(
      auto stmt,
      store.db().cached(
          "SELECT message_id,is_html,content,text,attachments FROM bodies WHERE message_id=?"));
  TV_TRY(stmt->bind(1, message_id));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<MessageBody>{};
  MessageBody b;
  TV_ASSIGN(b.message_id, stmt->text(0));
  TV_ASSIGN(b.is_html, stmt->boolean(1));
  TV_ASSIGN(b.content, stmt->text(2));
  TV_ASSIGN(b.text, stmt->text(3));
  TV_ASSIGN(std::string attachments, stmt->text(4));
  // Attachments are kept as JSON in one column. If it doesn't parse, the body is still returned,
  // with an empty list.
  auto parsed = util::json::from_json<std::vector<model::Attachment>>(attachments);
  if (parsed.ok()) b.attachments = std::move(parsed).value();
  return std::optional<MessageBody>(std::move(b));
}

Status put_body(const Store& store, const MessageBody& body) { return put_bodies(store, {body}); }

// headers_written names the messages whose header went in with the same batch. write_batch has
// already copied the preview and attachment flag into those headers, so updating the row again
// would be wasted work. put_bodies passes no such set.
Status write_body_rows(sql::Database& db, const std::vector<MessageBody>& bodies,
                       const std::unordered_set<std::string_view>& headers_written) {
  TV_ASSIGN(auto insert,
            db.cached("INSERT OR REPLACE INTO bodies(message_id,is_html,content,text,attachments,"
                      "fetched) VALUES(?,?,?,?,?,?)"));
  // A body fetched after its header (opened, or prefetched later) is the
  // first the row learns of its preview and real attachments.
  TV_ASSIGN(auto row, db.cached("UPDATE messages SET preview=COALESCE(?,preview),"
                                "has_attachments=COALESCE(?,has_attachments) WHERE id=?"));
  const int64_t now = unix_now();
  for (const auto& body : bodies) {
    const std::string attachments = util::json::to_json(body.attachments);
    TV_TRY(
        insert->execute(body.message_id, body.is_html, body.content, body.text, attachments, now));
    // COALESCE keeps the old column where the body has no value: a body with a preview but no
    // attachment flag changes the preview alone.
    if ((body.preview || body.has_attachments) && !headers_written.count(body.message_id))
      TV_TRY(row->execute(body.preview, body.has_attachments, body.message_id));
  }
  return {};
}

// Works in one of two ways, depending on before.own_text: set, the index columns are updated in
// place; not set, the row's whole text is put together here and handed to reindex. `before` must
// have been read before the row writes, as both callers do.
Status write_body_index(sql::Database& db, const std::vector<const MessageBody*>& bodies,
                        IndexedRows& before) {
  if (!before.own_text) {
    for (const MessageBody* body : bodies) {
      auto was = before.by_id.find(body->message_id);
      if (was == before.by_id.end()) continue;  // no message, so no row to fill
      // Starts from the text indexed so far, so that fields a body doesn't carry stay searchable.
      IndexedText now = was->second.text;
      if (body->preview) now.preview = *body->preview;
      now.body = body->text;
      TV_TRY(reindex(db, before, body->message_id, was->second.rid, std::move(now)));
    }
    return {};
  }
  TV_ASSIGN(auto index, db.cached("UPDATE msg_fts SET body=?,preview=COALESCE(?,preview) "
                                  "WHERE rowid=(SELECT rid FROM messages WHERE id=?)"));
  for (const MessageBody* body : bodies)
    TV_TRY(index->execute(body->text, body->preview, body->message_id));
  return {};
}

Status put_bodies(const Store& store, const std::vector<MessageBody>& bodies) {
  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin(db));
  // Has to come before write_body_rows, which may change the previews in messages that this reads
  // as the earlier state.
  TV_ASSIGN(auto before, read_indexed_rows(db, {}, bodies));
  TV_TRY(write_body_rows(db, bodies));
  std::vector<const MessageBody*> all;
  all.reserve(bodies.size());
  for (const auto& body : bodies) all.push_back(&body);
  TV_TRY(write_body_index(db, all, before));
  return tx.commit();
}

bool has_body(const Store& store, std::string_view message_id) {
  auto stmt = store.db().cached("SELECT 1 FROM bodies WHERE message_id=?");
  if (!stmt.ok()) return false;
  auto& s = **stmt;
  if (!s.bind(1, message_id).ok()) return false;
  auto row = s.step();
  return row.ok() && *row;
}

}  // namespace store
