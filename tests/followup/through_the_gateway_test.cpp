// One pass through the real engine call, against the plain-http gateway fake
// set up as a manual gateway (or as a vendor's API) in a scratch data folder.
#include <gtest/gtest.h>

#include <ctime>

#include "ai/support.hpp"
#include "followup/auto_drafts.hpp"
#include "store/assistant.hpp"
#include "store/queue.hpp"
#include "store/store_fixture.hpp"

namespace {

class through_the_gateway : public store::testing::StoreTest {
 protected:
  // A sent message five days old whose follow-up draft is queued.
  void queue_sent_message() {
    const int64_t box = add_mailbox("me@example.com");
    exec("INSERT INTO folders(id,mailbox_id,name,well_known) VALUES('sent'," +
         std::to_string(box) + ",'Sent','sentitems')");
    upsert({message("s1", box, "sent", std::time(nullptr) - 86400 * 5)});
    followup::save_auto_drafts_settings(db(), {true, 0});
    ASSERT_TRUE(followup::queue_auto_drafts(db(), "s1").ok());
  }
};

TEST_F(through_the_gateway, a_follow_up_that_came_back_becomes_a_ready_draft) {
  ai_test::GatewayFake fake(false);
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("Hi Ann, any news on the quote?"), "data: [DONE]"})});
  util::TempDir data;
  ai_test::write_file(data.path() / "ai-secrets.json", R"({"key":"k-test"})");
  ai_test::ScopedEnv ylvan("TAMSIVANE_YLVAN_DIR", (data.path() / "no-ylvan").string());
  ASSERT_TRUE(store::set_setting(db(), "ai_gateway_url", fake.address()).ok());

  queue_sent_message();

  std::atomic<bool> stop{false};
  auto written = followup::run_auto_drafts(db(), data.path(), stop);
  ASSERT_TRUE(written.ok()) << written.error().full();
  EXPECT_EQ(*written, 1);
  auto row = store::get_ai_draft(db(), "s1", "followup");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->state, 1);
  EXPECT_EQ(row->text, "Hi Ann, any news on the quote?");
  EXPECT_EQ(store::count_pending_ops(db()), 0);
  EXPECT_EQ(fake.count("/v1/chat/completions"), 1u);
}

// A vendor stream that stops before the vendor's end is no draft: the row
// stays waiting for the next pass instead of holding half an answer.
TEST_F(through_the_gateway, a_cut_vendor_answer_is_not_a_ready_draft) {
  ai_test::GatewayFake fake(false);
  ai_test::Reply cut = ai_test::sse(
      {R"(data: {"type":"message_start","message":{"id":"m","role":"assistant","content":[]}})",
       R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi Ann, any"}})"});
  cut.drop = true;
  fake.script("POST", "/v1/messages", {cut});
  util::TempDir data;
  ai_test::ScopedEnv ylvan("TAMSIVANE_YLVAN_DIR", (data.path() / "no-ylvan").string());
  ai_test::ScopedEnv base("TAMSIVANE_ANTHROPIC_BASE", fake.base());
  ai_test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-KEYMARK");
  ASSERT_TRUE(store::set_setting(db(), "ai_engine", "claude-api").ok());

  queue_sent_message();

  std::atomic<bool> stop{false};
  auto written = followup::run_auto_drafts(db(), data.path(), stop);
  ASSERT_FALSE(written.ok()) << *written;
  EXPECT_EQ(written.error().message(), "The answer was cut off. Try again.");
  EXPECT_EQ(fake.count("/v1/messages"), 1u);
  auto row = store::get_ai_draft(db(), "s1", "followup");
  ASSERT_TRUE(row);
  EXPECT_NE(row->state, 1);
  EXPECT_EQ(row->text, "");
}

}  // namespace
