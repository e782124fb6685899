/*
 * Checks the file helpers against a real file system, with each test working in its own temporary
 * folder. Besides the content written, the tests look at permission bits, at leftovers in the
 * folder after success and failure, and at how writes behave on pipes and sockets. The last tests
 * cover the temporary folder itself: who removes it, how ownership moves, and what happens when
 * its parent doesn't exist.
 */
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
    return st.st_mode & 07777;
  }

  util::TempDir temp_{"tv-files"};
  // Refers into temp_, so temp_ has to stay declared first: members are initialised in declaration
  // order.
  const fs::path& dir_ = temp_.path();
};

TEST_F(FilesTest, AtomicWriteReplacesWithPrivateFile) {
  fs::path p = dir_ / "settings.json";
  { std::ofstream(p) << "old"; }
  ::chmod(p.c_str(), 0644);
  // The length is given because the text holds a NUL: 3 + 1 + 4 = 8 bytes. Without it the string
  // would end after "new".
  ASSERT_TRUE(util::write_file_atomic(p, std::string("new\0data", 8)).ok());
  EXPECT_EQ(read(p), std::string("new\0data", 8));
  // The old file had 0644, so the replacement doesn't inherit the looser mode.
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
  // The one entry is the folder "busy"; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, CreatePrivateDir) {
  fs::path d = dir_ / "a" / "b";
  ASSERT_TRUE(util::create_private_dir(d).ok());
  EXPECT_TRUE(fs::is_directory(d));
  EXPECT_EQ(mode_of(d), 0700u);
  // The parent made on the way gets the private mode too, not just the last folder.
  EXPECT_EQ(mode_of(dir_ / "a"), 0700u);
  EXPECT_TRUE(util::create_private_dir(d).ok());
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(util::create_private_dir(dir_ / "file" / "sub").ok());
  EXPECT_FALSE(util::create_private_dir(dir_ / "file").ok());
}

// The three kinds of descriptor the program writes whole: files, pipes and
// sockets. A socket's closed peer is an error (the test would die of
// SIGPIPE otherwise), and a peer that takes nothing times out.
TEST_F(FilesTest, WriteAllToFilePipeAndSocket) {
  const std::string big(1 << 20, 'x');  // more than a pipe or socket buffer takes at once
  int fd = ::open((dir_ / "f").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(util::write_all(fd, big).ok());
  ::close(fd);
  EXPECT_EQ(read(dir_ / "f"), big);

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string got;
  // The reader has to run alongside the write: 1 MiB doesn't fit in the pipe, so a writer with
  // nobody reading would never finish. Its loop ends when read returns 0, which needs the write
  // end closed before the join.
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(util::write_all(p[1], big).ok());
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  EXPECT_EQ(got.size(), big.size());

  int s[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  // The third argument limits the wait. The socket buffer fills up, nothing drains it, and the
  // call has to give up instead of blocking.
  auto stalled = util::write_all(s[0], big, 20);  // nobody reads s[1]
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().message(), "Writing failed: timed out.");
  ::close(s[1]);
  EXPECT_FALSE(util::write_all(s[0], "after the peer left").ok());
  ::close(s[0]);

  EXPECT_FALSE(util::write_all(-1, "x").ok());
}

TEST_F(FilesTest, AppendPrivateLine) {
  const fs::path log = dir_ / "audit.log";
  ASSERT_TRUE(util::append_private_line(log, "one\n").ok());
  ASSERT_TRUE(util::append_private_line(log, "two\n").ok());
  EXPECT_EQ(read(log), "one\ntwo\n");
  EXPECT_EQ(mode_of(log), 0600u);

  // Never through a link: the line doesn't land in the link's target.
  std::ofstream(dir_ / "target") << "";
  fs::create_symlink(dir_ / "target", dir_ / "link.log");
  EXPECT_FALSE(util::append_private_line(dir_ / "link.log", "x\n").ok());
  EXPECT_EQ(read(dir_ / "target"), "");
  EXPECT_FALSE(util::append_private_line(dir_ / "missing" / "x.log", "x\n").ok());
}

TEST(TempDir, MadePrivateAndRemovedWithItsContent) {
  fs::path where;
  {
    util::TempDir dir("tv-scratch");
    where = dir.path();
    EXPECT_EQ(where.filename().string().rfind("tv-scratch-", 0), 0u) << where;
    struct stat st {};
    ASSERT_EQ(::stat(where.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directories(where / "a" / "b");
    std::ofstream(dir.file("c")) << "x";
    // The folder now belongs to the new object, and the path stays the same. Both objects end with
    // this block, after which the folder must be gone.
    util::TempDir moved = std::move(dir);
    EXPECT_EQ(moved.path(), where);
  }
  EXPECT_FALSE(fs::exists(where));

  util::TempDir parent("tv-parent");
  fs::path kept;
  {
    util::TempDir inner("tv-kept", parent.path());
    EXPECT_EQ(inner.path().parent_path(), parent.path());
    // After keep the inner object no longer removes its folder, which here goes away later with
    // the parent's content.
    kept = inner.keep();
  }
  EXPECT_TRUE(fs::is_directory(kept));
}

// A missing temporary folder is an error to report, never a folder made
// somewhere else.
TEST(TempDir, MissingTemporaryFolderIsAnError) {
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent/tv-tmp", 1);
  auto made = util::TempDir::create("tv-x");
  // The variable is restored before any assertion, since a failing ASSERT leaves the test at once
  // and would pass the bad value on to later tests.
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_FALSE(made.ok());
  // The constructor has no result to return, so it throws where create hands back an error.
  EXPECT_THROW(util::TempDir("tv-x", "/nonexistent/tv-tmp"), std::runtime_error);
}

}  // namespace
