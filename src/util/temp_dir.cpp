/*
 * Makes a uniquely named folder and ties its life to an object that deletes it with its contents.
 * create() reports failure as a value, and the public constructor turns that into an exception. An
 * empty path_ means nothing is owned; moves and keep() leave that state behind, so one object at
 * most deletes the folder.
 */
#include "util/temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace util {

Result<TempDir> TempDir::create(std::string_view prefix, const std::filesystem::path& parent) {
  std::error_code ec;
  std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
  if (ec) return Error("The temporary folder isn't usable: " + ec.message() + ".");
  // mkdtemp writes the chosen characters over the six X's in place, so this has to be a writable
  // string.
  std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    return Error("Couldn't create a folder in " + base.string() + ": " + std::strerror(errno) +
                 ".");
  return TempDir(std::filesystem::path(tmpl), 0);
}

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& parent) {
  auto made = create(prefix, parent);
  if (!made.ok()) throw std::runtime_error(made.error().full());
  path_ = std::move(made->path_);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

std::filesystem::path TempDir::keep() {
  std::filesystem::path kept = std::move(path_);
  path_.clear();
  return kept;
}

// Gives up after 50 tries, about a second of pauses, and clears path_ either way, so a second call
// does nothing.
void TempDir::remove() {
  if (path_.empty()) return;
  // A worker still closing its files in the folder (a database's journal)
  // can put one back while it is emptied: try again for a moment.
  for (int tries = 0; tries < 50; ++tries) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (!ec || ec == std::errc::no_such_file_or_directory) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  path_.clear();
}

}  // namespace util
