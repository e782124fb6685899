// Thin RAII layer over the SQLite C interface. Every value reaches SQL as a
// bound parameter; every column getter checks the stored type, so a NULL or a
// text where an integer belongs fails the read instead of becoming 0.
// Errors carry the engine's own message and nothing else: callers that show
// a failure put their own sentence around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "util/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace store::sql {

using util::Error;
using util::Result;
using util::Status;

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are 1-based, as in SQL's ?1.
  Status bind(int index, int64_t value);
  Status bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Status bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Status bind(int index, double value);
  Status bind(int index, std::string_view value);
  Status bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Status bind(int index, std::nullptr_t);
  template <class T>
  Status bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }

  // Binds all arguments to ?1, ?2, ... in order.
  template <class... Args>
  Status bind_all(const Args&... args) {
    int index = 0;
    Status status;
    ((status.ok() ? (void)(status = bind(++index, args)) : (void)0), ...);
    return status;
  }

  // Advances: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Runs to completion, ignoring any rows.
  Status run();
  // Binds the arguments, runs the statement to completion and resets it.
  // The texts are bound in place, not copied: the arguments outlive the
  // call, and the bindings are cleared before it returns. A page of bodies
  // was otherwise copied once more on its way into the cache.
  template <class... Args>
  Status execute(const Args&... args) {
    reset();
    int index = 0;
    Status status;
    ((status.ok() ? (void)(status = bind_in_place(++index, args)) : (void)0), ...);
    if (status.ok()) status = run();
    reset();
    return status;
  }

  void reset();

  // Type-checked column getters (0-based). Integers accept only INTEGER
  // storage; texts only TEXT; the optional forms also accept NULL.
  Result<int64_t> int64(int col) const;
  Result<int32_t> int32(int col) const;
  Result<bool> boolean(int col) const;
  Result<std::string> text(int col) const;
  Result<std::optional<int64_t>> optional_int64(int col) const;
  Result<std::optional<std::string>> optional_text(int col) const;
  bool is_null(int col) const;

  int64_t changes() const;
  bool valid() const { return stmt_ != nullptr; }
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  // As bind(), but a text is read where it lies until the bindings are
  // cleared; only execute() may use it.
  Status bind_text_in_place(int index, std::string_view value);
  template <class T>
  Status bind_in_place(int index, const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view> &&
                  !std::is_same_v<T, std::nullptr_t>)
      return bind_text_in_place(index, std::string_view(value));
    else
      return bind(index, value);
  }
  template <class T>
  Status bind_in_place(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind_in_place(index, *value);
  }

  Error error() const;
  Error column_type_error(int col, std::string_view expected) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement borrowed from the connection's cache; reset and cleared when
// the handle goes away so the next user starts clean.
class CachedStatement {
 public:
  explicit CachedStatement(std::shared_ptr<Statement> stmt) : stmt_(std::move(stmt)) {}
  CachedStatement(CachedStatement&&) noexcept = default;
  CachedStatement& operator=(CachedStatement&&) noexcept = default;
  ~CachedStatement();
  Statement& operator*() const { return *stmt_; }
  Statement* operator->() const { return stmt_.get(); }

 private:
  std::shared_ptr<Statement> stmt_;
};

class Database {
 public:
  static constexpr size_t kStatementCacheSize = 16;

  Database() = default;
  explicit Database(sqlite3* db) : db_(db) {}
  Database(Database&& other) noexcept { *this = std::move(other); }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Opens read-write, creating the file; "file:" names are URIs. The
  // connection is not serialised by the engine: one thread at a time.
  static Result<Database> open(const std::string& path);
  // How many connections this process has opened to `path`, for telling
  // what one start or pass costs.
  static size_t opens(const std::string& path);

  // Runs a batch of statements separated by semicolons.
  Status exec(const std::string& batch);
  // Prepares a fresh statement (list reads, statements built at run time).
  Result<Statement> prepare(std::string_view sql);
  // A statement from the least-recently-used cache of prepared statements.
  Result<CachedStatement> cached(const std::string& sql);

