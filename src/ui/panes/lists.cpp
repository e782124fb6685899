#include "ui/panes/lists.hpp"

namespace ui::panes {

std::vector<store::Mailbox> side_by_side_mailboxes(const std::vector<store::Mailbox>& mailboxes) {
  std::vector<store::Mailbox> out;
  for (const auto& m : mailboxes) {
    if (m.kind != store::MailboxKind::Primary && m.enabled) out.push_back(m);
  }
  return out;
}

}  // namespace ui::panes
