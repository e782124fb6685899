/*
 * Wraps SQLite connections, prepared statements and transactions so that failures come back as
 * Result or Status values and handles are freed by destructors. Database prepares statements,
 * either fresh or from a small cache that lends them out through CachedStatement; callers bind,
 * step and read typed columns, or let execute() do the whole round. Transaction drives the same
 * connection through exec() and picks BEGIN or a savepoint by whether one is already open. Error
 * texts are read from the connection, so they must be fetched before its next call. Open counts
 * and the time of the last lock wait are shared by the whole process, the first under a mutex, the
 * second as an atomic.
 */
#include "store/sqlite.hpp"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "store/gathered_log.hpp"

namespace store::sql {

namespace {

std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

// --- Statement ---------------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-move would finalize the statement and then store the dead pointer
  // back.
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The text belongs to the connection, not the statement: another call on the same connection may
// replace it.
Error Statement::error() const { return Error(sqlite3_errmsg(db_)); }

Status Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return error();
  return {};
}

Status Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return error();
  return {};
}

namespace {

// `how` decides who keeps the text alive: SQLITE_TRANSIENT makes SQLite copy it during the call,
// SQLITE_STATIC makes it read the caller's memory later.
int bind_text(sqlite3_stmt* stmt, int index, std::string_view value, sqlite3_destructor_type how) {
  // The data pointer must be non-null even for an empty text, else SQLite
  // binds NULL.
  const char* data = value.data() ? value.data() : "";
  // The explicit length means the view needs no terminating zero.
  return sqlite3_bind_text64(stmt, index, data, value.size(), how, SQLITE_UTF8);
}

}  // namespace

// Copied, so the caller's text may be gone before step() runs.
Status Statement::bind(int index, std::string_view value) {
  if (bind_text(stmt_, index, value, SQLITE_TRANSIENT) != SQLITE_OK) return error();
  return {};
}

// The caller's memory is read during step(). execute() calls reset() before returning, so no
// pointer to its arguments remains bound.
Status Statement::bind_text_in_place(int index, std::string_view value) {
  if (bind_text(stmt_, index, value, SQLITE_STATIC) != SQLITE_OK) return error();
  return {};
}

Status Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return error();
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error();
}

// Leaves the statement un-reset on success and on failure alike; execute() resets it afterwards.
Status Statement::run() {
  for (;;) {
    TV_ASSIGN(bool row, step());
    if (!row) return {};
  }
}

// sqlite3_reset alone keeps the old bindings, so they are cleared too, which also drops pointers
// bound in place. Its return code only repeats the failure that step() already reported, and is
// ignored.
void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// A NULL in column 3 named due, read with int64(), gives "Invalid column type Null at index: 3,
// name: due, expected Integer".
Error Statement::column_type_error(int col, std::string_view expected) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return Error("Invalid column type " + std::string(type_name(sqlite3_column_type(stmt_, col))) +
               " at index: " + std::to_string(col) + ", name: " + (name ? name : "?") +
               ", expected " + std::string(expected));
}

Result<int64_t> Statement::int64(int col) const {
  // Checked before the read because sqlite3_column_int64 converts silently: a NULL would come out
  // as 0.
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return column_type_error(col, "Integer");
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

Result<int32_t> Statement::int32(int col) const {
  TV_ASSIGN(int64_t v, int64(col));
  // 2147483647 passes, 2147483648 is an error rather than a wrapped negative number.
  if (v < INT32_MIN || v > INT32_MAX) {
    const char* name = sqlite3_column_name(stmt_, col);
    return Error("Integer " + std::to_string(v) + " out of range at index " + std::to_string(col) +
                 ", name: " + (name ? name : "?"));
  }
  return static_cast<int32_t>(v);
}

Result<bool> Statement::boolean(int col) const {
  TV_ASSIGN(int64_t v, int64(col));
  return v != 0;
}

Result<std::string> Statement::text(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return column_type_error(col, "Text");
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // Asked after sqlite3_column_text, so it counts the bytes of the UTF-8 form just returned.
  int n = sqlite3_column_bytes(stmt_, col);
  return std::string(p ? p : "", static_cast<size_t>(n));
}

// Only NULL becomes an empty optional; a text or real value still fails in int64().
Result<std::optional<int64_t>> Statement::optional_int64(int col) const {
  if (is_null(col)) return std::optional<int64_t>{};
  TV_ASSIGN(int64_t v, int64(col));
  return std::optional<int64_t>(v);
}

Result<std::optional<std::string>> Statement::optional_text(int col) const {
  if (is_null(col)) return std::optional<std::string>{};
  TV_ASSIGN(std::string v, text(col));
  return std::optional<std::string>(std::move(v));
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

// Counted per connection: the rows of its latest finished INSERT, UPDATE or DELETE, whichever
// statement ran it.
int64_t Statement::changes() const { return sqlite3_changes64(db_); }

// A moved-from handle holds null. Handles for the same SQL share one Statement, so the end of one
// also resets the other.
CachedStatement::~CachedStatement() {
  if (stmt_) stmt_->reset();
}

// --- Database ----------------------------------------------------------------

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // Cached statements are finalized before their connection is closed.
    lru_.clear();
    cache_index_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    // Replaced after the close, since the old connection's hook pointed at the old function.
    committed_ = std::move(other.committed_);
    lru_ = std::move(other.lru_);
    // Moving a std::list keeps iterators to its elements valid, so the moved index still points
    // into the moved list.
    cache_index_ = std::move(other.cache_index_);
    other.lru_.clear();
    other.cache_index_.clear();
  }
  return *this;
}

