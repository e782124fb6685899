#include "util/process.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Process, ArgumentsReachTheChildUnchangedByAnyShell) {
  auto r = util::run_process({"printf", "%s|", "a b", "$HOME", "; echo hi"}, 5000);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->output, "a b|$HOME|; echo hi|");
}

TEST(Process, ExitCodesAndErrors) {
  auto r = util::run_process({"sh", "-c", "echo out; echo err >&2; exit 3"}, 5000);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->output, "out\nerr\n");
  EXPECT_FALSE(util::run_process({"/nonexistent/program"}, 5000).ok());
  EXPECT_FALSE(util::run_process({}, 5000).ok());
}

TEST(Process, TimeOutKillsTheWholeGroup) {
  // The grandchild keeps the pipe open; only killing the group ends it.
  auto r = util::run_process({"sh", "-c", "sleep 30 & sleep 30"}, 200);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().full().find("timed out"), std::string::npos);
}

}  // namespace
