#include "store/gathered_log.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace store::sql {

namespace {

// Large enough that a commit of a few thousand frames takes a handful of
// write calls; small enough to keep one per open log without a thought.
constexpr size_t kGatherBytes = 1 << 20;
// SQLite's unix layer writes at most this much a call, and a write whose
// rest is a multiple of 128 KiB fails as a full disk: hand it pieces.
constexpr size_t kMostPerWrite = (128 << 10) - 1;
constexpr int kFrameHeaderBytes = 24;
// The log's write lock is the first of the shared index's locks.
constexpr int kWriteLockSlot = 0;

enum class Kind { other, database, log };

// One open file: ours in front, the default file system's right behind it.
struct File {
  sqlite3_file base;  // first: SQLite sees this
  sqlite3_file* real = nullptr;
  Kind kind = Kind::other;
  // A database: the name SQLite opened it by, which its log's name leads
  // back to, and its log once that is open. A log: its database.
  const char* name = nullptr;
  File* partner = nullptr;
  // A log's gathered writes: `used` bytes from file offset `start`.
  char* buffer = nullptr;
  size_t used = 0;
  sqlite3_int64 start = 0;
  // The last write was a commit frame's header: the page after it ends the
  // transaction's frames.
  bool commit_header = false;
  // A commit frame went out: write through until its header is published.
  bool after_commit = false;
  // A log whose waiting frames couldn't be written where no failure can be
  // returned: every later use of it fails with this, so no later commit
  // builds on frames that aren't on disk.
  int lost = SQLITE_OK;
};

constexpr size_t kRealOffset =
    (sizeof(File) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Open databases by the name pointer SQLite opened them with; a log's name
// is laid out behind its database's, so the pointer names one connection's
// file, never another's of the same path.
std::mutex g_databases_mutex;
std::unordered_map<const char*, File*> g_databases;

File* outer(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
const sqlite3_io_methods* real_methods(File* f) { return f->real->pMethods; }

int flush(File* f) {
  if (f->lost != SQLITE_OK) return f->lost;
  if (f->used == 0) return SQLITE_OK;
  const size_t n = f->used;
  // Cleared first: after a failure SQLite rolls the transaction back, and
  // what failed must not go out later over what another writer wrote.
  f->used = 0;
  for (size_t done = 0; done < n;) {
    const size_t piece = std::min(n - done, kMostPerWrite);
    const int rc = real_methods(f)->xWrite(f->real, f->buffer + done, static_cast<int>(piece),
                                           f->start + static_cast<sqlite3_int64>(done));
    if (rc != SQLITE_OK) return rc;
    done += piece;
  }
  return SQLITE_OK;
}

// Before the database publishes a log header. After a commit seen in its
// frames nothing waits (see xWrite); frames still waiting belong to a
// commit that wasn't seen, which SQLite has already reported, so a failure
// is kept for the log's next use to return.
void flush_before_publishing(File* database) {
  File* log = database->partner;
  if (log == nullptr) return;
  if (int rc = flush(log); rc != SQLITE_OK) log->lost = rc;
  log->after_commit = false;
}

// Before the database gives up the log's write lock: what waits then is a
// rolled-back transaction's, whose loss costs nothing.
void flush_before_unlocking(File* database) {
  File* log = database->partner;
  if (log == nullptr) return;
  (void)flush(log);
  log->after_commit = false;
}

bool is_commit_header(const void* data, int amount) {
  if (amount != kFrameHeaderBytes) return false;
  const auto* b = static_cast<const unsigned char*>(data);
  return (b[4] | b[5] | b[6] | b[7]) != 0;  // the database size after a commit
}

int io_close(sqlite3_file* file) {
  File* f = outer(file);
  int rc = SQLITE_OK;
  if (f->kind == Kind::log) {
    rc = flush(f);
    if (f->partner) f->partner->partner = nullptr;
  } else if (f->kind == Kind::database) {
    std::lock_guard<std::mutex> lock(g_databases_mutex);
    g_databases.erase(f->name);
    if (f->partner) f->partner->partner = nullptr;
  }
  const int closed = real_methods(f)->xClose(f->real);
  std::free(f->buffer);
  f->~File();
  return rc != SQLITE_OK ? rc : closed;
}

int io_read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  File* f = outer(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xRead(f->real, data, amount, offset);
}

int io_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  File* f = outer(file);
  if (f->lost != SQLITE_OK) return f->lost;
  if (f->kind != Kind::log || f->partner == nullptr || f->after_commit) {
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    return real_methods(f)->xWrite(f->real, data, amount, offset);
  }
  const auto n = static_cast<size_t>(amount);
  const bool continues = f->used > 0 && offset == f->start + static_cast<sqlite3_int64>(f->used);
  if ((f->used > 0 && !continues) || f->used + n > kGatherBytes) {
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
  }
  if (f->buffer == nullptr) f->buffer = static_cast<char*>(std::malloc(kGatherBytes));
  if (n > kGatherBytes || f->buffer == nullptr) {
    f->commit_header = false;
    return real_methods(f)->xWrite(f->real, data, amount, offset);
  }
  if (f->used == 0) f->start = offset;
  std::memcpy(f->buffer + f->used, data, n);
  f->used += n;
  if (f->commit_header) {
    // The commit frame's page: the transaction's frames end here, so they
    // go out now and a failure fails this write, while SQLite can still
    // roll back.
    f->commit_header = false;
    f->after_commit = true;
    return flush(f);
  }
  f->commit_header = is_commit_header(data, amount);
  return SQLITE_OK;
}

int io_truncate(sqlite3_file* file, sqlite3_int64 size) {
  File* f = outer(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xTruncate(f->real, size);
}

int io_sync(sqlite3_file* file, int flags) {
  File* f = outer(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xSync(f->real, flags);
}

int io_file_size(sqlite3_file* file, sqlite3_int64* size) {
  File* f = outer(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xFileSize(f->real, size);
}

int io_lock(sqlite3_file* file, int level) {
  File* f = outer(file);
  return real_methods(f)->xLock(f->real, level);
}

int io_unlock(sqlite3_file* file, int level) {
  File* f = outer(file);
  return real_methods(f)->xUnlock(f->real, level);
}

int io_check_reserved(sqlite3_file* file, int* out) {
  File* f = outer(file);
  return real_methods(f)->xCheckReservedLock(f->real, out);
}

int io_file_control(sqlite3_file* file, int op, void* arg) {
  File* f = outer(file);
  return real_methods(f)->xFileControl(f->real, op, arg);
}

int io_sector_size(sqlite3_file* file) {
  File* f = outer(file);
  return real_methods(f)->xSectorSize(f->real);
}

int io_device_characteristics(sqlite3_file* file) {
  File* f = outer(file);
  return real_methods(f)->xDeviceCharacteristics(f->real);
}

int io_shm_map(sqlite3_file* file, int page, int page_size, int extend, void volatile** out) {
  File* f = outer(file);
  if (real_methods(f)->iVersion < 2) return SQLITE_IOERR;
  return real_methods(f)->xShmMap(f->real, page, page_size, extend, out);
}

int io_shm_lock(sqlite3_file* file, int offset, int count, int flags) {
  File* f = outer(file);
  if (real_methods(f)->iVersion < 2) return SQLITE_IOERR;
  const bool gives_up_writing = (flags & SQLITE_SHM_UNLOCK) && (flags & SQLITE_SHM_EXCLUSIVE) &&
                                offset <= kWriteLockSlot && kWriteLockSlot < offset + count;
  if (gives_up_writing) flush_before_unlocking(f);
  return real_methods(f)->xShmLock(f->real, offset, count, flags);
}

void io_shm_barrier(sqlite3_file* file) {
  File* f = outer(file);
  flush_before_publishing(f);
  if (real_methods(f)->iVersion >= 2) real_methods(f)->xShmBarrier(f->real);
}

int io_shm_unmap(sqlite3_file* file, int delete_flag) {
  File* f = outer(file);
  if (real_methods(f)->iVersion < 2) return SQLITE_OK;
  return real_methods(f)->xShmUnmap(f->real, delete_flag);
}

int io_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  File* f = outer(file);
  if (real_methods(f)->iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return real_methods(f)->xFetch(f->real, offset, amount, out);
}

int io_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  File* f = outer(file);
  if (real_methods(f)->iVersion < 3) return SQLITE_OK;
  return real_methods(f)->xUnfetch(f->real, offset, page);
}

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  File* f = new (file) File();
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  f->real->pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    f->~File();
    file->pMethods = nullptr;
    return rc;
  }
  if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB)) {
    f->kind = Kind::database;
    f->name = name;
    std::lock_guard<std::mutex> lock(g_databases_mutex);
    g_databases[name] = f;
  } else if (name != nullptr && (flags & SQLITE_OPEN_WAL)) {
    f->kind = Kind::log;
    std::lock_guard<std::mutex> lock(g_databases_mutex);
    auto found = g_databases.find(sqlite3_filename_database(name));
    if (found != g_databases.end() && found->second->partner == nullptr) {
      f->partner = found->second;
      found->second->partner = f;
    }
  }
  file->pMethods = &g_methods;
  return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_real->xDelete(g_real, name, sync_dir);
}
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* vfs_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void vfs_dl_error(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*vfs_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_real->xDlSym(g_real, handle, symbol);
}
void vfs_dl_close(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int vfs_randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int vfs_sleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int vfs_current_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int vfs_last_error(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int vfs_current_time64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_real->xCurrentTimeInt64(g_real, out);
}
int vfs_set_system_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return g_real->xSetSystemCall(g_real, name, call);
}
sqlite3_syscall_ptr vfs_get_system_call(sqlite3_vfs*, const char* name) {
  return g_real->xGetSystemCall(g_real, name);
}
const char* vfs_next_system_call(sqlite3_vfs*, const char* name) {
  return g_real->xNextSystemCall(g_real, name);
}

