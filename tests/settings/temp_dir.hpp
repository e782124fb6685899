#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "util/temp_dir.hpp"

namespace settings_test {

// A fresh folder, removed at the end of the test, with a way to put files in.
class TempDir : public util::TempDir {
 public:
  TempDir() : util::TempDir("tv-settings") {}
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(path() / name, std::ios::binary) << text;
  }
};

inline unsigned file_mode(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

}  // namespace settings_test
