#include "rules/rules.hpp"

#include <algorithm>
#include <unordered_set>

#include "server_rules/describe.hpp"
#include "settings/lists.hpp"
#include "store/settings_table.hpp"
#include "util/unicode.hpp"

namespace rules {

std::vector<Rule> load_rules(const store::Store& store) {
  auto got = load_rules_checked(store);
  if (!got.ok() || !*got) return {};
  return std::move(**got);
}

util::Result<std::optional<std::vector<Rule>>> load_rules_checked(const store::Store& store) {
  store::StoreSettings table(store);
  auto loaded = settings::load_rules(table);
  if (loaded.presence == settings::Presence::Absent) return std::optional<std::vector<Rule>>{};
  if (loaded.presence == settings::Presence::Unreadable)
    return util::Error(loaded.error ? *loaded.error : util::Error("unreadable"))
        .context("Couldn't read the mail rules");
  return std::optional<std::vector<Rule>>(std::move(*loaded.value));
}

util::Status save_rules(const store::Store& store, const std::vector<Rule>& list) {
  store::StoreSettings table(store);
  return settings::save_rules(table, list);
}

util::Result<Rule> add_rule(const store::Store& store, Rule rule) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto stored, load_rules_checked(store));
  std::vector<Rule> list = std::move(stored).value_or(std::vector<Rule>{});
  rule.id = new_rule_id(list);
  list.push_back(rule);
  TV_TRY(std::move(save_rules(store, list)).context("Couldn't save the mail rules"));
  TV_TRY(tx.commit());
  return rule;
}

std::vector<LogEntry> load_log(const store::Store& store) {
  store::StoreSettings table(store);
  return settings::load_rule_log(table).value_or({});
}

std::string new_rule_id(const std::vector<Rule>& list) {
  std::unordered_set<std::string> taken;
  for (const auto& r : list) taken.insert(r.id);
  for (size_t n = 1;; ++n) {
    std::string id = "r" + std::to_string(n);
    if (!taken.count(id)) return id;
  }
}

std::optional<store::Mailbox> rule_mailbox(const Rule& rule,
                                           const std::vector<store::Mailbox>& mailboxes) {
  if (!rule.mailboxes.empty()) {
    for (const auto& m : mailboxes) {
      if (m.id == rule.mailboxes.front()) return m;
    }
  }
  for (const auto& m : mailboxes) {
    if (m.kind == store::MailboxKind::Primary) return m;
  }
  if (!mailboxes.empty()) return mailboxes.front();
  return std::nullopt;
}

bool has_action(const Rule& rule) {
  const Actions& a = rule.actions;
  return !std::holds_alternative<Dest::Stay>(a.dest.v) || a.mark_read || a.flag || a.mute ||
         !a.category.empty() || !util::trim_white_space(a.forward_to).empty();
}

std::string describe_actions(const Rule& rule) {
  return server_rules::describe_local_actions(rule, [](const std::string& id) { return id; });
}

std::string describe_actions_with_folders(const Rule& rule,
                                          const std::map<std::string, std::string>& folder_names) {
  return server_rules::describe_local_actions(rule, [&](const std::string& id) {
    auto it = folder_names.find(id);
    return it != folder_names.end() ? it->second : id;
  });
}

}  // namespace rules
