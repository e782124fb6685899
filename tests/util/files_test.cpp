#include "util/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tv-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteReplacesWithPrivateFile) {
  fs::path p = dir_ / "settings.json";
  { std::ofstream(p) << "old"; }
  ::chmod(p.c_str(), 0644);
  ASSERT_TRUE(util::write_file_atomic(p, std::string("new\0data", 8)).ok());
  EXPECT_EQ(read(p), std::string("new\0data", 8));
  EXPECT_EQ(mode_of(p), 0600u);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, AtomicWriteFailureKeepsNothingBehind) {
  fs::path p = dir_ / "missing" / "f";
  auto s = util::write_file_atomic(p, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "Couldn't write " + p.string());
  // A folder in the way of the rename: the old content and the folder stay.
  fs::create_directory(dir_ / "busy");
  std::ofstream(dir_ / "busy" / "inner") << "x";
  EXPECT_FALSE(util::write_file_atomic(dir_ / "busy", "y").ok());
  EXPECT_TRUE(fs::is_directory(dir_ / "busy"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, CreatePrivateDir) {
  fs::path d = dir_ / "a" / "b";
  ASSERT_TRUE(util::create_private_dir(d).ok());
  EXPECT_TRUE(fs::is_directory(d));
  EXPECT_EQ(mode_of(d), 0700u);
  EXPECT_EQ(mode_of(dir_ / "a"), 0700u);
  EXPECT_TRUE(util::create_private_dir(d).ok());
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(util::create_private_dir(dir_ / "file" / "sub").ok());
  EXPECT_FALSE(util::create_private_dir(dir_ / "file").ok());
}

}  // namespace
