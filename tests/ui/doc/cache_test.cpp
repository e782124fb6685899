/*
 * Exercises the cache that turns message bodies into shared documents and their quick copies. An
 * entry is found by message id and content length, and the cache holds 48 of them, dropping the
 * one inserted first. Most tests compare document pointers to tell a cached answer from a rebuilt
 * one. A conversion that throws is stored too, as a document made from the plain text.
 */
#include "ui/doc/cache.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ui::doc {
namespace {

// The content doubles as the plain text, and false marks it as not HTML.
BodySource plain(const std::string& id, const std::string& content) {
  return BodySource{id, false, content, content};
}

TEST(DocumentCache, KeepsFortyEightEntriesAndForgetsTheOldestInserted) {
  DocumentCache cache;
  std::vector<std::string> contents;
  for (int i = 0; i < 49; ++i) contents.push_back("Hello number " + std::to_string(i));
  const auto first = cached_document(cache, plain("m0", contents[0]));
  // Opened again in between: still one entry, and the same shared document.
  EXPECT_EQ(cached_document(cache, plain("m0", contents[0])).document, first.document);
  // With m0 already in, these 48 make 49 insertions, so m0 goes. Opening it a second time didn't
  // move it back in the order.
  for (int i = 1; i < 49; ++i) cached_document(cache, plain("m" + std::to_string(i), contents[i]));
  EXPECT_EQ(cache.entries.size(), 48u);
  EXPECT_EQ(cache.order.size(), 48u);
  EXPECT_FALSE(cache.entries.count(document_key("m0", contents[0].size())));
  // Rebuilt when opened again.
  const auto again = cached_document(cache, plain("m0", contents[0]));
  // first still holds the old document, so its address can't have been reused for the new one.
  EXPECT_NE(again.document, first.document);
  EXPECT_EQ(*again.document, *first.document);
  // Putting m0 back needs a place, and m1 is now the oldest.
  EXPECT_FALSE(cache.entries.count(document_key("m1", contents[1].size())));
}

TEST(DocumentCache, OneEntryPerIdAndLength) {
  DocumentCache cache;
  const auto a = cached_document(cache, plain("m", "aaaa"));
  // Same length, other content: the entry already there answers.
  EXPECT_EQ(cached_document(cache, plain("m", "bbbb")).document, a.document);
  // Fetched again with another length: a new entry.
  const auto c = cached_document(cache, plain("m", "ccccc"));
  EXPECT_NE(c.document, a.document);
  EXPECT_EQ(cache.entries.size(), 2u);
}

TEST(DocumentCache, HtmlAndQuickCopies) {
  DocumentCache cache;
  const std::string html = "<p>Your code is 483920</p>";
  const auto got = cached_document(cache, BodySource{"h", true, html, ""});
  ASSERT_EQ(got.document->blocks.size(), 1u);
  ASSERT_EQ(got.quick_copies->size(), 1u);
  EXPECT_EQ((*got.quick_copies)[0].text, "483920");
}

// Stands in for the converter, to reach the fallback without needing input that breaks the real
// one.
Document failing(const BodySource&) { throw std::runtime_error("bad"); }

TEST(DocumentCache, AFailedConversionShowsThePlainTextAndSaysSo) {
  DocumentCache cache;
  testing::internal::CaptureStderr();
  const auto got =
      cached_document(cache, BodySource{"x1", true, "<p>code 483920</p>", "plain words"}, failing);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "body parse failed for x1; showing plain text\n");
  ASSERT_EQ(got.document->blocks.size(), 1u);
  EXPECT_EQ(got.document->blocks[0].get<Paragraph>()->spans[0].text, "plain words");
  EXPECT_TRUE(got.quick_copies->empty());
  // Cached like any other: no second message.
  testing::internal::CaptureStderr();
  // The plain text differs this time, but id and content length are the same, so the stored
  // document answers and the converter isn't called.
  EXPECT_EQ(
      cached_document(cache, BodySource{"x1", true, "<p>code 483920</p>", ""}, failing).document,
      got.document);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace ui::doc
