/*
 * Tests how errors travel: parse_positive fails, doubled and check pass the failure on through the
 * TV_ macros, and context puts a sentence in front. The kind of an error has to survive that
 * wrapping, because is_transient and kind are asked on the outer error.
 */
#include "util/result.hpp"

#include <gtest/gtest.h>

namespace {

util::Result<int> parse_positive(int v) {
  if (v <= 0) return util::Error("The number must be positive");
  return v;
}

util::Result<int> doubled(int v) {
  // On failure this returns the error from doubled, so the multiplication runs only with a
  // positive x.
  TV_ASSIGN(int x, parse_positive(v));
  return x * 2;
}

util::Status check(int v) {
  // Only the error matters here; the doubled value is dropped.
  TV_TRY(doubled(v));
  return {};
}

TEST(Result, ChainsSentencesOutermostFirst) {
  auto r = doubled(-1);
  ASSERT_FALSE(r.ok());
  util::Error e = std::move(r).error();
  e.context("Couldn't double the number");
  EXPECT_EQ(e.message(), "Couldn't double the number");
  EXPECT_EQ(e.cause(), "The number must be positive");
  EXPECT_EQ(e.full(), "Couldn't double the number: The number must be positive");
  EXPECT_FALSE(e.is_transient());
}

TEST(Result, ValuesPassThroughContext) {
  // Context changes errors alone, so 4 still arrives as 8.
  auto r = doubled(4).context("unused");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 8);
  EXPECT_TRUE(check(2).ok());
  EXPECT_EQ(check(0).error().message(), "The number must be positive");
}

TEST(Result, ConnectionKindSurvivesContext) {
  util::Status s = util::connection_error("timed out");
  s = std::move(s).context("Couldn't reach the server");
  EXPECT_TRUE(s.error().is_transient());
  EXPECT_EQ(s.error().chain().size(), 2u);
}

TEST(Result, HttpStatusKinds) {
  struct Case {
    long status;
    util::ErrorKind kind;
  };
  // Statuses 400 to 499 count as refused except 401, 408 and 429; 399 and 500 test the edges of
  // that range.
  const Case cases[] = {
      {400, util::ErrorKind::Refused}, {403, util::ErrorKind::Refused},
      {404, util::ErrorKind::Refused}, {413, util::ErrorKind::Refused},
      {499, util::ErrorKind::Refused}, {401, util::ErrorKind::Other},
      {408, util::ErrorKind::Other},   {429, util::ErrorKind::Other},
      {500, util::ErrorKind::Other},   {503, util::ErrorKind::Other},
      {399, util::ErrorKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(util::http_status_kind(c.status), c.kind) << c.status;
  util::Status refused = util::refusal("550 no");
  refused = std::move(refused).context("Couldn't send");
  EXPECT_EQ(refused.error().kind(), util::ErrorKind::Refused);
}

}  // namespace
