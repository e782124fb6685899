#include "rules/rules.hpp"

#include <algorithm>
#include <unordered_set>

#include "rules/held.hpp"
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
  TV_TRY(std::move(release_hold(store, list, rule.id)).context("Couldn't save the mail rules"));
  TV_TRY(tx.commit());
  return rule;
}

namespace {

// Ids are reused: an entry under the opened id that shares neither its server
// copy nor its name or conditions is a rule added after this one was removed.
// Any lesser change (a switch, an edit through MCP or sync) leaves it the same
// rule.
bool took_freed_id(const Rule& entry, const Rule& opened) {
  if (!entry.server_id.empty() && entry.server_id == opened.server_id) return false;
  return entry.name != opened.name && entry.query != opened.query;
}

}  // namespace

util::Result<Rule> replace_rule(const store::Store& store, Rule rule, const Rule& opened) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto stored, load_rules_checked(store));
  std::vector<Rule> list = std::move(stored).value_or(std::vector<Rule>{});
  auto it = std::find_if(list.begin(), list.end(), [&](const Rule& r) { return r.id == rule.id; });
  if (it != list.end() && !took_freed_id(*it, opened)) {
    // Still this rule however it changed elsewhere meanwhile; what a worker
    // or another window set and the editor left alone stays.
    rule.hits = it->hits;
    if (rule.enabled == opened.enabled) rule.enabled = it->enabled;
    // An empty server id is the editor letting the server copy go.
    if (!rule.server)
      rule.server_id.clear();
    else if (!rule.server_id.empty())
      rule.server_id = it->server_id;
    *it = rule;
  } else {
    if (it != list.end()) rule.id = new_rule_id(list);
    // Gone meanwhile. A server copy another entry holds by now is that
    // entry's: sharing it would let deleting one rule delete the other's.
    if (!rule.server_id.empty() && std::any_of(list.begin(), list.end(), [&](const Rule& r) {
          return r.server_id == rule.server_id;
        }))
      rule.server_id.clear();
    list.push_back(rule);
  }
  TV_TRY(std::move(save_rules(store, list)).context("Couldn't save the mail rules"));
  // Saved by the user here: a forward that came from the other computer
  // runs from now on.
  TV_TRY(std::move(release_hold(store, list, rule.id)).context("Couldn't save the mail rules"));
  TV_TRY(tx.commit());
  return rule;
}

util::Result<RuleListWrite> change_rules(const store::Store& store, const RuleListChange& change) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto stored, load_rules_checked(store));
  RuleListWrite out;
  out.before = std::move(stored).value_or(std::vector<Rule>{});
  std::vector<Rule>& list = out.after = out.before;
  auto find = [&list](const std::string& id) {
    return std::find_if(list.begin(), list.end(), [&](const Rule& r) { return r.id == id; });
  };
  for (const auto& [id, on] : change.enabled)
    if (auto it = find(id); it != list.end()) it->enabled = on;
  if (change.swap) {
    auto a = find(change.swap->first), b = find(change.swap->second);
    if (a != list.end() && b != list.end()) std::iter_swap(a, b);
  }
  if (change.remove)
    if (auto it = find(*change.remove); it != list.end()) list.erase(it);
  for (Rule rule : change.append) {
    rule.id = new_rule_id(list);
    list.push_back(std::move(rule));
  }
  TV_TRY(std::move(save_rules(store, list)).context("Couldn't save the mail rules"));
  TV_TRY(tx.commit());
  return out;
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
