/*
 * Checks that a message body, its row in the message list and its full-text entry change together.
 * Bodies go in by put_body, put_bodies or a BulkWriter, and the tests then look at the bodies,
 * messages and msg_fts tables for what each left behind. A body needs its message's header in the
 * cache first, and a failure at any of these tables must leave no body stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/bodies.hpp"
#include "store/bulk.hpp"
#include "store/folders.hpp"
#include "store_fixture.hpp"

namespace store::testing {
namespace {

class BodiesTest : public StoreTest {
 protected:
  // The header of m1 must be there before a test stores its body, since a body of an unknown
  // message is refused.
  void SetUp() override {
    StoreTest::SetUp();
    mb = add_mailbox("me@example.com");
    upsert({message("m1", mb, "in", 1)});
  }
  int64_t mb = 0;
};

TEST_F(BodiesTest, StoreReadReplaceAndSearch) {
  EXPECT_FALSE(has_body(db(), "m1"));
  // No body is a successful read that holds nullopt; an error is kept for reads that fail.
  EXPECT_EQ(*get_body(db(), "m1"), std::nullopt);
  model::Attachment a;
  a.id = "att1";
  a.name = "report.pdf";
  a.size = 1234;
  a.content_type = "application/pdf";
  a.inline_ = false;
  MessageBody first{"m1", true, "<p>Zebra</p>", "zebra crossing", {a}};
  ASSERT_TRUE(put_body(db(), first).ok());
  EXPECT_TRUE(has_body(db(), "m1"));
  auto back = get_body(db(), "m1");
  ASSERT_TRUE(back.ok() && back->has_value());
  EXPECT_TRUE((*back)->is_html);
  EXPECT_EQ((*back)->content, "<p>Zebra</p>");
  EXPECT_EQ((*back)->attachments, std::vector<model::Attachment>{a});
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'body:zebra'"), 1);

  // Sets the fetch time back to 1, so that a later value proves the replacement stamped the row
  // anew.
  exec("UPDATE bodies SET fetched=1");
  MessageBody second{"m1", false, "plain", "giraffe", {}};
  ASSERT_TRUE(put_body(db(), second).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 1);
  EXPECT_GT(count("SELECT fetched FROM bodies"), 1);
  EXPECT_EQ((**get_body(db(), "m1")).text, "giraffe");
  // The old text has to leave the index with the old body, or a search would find m1 by words it
  // no longer holds.
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'body:zebra'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'body:giraffe'"), 1);
  EXPECT_EQ(count("SELECT attachments = '[]' FROM bodies"), 1);
}

TEST_F(BodiesTest, MalformedAttachmentListReadsAsEmpty) {
  ASSERT_TRUE(put_body(db(), MessageBody{"m1", false, "c", "t", {}}).ok());
  // Broken attachment JSON costs only the attachment list: the body itself can still be read. A
  // wrong type in is_html, below, fails the whole read.
  exec("UPDATE bodies SET attachments='{not json'");
  auto back = get_body(db(), "m1");
  ASSERT_TRUE(back.ok() && back->has_value());
  EXPECT_TRUE((*back)->attachments.empty());
  exec("UPDATE bodies SET is_html='no'");
  EXPECT_FALSE(get_body(db(), "m1").ok());
}

TEST_F(BodiesTest, BodyOfAnUnknownMessageIsRefused) {
  EXPECT_FALSE(put_body(db(), MessageBody{"ghost", false, "c", "t", {}}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM bodies"), 0);
  // The refusal must also end the transaction it opened, or the next write on this connection
  // would land inside it.
  EXPECT_FALSE(db().db().in_transaction());
}

TEST_F(BodiesTest, FailedIndexUpdateRollsTheBodyBack) {
  // Without the index table the body's insert can work but its index update can't, so has_body
  // shows whether the first was undone.
  exec("DROP TABLE msg_fts");
  EXPECT_FALSE(put_body(db(), MessageBody{"m1", false, "c", "t", {}}).ok());
  EXPECT_FALSE(has_body(db(), "m1"));
}

// A body that comes after its header sets the row's preview and paperclip
// (and the indexed preview), whichever way it is stored; a body that says
// nothing of them leaves the row's.
TEST_F(BodiesTest, TheRowFollowsTheBodysPreviewAndPaperclip) {
  using Put = std::function<Status(const MessageBody&)>;
  // One way of storing a body, so that the same three steps run against each.
  struct Way {
    const char* name;
    Put put;
    bool with_header;  // the header stored again in the same commit
  };
  const Way ways[] = {
      {"put_body", [&](const MessageBody& b) { return put_body(db(), b); }, false},
      {"put_bodies", [&](const MessageBody& b) { return put_bodies(db(), {b}); }, false},
      {"a bulk writer",
       [&](const MessageBody& b) -> Status {
         BulkWriter writer(db());
         TV_TRY(writer.add_bodies({b}));
         // Added bodies may still be held in the batch; flush commits them before the test reads
         // the row.
         return writer.flush();
       },
       false},
      {"a bulk writer with the header again",
       [&](const MessageBody& b) -> Status {
         BulkWriter writer(db());
         TV_TRY(writer.add_headers({message("m1", mb, "in", 1)}));
         TV_TRY(writer.add_bodies({b}));
         return writer.flush();
       },
       true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Puts the header's own preview back and clears the paperclip, which the round before left
    // empty and false.
    upsert({message("m1", mb, "in", 1)});
    MessageBody body{"m1", false, "Kestrel sighted", "Kestrel sighted", {}};
    body.preview = "Kestrel sighted";
    body.has_attachments = true;
    ASSERT_TRUE(way.put(body).ok());
    auto row = **get_message(db(), "m1");
    EXPECT_EQ(row.preview, "Kestrel sighted");
    EXPECT_TRUE(row.has_attachments);
    EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'preview:kestrel'"), 1);

    // Preview and paperclip are unset here, which is not the same as empty. The row keeps the
    // earlier body's values, unless the header came again in the same commit: then the header's
    // "preview of m1" and missing paperclip stand.
    ASSERT_TRUE(way.put(MessageBody{"m1", false, "other", "other", {}}).ok());
    row = **get_message(db(), "m1");
    EXPECT_EQ(row.preview, way.with_header ? "preview of m1" : "Kestrel sighted");
    EXPECT_EQ(row.has_attachments, !way.with_header);

    // An empty preview and a false paperclip are values, so they do overwrite the row. The index
    // must lose both the body's preview and the header's, hence the search for the word "preview"
    // itself.
    body.preview = "";
    body.has_attachments = false;
    ASSERT_TRUE(way.put(body).ok());
    row = **get_message(db(), "m1");
    EXPECT_EQ(row.preview, "");
    EXPECT_FALSE(row.has_attachments);
    EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'preview:kestrel'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH 'preview:preview'"), 0);
  }
}

}  // namespace
}  // namespace store::testing
