/*
 * Pairs a load with a save for each list or record in the settings table. Most pairs hand a type
 * and a key to the shared templates, which convert through the type's JSON codec. Accounts and
 * snippets produce their own text first and pass a readability test along with it. Both halves of
 * a pair must use the same key and type, or a saved value would not be found or read again.
 */
#include "settings/lists.hpp"

namespace settings {

namespace {
// Reduces read_accounts to a yes or no for save_accounts. It uses the same reader as
// load_accounts, so loading and saving agree on which stored text counts as readable.
bool accounts_readable(std::string_view text) { return read_accounts(text).ok(); }
}  // namespace

Loaded<AccountMap> load_accounts(SettingsTable& table) {
  return load_setting_with<AccountMap>(table, kMailAccountsKey, read_accounts);
}
util::Status save_accounts(SettingsTable& table, const AccountMap& accounts) {
  return save_setting_text(table, kMailAccountsKey, write_accounts(accounts), accounts_readable);
}

Loaded<Prefs> load_prefs(SettingsTable& table) {
  return load_setting<Prefs>(table, kSignaturesKey);
}
util::Status save_prefs(SettingsTable& table, const Prefs& prefs) {
  return save_setting(table, kSignaturesKey, prefs);
}

Loaded<std::vector<Snippet>> load_snippets(SettingsTable& table) {
  return load_setting<std::vector<Snippet>>(table, kSnippetsKey);
}
// The text is built here because write_own_snippets filters the list; a list holding team snippets
// therefore loads back shorter than it was passed in.
util::Status save_snippets(SettingsTable& table, const std::vector<Snippet>& snippets) {
  return save_setting_text(table, kSnippetsKey, write_own_snippets(snippets),
                           readable_as<std::vector<Snippet>>);
}

Loaded<std::vector<Tag>> load_tags(SettingsTable& table) {
  return load_setting<std::vector<Tag>>(table, kTagsKey);
}
util::Status save_tags(SettingsTable& table, const std::vector<Tag>& tags) {
  return save_setting(table, kTagsKey, tags);
}

Loaded<std::vector<Rule>> load_rules(SettingsTable& table) {
  return load_setting<std::vector<Rule>>(table, kRulesKey);
}
util::Status save_rules(SettingsTable& table, const std::vector<Rule>& rules) {
  return save_setting(table, kRulesKey, rules);
}

Loaded<std::vector<LogEntry>> load_rule_log(SettingsTable& table) {
  return load_setting<std::vector<LogEntry>>(table, kRuleLogKey);
}
util::Status save_rule_log(SettingsTable& table, const std::vector<LogEntry>& log) {
  return save_setting(table, kRuleLogKey, log);
}

Loaded<AutoLabelConfig> load_auto_labels(SettingsTable& table) {
  return load_setting<AutoLabelConfig>(table, kAutoLabelsKey);
}
util::Status save_auto_labels(SettingsTable& table, const AutoLabelConfig& config) {
  return save_setting(table, kAutoLabelsKey, config);
}

Loaded<AutoDraftConfig> load_auto_drafts(SettingsTable& table) {
  return load_setting<AutoDraftConfig>(table, kAutoDraftsKey);
}
util::Status save_auto_drafts(SettingsTable& table, const AutoDraftConfig& config) {
  return save_setting(table, kAutoDraftsKey, config);
}

}  // namespace settings
