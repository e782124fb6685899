// The vnr-check command and the checks it runs, each ending in success or
// the first failure (a chain of texts, outermost first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ews/ews.hpp"
#include "settings/accounts.hpp"

namespace ews {

using util::Status;

extern const char* const kVnrCheckUsage;

// 0 when every check asked for passed, 1 after the first failure, 2 without
// arguments.
int vnr_check_main(const std::vector<std::string>& args);

// The server id of the item a change created.
Result<std::string> first_new_id(const std::optional<IdPairs>& result);
// Prints the sign-in address and opens it unless TAMSIVANE_VNR_NO_OPEN is set.
void open_sign_in_page(const std::string& address);

Status check_write(Service& service, const EwsClient& client, int64_t now);
Status check_shared_mailboxes(Service& service, const settings::Account& account,
                              const std::string& password);
Status check_address_book(const settings::Account& account, const std::string& password,
                          const std::string& address);
Status check_rules(const settings::Account& account, const std::string& password, bool round_trip);

}  // namespace ews
