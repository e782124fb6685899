// List steps of the pane layouts.
#pragma once

#include <vector>

#include "store/records.hpp"

namespace ui::panes {

// The side-by-side mailbox layout: clones of the enabled mailboxes that
// aren't primary, in their order.
std::vector<store::Mailbox> side_by_side_mailboxes(const std::vector<store::Mailbox>& mailboxes);

}  // namespace ui::panes
