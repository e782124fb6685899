// The cache's connections write their log (the -wal file) through a thin
// layer over SQLite's own file system, which gathers the log's writes into
// one buffer and hands them to the kernel in large pieces. SQLite writes
// each page of a commit as two small writes, a 24-byte frame header and the
// page, neither aligned to the kernel's pages: a first sync wrote some
// 80,000 frames a 10,000-message folder that way, and a third of the cache
// writer's time went to the kernel's work per write call and per page
// touched.
//
// The rules that keep this as safe as writing each piece at once:
// - Nothing waits in the buffer once a transaction's commit frame is written:
//   it is handed to the kernel with that write, and a failure fails the
//   write, so SQLite rolls the transaction back as it would have.
// - Writes after the commit frame (checksums rewritten in place) and any
//   write that doesn't continue the buffer go through at once, after what
//   waits.
// - What waits is written before the connection reads, syncs, truncates or
//   measures the log, before it publishes a new log header in the shared
//   index (other connections may read the frames from then on) and before it
//   gives up the log's write lock (a rolled-back transaction's frames go out
//   first, so they can't land later over another writer's).
// - Frames that still wait as a commit is published belong to a commit not
//   seen in the writes, already reported: a failure to write them fails
//   every later use of that log, so the next transaction fails.
// - A log whose database file isn't one of this layer's own is written
//   through, as before.
#pragma once

namespace store::sql {

// The name of the file-system layer to open the cache with; registered on
// the first call. Null where it couldn't be registered: connections then use
// SQLite's default.
const char* gathered_log_vfs();

}  // namespace store::sql
