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

  TempDir dir_;
  std::optional<Store> store_;
};

}  // namespace store::testing
