#include "store/row_sets.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace store {
namespace {

constexpr const char* kRowSetType = "tv_rowid_set";

void rowid_in(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* rows =
      static_cast<const std::vector<int64_t>*>(sqlite3_value_pointer(argv[0], kRowSetType));
  const bool found =
      rows && std::binary_search(rows->begin(), rows->end(), sqlite3_value_int64(argv[1]));
  sqlite3_result_int(ctx, found ? 1 : 0);
}

}  // namespace

util::Status add_row_set_function(sql::Database& db) {
  const int rc = sqlite3_create_function_v2(db.handle(), "tv_rowid_in", 2, SQLITE_UTF8, nullptr,
                                            rowid_in, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return db.error();
  return {};
}

util::Status bind_row_set(sql::Statement& stmt, int index, const std::vector<int64_t>& rows) {
  // SQLite never writes through the pointer; the function above only reads.
  auto* pointer = const_cast<std::vector<int64_t>*>(&rows);
  const int rc = sqlite3_bind_pointer(stmt.handle(), index, pointer, kRowSetType, nullptr);
  if (rc != SQLITE_OK) return util::Error(sqlite3_errstr(rc));
  return {};
}

}  // namespace store
