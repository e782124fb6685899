/*
 * Checks the self-test at two levels. The helper functions are called directly with small made-up
 * inputs, while the whole self-test is run as a child process of the built program, whose path
 * comes from TAMSIVANE_BIN. Those runs are judged from outside, by exit status, printed text and
 * what is left on disk. One run must pass and remove its scratch folder; the other must fail
 * without writing into its working directory.
 */
#include "selftest/selftest.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "util/process.hpp"

namespace {

TEST(SelftestHelpers, PickSearchWord) {
  struct Case {
    const char* text;
    const char* word;  // nullptr: none
  };
  // "abc1234567890" is longer than "procurement" but is passed over for its digits.
  const Case cases[] = {
      {"short words only here", nullptr},
      {"a timeline-based plan", nullptr},            // the hyphen makes it no word of letters
      {"see the commissioning notes", "commissioning"},
      {"Überraschungen\tfolgen", "Überraschungen"},  // letters beyond ASCII count
      {"abc1234567890 procurement", "procurement"},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = selftest::pick_search_word(c.text);
    if (c.word) {
      EXPECT_EQ(got.value_or("<none>"), c.word) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text;
    }
  }
}

TEST(SelftestHelpers, FirstNestedUserFolder) {
  std::vector<store::Folder> folders(4);
  // Each of the first three folders misses a condition: the inbox is well known, the second is
  // nested but well known too, and "top" isn't nested. Only the last one fits, so removing it
  // below leaves no answer.
  folders[0].id = "inbox";
  folders[0].well_known = "inbox";
  folders[1].id = "sub-of-inbox";
  folders[1].well_known = "archive";
  folders[1].nest_level = 1;
  folders[2].id = "top";
  folders[3].id = "nested";
  folders[3].nest_level = 2;
  EXPECT_EQ(selftest::first_nested_user_folder(folders)->id, "nested");
  folders.pop_back();
  EXPECT_FALSE(selftest::first_nested_user_folder(folders).has_value());
}

TEST(SelftestHelpers, TimingLines) {
  // The label is padded to 44 columns (10 letters and 34 spaces) and the number is set right in 9.
  // A label of 50 pushes the number further right instead of being shortened.
  EXPECT_EQ(selftest::timing_line("open cache", 3.14159), "  open cache" + std::string(34, ' ') + "     3.14 ms\n");
  std::string long_label(50, 'x');
  EXPECT_EQ(selftest::timing_line(long_label, 1234.5), "  " + long_label + "  1234.50 ms\n") << "never cut";
}

TEST(Selftest, PassesEndToEndAndLeavesNothingBehind) {
  const char* bin = std::getenv("TAMSIVANE_BIN");
  ASSERT_NE(bin, nullptr);
  auto r = util::run_process({bin, "--selftest"}, 240000);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->exit_code, 0) << r->output;
  EXPECT_EQ(r->output.find("FAIL: "), std::string::npos) << r->output;
  // The line breaks on both sides make sure PASS stands on a line of its own.
  EXPECT_NE(r->output.find("\nPASS\n"), std::string::npos) << r->output;
  auto open = r->output.find('(');
  auto close = r->output.find("/cache.db)");
  ASSERT_NE(close, std::string::npos);
  // The scratch folder is known only from the output: "(/tmp/x/cache.db)" would give "/tmp/x".
  std::filesystem::path scratch = r->output.substr(open + 1, close - open - 1);
  EXPECT_FALSE(std::filesystem::exists(scratch)) << scratch;
}

// A check that fails ends the run with "FAIL: " and status 1. A temporary
// folder that isn't there is one: the scratch cache must not land in the
// working directory instead.
TEST(Selftest, FailsWithoutATemporaryFolderAndWritesNothingWhereItRuns) {
  const char* bin = std::getenv("TAMSIVANE_BIN");
  ASSERT_NE(bin, nullptr);
  // mkdtemp writes the final name over the X's, so this must be an array that can be changed and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/selftest-cwd-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path cwd = tmpl;
  const std::string missing = (cwd / "no-such-folder").string();
  // env sets the folder and TMPDIR for the child alone, so the test process and the tests after it
  // keep their own.
  auto r = util::run_process({"env", "-C", cwd.string(), "TMPDIR=" + missing, bin, "--selftest"},
                             240000);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->exit_code, 1) << r->output;
  EXPECT_NE(r->output.find("FAIL: Couldn't make the self-test's scratch folder: the temporary "
                           "folder " +
                           missing + " can't be used"),
            std::string::npos)
      << r->output;
  EXPECT_EQ(r->output.find("PASS"), std::string::npos) << r->output;
  // Has to come before the clean-up below. The missing folder's path lies inside cwd, so this
  // would also notice if the run had created it.
  EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "the run wrote into its working directory";
  std::filesystem::remove_all(cwd);
}

}  // namespace
