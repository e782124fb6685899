#include <gtest/gtest.h>

#include <cstdlib>

#include "main/commands.hpp"
#include "util/process.hpp"

namespace {

std::string program() {
  const char* bin = std::getenv("TAMSIVANE_BIN");
  return bin ? bin : "tamsivane";
}

TEST(Dispatch, UsageTextIsExact) {
  const std::string& u = tamsivane::usage_text();
  EXPECT_EQ(u.size(), 265u);
  EXPECT_EQ(u.rfind("Tamsivane 0.3.6\n\n  tamsivane                 open the app\n", 0), 0u);
  EXPECT_EQ(std::count(u.begin(), u.end(), '\n'), 6);
}

TEST(Dispatch, HelpWordsPrintUsageAndSucceed) {
  for (const char* word : {"-h", "help", "--help"}) {
    auto r = util::run_process({program(), word, "ignored", "words"}, 10000);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(r->exit_code, 0) << word;
    EXPECT_EQ(r->output, tamsivane::usage_text()) << word;
  }
}

TEST(Dispatch, CommandWordsMatchExactly) {
  for (const char* word : {"HELP", "--Help", "helpx", "-H"}) {
    auto r = util::run_process({program(), word}, 10000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->exit_code, 2) << word;
  }
}

}  // namespace

namespace {

TEST(Dispatch, ServiceUsage) {
  auto r = util::run_process({program(), "service", "bogus"}, 10000);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, 2);
  EXPECT_EQ(r->output.rfind("usage: tamsivane service <run|install|uninstall|status>\n", 0), 0u);
}

}  // namespace
