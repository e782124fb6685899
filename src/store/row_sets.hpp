// Sets of row ids handed to a statement as one bound value. A walk over an
// index in received order asks, row by row, whether the row is among the
// hits of a full-text match; a set bound to tv_rowid_in answers that without
// the temporary index SQLite would first build of every hit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite.hpp"

namespace store {

class RowSet {
 public:
  virtual ~RowSet() = default;
  virtual util::Result<bool> contains(int64_t rowid) = 0;
};

// The hits of a full-text match, read from the index newest row first and
// only as far as the rows asked about reach down. A walk in received order
// mostly meets rows in falling row-id order too, so the first page of a
// common word reads the hits of that page and not all of them; rows met out
// of order cost reading further, never a wrong answer.
class FullTextMatches final : public RowSet {
 public:
  static util::Result<FullTextMatches> open(sql::Database& db, const std::string& match);
  util::Result<bool> contains(int64_t rowid) override;
  // Every hit, read to the end, as a JSON array of row ids.
  util::Result<std::string> all_as_json();

 private:
  explicit FullTextMatches(sql::Statement stmt) : stmt_(std::move(stmt)) {}
  sql::Statement stmt_;
  std::vector<int64_t> seen_;  // falling
  bool done_ = false;
};

// Adds tv_rowid_in(set, rowid) to the connection: 1 when the row id is in
// the set bound as the first argument, 0 otherwise (also for an unbound set).
util::Status add_row_set_function(sql::Database& db);

// Binds a set to a placeholder of tv_rowid_in. The set must outlive every
// step of the statement.
util::Status bind_row_set(sql::Statement& stmt, int index, RowSet& rows);

}  // namespace store
