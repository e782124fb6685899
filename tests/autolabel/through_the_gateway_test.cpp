// One cycle through the real engine call, against the plain-http gateway
// fake set up as a manual gateway in a scratch data folder.
#include <gtest/gtest.h>

#include <ctime>

#include "ai/support.hpp"
#include "autolabel/worker.hpp"
#include "store/assistant.hpp"
#include "store/queue.hpp"
#include "store/store_fixture.hpp"
#include "tags/autolabel.hpp"

namespace {

// Runs one labelling cycle against a scripted HTTP gateway and follows its effects from the
// request body to the store, the queue of pending changes and the fast channel. The script, the
// gateway's address and the label settings have to be in place before run_cycle, which finds them
// through the database and the data folder. The checks afterwards read the same database the cycle
// wrote to.
class through_the_gateway : public store::testing::StoreTest {};

TEST_F(through_the_gateway, new_inbox_mail_gets_the_label_the_gateway_names) {
  ai_test::GatewayFake fake(false);
  // The JSON array is split over two streamed pieces, so the label is found only if they are
  // joined before parsing.
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("[{\"n\":1,"), ai_test::piece("\"label\":\"News\"}]"),
                             "data: [DONE]"})});
  util::TempDir data;
  ai_test::write_file(data.path() / "ai-secrets.json", R"({"key":"k-test"})");
  ai_test::ScopedEnv ylvan("TAMSIVANE_YLVAN_DIR", (data.path() / "no-ylvan").string());
  ASSERT_TRUE(store::set_setting(db(), "ai_gateway_url", fake.base()).ok());

  const int64_t box = add_mailbox("me@example.com");
  exec("INSERT INTO folders(id,mailbox_id,name,well_known) VALUES('in'," + std::to_string(box) +
       ",'Inbox','inbox')");
  auto m = message("m1", box, "in", std::time(nullptr) - 60);
  m.subject = "This week in C++";
  upsert({m});
  tags::save_autolabel_settings(db(), {true, 1, tags::standard_labels()});

  auto [events_tx, events_rx] = util::make_channel<engine::EngineEvent>();
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  engine::SideWorkerContext context{
      events_tx, fast_tx, {}, path(), data.path(), nullptr, util::make_stop_flag(),
      nullptr,   nullptr};
  // False goes with a cycle that worked, so it says nothing about labels applied; the store, the
  // queue and the channel are checked for that.
  EXPECT_FALSE(autolabel::run_cycle(context, db(), {}));

  EXPECT_EQ(store::autolabel_of(db(), "m1"), "News");
  auto queued = store::list_pending_ops(db());
  ASSERT_TRUE(queued.ok());
  ASSERT_EQ(queued->size(), 1u);
  EXPECT_EQ(queued->front().op, (model::Op{model::Op::Categorize{{"m1"}, {"News"}}}));
  EXPECT_TRUE(fast_rx.try_recv().value) << "the replay was asked for";
  // Without this count the loop below would also pass with no request seen.
  ASSERT_EQ(fake.count("/v1/chat/completions"), 1u);
  for (const auto& seen : fake.seen())
    if (seen.path == "/v1/chat/completions") {
      EXPECT_NE(seen.body.find("This week in C++"), std::string::npos);
      EXPECT_NE(seen.body.find("You sort a person's incoming email into labels."),
                std::string::npos);
    }
}

}  // namespace
