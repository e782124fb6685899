// A fresh cache with two mailboxes, their folders and a few Inbox messages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "util/temp_dir.hpp"

namespace rules::testing {

using TempDir = util::TempDir;

// Gives each test its own cache file in its own directory. A derived SetUp has to call this one
// before it uses db(), which dereferences store_.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::open(dir_.file("cache.db"));
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(opened).value());
  }
  const store::Store& db() const { return *store_; }
  std::string path() const { return dir_.file("cache.db"); }

  int64_t add_mailbox(const std::string& address, store::MailboxKind kind) {
    auto id = store::add_mailbox(db(), address, "Box " + address, kind, 0);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which does not
    // compile in a function returning int64_t. A failure is recorded and gives 0.
    EXPECT_TRUE(id.ok()) << id.error().full();
    return id.ok() ? *id : 0;
  }

  static store::Folder folder(const std::string& id, int64_t mailbox, const std::string& name,
                              std::optional<std::string> well_known = std::nullopt) {
    store::Folder f;
    f.id = id;
    f.mailbox_id = mailbox;
    f.name = name;
    f.well_known = std::move(well_known);
    return f;
  }

  void add_folders(int64_t mailbox, const std::vector<store::Folder>& folders) {
    auto st = store::sync_folders(db(), mailbox, folders);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }

  // Every message has the same sender, which the from:boss queries match, and a conversation of
  // its own made from its id.
  static store::Message message(const std::string& id, int64_t mailbox, const std::string& folder,
                                const std::string& subject) {
    store::Message m;
    m.id = id;
    m.mailbox_id = mailbox;
    m.folder_id = folder;
    m.conversation_id = "c-" + id;
    m.subject = subject;
    m.from_name = "Boss Person";
    m.from_addr = "boss@example.com";
    m.received = 1'700'000'000;
    m.preview = "preview";
    return m;
  }

  void upsert(const std::vector<store::Message>& messages) {
    auto st = store::upsert_messages(db(), messages);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }

  // Writes the raw text of a setting, so a test can plant a list or log that does not parse.
  void set(const std::string& key, const std::string& value) {
    ASSERT_TRUE(store::set_setting(db(), key, value).ok());
  }
  std::optional<std::string> get(const std::string& key) { return store::get_setting(db(), key); }

  // Declared before store_ and so destroyed after it: the store goes first, while the directory
  // object that its file lies in is still alive.
  TempDir dir_;
  std::optional<store::Store> store_;
};

}  // namespace rules::testing
