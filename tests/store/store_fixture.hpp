// A fresh cache file in its own temporary folder for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace store::testing {

using TempDir = util::TempDir;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::open(path());
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(opened).value());
  }
  std::string path() const { return dir_.file("cache.db"); }
  const Store& db() const { return *store_; }

  // Runs SQL directly on the connection, for arranging odd rows.
  void exec(const std::string& sql) {
    auto st = store_->db().exec(sql);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }
  int64_t count(const std::string& sql) {
    auto stmt = store_->db().prepare(sql);
    EXPECT_TRUE(stmt.ok());
    if (!stmt.ok()) return -1;
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row);
    auto n = stmt->int64(0);
    return n.ok() ? *n : -1;
  }

  int64_t add_mailbox(const std::string& address, MailboxKind kind = MailboxKind::Primary,
                      int32_t months = 12) {
    auto id = store::add_mailbox(db(), address, address, kind, months);
    EXPECT_TRUE(id.ok()) << id.error().full();
    return id.ok() ? *id : 0;
  }

  static Message message(const std::string& id, int64_t mailbox, const std::string& folder,
                         int64_t received) {
    Message m;
    m.id = id;
    m.mailbox_id = mailbox;
    m.folder_id = folder;
    m.conversation_id = "conv-" + id;
    m.subject = "Subject " + id;
    m.from_name = "Sender";
    m.from_addr = "sender@example.com";
    m.received = received;
    m.preview = "preview of " + id;
    return m;
  }

  void upsert(const std::vector<Message>& messages) {
    auto st = store::upsert_messages(db(), messages);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }

  // An event, a contact and a task of the mailbox (cached server data), and a
  // snoozed and a queued row (local state) for one of its messages.
  void seed_mailbox_rows(int64_t mailbox, const std::string& message_id,
                         const std::string& folder) {
    const std::string id = std::to_string(mailbox);
    exec("INSERT INTO events VALUES('e1'," + id +
         ",'s','l',1,2,0,'{}','[]','',0,'busy',0,'',0,'')");
    exec("INSERT INTO contacts VALUES('c1'," + id + ",'n','[]','','','[]','')");
    exec("INSERT INTO tasks VALUES('t1'," + id + ",'l','t',NULL,1,0,'')");
    exec("INSERT INTO snoozed(message_id,mailbox_id,origin_folder,due,created) VALUES('" +
         message_id + "'," + id + ",'" + folder + "',5,1)");
    exec("INSERT INTO pending_ops(mailbox_id,op,created) VALUES(" + id + ",'{}',1)");
  }

  // A message holding these texts in the columns its full-text row reads
  // (the sender as its name), and that row: for tests that arrange the
  // index row by row.
  void index_row(int64_t rid, const std::string& subject, const std::string& sender,
                 const std::string& preview, const std::string& body) {
    auto& db = store_->db();
    const std::string id = "row-" + std::to_string(rid);
    auto run = [&](const std::string& sql, const auto&... args) {
      auto stmt = db.cached(sql);
      ASSERT_TRUE(stmt.ok()) << stmt.error().full();
      auto st = (*stmt)->execute(args...);
      ASSERT_TRUE(st.ok()) << st.error().full();
    };
    run("INSERT OR IGNORE INTO mailboxes(id,address,display_name,kind) "
        "VALUES(1,'rows@example.com','','imap')");
    run("INSERT INTO messages(rid,id,mailbox_id,folder_id,subject,from_name,received,preview) "
        "VALUES(?,?,1,'rows',?,?,?,?)",
        rid, id, subject, sender, rid, preview);
    if (!body.empty()) run("INSERT INTO bodies VALUES(?,0,?,?,'[]',1)", id, body, body);
    run("INSERT INTO msg_fts(rowid,subject,sender,preview,body) "
        "SELECT rid,subject,sender,preview,body FROM msg_fts_text WHERE rid=?",
        rid);
  }

  // How the full-text index differs from what a table made afresh from the
  // cache's text holds (its terms and their places, each row's column sizes
  // and the totals bm25 reads): empty when it indexes exactly that text.
  std::string index_differences() {
    exec("DROP TABLE IF EXISTS temp.fresh_fts");
    exec("DROP TABLE IF EXISTS temp.fresh_terms");
    exec("DROP TABLE IF EXISTS temp.held_terms");
    exec(
        "CREATE VIRTUAL TABLE temp.fresh_fts USING fts5(subject, sender, preview, body, "
        "tokenize = 'unicode61 remove_diacritics 2')");
    // A row in and out, so that an empty table has its totals too.
    exec("INSERT INTO temp.fresh_fts(rowid,subject,sender,preview,body) VALUES(0,'','','','')");
    exec("DELETE FROM temp.fresh_fts");
    exec(
        "INSERT INTO temp.fresh_fts(rowid,subject,sender,preview,body) "
        "SELECT rid,subject,sender,preview,body FROM msg_fts_text");
    exec("CREATE VIRTUAL TABLE temp.fresh_terms USING fts5vocab(temp, fresh_fts, instance)");
    exec("CREATE VIRTUAL TABLE temp.held_terms USING fts5vocab(main, msg_fts, instance)");
    static const char* kDifferences = R"sql(
      SELECT group_concat(what, '; ') FROM (
        SELECT 'extra ' || term || ' in ' || doc || '.' || col AS what FROM (
          SELECT term, doc, col, offset FROM temp.held_terms
          EXCEPT SELECT term, doc, col, offset FROM temp.fresh_terms)
        UNION ALL
        SELECT 'missing ' || term || ' in ' || doc || '.' || col FROM (
          SELECT term, doc, col, offset FROM temp.fresh_terms
          EXCEPT SELECT term, doc, col, offset FROM temp.held_terms)
        UNION ALL
        SELECT 'sizes of row ' || id FROM (
          SELECT id, sz FROM main.msg_fts_docsize EXCEPT SELECT id, sz FROM temp.fresh_fts_docsize
          UNION
          SELECT id, sz FROM temp.fresh_fts_docsize EXCEPT SELECT id, sz FROM main.msg_fts_docsize)
        UNION ALL
        SELECT 'totals' WHERE (SELECT block FROM main.msg_fts_data WHERE id=1) IS NOT
                              (SELECT block FROM temp.fresh_fts_data WHERE id=1)))sql";
    auto stmt = store_->db().prepare(kDifferences);
    EXPECT_TRUE(stmt.ok()) << stmt.error().full();
    if (!stmt.ok()) return "no check";
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row);
    auto text = stmt->optional_text(0);
    return text.ok() && *text ? **text : std::string();
  }

  TempDir dir_;
  std::optional<Store> store_;
};

}  // namespace store::testing
