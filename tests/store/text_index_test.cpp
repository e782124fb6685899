// The full-text index holds exactly the text of the cached messages after
// every way of writing or removing them, in a new cache's table (which reads
// that text from the messages and bodies) and in an older cache's (which
// keeps its own copy).
#include <gtest/gtest.h>

#include <functional>

#include "store/bodies.hpp"
#include "store/bulk.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store_fixture.hpp"

namespace store {
namespace {

using model::Op;

class TextIndexTest : public testing::StoreTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // This has to come before StoreTest::SetUp, which opens the same file and then meets a msg_fts
    // that is already there. The raw connection ends with this block.
    if (older()) {
      // An older cache's table, made before the cache is first opened.
      auto raw = sql::Database::open(path());
      ASSERT_TRUE(raw.ok());
      ASSERT_TRUE(raw->exec("CREATE VIRTUAL TABLE msg_fts USING fts5(subject, sender, preview, "
                            "body, tokenize = 'unicode61 remove_diacritics 2', prefix = '2')")
                      .ok());
    }
    StoreTest::SetUp();
    mb = add_mailbox("me@example.com");
    other = add_mailbox("other@example.com");
    ASSERT_TRUE(sync_folders(db(), mb, {folder("A", mb), folder("B", mb)}).ok());
    ASSERT_TRUE(sync_folders(db(), other, {folder("O", other)}).ok());
  }
  // True when the file was given a table with its own copy of the text, false when store::open
  // made the table.
  bool older() const { return GetParam(); }
  static Folder folder(const std::string& id, int64_t mailbox) {
    Folder f;
    f.id = id;
    f.mailbox_id = mailbox;
    f.name = id;
    return f;
  }
  static MessageBody body(const std::string& id, const std::string& text,
                          std::optional<std::string> preview = {}) {
    MessageBody b{id, false, text, text, {}};
    b.preview = std::move(preview);
    return b;
  }
  // Empty when the index holds the text of every cached message and nothing else.
  std::string differences() {
    // Selecting columns from the new table gives the text of the messages and bodies, not what was
    // indexed, so stale terms wouldn't show in its rows. index_differences compares the terms
    // themselves.
    if (!older()) return index_differences();
    std::string out;
    // An FTS5 command, not a row: written to the column named after the table, it has FTS5 compare
    // the index with the table's own copy, and fails when they disagree.
    if (!db().db().exec("INSERT INTO msg_fts(msg_fts) VALUES('integrity-check')").ok())
      out = "integrity-check failed; ";
    const auto rows = count(
        "SELECT count(*) FROM (SELECT rowid,subject,sender,preview,body FROM msg_fts EXCEPT "
        "SELECT * FROM msg_fts_text UNION ALL SELECT * FROM msg_fts_text EXCEPT "
        "SELECT rowid,subject,sender,preview,body FROM msg_fts)");
    if (rows != 0) out += std::to_string(rows) + " rows differ";
    return out;
  }
  Status apply(Op::Variant v) {
    auto changed = apply_op_locally(db(), Op{std::move(v)});
    if (!changed.ok()) return changed.error();
    return {};
  }
  // A failed search gives -1, which no expected count equals, so it can't pass for a search
  // without hits.
  int64_t found(const std::string& text) {
    model::ListSource source{model::ListSource::Search{text, {}, {}}};
    auto list = list_messages(db(), source, false, 50);
    EXPECT_TRUE(list.ok()) << list.error().full();
    return list.ok() ? static_cast<int64_t>(list->size()) : -1;
  }
  int64_t mb = 0, other = 0;
};