Database::~Database() {
  // Statements first: close_v2 would otherwise keep the connection as a zombie.
  cache_index_.clear();
  lru_.clear();
  if (db_) sqlite3_close_v2(db_);
}

namespace {

// Keyed by the exact string given to open(), so two spellings of one file are counted apart.
struct OpenCounts {
  std::mutex mutex;
  std::unordered_map<std::string, size_t> by_path;
};
OpenCounts& open_counts() {
  static OpenCounts counts;
  return counts;
}

}  // namespace

size_t Database::opens(const std::string& path) {
  std::lock_guard lock(open_counts().mutex);
  // find() rather than operator[], so that asking adds no entry.
  auto it = open_counts().by_path.find(path);
  return it == open_counts().by_path.end() ? 0 : it->second;
}

Result<Database> Database::open(const std::string& path) {
  {
    // Counted before the attempt, so a failed open counts as well. The inner scope frees the mutex
    // before the file is touched.
    std::lock_guard lock(open_counts().mutex);
    ++open_counts().by_path[path];
  }
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, gathered_log_vfs());
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null when SQLite could not allocate one.
    Error e(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (db) sqlite3_close_v2(db);
    return e;
  }
  sqlite3_extended_result_codes(db, 1);
  return Database(db);
}

Error Database::error() const { return Error(sqlite3_errmsg(db_)); }

// Stops at the first failing statement. Outside a transaction, the statements before it keep their
// effect.
Status Database::exec(const std::string& batch) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, batch.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    Error e(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return e;
  }
  return {};
}

// Compiles only the first statement of `sql`; the text after it is ignored, as no tail pointer is
// passed.
Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return error();
  // Blank or comment-only text compiles without error to a null statement.
  if (!stmt) return Error("not an SQL statement");
  return Statement(db_, stmt);
}

// The key is the exact SQL text, so a different space makes another entry.
Result<CachedStatement> Database::cached(const std::string& sql) {
  auto found = cache_index_.find(sql);
  if (found != cache_index_.end()) {
    // splice relinks the node without invalidating its iterator, so the index needs no update.
    lru_.splice(lru_.begin(), lru_, found->second);
    return CachedStatement(found->second->second);
  }
  TV_ASSIGN(Statement stmt, prepare(sql));
  lru_.emplace_front(sql, std::make_shared<Statement>(std::move(stmt)));
  cache_index_[sql] = lru_.begin();
  // The 17th entry pushes out the one at the back. Its index entry goes first, because the key is
  // read from that node.
  if (lru_.size() > kStatementCacheSize) {
    // A handle still held by a caller keeps its statement alive past eviction.
    cache_index_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return CachedStatement(lru_.front().second);
}

Result<Database::LogFrames> Database::checkpoint(Checkpoint mode) {
  LogFrames frames;
  const int how =
      mode == Checkpoint::Truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE;
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, how, &frames.in_log, &frames.copied);
  // Busy: it copied what it could without waiting longer, or nothing when
  // another connection was checkpointing (the counts are then -1).
  if (rc == SQLITE_OK || rc == SQLITE_BUSY) return frames;
  return error();
}

void Database::on_commit(std::function<void(int frames)> committed) {
  if (!committed) {
    // The hook is removed before the function it points at is destroyed.
    sqlite3_wal_hook(db_, nullptr, nullptr);
    committed_.reset();
    return;
  }
  committed_ = std::make_unique<std::function<void(int)>>(std::move(committed));
  sqlite3_wal_hook(
      db_,
      [](void* hook, sqlite3*, const char*, int frames) {
        (*static_cast<std::function<void(int)>*>(hook))(frames);
        // Any other code would surface as an error from the statement whose commit had already
        // gone through.
        return SQLITE_OK;
      },
      committed_.get());
}

void Database::set_busy_timeout(int ms) { sqlite3_busy_timeout(db_, ms); }

