// Scratch folders: a fresh private folder under the temporary folder,
// removed with everything in it when its owner goes. The tests, the
// benchmarks and the self-test all make theirs here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace util {

class TempDir {
 public:
  // Makes "<prefix>-XXXXXX" (mode 0700) in `parent`, by default the
  // temporary folder ($TMPDIR, else /tmp). Fails when that folder is missing
  // or the new one can't be made.
  static Result<TempDir> create(std::string_view prefix, const std::filesystem::path& parent = {});

  // The same where no folder means nothing can run (tests, benchmarks):
  // throws std::runtime_error with the reason.
  explicit TempDir(std::string_view prefix = "tamsivane", const std::filesystem::path& parent = {});

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // path() / name as text, for the many calls that take a path string.
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  // Leaves the folder in place when the owner goes (a benchmark asked to keep
  // its cache); answers its path.
  std::filesystem::path keep();

 private:
  TempDir(std::filesystem::path path, int) : path_(std::move(path)) {}
  void remove();
  std::filesystem::path path_;
};

}  // namespace util
