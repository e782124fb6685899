// The Message-IDs of messages about to be moved on a server, written just
// before the server is asked to move them. A process that dies after the
// server moved a message and before the cache took its new id comes back
// with the old id only, and the server no longer has a message under it;
// its Message-ID, kept here by that old id, finds it in the destination.
// A record leaves when its id is renamed (store/messages.hpp); one that
// never is goes after a month.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/store.hpp"

namespace store {

// (cached message id, Message-ID without angle brackets).
using MovedMessage = std::pair<std::string, std::string>;

// Keeps `moved` durably, in one transaction.
Status remember_moved_messages(const Store& store, const std::vector<MovedMessage>& moved,
                               int64_t now);
// The Message-ID kept for the cached message id `id`; none when nothing is.
Result<std::optional<std::string>> moved_message_id(const Store& store, const std::string& id);

}  // namespace store
