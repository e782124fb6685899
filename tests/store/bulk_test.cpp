#include "store/bulk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/html_text.hpp"
#include "store/bodies.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

class BulkTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    mb_ = add_mailbox("me@example.com");
  }
  std::vector<Message> headers(int from, int to) {
    std::vector<Message> page;
    for (int i = from; i < to; ++i) page.push_back(message("m" + std::to_string(i), mb_, "in", i));
    return page;
  }
  static MessageBody body(int i, std::string text) {
    return MessageBody{"m" + std::to_string(i), false, text, text, {}};
  }
  // Messages whose full-text row holds the word, counted on a connection of
  // its own, as the window would see them.
  int64_t indexed(const std::string& word) {
    auto other = store::open(path());
    EXPECT_TRUE(other.ok());
    auto stmt = other->db().prepare("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH ?");
    EXPECT_TRUE(stmt->bind(1, word).ok());
    EXPECT_TRUE(*stmt->step());
    return *stmt->int64(0);
  }
  int64_t mb_ = 0;
};

TEST_F(BulkTest, CommitsAtTheBatchAndAtFlushAndIndexesEveryBody) {
  BulkWriter writer(db(), BulkOptions{5, 2});
  ASSERT_TRUE(writer.add_headers(headers(0, 3)).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);  // held, not yet committed
  // Bodies in the same batch as their headers, and the fifth row fills it.
  ASSERT_TRUE(writer.add_bodies({body(0, "walrus"), body(1, "walrus")}).ok());
  EXPECT_EQ(writer.pending(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 3);
  EXPECT_EQ(indexed("walrus"), 2);
  // A body whose header came in an earlier batch, and one replaced in the
  // same batch: the last text counts.
  ASSERT_TRUE(writer.add_bodies({body(2, "narwhal"), body(1, "orca"), body(1, "beluga")}).ok());
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_EQ(indexed("narwhal"), 1);
  EXPECT_EQ(indexed("walrus"), 1);
  EXPECT_EQ(indexed("orca"), 0);
  EXPECT_EQ(indexed("beluga"), 1);
  EXPECT_EQ(get_body(db(), "m1")->value().text, "beluga");
  // A header upserted again keeps its body's text in the index.
  ASSERT_TRUE(writer.add_headers(headers(2, 3)).ok());
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_EQ(indexed("narwhal"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts"), 3);
}

TEST_F(BulkTest, FailedBatchIsRolledBackWhole) {
  BulkWriter writer(db(), BulkOptions{100, 1});
  ASSERT_TRUE(writer.add_headers(headers(0, 2)).ok());
  ASSERT_TRUE(writer.add_bodies({body(0, "walrus"), body(7, "no such message")}).ok());
  EXPECT_FALSE(writer.flush().ok());  // the body's message is unknown
  EXPECT_EQ(writer.pending(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  ASSERT_TRUE(writer.add_headers(headers(0, 1)).ok());
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
}

// Inside a caller's transaction a batch opens none of its own: it lands
// with the caller's commit, goes with its rollback, and a failed batch
// leaves the caller to roll back.
TEST_F(BulkTest, ABatchInACallersTransactionIsPartOfIt) {
  BulkWriter writer(db(), BulkOptions{100, 1});
  {
    auto outer = sql::Transaction::begin(db().db());
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(writer.add_headers(headers(0, 2)).ok());
    ASSERT_TRUE(writer.flush().ok());
    EXPECT_TRUE(db().db().in_transaction());
    EXPECT_EQ(indexed("m0") + indexed("m1"), 0);  // not committed yet
    ASSERT_TRUE(writer.add_bodies({body(0, "walrus"), body(7, "no such message")}).ok());
    EXPECT_FALSE(writer.flush().ok());
    EXPECT_TRUE(db().db().in_transaction());
  }  // rolled back
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  {
    auto outer = sql::Transaction::begin(db().db());
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(writer.add_headers(headers(0, 1)).ok());
    ASSERT_TRUE(writer.add_bodies({body(0, "walrus")}).ok());
    ASSERT_TRUE(writer.flush().ok());
    ASSERT_TRUE(outer->commit().ok());
  }
  EXPECT_FALSE(db().db().in_transaction());
  EXPECT_EQ(indexed("walrus"), 1);
}

TEST(HtmlTexts, OnlyHtmlBodiesWithoutTextAreFilled) {
  std::vector<MessageBody> bodies;
  for (int i = 0; i < 9; ++i)
    bodies.push_back(
        {"h" + std::to_string(i), true, "<p>Hello <b>" + std::to_string(i) + "</b></p>", "", {}});
  bodies.push_back({"kept", true, "<p>ignored</p>", "own text", {}});
  bodies.push_back({"plain", false, "plain body", "", {}});
  fill_html_texts(bodies, 4, [](std::string_view html) { return model::html_to_text(html); });
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bodies[i].text, model::html_to_text(bodies[i].content));
  EXPECT_EQ(bodies[9].text, "own text");
  EXPECT_EQ(bodies[10].text, "");
}

}  // namespace
}  // namespace store::testing
