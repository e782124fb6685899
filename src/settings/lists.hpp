// The user-made lists and settings records of the settings table, each under
// its key, read as absent, unreadable or read, and saved so that an
// unreadable old value is kept aside (see stored.hpp).
#pragma once

#include <vector>

#include "settings/accounts.hpp"
#include "settings/autolabel.hpp"
#include "settings/rules.hpp"
#include "settings/signatures.hpp"
#include "settings/snippets.hpp"
#include "settings/stored.hpp"

namespace settings {

Loaded<AccountMap> load_accounts(SettingsTable& table);
util::Status save_accounts(SettingsTable& table, const AccountMap& accounts);

Loaded<Prefs> load_prefs(SettingsTable& table);
util::Status save_prefs(SettingsTable& table, const Prefs& prefs);

// Every snippet read has from_team false; the save leaves out team snippets.
Loaded<std::vector<Snippet>> load_snippets(SettingsTable& table);
util::Status save_snippets(SettingsTable& table, const std::vector<Snippet>& snippets);

Loaded<std::vector<Tag>> load_tags(SettingsTable& table);
util::Status save_tags(SettingsTable& table, const std::vector<Tag>& tags);

Loaded<std::vector<Rule>> load_rules(SettingsTable& table);
util::Status save_rules(SettingsTable& table, const std::vector<Rule>& rules);

Loaded<std::vector<LogEntry>> load_rule_log(SettingsTable& table);
util::Status save_rule_log(SettingsTable& table, const std::vector<LogEntry>& log);

Loaded<AutoLabelConfig> load_auto_labels(SettingsTable& table);
util::Status save_auto_labels(SettingsTable& table, const AutoLabelConfig& config);

Loaded<AutoDraftConfig> load_auto_drafts(SettingsTable& table);
util::Status save_auto_drafts(SettingsTable& table, const AutoDraftConfig& config);

}  // namespace settings