namespace {
// When a connection of this process last asked again for a lock it waits for.
std::atomic<std::chrono::steady_clock::rep> last_lock_wait{
    std::numeric_limits<std::chrono::steady_clock::rep>::min() / 2};
}  // namespace

bool lock_wanted_within(std::chrono::steady_clock::duration window) {
  // Until a first wait is recorded the stored time is half the clock's minimum: far enough back to
  // answer false, yet near enough that the subtraction does not overflow.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return now - last_lock_wait.load(std::memory_order_relaxed) < window.count();
}

void let_others_write(std::chrono::steady_clock::time_point last_commit) {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::duration kTurnForOthers = std::chrono::milliseconds(2);
  // Longer than the 1 ms between a waiter's attempts, so one still waiting keeps its mark fresh,
  // and the mark goes stale soon after it gets the lock.
  constexpr Clock::duration kWaiterSeen = std::chrono::milliseconds(5);
  constexpr Clock::duration kMostYielded = std::chrono::milliseconds(50);
  const Clock::duration since = Clock::now() - last_commit;
  // If the last commit was 0.5 ms ago, this sleeps the remaining 1.5 ms; after 2 ms or more it
  // does not sleep.
  if (since < kTurnForOthers) std::this_thread::sleep_for(kTurnForOthers - since);
  const Clock::time_point until = Clock::now() + kMostYielded;
  while (lock_wanted_within(kWaiterSeen) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A connection has one busy handler, so this and set_busy_timeout() replace each other. The limit
// travels inside the pointer argument itself, which leaves nothing to allocate or free.
void Database::poll_when_busy(int timeout_ms) {
  sqlite3_busy_handler(
      db_,
      [](void* limit, int tries) -> int {
        // One wait of one connection at a time on a thread.
        thread_local std::chrono::steady_clock::time_point started;
        const auto now = std::chrono::steady_clock::now();
        last_lock_wait.store(now.time_since_epoch().count(), std::memory_order_relaxed);
        // SQLite counts tries from 0 for each new wait, which restarts the clock.
        if (tries == 0) started = now;
        // Returning 0 gives up and the waiting call fails as busy; 1 makes SQLite try the lock
        // again.
        if (now - started >= std::chrono::milliseconds(reinterpret_cast<intptr_t>(limit))) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
      },
      reinterpret_cast<void*>(static_cast<intptr_t>(timeout_ms)));
}

bool Database::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
void Database::set_last_insert_rowid(int64_t rowid) { sqlite3_set_last_insert_rowid(db_, rowid); }
int64_t Database::changes() const { return sqlite3_changes64(db_); }
int64_t Database::total_changes() const { return sqlite3_total_changes64(db_); }

// --- Transaction -------------------------------------------------------------

namespace {
// One name serves every level: SQLite releases and rolls back to the most
// recent savepoint of a name, which is the innermost open one.
constexpr const char* kSavepoint = "tv_nested";
}  // namespace

Result<Transaction> Transaction::begin(Database& db) {
  // When wake_snoozed calls bring_back_message, the outer begin() runs BEGIN IMMEDIATE and the
  // inner one a savepoint, so the inner commit() becomes final only with the outer.
  if (db.in_transaction()) {
    TV_TRY(db.exec(std::string("SAVEPOINT ") + kSavepoint));
    return Transaction(&db, true);
  }
  TV_TRY(db.exec("BEGIN IMMEDIATE"));
  return Transaction(&db, false);
}

Result<Transaction> Transaction::begin_or_join(Database& db) {
  // The null connection marks a joined transaction: commit() and the destructor then leave the
  // caller's transaction alone.
  if (db.in_transaction()) return Transaction(nullptr, true);
  return begin(db);
}

Transaction::~Transaction() {
  // Null after a commit, a rollback, a move or a join.
  if (db_) rollback();
}

void Transaction::rollback() {
  // The engine may already have ended the transaction (some errors do);
  // a failing ROLLBACK is of no further use to anyone.
  if (db_->in_transaction()) {
    if (nested_) {
      // ROLLBACK TO leaves the savepoint open; the RELEASE closes it.
      (void)db_->exec(std::string("ROLLBACK TO ") + kSavepoint + "; RELEASE " + kSavepoint);
    } else {
      (void)db_->exec("ROLLBACK");
    }
  }
  // Keeps the destructor from rolling back a second time after a failed commit().
  db_ = nullptr;
}

Status Transaction::commit() {
  if (!db_) return {};  // joined: the caller's commit decides
  Status status = db_->exec(nested_ ? std::string("RELEASE ") + kSavepoint : "COMMIT");
  if (!status.ok()) {
    // A COMMIT refused as busy leaves the transaction open, so it is ended here. `status` already
    // holds the first error, which the rollback does not replace.
    rollback();
    return status;
  }
  db_ = nullptr;
  return {};
}

}  // namespace store::sql
