// The two halves of storing headers and bodies, for the operations that run
// them inside their own transaction: the table rows first, then the
// full-text rows in one run.
//
// The order matters for speed, not for the outcome. Any statement that may
// need undoing on its own (an upsert, a REPLACE) makes FTS5 write out the
// terms it holds in memory as a new index segment; interleaving the two
// halves wrote one tiny segment per message, and merging those cost more
// than everything else together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

// What the full-text table holds of one message, column by column.
struct IndexedText {
  std::string subject, sender, preview, body;
  bool operator==(const IndexedText&) const = default;
};

// The full-text rows of a batch's messages as they stood before the batch.
// A new cache's table indexes the text the messages and bodies tables hold
// (through the view msg_fts_text) and keeps no copy of it, so FTS5 can take
// a row out only when told the exact text it indexed, which writing the
// rows overwrites: it is read here first. An older cache's table keeps its
// own copy (`own_text`) and none of this is read.
struct IndexedRows {
  struct Row {
    int64_t rid = 0;
    IndexedText text;
  };
  bool own_text = false;
  std::unordered_map<std::string, Row> by_id;
};

// How the full-text table was made (its CREATE statement; empty when the
// cache has none): an older cache's may lack the prefix index or keep its
// own copy of the text.
Result<std::string> full_text_table_sql(sql::Database& db);

// Before any row of the batch is written.
Result<IndexedRows> read_indexed_rows(sql::Database& db, const std::vector<Message>& headers,
                                      const std::vector<MessageBody>& bodies);

// Makes the message's full-text row index `now` (nothing when it already
// does) and notes it in `rows`, for a message named twice in one batch.
Status reindex(sql::Database& db, IndexedRows& rows, const std::string& id, int64_t rid,
               IndexedText now);

// Upserts the header rows and their address-book entries; the row ids in
// list order.
Result<std::vector<int64_t>> write_header_rows(sql::Database& db,
                                               const std::vector<Message>& messages);
// Body texts by message id, of bodies stored in the same batch.
using BodyTexts = std::unordered_map<std::string_view, const std::string*>;

// Rewrites their full-text rows, with the body text `known` holds, else with
// that of a body already cached.
Status write_header_index(sql::Database& db, const std::vector<Message>& messages,
                          const std::vector<int64_t>& rids, const BodyTexts& known,
                          IndexedRows& before);

// `headers_written`: the messages whose header rows were written in the same
// batch with their body's preview and attachment mark, which are not written
// once more.
Status write_body_rows(sql::Database& db, const std::vector<MessageBody>& bodies,
                       const std::unordered_set<std::string_view>& headers_written = {});
// Puts the bodies' text into their messages' full-text rows.
Status write_body_index(sql::Database& db, const std::vector<const MessageBody*>& bodies,
                        IndexedRows& before);

}  // namespace store
