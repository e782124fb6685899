// What changes a Microsoft 365 mailbox's structure rather than its mail:
// folders, the Inbox rules and the master category list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "graph_client/client.hpp"
#include "store/records.hpp"

namespace graph {

// Whether the granted scopes allow mailbox settings (rules, categories);
// without tokens or scopes the server decides.
bool has_mailbox_settings_scope(const GraphBackend& g);
// The sentence the user sees for a refused folder change or rule change.
util::Error folder_error(const util::Error& e);
util::Error rules_permission_error(const util::Error& e);

std::vector<engine::MasterCategory> parse_categories(const std::vector<Value>& items);

util::Status create_folder(GraphBackend& g, const store::Mailbox& mailbox,
                           const std::optional<std::string>& parent_id, const std::string& name);
util::Status rename_folder(GraphBackend& g, const store::Mailbox& mailbox,
                           const std::string& folder_id, const std::string& name);
util::Status delete_folder(GraphBackend& g, const store::Mailbox& mailbox,
                           const std::string& folder_id);

util::Result<std::vector<engine::ServerRuleJson>> list_server_rules(GraphBackend& g,
                                                                    const store::Mailbox& mailbox);
util::Result<std::string> save_server_rule(GraphBackend& g, const store::Mailbox& mailbox,
                                           const std::optional<std::string>& existing_id,
                                           const engine::ServerRuleJson& rule);
util::Status delete_server_rule(GraphBackend& g, const store::Mailbox& mailbox,
                                const std::string& rule_id);

util::Result<std::optional<std::vector<engine::MasterCategory>>> list_categories(
    GraphBackend& g, const store::Mailbox& mailbox);
util::Result<std::string> create_category(GraphBackend& g, const store::Mailbox& mailbox,
                                          const std::string& name, const std::string& color);
util::Status update_category(GraphBackend& g, const store::Mailbox& mailbox,
                             const std::string& category_id, const std::string& color);
util::Status delete_category(GraphBackend& g, const store::Mailbox& mailbox,
                             const std::string& category_id);

}  // namespace graph
