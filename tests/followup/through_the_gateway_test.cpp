// One pass through the real engine call, against the plain-http gateway fake
// set up as a manual gateway in a scratch data folder.
#include <gtest/gtest.h>

#include <ctime>

#include "ai/support.hpp"
#include "followup/auto_drafts.hpp"
#include "store/assistant.hpp"
#include "store/queue.hpp"
#include "store/store_fixture.hpp"

namespace {

class through_the_gateway : public store::testing::StoreTest {};

TEST_F(through_the_gateway, a_follow_up_that_came_back_becomes_a_ready_draft) {
  ai_test::GatewayFake fake(false);
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("Hi Ann, any news on the quote?"), "data: [DONE]"})});
  util::TempDir data;
  ai_test::write_file(data.path() / "ai-secrets.json", R"({"key":"k-test"})");
  ai_test::ScopedEnv ylvan("TAMSIVANE_YLVAN_DIR", (data.path() / "no-ylvan").string());
  ASSERT_TRUE(store::set_setting(db(), "ai_gateway_url", fake.address()).ok());

  const int64_t box = add_mailbox("me@example.com");
  exec("INSERT INTO folders(id,mailbox_id,name,well_known) VALUES('sent'," + std::to_string(box) +
       ",'Sent','sentitems')");
  upsert({message("s1", box, "sent", std::time(nullptr) - 86400 * 5)});
  followup::save_auto_drafts_settings(db(), {true, 0});
  ASSERT_TRUE(followup::queue_auto_drafts(db(), "s1").ok());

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

}  // namespace
