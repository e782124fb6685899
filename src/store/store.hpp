// The local cache: one SQLite file that every part of the client reads and
// writes through the operations of this module. Each thread opens its own
// Store on the same file; the write-ahead log, a 5 s busy time-out and
// immediate transactions keep the connections consistent.
//
// Errors carry the engine's message and nothing else, except store::open,
// which says which file it could not open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/message.hpp"
#include "store/sqlite.hpp"
#include "util/result.hpp"

namespace store {

using util::Error;
using util::Result;
using util::Status;

class Store {
 public:
  Store(std::string path, sql::Database db) : path_(std::move(path)), db_(std::move(db)) {}
  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;

  const std::string& path() const { return path_; }
  // The connection, for the store's own statements and for maintenance
  // batches a caller runs directly (checkpoint and VACUUM). Operations take
  // the Store as const: one thread uses it at a time.
  sql::Database& db() const { return db_; }

 private:
  std::string path_;
  mutable sql::Database db_;
};

// How a connection reads the file. A long-lived one (the window, the
// service) maps the file and keeps a large page cache. A process that opens
// the cache, answers a few questions and exits does better reading pages into
// a small cache that it reuses: each page first touched through the mapping,
// and each new cache buffer, costs that process a page fault, which on a
// virtual machine costs many times the read of a page into a buffer already
// touched.
struct ReadSettings {
  int64_t cache_kib = 65536;
  int64_t map_bytes = 268435456;
  // Whether closing the file's last connection folds the log into the file
  // and deletes the log and its index. A short-lived reader leaves both as
  // they are: the work is the long-lived connections' and their log
  // checkpoints', and the next process would only create them again.
  bool checkpoint_on_close = true;
};
// Settings for such a short-lived reader; its later reads cost more than a
// mapped connection's, but still well under a millisecond per hundred pages.
// Its cache is large enough that one search never reads a page twice (a
// phrase's tests and a page's rows go back to the same pages); pages are
// taken only as they are read, so an unused size costs nothing.
inline constexpr ReadSettings kShortLivedReads{8192, 0, false};

// Opens (creating when missing) the cache file, applies the connection
// settings and creates every missing table and index. The folder must exist.
Result<Store> open(const std::string& path, const ReadSettings& reads = {});

// Bytes of the cache file plus its write-ahead log; a missing file counts 0.
uint64_t cache_file_size(const Store& store);

int64_t unix_now();

// The value of a settings key; none when absent and also when the read fails.
std::optional<std::string> get_setting(const Store& store, std::string_view key);
// The same read, telling a failed read apart from an absent key, for callers
// that would otherwise write defaults over a value they could not see.
Result<std::optional<std::string>> get_setting_checked(const Store& store, std::string_view key);
Status set_setting(const Store& store, std::string_view key, std::string_view value);

// Column codecs shared by the tables.
// A recipient-list column; anything but a JSON array of recipients reads as empty.
std::vector<model::Recipient> parse_recipients(std::string_view text);
std::string recipients_json(const std::vector<model::Recipient>& recipients);
// Category lists are joined by U+001F; the empty text is the empty list.
std::vector<std::string> split_categories(std::string_view text);
std::string join_categories(const std::vector<std::string>& categories);
// A JSON array of strings; anything else reads as empty.
std::vector<std::string> parse_string_list(std::string_view text);
std::string string_list_json(const std::vector<std::string>& items);

// The CREATE statements run at every open, in table order.
const std::string& schema_sql();

// Columns that tables gained after caches were made with them; each open
// adds those an older cache lacks, with their default for every row.
struct AddedColumn {
  const char* table;
  const char* name;
  const char* definition;  // type and default, as ALTER TABLE ADD COLUMN takes them
};
// A plain array: a worker still opening a cache while the process exits
// reads it after static destructors have run.
std::span<const AddedColumn> added_columns();

}  // namespace store
