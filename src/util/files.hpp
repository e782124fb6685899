// File writes that never leave a half-written file behind and never widen
// access: settings, tokens and caches are private to the user.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace util {

// Writes all of data to fd, retrying interrupted and partial writes. With a
// time-out (milliseconds; sockets only, where writes then never block), each
// write first waits at most that long for fd to take more. A socket's closed peer is an error,
// never SIGPIPE.
Status write_all(int fd, std::string_view data, int timeout_ms = -1);

// Appends one finished line to a log file, creating it private (0600) and
// never following a link. Callers that must not fail on logging drop the
// answer.
Status append_private_line(const std::filesystem::path& file, std::string_view line);

// Replaces (or creates) path with data: a temporary file in the same folder,
// mode 0600, written in full and fsync'ed, then renamed over path and the
// folder fsync'ed. On failure path keeps its old content and the temporary
// file is removed.
Status write_file_atomic(const std::filesystem::path& path, std::string_view data);

// Creates the folder and any missing parents with mode 0700. A folder that
// already exists is fine and keeps its mode; a non-folder in the way is an
// error.
Status create_private_dir(const std::filesystem::path& dir);

// The whole content of a regular file (a link to one is followed). Anything
// else fails at once, without waiting: a FIFO or device put where a file was
// expected must not hold up the thread that reads it.
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace util
