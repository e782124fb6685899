// Which mailboxes can hold server rules: the engine's server-rule mailbox
// list and the rules window both ask this one rule.
#pragma once

#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace engine {

// Clones, in their order, of the primary mailboxes and of the IMAP mailboxes
// whose stored account is a Vintrelay account of its own (not a shared
// mailbox) that files its own sent copies. An unreadable account registry
// counts as holding no account.
std::vector<store::Mailbox> rule_capable_mailboxes(const store::Store& store,
                                                   const std::vector<store::Mailbox>& mailboxes);

}  // namespace engine
