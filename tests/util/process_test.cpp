#include "util/process.hpp"

#include <gtest/gtest.h>

#include "util/temp_dir.hpp"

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

// The streaming child: input and output pipes, an explicit environment and
// folder, and a child that quit before reading its input, which must not
// take the caller down with SIGPIPE (tests don't ignore it as the program
// does).
TEST(Process, StreamingChildPipesEnvironmentAndAQuitReader) {
  util::TempDir dir;
  util::ChildSpec spec;
  spec.argv = {"/bin/sh", "-c", "pwd; echo \"$ONLY\"; cat; echo err >&2"};
  spec.env = {"ONLY=here"};
  spec.cwd = dir.path();
  spec.stdin_pipe = true;
  spec.stderr_pipe = true;
  auto child = util::Child::start(spec);
  ASSERT_TRUE(child.ok()) << child.error().message();
  ASSERT_TRUE(child->write_stdin("typed\n").ok());
  child->close_stdin();
  EXPECT_EQ(child->wait(), 0);
  std::string out, err;
  EXPECT_TRUE(util::read_available(child->stdout_fd(), out));
  util::read_available(child->stderr_fd(), err);
  EXPECT_EQ(out, dir.path().string() + "\nhere\ntyped\n");
  EXPECT_EQ(err, "err\n");

  spec.argv = {"/bin/true"};
  auto quitter = util::Child::start(spec);
  ASSERT_TRUE(quitter.ok());
  quitter->wait();
  EXPECT_FALSE(quitter->write_stdin(std::string(1 << 20, 'x')).ok());

  spec.cwd = dir.path() / "missing";
  EXPECT_FALSE(util::Child::start(spec).ok());
}
