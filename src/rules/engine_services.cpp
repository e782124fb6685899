/*
 * Adapts the local rules, the server-rule export and the stored tags to the callbacks the sync
 * engine calls. fill_engine_services installs the functions above it, and they keep no state
 * between calls: each reads what it needs from the store it is handed. Reads of the rule list go
 * through a checked load, so an unreadable list reaches the engine as an error and is never taken
 * for an empty one.
 */
#include "rules/engine_services.hpp"

#include <algorithm>

#include "rules/rules.hpp"
#include "rules/runner.hpp"
#include "server_rules/server_rules.hpp"
#include "settings/lists.hpp"
#include "store/settings_table.hpp"
#include "store/sqlite.hpp"
#include "tags/tags.hpp"
#include "util/json_tree.hpp"

namespace rules {

namespace {

// Wraps the engine's callbacks in the runner's types and turns the runner's result into the
// engine's. The lambdas capture the parameters by reference, which holds because run_rules
// finishes before this function returns.
util::Result<engine::RulesOutcome> run_for_engine(const StoreSignatureProvider& signature,
                                                  store::Store& store,
                                                  const std::vector<store::Message>& messages,
                                                  const engine::BodyProvider& bodies) {
  BodyProvider provider = [&](const store::Message& m) -> std::optional<std::string> {
    if (!bodies) return std::nullopt;
    return bodies(m.id);
  };
  RunOptions options;
  // Wrapped only when a provider was given: the lambda itself would count as a set signature, and
  // calling an empty std::function through it throws.
  if (signature)
    options.signature = [&](int64_t mailbox_id) { return signature(store, mailbox_id); };
  RuleRunResult result = run_rules(store, messages, provider, options);
  if (result.error) return *result.error;
  engine::RulesOutcome outcome;
  // Counts messages that at least one rule matched, not operations: a message matched by three
  // rules adds 1.
  outcome.changed = static_cast<size_t>(result.matched);
  outcome.quiet = std::move(result.handled);
  return outcome;
}

util::Result<std::vector<Rule>> stored_rules(const store::Store& store) {
  TV_ASSIGN(auto loaded, load_rules_checked(store));
  // An absent list is a valid empty one; a failed read has already returned from the line above.
  return loaded.value_or(std::vector<Rule>{});
}

util::Result<std::vector<engine::LocalRule>> local_rules(store::Store& store) {
  TV_ASSIGN(auto list, stored_rules(store));
  std::vector<engine::LocalRule> out;
  for (const auto& r : list) out.push_back({r.id, r.name, r.mailboxes, r.server, r.server_id});
  return out;
}

// The engine hands over the few fields it reads; the conversion needs the
// whole stored rule, read again so that a rule edited since is sent as it is
// now.
util::Result<engine::ServerRuleJson> export_for_engine(store::Store& store,
                                                       const engine::LocalRule& local,
                                                       const store::Mailbox& mailbox,
                                                       int32_t position,
                                                       const std::vector<store::Folder>& folders,
                                                       const std::vector<std::string>& tag_names) {
  TV_ASSIGN(auto list, stored_rules(store));
  // Looked up by id alone, since the engine's copy may be older than the stored list. A rule
  // removed in between ends in the error below instead of being exported from the old copy.
  auto it = std::find_if(list.begin(), list.end(), [&](const Rule& r) { return r.id == local.id; });
  if (it == list.end()) return util::Error("The rule is no longer there.");
  TV_ASSIGN(auto body, server_rules::export_rule(*it, mailbox, position, folders, tag_names));
  return util::json::write_sorted(body);
}

// In one immediate transaction, so a rule edited meanwhile keeps its edit;
// a list that can't be read is left alone.
util::Status store_server_ids(store::Store& store,
                              const std::vector<std::pair<std::string, std::string>>& ids) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin(store.db()));
  TV_ASSIGN(auto list, stored_rules(store));
  // Only server_id is touched, on the list read inside the transaction. Ids of rules removed since
  // match nothing and are dropped, and if a rule id occurs twice the last pair wins.
  for (auto& rule : list) {
    for (const auto& [rule_id, server_id] : ids) {
      if (rule.id == rule_id) rule.server_id = server_id;
    }
  }
  store::StoreSettings table(store);
  TV_TRY(settings::save_rules(table, list));
  return tx.commit();
}

util::Result<std::vector<engine::TagEntry>> tags_for_engine(store::Store& store) {
  TV_ASSIGN(auto stored, tags::load_tags_checked(store));
  std::vector<engine::TagEntry> out;
  for (const auto& t : stored) out.push_back({t.name, t.color, t.id});
  return out;
}

util::Status save_engine_tags(store::Store& store, const std::vector<engine::TagEntry>& entries) {
  std::vector<tags::Tag> list;
  for (const auto& e : entries) list.push_back({e.name, e.color, e.id});
  return tags::save_tags(store, list);
}

}  // namespace

void fill_engine_services(engine::Services& services, StoreSignatureProvider signature) {
  // The provider is moved into the closure, so the hook owns it and can be called long after this
  // function has returned.
  services.run_rules = [signature = std::move(signature)](
                           store::Store& store, const std::vector<store::Message>& messages,
                           const engine::BodyProvider& bodies) {
    return run_for_engine(signature, store, messages, bodies);
  };
  services.load_rules = local_rules;
  services.export_rule = export_for_engine;
  services.store_rule_server_ids = store_server_ids;
  services.load_tags = tags_for_engine;
  services.save_tags = save_engine_tags;
}

}  // namespace rules
