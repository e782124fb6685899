/*
 * Checks that an event whose text holds line breaks still fills a single line, and that lines are
 * added to a private file.
 */
#include "util/log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "util/temp_dir.hpp"

namespace {

TEST(Log, OneEventIsOneLine) {
  std::string line = util::log_line(0, "subject=\"a\nb\r\x01\\\"");
  // The date and time match by shape only. Control characters and backslashes must come out
  // escaped, while quotes stay as they are.
  std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d subject="a\\nb\\r\\x01\\\\"\n)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(Log, AppendsToAPrivateFile) {
  util::TempDir temp("tv-log");
  const std::filesystem::path& dir = temp.path();
  auto file = dir / "service.log";
  util::append_log(file, "first");
  util::append_log(file, "second");
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  // The space before the word shows that something, the timestamp, precedes the message.
  EXPECT_NE(all.str().find(" first\n"), std::string::npos);
  EXPECT_NE(all.str().find(" second\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An unwritable place is ignored, never an error.
  util::append_log(dir / "missing" / "x.log", "lost");
}

}  // namespace
