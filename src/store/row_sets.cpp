#include "store/row_sets.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace store {
namespace {

constexpr const char* kRowSetType = "tv_rowid_set";

void rowid_in(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* rows = static_cast<RowSet*>(sqlite3_value_pointer(argv[0], kRowSetType));
  if (!rows) return sqlite3_result_int(ctx, 0);
  auto found = rows->contains(sqlite3_value_int64(argv[1]));
  if (!found.ok()) return sqlite3_result_error(ctx, found.error().message().c_str(), -1);
  sqlite3_result_int(ctx, *found ? 1 : 0);
}

}  // namespace

util::Result<FullTextMatches> FullTextMatches::open(sql::Database& db, const std::string& match) {
  TV_ASSIGN(auto stmt,
            db.prepare("SELECT rowid FROM msg_fts WHERE msg_fts MATCH ? ORDER BY rowid DESC"));
  TV_TRY(stmt.bind(1, match));
  return FullTextMatches(std::move(stmt));
}

util::Result<bool> FullTextMatches::contains(int64_t rowid) {
  while (!done_ && (seen_.empty() || seen_.back() > rowid)) {
    TV_ASSIGN(bool row, stmt_.step());
    if (!row) {
      done_ = true;
      break;
    }
    TV_ASSIGN(int64_t hit, stmt_.int64(0));
    seen_.push_back(hit);
  }
  return std::binary_search(seen_.begin(), seen_.end(), rowid, std::greater<>());
}

util::Result<std::string> FullTextMatches::all_as_json() {
  TV_ASSIGN(bool ignored, contains(INT64_MIN));  // reads to the end
  (void)ignored;
  std::string out = "[";
  for (int64_t hit : seen_) {
    if (out.size() > 1) out += ',';
    out += std::to_string(hit);
  }
  out += ']';
  return out;
}

util::Status add_row_set_function(sql::Database& db) {
  const int rc = sqlite3_create_function_v2(db.handle(), "tv_rowid_in", 2, SQLITE_UTF8, nullptr,
                                            rowid_in, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return db.error();
  return {};
}

util::Status bind_row_set(sql::Statement& stmt, int index, RowSet& rows) {
  const int rc = sqlite3_bind_pointer(stmt.handle(), index, &rows, kRowSetType, nullptr);
  if (rc != SQLITE_OK) return util::Error(sqlite3_errstr(rc));
  return {};
}

}  // namespace store
