// Fetched message bodies; storing one also makes its text searchable.
#pragma once

#include <optional>
#include <vector>
#include <string_view>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

Result<std::optional<MessageBody>> get_body(const Store& store, std::string_view message_id);
// Replaces the cached body and the index text together, in one transaction.
Status put_body(const Store& store, const MessageBody& body);
// Several bodies in one transaction: each commit makes the full-text index
// write a segment, so a page of bodies goes much faster together.
Status put_bodies(const Store& store, const std::vector<MessageBody>& bodies);
// False also when the lookup fails.
bool has_body(const Store& store, std::string_view message_id);

}  // namespace store
