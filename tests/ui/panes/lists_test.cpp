/*
 * Checks that side_by_side_mailboxes leaves out the primary mailbox and a disabled one and keeps
 * the others in their given order: of the ids 1 to 4, 2 and 4 remain.
 */
#include "ui/panes/lists.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SideBySideMailboxes, EnabledAndNotPrimary) {
  std::vector<store::Mailbox> boxes(4);
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i].id = static_cast<int64_t>(i + 1);
  boxes[0].kind = store::MailboxKind::Primary;
  boxes[1].kind = store::MailboxKind::Shared;
  boxes[2].kind = store::MailboxKind::Delegate;
  boxes[2].enabled = false;
  boxes[3].kind = store::MailboxKind::Imap;
  std::vector<int64_t> ids;
  for (const auto& m : ui::panes::side_by_side_mailboxes(boxes)) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 4}));
}

}  // namespace
