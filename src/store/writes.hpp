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

// Upserts the header rows and their address-book entries; the row ids in
// list order.
Result<std::vector<int64_t>> write_header_rows(sql::Database& db,
                                               const std::vector<Message>& messages);
// Body texts by message id, of bodies stored in the same batch.
using BodyTexts = std::unordered_map<std::string_view, const std::string*>;

// Rewrites their full-text rows, with the body text `known` holds, else with
// that of a body already cached.
Status write_header_index(sql::Database& db, const std::vector<Message>& messages,
                          const std::vector<int64_t>& rids, const BodyTexts& known);

// `headers_written`: the messages whose header rows were written in the same
// batch with their body's preview and attachment mark, which are not written
// once more.
Status write_body_rows(sql::Database& db, const std::vector<MessageBody>& bodies,
                       const std::unordered_set<std::string_view>& headers_written = {});
// Puts the bodies' text into their messages' full-text rows.
Status write_body_index(sql::Database& db, const std::vector<const MessageBody*>& bodies);

}  // namespace store
