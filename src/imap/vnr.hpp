// Server rules of Vintrelay accounts: the rule objects travel unchanged
// between the mail rules code and the Vintrelay REST API under
// "/mail/api/app/rules", signed in as the account itself. Other IMAP
// providers, and shared Vintrelay mailboxes, have no server rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend.hpp"
#include "imap/ews_api.hpp"
#include "imap/pool.hpp"

namespace imap {

// The account and password for the REST calls, or the refusal for a mailbox
// that can't run rules on the server.
Result<AccountContext> vintrelay_rules_context(SessionPool& sessions, const store::Mailbox& mailbox,
                                               store::Store& store);
// Decimal, optionally led by "+", white space around allowed.
Result<uint64_t> parse_rule_id(std::string_view text);

Result<std::vector<engine::ServerRuleJson>> list_vnr_rules(SessionPool& sessions, EwsService& ews,
                                                           const store::Mailbox& mailbox,
                                                           store::Store& store);
Result<std::string> save_vnr_rule(SessionPool& sessions, EwsService& ews,
                                  const store::Mailbox& mailbox, store::Store& store,
                                  const std::optional<std::string>& rule_id,
                                  const engine::ServerRuleJson& rule);
Status delete_vnr_rule(SessionPool& sessions, EwsService& ews, const store::Mailbox& mailbox,
                       store::Store& store, const std::string& rule_id);

}  // namespace imap
