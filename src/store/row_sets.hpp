// Sets of row ids handed to a statement as one bound value. A walk over an
// index in received order asks, row by row, whether the row is among the
// hits of a full-text match; a sorted vector answers that without the
// temporary index SQLite would build of every hit first.
#pragma once

#include <cstdint>
#include <vector>

#include "store/sqlite.hpp"

namespace store {

// Adds tv_rowid_in(set, rowid) to the connection: 1 when the row id is in
// the set bound as the first argument, 0 otherwise (also for an unbound set).
util::Status add_row_set_function(sql::Database& db);

// Binds a sorted set to a placeholder of tv_rowid_in. The set must outlive
// every step of the statement.
util::Status bind_row_set(sql::Statement& stmt, int index, const std::vector<int64_t>& rows);

}  // namespace store
