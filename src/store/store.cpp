#include "store/store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "store/row_sets.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace store {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The connection settings, one batch, in this order. The busy time-out comes
// first, so that the later steps wait for locks another connection holds;
// then how pages are read, before the first is. Once they are set, the wait
// for a lock asks again every millisecond (Database::poll_when_busy).
std::string connection_settings(const ReadSettings& reads) {
  return "PRAGMA busy_timeout=" + std::to_string(kBusyTimeoutMs) +
         ";"
         "PRAGMA cache_size=-" +
         std::to_string(reads.cache_kib) + ";PRAGMA mmap_size=" + std::to_string(reads.map_bytes) +
         ";"
         "PRAGMA journal_mode=WAL;"
         "PRAGMA synchronous=NORMAL;"
         "PRAGMA foreign_keys=ON;"
         "PRAGMA temp_store=MEMORY;";
}

// Switching a new file to WAL and creating its schema can meet another
// connection doing the same at that moment, and SQLite then answers "database
// is locked" at once rather than waiting (it can't wait for a lock upgrade
// without risking a deadlock). Each step is harmless to repeat, so it is
// tried again for as long as the busy time-out.
template <class Step>
Status retrying_when_busy(sql::Database& db, const Step& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    Status s = step();
    const int code = sqlite3_errcode(db.handle()) & 0xff;
    if (s.ok() || (code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
        std::chrono::steady_clock::now() >= deadline)
      return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Status exec_retrying_when_busy(sql::Database& db, const std::string& batch) {
  return retrying_when_busy(db, [&] { return db.exec(batch); });
}

// SQLite creates its file with the process umask; the cache holds mail, so
// create it owner-only first. The -wal and -shm files copy the main file's
// mode. Returns true when this call created the file.
bool precreate_private(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

uint64_t file_size_or_zero(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// The columns of added_columns() an older cache's tables lack. Another
// connection may add one between the look and the ALTER: the look is made
// again inside the write lock.
Status add_missing_columns(sql::Database& db) {
  const auto missing = [&](std::vector<const AddedColumn*>& out) -> Status {
    out.clear();
    for (const AddedColumn& c : added_columns()) {
      TV_ASSIGN(auto look, db.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name=?"));
      TV_TRY(look.bind_all(std::string_view(c.table), std::string_view(c.name)));
      TV_ASSIGN(bool present, look.step());
      if (!present) out.push_back(&c);
    }
    return {};
  };
  std::vector<const AddedColumn*> absent;
  TV_TRY(retrying_when_busy(db, [&] { return missing(absent); }));
  if (absent.empty()) return {};
  return retrying_when_busy(db, [&]() -> Status {
    TV_TRY(db.exec("BEGIN IMMEDIATE"));
    Status added = missing(absent);
    for (size_t i = 0; added.ok() && i < absent.size(); ++i)
      added = db.exec(std::string("ALTER TABLE ") + absent[i]->table + " ADD COLUMN " +
                      absent[i]->name + " " + absent[i]->definition);
    if (!added.ok()) {
      (void)db.exec("ROLLBACK");
      return added;
    }
    return db.exec("COMMIT");
  });
}

// FTS5 merges a level's segments once 4 are there and forces a merge at 16,
// and writes out the terms it holds in memory as a segment once they reach
// 1 MB. Holding 16 MB, a large transaction (a first sync's) writes a
// sixteenth of the segments, and merging 16 at a time, forced at 32, merges
// each term's hits fewer times over: at 100,000 messages an eighth less CPU
// to store them, the searches as fast. A transaction of a few pages never
// holds that much, and its commit writes its segment as before. The values
// live in the full-text table's own settings, so they are written once; an
// older cache gains them at its next open.
constexpr const char* kMergeSettings =
    "INSERT INTO msg_fts(msg_fts, rank) VALUES('automerge', 16);"
    "INSERT INTO msg_fts(msg_fts, rank) VALUES('crisismerge', 32);"
    "INSERT INTO msg_fts(msg_fts, rank) VALUES('hashsize', 16777216);";
constexpr int kMergeSettingCount = 3;

Status apply_merge_settings(sql::Database& db) {
  // Kept past each try, so that its failure's code is still there to read.
  std::optional<sql::Statement> read;
  return retrying_when_busy(db, [&]() -> Status {
    read.reset();
    TV_ASSIGN(read, db.prepare("SELECT count(*) FROM msg_fts_config WHERE "
                               "(k='automerge' AND v=16) OR (k='crisismerge' AND v=32) OR "
                               "(k='hashsize' AND v=16777216)"));
    TV_ASSIGN(bool row, read->step());
    if (row) {
      TV_ASSIGN(int64_t set, read->int64(0));
      if (set == kMergeSettingCount) return {};
    }
    read.reset();
    return db.exec(kMergeSettings);
  });
}

// Everything the open brings a file up to, as one number: the schema's
// text, the added columns and the merge settings. A file whose header holds
// it (PRAGMA user_version) was brought up to all of them by an earlier open,
// so the next (a short-lived reader's above all) reads one header field
// instead of checking each; any other number, 0 in a new or older cache,
// runs every step and then stores it. A changed schema changes the number.
int32_t schema_stamp() {
  static const int32_t stamp = [] {
    uint32_t h = 2166136261u;  // FNV-1a
    const auto add = [&](std::string_view text) {
      for (const unsigned char c : text) h = (h ^ c) * 16777619u;
      h = (h ^ 0xffu) * 16777619u;  // keeps "ab","c" apart from "a","bc"
    };
    add(schema_sql());
    for (const AddedColumn& c : added_columns()) {
      add(c.table);
      add(c.name);
      add(c.definition);
    }
    add(kMergeSettings);
    const auto v = static_cast<int32_t>(h & 0x7fffffffu);
    return v == 0 ? 1 : v;
  }();
  return stamp;
}

Result<bool> is_stamped(sql::Database& db) {
  std::optional<sql::Statement> read;
  bool stamped = false;
  TV_TRY(retrying_when_busy(db, [&]() -> Status {
    read.reset();
    TV_ASSIGN(read, db.prepare("PRAGMA user_version"));
    TV_ASSIGN(bool row, read->step());
    if (!row) return {};
    TV_ASSIGN(int64_t version, read->int64(0));
    stamped = version == schema_stamp();
    return {};
  }));
  return stamped;
}

// The names of what the schema creates, read once from its text; nothing
// when any of its statements is other than a CREATE ... IF NOT EXISTS, which
// must then run at every open.
const std::optional<std::vector<std::string>>& schema_names() {
  static const std::optional<std::vector<std::string>> names =
      []() -> std::optional<std::vector<std::string>> {
    std::vector<std::string> out;
    std::string_view sql = schema_sql();
    constexpr std::string_view kMark = "IF NOT EXISTS ";
    for (size_t end; (end = sql.find(';')) != std::string_view::npos; sql.remove_prefix(end + 1)) {
      std::string_view statement = util::trim_white_space(sql.substr(0, end));
      const size_t mark = statement.find(kMark);
      if (statement.rfind("CREATE ", 0) != 0 || mark == std::string_view::npos) return std::nullopt;
      std::string_view name = statement.substr(mark + kMark.size());
      out.emplace_back(name.substr(0, name.find_first_of(" (\n")));
    }
    if (!util::trim_white_space(sql).empty()) return std::nullopt;
    return out;
  }();
  return names;
}

// Whether the file already holds everything the schema creates: its
// statements would then create nothing, and parsing them is most of what
// opening a current cache costs. Anything missing (a new cache, an older
// one, one another connection is still creating) runs them all.
Result<bool> schema_is_current(sql::Database& db) {
  // Kept past each try, so that its failure's code is still there to read.
  std::optional<sql::Statement> read;
  bool current = false;
  TV_TRY(retrying_when_busy(db, [&]() -> Status {
    read.reset();
    TV_ASSIGN(read, db.prepare("SELECT name FROM sqlite_schema"));
    std::vector<std::string> present;
    for (;;) {
      TV_ASSIGN(bool row, read->step());
      if (!row) break;
      TV_ASSIGN(std::string name, read->text(0));
      present.push_back(std::move(name));
    }
    std::sort(present.begin(), present.end());
    const auto& names = schema_names();
    current = names && std::all_of(names->begin(), names->end(), [&](const auto& name) {
                return std::binary_search(present.begin(), present.end(), name);
              });
    return {};
  }));
  return current;
}

}  // namespace

Result<Store> open(const std::string& path, const ReadSettings& reads) {
  auto wrap = [&](Error e) { return std::move(e).context("open " + path); };
  if (path.find('\0') != std::string::npos) return wrap(Error("the path contains a NUL character"));
  if (!util::is_valid_utf8(path)) return wrap(Error("the path is not valid UTF-8 text"));

  bool created = precreate_private(path);
  auto opened = sql::Database::open(path);
  if (!opened.ok()) {
    if (created) ::unlink(path.c_str());
    return wrap(std::move(opened).error());
  }
  sql::Database db = std::move(opened).value();
  if (const char* file = sqlite3_db_filename(db.handle(), "main"); file && *file)
    ::chmod(file, 0600);

  if (!reads.checkpoint_on_close &&
      sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
    return wrap(db.error());
  TV_TRY(exec_retrying_when_busy(db, connection_settings(reads)));
  db.poll_when_busy(kBusyTimeoutMs);
  TV_ASSIGN(bool stamped, is_stamped(db));
  if (!stamped) {
    TV_ASSIGN(bool current, schema_is_current(db));
    if (!current) TV_TRY(exec_retrying_when_busy(db, schema_sql()));
    TV_TRY(add_missing_columns(db));
    TV_TRY(apply_merge_settings(db));
    // Last, so that a file holds it only once every step before is done.
    TV_TRY(exec_retrying_when_busy(db, "PRAGMA user_version=" + std::to_string(schema_stamp())));
  }
  TV_TRY(add_row_set_function(db));
  return Store(path, std::move(db));
}

uint64_t cache_file_size(const Store& store) {
  // The log's name is the cache file's name followed by "-wal".
  return file_size_or_zero(store.path()) + file_size_or_zero(store.path() + "-wal");
}

int64_t unix_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Result<std::optional<std::string>> get_setting_checked(const Store& store, std::string_view key) {
  TV_ASSIGN(auto stmt, store.db().cached("SELECT v FROM settings WHERE k=?"));
  TV_TRY(stmt->bind(1, key));
  TV_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<std::string>{};
  TV_ASSIGN(std::string v, stmt->text(0));
  return std::optional<std::string>(std::move(v));
}

std::optional<std::string> get_setting(const Store& store, std::string_view key) {
  auto r = get_setting_checked(store, key);
  if (!r.ok()) return std::nullopt;
  return std::move(r).value();
}

Status set_setting(const Store& store, std::string_view key, std::string_view value) {
  TV_ASSIGN(auto stmt,
            store.db().cached(
                "INSERT INTO settings(k,v) VALUES(?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v"));
  TV_TRY(stmt->bind_all(key, value));
  return stmt->run();
}

std::vector<model::Recipient> parse_recipients(std::string_view text) {
  auto r = util::json::from_json<std::vector<model::Recipient>>(text);
  if (!r.ok()) return {};
  return std::move(r).value();
}

std::string recipients_json(const std::vector<model::Recipient>& recipients) {
  return util::json::to_json(recipients);
}

std::vector<std::string> split_categories(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t cut = text.find('\x1f', start);
    if (cut == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, cut - start));
    start = cut + 1;
  }
}

std::string join_categories(const std::vector<std::string>& categories) {
  std::string out;
  for (size_t i = 0; i < categories.size(); ++i) {
    if (i) out += '\x1f';
    out += categories[i];
  }
  return out;
}

std::vector<std::string> parse_string_list(std::string_view text) {
  auto r = util::json::from_json<std::vector<std::string>>(text);
  if (!r.ok()) return {};
  return std::move(r).value();
}

std::string string_list_json(const std::vector<std::string>& items) {
  return util::json::to_json(items);
}

}  // namespace store
