// File writes that never leave a half-written file behind and never widen
// access: settings, tokens and caches are private to the user.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace util {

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
