// Whole real-looking messages against their expected documents. Set
// TAMSIVANE_WRITE_EXPECTED=1 to print what a fixture gives now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "dump.hpp"
#include "ui/doc/html.hpp"
#include "ui/doc/quick_copy.hpp"
#include "ui/doc/text.hpp"

namespace ui::doc {
namespace {

// Binary mode keeps the bytes as stored, line ends included. A file that can't be opened reads as
// an empty string.
std::string read_file(const std::string& name) {
  std::ifstream in(std::string(TAMSIVANE_TEST_DATA) + "/ui_doc/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string quick_copies(const Document& doc) {
  std::string out;
  for (const auto& q : find_quick_copies(doc)) {
    out += std::string(quick_copy_label(q.kind)) + " " + q.text + "\n";
  }
  return out;
}

struct Fixture {
  const char* input;
  bool html;
  const char* expected;
};

class FixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureTest, GivesExpectedDocument) {
  const Fixture& f = GetParam();
  std::string input = read_file(f.input);
  // Stops on a missing or empty input, which would otherwise be converted as an empty message.
  ASSERT_FALSE(input.empty()) << f.input;
  Document doc = f.html ? from_html(input) : from_text(input);
  // The heading is written even when there are no quick copies, so the result is never empty and a
  // missing expected file fails the comparison.
  std::string got = testing::dump(doc) + "QUICK COPY\n" + quick_copies(doc);
  // Printing doesn't replace the check: the comparison below still runs and can fail.
  if (std::getenv("TAMSIVANE_WRITE_EXPECTED")) std::cout << "=== " << f.expected << "\n" << got;
  EXPECT_EQ(got, read_file(f.expected));
}

INSTANTIATE_TEST_SUITE_P(Messages, FixtureTest,
                         ::testing::Values(Fixture{"newsletter.html", true, "newsletter.doc"},
                                           Fixture{"reply_nested.html", true, "reply_nested.doc"},
                                           Fixture{"receipt.html", true, "receipt.doc"},
                                           Fixture{"thread.txt", false, "thread.doc"}),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                           // The fixture's file name without its extension.
                           std::string name = info.param.input;
                           // "reply_nested.html" becomes "reply_nested". GoogleTest takes only
                           // letters, digits and underscores in these names and wants them unique,
                           // so the part before the first dot has to meet both rules.
                           return name.substr(0, name.find('.'));
                         });

// The shared compiled patterns serve many threads at once.
TEST(FixtureThreads, ConcurrentConversionsAgree) {
  std::string html = read_file("reply_nested.html");
  std::string text = read_file("thread.txt");
  // Converted on one thread before the others start, as the result they must all match.
  const std::string want = testing::dump(from_html(html)) + testing::dump(from_text(text));
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t) {
    // t is captured by value because the loop goes on changing it. Each thread writes only its own
    // element of got, which has its full size already, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        Document h = from_html(html);
        Document p = from_text(text);
        (void)find_quick_copies(h);
        // Overwritten in each round; the last of the 25 is what gets compared.
        got[t] = testing::dump(h) + testing::dump(p);
      }
    });
  }
  // All threads must be done before got is read.
  for (auto& th : threads) th.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

}  // namespace
}  // namespace ui::doc
