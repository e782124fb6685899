// Finding the repeated signature among sent documents: markers first, then
// the longest shared ending, with the thresholds that decide both.
#include "ui/sigs/detect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/doc/html.hpp"

namespace ui::sigs {
namespace {

doc::Block para(const std::string& text) { return doc::Paragraph{{doc::Span{text}}}; }

doc::Document document(std::vector<std::string> texts, std::optional<size_t> signature_at = {}) {
  doc::Document d;
  for (auto& t : texts) d.blocks.push_back(para(t));
  d.signature_at = signature_at;
  return d;
}

std::vector<std::string> texts(const std::vector<doc::Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(ending_text({b}, 0));
  return out;
}

TEST(SignatureDetection, MarkersFirst) {
  // Ten HTML bodies with one signature behind the builder's marker, each
  // body of its own; one with another signature.
  std::vector<doc::Document> docs;
  for (int i = 0; i < 10; ++i)
    docs.push_back(doc::from_html("<p>Note number " + std::to_string(i) +
                                  "</p><div id=\"Signature\"><p>Ada  Lovelace</p>"
                                  "<p>Analyst | Engines</p></div>"));
  docs.insert(docs.begin() + 1,
              doc::from_html("<p>x</p><div id=\"Signature\"><p>Someone else</p></div>"));
  ASSERT_TRUE(docs[0].signature_at.has_value());
  const auto found = detect_signature(docs);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->document, 0u);
  EXPECT_EQ(texts(found->blocks), (std::vector<std::string>{"Ada Lovelace", "Analyst | Engines"}));
}

TEST(SignatureDetection, RepeatedEndingsTable) {
  // Twelve without markers: the last two blocks agree in four of them, the
  // last three never repeat. T is 12 / 3 = 4, so Q = 2 is the one found.
  std::vector<doc::Document> twelve;
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    if (i % 3 == 1)
      twelve.push_back(document({"Body " + n, "Regards, Ada", "Analytical Engines Ltd"}));
    else
      twelve.push_back(document({"Body " + n, "Line " + n, "Close " + n}));
  }
  const auto found = detect_signature(twelve);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->document, 1u);
  EXPECT_EQ(texts(found->blocks),
            (std::vector<std::string>{"Regards, Ada", "Analytical Engines Ltd"}));

  // Three agreeing are below T = 4: nothing.
  auto three = twelve;
  three[10] = document({"Body x", "Line x", "Close x"});
  EXPECT_FALSE(detect_signature(three));

  // Twelve with no ending repeated four times.
  std::vector<doc::Document> none;
  for (int i = 0; i < 12; ++i)
    none.push_back(document({"A " + std::to_string(i), "B " + std::to_string(i % 6)}));
  EXPECT_FALSE(detect_signature(none));
}

TEST(SignatureDetection, SixBytesCountFiveDoNot) {
  struct Case {
    std::string ending;
    bool found;
  };
  const Case cases[] = {
      {"Thanks", true}, {" Bye!  ", false}, {"Ciao.", false}, {"  Best, A ", true}};
  for (const auto& k : cases) {
    std::vector<doc::Document> docs;
    for (int i = 0; i < 3; ++i) docs.push_back(document({"Body " + std::to_string(i), k.ending}));
    EXPECT_EQ(detect_signature(docs).has_value(), k.found) << "'" << k.ending << "'";
  }
}

TEST(SignatureDetection, TooFewDocumentsAndTies) {
  EXPECT_FALSE(detect_signature({}));
  EXPECT_FALSE(detect_signature({document({"a", "Regards, Ada"})}));

  // Two texts each twice: the one seen first in list order wins, whichever
  // sorts first.
  const std::vector<doc::Document> tie{
      document({"1", "Zed signature"}), document({"2", "Abe signature"}),
      document({"3", "Abe signature"}), document({"4", "Zed signature"})};
  const auto found = detect_signature(tie);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->document, 0u);
  EXPECT_EQ(texts(found->blocks), (std::vector<std::string>{"Zed signature"}));

  // The same with markers.
  auto marked = tie;
  for (auto& d : marked) d.signature_at = 1;
  EXPECT_EQ(detect_signature(marked)->document, 0u);
  // One marker alone isn't enough: the ending pass decides.
  auto once = tie;
  once[1].signature_at = 0;
  EXPECT_EQ(detect_signature(once)->document, 0u);
}

}  // namespace
}  // namespace ui::sigs
