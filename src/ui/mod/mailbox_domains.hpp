// The user's work mail domains, as the team's audience is named.
#pragma once

#include <string>
#include <vector>

#include "store/store.hpp"

namespace ui::mod {

// The distinct domains of the stored mailboxes' addresses, lower-cased and
// sorted, without public mail services; empty when the mailboxes can't be
// read.
std::vector<std::string> mailbox_addresses(const store::Store& store);

}  // namespace ui::mod