const char* register_vfs() {
  // Before SQLite starts (finding a file system starts it): its memory
  // statistics, which nothing here reads, take one process-wide lock around
  // every allocation and free, and the cache writer allocates for every
  // term it indexes. Refused once SQLite has started, which changes nothing
  // else.
  (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  g_real = sqlite3_vfs_find(nullptr);
  // Only over a file system with everything the log needs (the default
  // unix one has): anything older is used as it is.
  if (g_real == nullptr || g_real->iVersion < 3 || g_real->xCurrentTimeInt64 == nullptr)
    return nullptr;
  g_methods = sqlite3_io_methods{};
  g_methods.iVersion = 3;
  g_methods.xClose = io_close;
  g_methods.xRead = io_read;
  g_methods.xWrite = io_write;
  g_methods.xTruncate = io_truncate;
  g_methods.xSync = io_sync;
  g_methods.xFileSize = io_file_size;
  g_methods.xLock = io_lock;
  g_methods.xUnlock = io_unlock;
  g_methods.xCheckReservedLock = io_check_reserved;
  g_methods.xFileControl = io_file_control;
  g_methods.xSectorSize = io_sector_size;
  g_methods.xDeviceCharacteristics = io_device_characteristics;
  g_methods.xShmMap = io_shm_map;
  g_methods.xShmLock = io_shm_lock;
  g_methods.xShmBarrier = io_shm_barrier;
  g_methods.xShmUnmap = io_shm_unmap;
  g_methods.xFetch = io_fetch;
  g_methods.xUnfetch = io_unfetch;

  g_vfs = sqlite3_vfs{};
  g_vfs.iVersion = 3;
  g_vfs.szOsFile = static_cast<int>(kRealOffset) + g_real->szOsFile;
  g_vfs.mxPathname = g_real->mxPathname;
  g_vfs.zName = "tamsivane-gathered-log";
  g_vfs.xOpen = vfs_open;
  g_vfs.xDelete = vfs_delete;
  g_vfs.xAccess = vfs_access;
  g_vfs.xFullPathname = vfs_full_pathname;
  g_vfs.xDlOpen = vfs_dl_open;
  g_vfs.xDlError = vfs_dl_error;
  g_vfs.xDlSym = vfs_dl_sym;
  g_vfs.xDlClose = vfs_dl_close;
  g_vfs.xRandomness = vfs_randomness;
  g_vfs.xSleep = vfs_sleep;
  g_vfs.xCurrentTime = vfs_current_time;
  g_vfs.xGetLastError = vfs_last_error;
  g_vfs.xCurrentTimeInt64 = vfs_current_time64;
  g_vfs.xSetSystemCall = vfs_set_system_call;
  g_vfs.xGetSystemCall = vfs_get_system_call;
  g_vfs.xNextSystemCall = vfs_next_system_call;
  if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) return nullptr;
  return g_vfs.zName;
}

}  // namespace

const char* gathered_log_vfs() {
  static const char* const name = register_vfs();
  return name;
}

}  // namespace store::sql