// The steps share one cache and build on each other, so their order matters: m3b exists only after
// the rename, and m1 is in B by the time that folder goes. By the end, the deletes, the removed
// folder, the pruning and the removed mailbox must have taken all eight messages.
TEST_P(TextIndexTest, EveryWritePathKeepsTheIndexOnTheText) {
  // Only folder O belongs to the other mailbox. The headers are received at 100, just after the
  // epoch, so the later pruning to one month finds them old.
  auto header = [&](const std::string& id, const std::string& in, const std::string& subject) {
    Message m = message(id, in == "O" ? other : mb, in, 100);
    m.subject = subject;
    return m;
  };
  auto batch = [&](std::vector<Message> headers, std::vector<MessageBody> bodies) {
    return write_batch(db(), headers, bodies);
  };
  const struct {
    const char* what;
    std::function<Status()> step;
  } steps[] = {
      {"new headers",
       [&] {
         return upsert_messages(db(), {header("m1", "A", "alpha one"), header("m2", "A", "beta"),
                                       header("m3", "B", "gamma"), header("m4", "O", "delta")});
       }},
      {"a body arrives", [&] { return put_body(db(), body("m1", "kestrel over the hill")); }},
      {"a body with its preview", [&] { return put_body(db(), body("m2", "otter", "newt")); }},
      {"a body replaced", [&] { return put_body(db(), body("m1", "heron by the lake")); }},
      {"a cached message's header again, changed",
       [&] { return upsert_messages(db(), {header("m1", "A", "alpha two")}); }},
      {"the same header again, unchanged",
       [&] { return upsert_messages(db(), {header("m1", "A", "alpha two")}); }},
      {"a header with its body, a body alone and a new message with its body in one batch",
       [&] {
         return batch({header("m2", "A", "beta again"), header("m5", "B", "epsilon")},
                      {body("m2", "badger", "vole"), body("m3", "marten"), body("m5", "lynx")});
       }},
      {"a message named twice in one batch",
       [&] {
         // m4's first body brings no preview and its second one does. differences() compares the
         // index with the tables, so the step holds whichever duplicate is kept, as long as the
         // index follows the same one.
         return batch({header("m3", "B", "gamma one"), header("m3", "B", "gamma two")},
                      {body("m4", "wren"), body("m4", "robin", "finch")});
       }},
      {"bodies named twice",
       [&] {
         return put_bodies(db(), {body("m5", "stoat"), body("m5", "")});
       }},
      {"a move",
       [&] {
         return apply(Op::Move{{"m1"}, "B"});
       }},
      {"a rename, then its body",
       [&]() -> Status {
         // The body is written under the new id, so the rename has to succeed first.
         TV_TRY(rename_message_id(db(), "m3", "m3b"));
         return put_body(db(), body("m3b", "pine marten"));
       }},
      {"a delete", [&] { return apply(Op::Delete{{"m2"}}); }},
      {"a delete in a folder", [&] { return delete_messages_in_folder(db(), {"m3b"}, "B"); }},
      {"more mail",
       [&] {
         return batch({header("m6", "A", "zeta"), header("m7", "B", "eta"), header("m8", "O", "t")},
                      {body("m6", "ibex"), body("m7", "yak"), body("m8", "gnu")});
       }},
      {"a folder removed", [&] { return sync_folders(db(), mb, {folder("A", mb)}); }},
      {"old mail pruned",
       [&] {
         Mailbox m = **get_mailbox(db(), mb);
         m.cache_months = 1;
         return prune_mailbox(db(), m);
       }},
      {"a mailbox removed", [&] { return remove_mailbox(db(), other); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const Status st = s.step();
    // A failed step ends the test, since later ones need its rows; a difference in the index is
    // noted and the steps go on.
    ASSERT_TRUE(st.ok()) << st.error().full();
    EXPECT_EQ(differences(), "");
  }
  EXPECT_EQ(count("SELECT count(*) FROM messages"), 0);
}

// Searches read the text where the table keeps it: a body's words, the
// preview it brought, a subject, a phrase, and nothing of text since replaced.
TEST_P(TextIndexTest, SearchesFindTheCurrentText) {
  ASSERT_TRUE(
      upsert_messages(db(), {message("m1", mb, "A", 100), message("m2", mb, "B", 200)}).ok());
  ASSERT_TRUE(put_body(db(), body("m1", "the quick brown fox", "fox preview")).ok());
  ASSERT_TRUE(put_body(db(), body("m1", "the slow brown bear")).ok());
  ASSERT_TRUE(put_body(db(), body("m2", "quick thinking")).ok());
  // The second body of m1 brings no preview, so "fox" still hits the preview of the first while
  // body:fox hits nothing. "quick" is left in m2 alone, since m1's body with it was replaced. "br"
  // and "thin" hit as beginnings of "brown" and "thinking", and from:sender hits both messages by
  // their sender's name.
  const struct {
    const char* query;
    int64_t hits;
  } cases[] = {
      {"bear", 1},       {"fox", 1},         {"quick", 1}, {"body:fox", 0}, {"\"brown bear\"", 1},
      {"subject:m2", 1}, {"from:sender", 2}, {"br", 1},    {"thin", 1}};
  for (const auto& c : cases) EXPECT_EQ(found(c.query), c.hits) << c.query;
  auto ranked = relevant_messages(db(), {"bear"}, 5);
  ASSERT_TRUE(ranked.ok());
  ASSERT_EQ(ranked->size(), 1u);
  EXPECT_EQ((*ranked)[0].id, "m1");
}

// Runs each test above once per table form, with NewTable or OlderTable at the end of its name.
INSTANTIATE_TEST_SUITE_P(Forms, TextIndexTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OlderTable" : "NewTable"; });

}  // namespace
}  // namespace store
