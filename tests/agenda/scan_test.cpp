// The scan of recent mail read again with the readings it kept: the items
// are always those of a scan that reads every message, as the clock moves
// and as messages, bodies and the user's addresses change.
#include <gtest/gtest.h>

#include "agenda/agenda.hpp"
#include "agenda_fixture.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/temp_dir.hpp"

namespace agenda {
namespace {

using testing::local;
using testing::zone;

class ScanMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = util::TempDir::create("tv-agenda-scan");
    ASSERT_TRUE(made.ok());
    dir_.emplace(std::move(made).value());
    auto opened = store::open(dir_->file("cache.db"));
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(opened).value());
    auto box = store::add_mailbox(*store_, "me@example.org", "Me", store::MailboxKind::Primary, 0);
    ASSERT_TRUE(box.ok());
    box_ = *box;
    ASSERT_TRUE(
        store::sync_folders(*store_, box_,
                            {store::Folder{"in", box_, std::nullopt, "Inbox", "inbox"},
                             store::Folder{"sent", box_, std::nullopt, "Sent Items", "sentitems"}})
            .ok());
  }

  void put(const std::string& id, const std::string& subject, int64_t received,
           const std::string& text, const std::string& folder = "in") {
    store::Message m = testing::message(id, subject, received);
    m.mailbox_id = box_;
    m.folder_id = folder;
    m.preview = text.substr(0, 40);
    ASSERT_TRUE(store::upsert_messages(*store_, {m}).ok());
    ASSERT_TRUE(store::put_bodies(*store_, {{id, false, "", text, {}}}).ok());
  }

  // The memo's scan beside a scan that reads everything, at `now`.
  void expect_same_at(int64_t now, ScanMemo& memo, size_t at_least) {
    const auto whole = scan_recent_mail(*store_, now, z_);
    const auto kept = scan_recent_mail(*store_, now, z_, {}, &memo);
    EXPECT_EQ(kept, whole);
    EXPECT_GE(whole.size(), at_least);
  }

  util::Zone z_ = zone("Europe/Berlin");
  std::optional<util::TempDir> dir_;
  std::optional<store::Store> store_;
  int64_t box_ = 0;
};

TEST_F(ScanMemoTest, ItemsAreThoseOfAWholeScanAsTheClockMovesAndMailChanges) {
  const int64_t monday = local(z_, 2026, 6, 1, 9);
  put("a", "Project sync", monday, "Can we meet tomorrow at 3pm?\nThanks");
  put("b", "Invoice", monday - 3'600, "The invoice is due June 5.");
  put("c", "Planning", monday - 7'200,
      "Lunch on Friday at noon works for me. Then the review on June 3 at 10am.");
  put("d", "RE: Planning", monday - 100, "See you June 2 at 4pm.", "sent");

  ScanMemo memo;
  // Tuesday's call and the later dates, then only what is still ahead.
  const int64_t steps[] = {monday + 60, local(z_, 2026, 6, 2, 16, 30), local(z_, 2026, 6, 3, 12),
                           local(z_, 2026, 6, 5, 23), local(z_, 2026, 6, 7)};
  const size_t at_least[] = {3, 2, 2, 1, 0};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    expect_same_at(steps[i], memo, at_least[i]);
  }
  EXPECT_EQ(memo.size(), 4u);

  // A changed body, a changed subject and a new message are read again.
  ASSERT_TRUE(store::put_bodies(*store_, {{"b", false, "", "Now due June 9.", {}}}).ok());
  put("a", "Moved: project sync", monday, "Can we meet on June 8 at 3pm instead?");
  put("e", "Workshop", monday, "The workshop is June 8 at 9am.");
  expect_same_at(local(z_, 2026, 6, 7), memo, 3);
  EXPECT_EQ(memo.size(), 5u);

  // A message gone from the scan leaves the memo.
  ASSERT_TRUE(store::delete_messages_in_folder(*store_, {"c"}, "in").ok());
  expect_same_at(local(z_, 2026, 6, 7), memo, 3);
  EXPECT_EQ(memo.size(), 4u);
}

TEST_F(ScanMemoTest, AnotherAddressOfTheUserReadsEveryMessageAgain) {
  const int64_t monday = local(z_, 2026, 6, 1, 9);
  // Scores 2 (a meeting word) unless it is mail to the user: then 3, enough.
  store::Message m = testing::message("x", "Sync", monday);
  m.mailbox_id = box_;
  m.folder_id = "in";
  m.to = {{"", "other@example.org"}};
  ASSERT_TRUE(store::upsert_messages(*store_, {m}).ok());
  ASSERT_TRUE(store::put_bodies(*store_, {{"x", false, "", "June 2 at 3pm?", {}}}).ok());
  ScanMemo memo;
  expect_same_at(monday + 60, memo, 0);
  ASSERT_TRUE(
      store::add_mailbox(*store_, "other@example.org", "Other", store::MailboxKind::Primary, 1)
          .ok());
  expect_same_at(monday + 60, memo, 1);
}

}  // namespace
}  // namespace agenda