  // Frames of the write-ahead log: all it holds, and how many of those a
  // checkpoint has copied into the cache file.
  struct LogFrames {
    int in_log = 0;
    int copied = 0;
  };
  // A passive checkpoint copies what no reader still needs and waits for no
  // one; a truncating one waits (the busy time-out) for the writer and the
  // readers, copies everything and empties the log. When it can't wait that
  // long it answers what it could copy, as a passive one; while another
  // connection checkpoints, both counts are -1.
  enum class Checkpoint { Passive, Truncate };
  Result<LogFrames> checkpoint(Checkpoint mode);
  // Calls `committed` after each commit of this connection with the frames
  // the log then holds, in place of SQLite's own checkpoints after commits;
  // nothing restores them. An empty function removes the hook.
  void on_commit(std::function<void(int frames)> committed);
  void set_busy_timeout(int ms);
  // The same wait, asking again every millisecond rather than SQLite's own
  // growing pauses (up to 100 ms each): a writer that commits one
  // transaction after another leaves the lock free only for moments, which
  // those pauses kept missing for half a second and more.
  void poll_when_busy(int timeout_ms);

  bool in_transaction() const;
  int64_t last_insert_rowid() const;
  void set_last_insert_rowid(int64_t rowid);
  int64_t changes() const;
  // Rows written through this connection since it opened.
  int64_t total_changes() const;
  sqlite3* handle() const { return db_; }
  Error error() const;

 private:
  sqlite3* db_ = nullptr;
  // Where SQLite's hook finds it, which the connection's moves leave in place.
  std::unique_ptr<std::function<void(int)>> committed_;
  // Most recently used at the front.
  std::list<std::pair<std::string, std::shared_ptr<Statement>>> lru_;
  std::unordered_map<std::string, decltype(lru_)::iterator> cache_index_;
};

// Whether a connection of this process waited for a lock (as
// Database::poll_when_busy waits) within the last `window`: a writer about
// to begin its next transaction lets it go first.
bool lock_wanted_within(std::chrono::steady_clock::duration window);

// For a writer between two of its transactions (the last committed at
// `last_commit`): the lock stays free a moment, so that a connection asking
// for it meanwhile (the window applying a click) gets it, and longer, up to
// 50 ms, while a connection of this process is seen waiting. One of another
// process only gets the moment; it asks again every millisecond.
void let_others_write(std::chrono::steady_clock::time_point last_commit);

// One unit of writes that takes effect whole or not at all. Outside any
// transaction begin() runs "BEGIN IMMEDIATE", so the write lock is taken up
// front and a writer never fails half-way on a busy database. Inside one it
// opens a savepoint instead: a caller's one change can call helpers that
// keep their own transaction, and a failure of the helper undoes only the
// helper's writes while the outer failure still undoes everything.
// Rolled back on destruction unless commit() succeeded; a failed COMMIT
// rolls back too, unless the engine already ended the transaction.
// Transactions of one connection end in the reverse order of their begin.
class Transaction {
 public:
  static Result<Transaction> begin(Database& db);
  // Like begin(), except that inside a caller's transaction it opens no
  // savepoint and writes straight into the caller's: commit() then does
  // nothing, and a failure is undone only by the caller's rollback, which
  // must follow it. For bulk writes: while a savepoint is open, SQLite keeps
  // a copy of every page the writes change and walks that copy at the end of
  // each statement, which nearly doubled the time of storing a sync's page.
  static Result<Transaction> begin_or_join(Database& db);
  Transaction(Transaction&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), nested_(other.nested_) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();
  Status commit();
  // Whether this runs inside a caller's transaction, as a savepoint or
  // joined.
  bool nested() const { return nested_; }

 private:
  Transaction(Database* db, bool nested) : db_(db), nested_(nested) {}
  void rollback();
  Database* db_ = nullptr;
  bool nested_ = false;
};

}  // namespace store::sql
