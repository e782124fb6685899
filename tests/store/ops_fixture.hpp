// A small cache with two mailboxes and their well-known and user folders,
// for the list, change and reminder suites.
#pragma once

#include <string>
#include <vector>

#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store_fixture.hpp"

namespace store::testing {

class MailCacheTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    work_ = add_mailbox("work@example.com");
    home_ = add_mailbox("home@example.org");
    add_folders(work_, "w");
    add_folders(home_, "h");
  }

  // Folders <prefix>-inbox, -sent, -drafts, -deleted, -junk, -outbox, -archive
  // with their well-known names, and the user folders <prefix>-projects
  // ("Projects") and <prefix>-snoozed ("Snoozed").
  void add_folders(int64_t mailbox, const std::string& prefix) {
    const struct {
      const char* suffix;
      const char* name;
      const char* well_known;
    } rows[] = {{"inbox", "Inbox", "inbox"},         {"sent", "Sent Items", "sentitems"},
                {"drafts", "Drafts", "drafts"},      {"deleted", "Deleted Items", "deleteditems"},
                {"junk", "Junk Email", "junkemail"}, {"outbox", "Outbox", "outbox"},
                {"archive", "Archive", "archive"},   {"projects", "Projects", nullptr},
                {"snoozed", "Snoozed", nullptr}};
    std::vector<Folder> folders;
    for (const auto& r : rows) {
      Folder f;
      f.id = prefix + "-" + r.suffix;
      f.mailbox_id = mailbox;
      f.name = r.name;
      if (r.well_known) f.well_known = r.well_known;
      folders.push_back(f);
    }
    auto st = sync_folders(db(), mailbox, folders);
    ASSERT_TRUE(st.ok()) << st.error().full();
  }

  // Ids of a list, in order.
  static std::vector<std::string> ids(const std::vector<Message>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.id);
    return out;
  }

  int64_t work_ = 0;
  int64_t home_ = 0;
};

}  // namespace store::testing
