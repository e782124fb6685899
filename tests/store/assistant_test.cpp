/*
 * Exercises the cache tables behind the assistant and the brand logos: drafts with a state, labels
 * given automatically, and logo verdicts that expire. Tests write through the store functions,
 * then change rows with plain SQL where they need a fixed time or a value the functions would not
 * write. Reads are checked for what they tell apart: a missing row, a row that says "nothing", and
 * a row that is out of date.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/assistant.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

using ::testing::ElementsAre;

class AssistantTest : public StoreTest {};

TEST_F(AssistantTest, DraftsReplaceWholeAndKindsAreSeparate) {
  // Message and kind together are the key: the second put takes over state and text of the same
  // row, and "instant" for the same message stays absent.
  ASSERT_TRUE(put_ai_draft(db(), "m1", "reply", 1, "first").ok());
  ASSERT_TRUE(put_ai_draft(db(), "m1", "reply", 3, "second").ok());
  auto d = get_ai_draft(db(), "m1", "reply");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->state, 3);
  EXPECT_EQ(d->text, "second");
  EXPECT_EQ(get_ai_draft(db(), "m1", "instant"), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ai_drafts"), 1);
}

TEST_F(AssistantTest, QueueOnceAndListWaitingOldestFirst) {
  ASSERT_TRUE(queue_ai_draft(db(), "a", "followup").ok());
  ASSERT_TRUE(queue_ai_draft(db(), "b", "followup").ok());
  ASSERT_TRUE(queue_ai_draft(db(), "c", "followup").ok());
  ASSERT_TRUE(queue_ai_draft(db(), "d", "reply").ok());
  // Sets the times by hand, as rows queued in quick succession may share one: b is 10, c and d are
  // 20, a is 30. The list is then b, a, because c is no longer waiting and d is of another kind.
  exec("UPDATE ai_drafts SET at=CASE message_id WHEN 'a' THEN 30 WHEN 'b' THEN 10 ELSE 20 END");
  ASSERT_TRUE(put_ai_draft(db(), "c", "followup", 1, "ready").ok());
  ASSERT_TRUE(queue_ai_draft(db(), "c", "followup").ok());  // left as it is
  EXPECT_EQ(get_ai_draft(db(), "c", "followup")->state, 1);
  EXPECT_THAT(*waiting_ai_drafts(db(), "followup", 4), ElementsAre("b", "a"));
  EXPECT_THAT(*waiting_ai_drafts(db(), "followup", 1), ElementsAre("b"));
  exec("DROP TABLE ai_drafts");
  // A failed read of one draft looks the same as no draft, while the waiting list reports its
  // error.
  EXPECT_EQ(get_ai_draft(db(), "c", "followup"), std::nullopt);
  EXPECT_FALSE(waiting_ai_drafts(db(), "followup", 4).ok());
}

TEST_F(AssistantTest, AutoLabels) {
  EXPECT_EQ(autolabel_of(db(), "m1"), std::nullopt);
  // An empty label is a stored answer, distinct from nullopt for a message that was never looked
  // at. It is left out of the statistics below.
  ASSERT_TRUE(set_autolabel(db(), "m1", "").ok());
  EXPECT_EQ(autolabel_of(db(), "m1"), "");
  ASSERT_TRUE(set_autolabel(db(), "m2", "news").ok());
  ASSERT_TRUE(set_autolabel(db(), "m3", "news").ok());
  ASSERT_TRUE(set_autolabel(db(), "m4", "social").ok());
  ASSERT_TRUE(set_autolabel(db(), "m5", "social").ok());
  ASSERT_TRUE(set_autolabel(db(), "m6", "social").ok());
  exec("UPDATE autolabeled SET at=100 WHERE message_id='m6'");
  exec("UPDATE autolabeled SET at=200 WHERE message_id='m5'");
  using P = std::pair<std::string, int64_t>;
  // Since 0 takes in all labels, the most frequent first.
  EXPECT_THAT(*autolabel_stats(db(), 0), ElementsAre(P{"social", 3}, P{"news", 2}));
  // The start time is inclusive: m5 at 200 counts and m6 at 100 does not, so social falls from 3
  // to 2. The two labels then tie, so the order is left open.
  EXPECT_THAT(*autolabel_stats(db(), 200),
              ::testing::UnorderedElementsAre(P{"news", 2}, P{"social", 2}));
}

TEST_F(AssistantTest, BrandLogoCache) {
  BrandLogo logo{"brand.example", "<svg/>", "Mark CA", LogoTrust::Certified};
  // Stored at 1000 for 50, so the entry holds up to 1049 and is gone at 1050. The lookup takes the
  // domain as written, so capitals miss even while the entry is fresh.
  ASSERT_TRUE(put_bimi(db(), "mail.example", 1000, logo, 50).ok());
  auto hit = get_bimi(db(), "mail.example", 1049);
  ASSERT_TRUE(hit.ok());
  ASSERT_EQ(hit->state, CachedBrandLogo::State::Logo);
  EXPECT_EQ(hit->logo->domain, "brand.example");
  EXPECT_EQ(hit->logo->svg, "<svg/>");
  EXPECT_EQ(hit->logo->issuer, "Mark CA");
  EXPECT_EQ(hit->logo->trust, LogoTrust::Certified);
  EXPECT_EQ(get_bimi(db(), "mail.example", 1050)->state, CachedBrandLogo::State::NotCached);
  EXPECT_EQ(get_bimi(db(), "MAIL.example", 1000)->state, CachedBrandLogo::State::NotCached);

  // A domain without a logo is cached too, as kind 0 with empty texts, which keeps NoLogo apart
  // from NotCached.
  ASSERT_TRUE(put_bimi(db(), "none.example", 1000, std::nullopt, 50).ok());
  EXPECT_EQ(get_bimi(db(), "none.example", 1000)->state, CachedBrandLogo::State::NoLogo);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bimi WHERE domain='none.example' AND kind=0 AND "
                  "at_domain='' AND svg='' "
                  "AND issuer=''"),
            1);
  // A kind the code doesn't know reads as no logo, not as an error or a trusted mark.
  exec("UPDATE bimi SET kind=7 WHERE domain='mail.example'");
  EXPECT_EQ(get_bimi(db(), "mail.example", 1000)->state, CachedBrandLogo::State::NoLogo);
  exec("UPDATE bimi SET kind=1 WHERE domain='mail.example'");
  EXPECT_EQ(get_bimi(db(), "mail.example", 1000)->logo->trust, LogoTrust::SelfAsserted);
}

TEST_F(AssistantTest, ForgetTakesVerdictsFoundAtTheDomain) {
  BrandLogo logo{"brand.example", "<svg/>", "", LogoTrust::SelfAsserted};
  ASSERT_TRUE(put_bimi(db(), "a.example", 0, logo, 100).ok());
  ASSERT_TRUE(put_bimi(db(), "brand.example", 0, logo, 100).ok());
  ASSERT_TRUE(put_bimi(db(), "c.example", 0, std::nullopt, 100).ok());
  // An empty list must forget nothing; c.example would not survive to the end otherwise.
  ASSERT_TRUE(forget_bimi(db(), {}).ok());
  // Takes the row stored for brand.example and also a.example's, whose logo was found at that
  // domain. The verdict without a logo names no domain and stays.
  ASSERT_TRUE(forget_bimi(db(), {"brand.example"}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM bimi"), 1);
  EXPECT_EQ(get_bimi(db(), "c.example", 0)->state, CachedBrandLogo::State::NoLogo);
}

}  // namespace
}  // namespace store::testing
