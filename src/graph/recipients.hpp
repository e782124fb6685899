// Readers of the Microsoft Graph shapes that other modules meet without the
// Graph client itself: the mail rules code reads the recipient arrays of
// Graph rules when it imports or describes them.
#pragma once

#include <string>
#include <vector>

#include "util/json.hpp"

namespace graph {

// The "emailAddress"."address" strings of a Graph recipient array, in order;
// elements without one are skipped, and anything but an array gives none.
std::vector<std::string> rule_recipient_addresses(const util::json::Value& recipients);

}  // namespace graph
