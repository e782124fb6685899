// Local mail rules as the settings table keeps them.
//
//   load_rules / save_rules        the "rules" list (read whole, written whole)
//   load_rules_checked             the same read, telling absent from unreadable
//   add_rule                       appends one rule under a new id
//   replace_rule                   writes an edited rule back by its id
//   change_rules                   a window's reorder, removal, switch, take-over
//   load_log                       the "rules_log" list, oldest first
//   new_rule_id                    "r" + the smallest free number
//   rule_mailbox                   the mailbox a rule belongs to
//   has_action                     whether a rule does anything when it matches
//   describe_actions(_with_folders) one line of words for a rule's actions
//
// The records themselves (Rule, Actions, Dest, LogEntry) and their JSON forms
// live in settings/rules.hpp.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/rules.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace rules {

using settings::Actions;
using settings::Dest;
using settings::LogEntry;
using settings::Rule;

// The runner keeps only this many of the newest log entries.
inline constexpr size_t kLogLimit = 200;

// Empty when the key is absent, the store can't be read or the text isn't a
// readable rule list. Never reports an error.
std::vector<Rule> load_rules(const store::Store& store);
// The same read for callers that must not act on a list they couldn't see:
// none when absent, an error when the read fails or the text is unreadable.
util::Result<std::optional<std::vector<Rule>>> load_rules_checked(const store::Store& store);
// Writes the whole list. An unreadable old value is first kept aside under
// "rules.unreadable"; a value that can't be read from the store at all is
// never written over.
util::Status save_rules(const store::Store& store, const std::vector<Rule>& list);

// Gives the rule the next free id and appends it to the stored list, read
// and written in one immediate transaction so that an edit made meanwhile
// elsewhere is kept. Refused while the stored list can't be read: saving
// over it would replace every rule the user has with this one. Answers the
// rule as saved. Like replace_rule, it releases a forward held under the
// saved id (rules/held.hpp): the user saved this rule on this computer.
util::Result<Rule> add_rule(const store::Store& store, Rule rule);

// Writes an edited rule over the stored entry `opened.id` names, in one
// immediate transaction, whatever else changed in it meanwhile: the hits
// counted, the server copy's id and (unless the editor changed it) the switch
// stay as stored; an empty server id lets the copy go. When that entry is
// gone the rule is appended under its id, or under a new one when a rule
// added since holds the id (it shares neither server copy, name nor
// conditions with `opened`); an appended rule never takes a server id
// another entry holds. Refused while the stored list can't be read. Answers
// the rule as saved.
util::Result<Rule> replace_rule(const store::Store& store, Rule rule, const Rule& opened);

// What one frame of the rules window changes, by rule id, so that a hit count
// or a server id stored meanwhile by a worker survives it.
struct RuleListChange {
  std::optional<std::pair<std::string, std::string>> swap;  // two neighbours
  std::optional<std::string> remove;
  std::vector<std::pair<std::string, bool>> enabled;
  std::vector<Rule> append;  // each under the next free id
  bool empty() const { return !swap && !remove && enabled.empty() && append.empty(); }
};
struct RuleListWrite {
  std::vector<Rule> before, after;
};
// Applies the change to the list read again, in one immediate transaction.
// Refused, writing nothing, while the stored list can't be read.
util::Result<RuleListWrite> change_rules(const store::Store& store, const RuleListChange& change);

// Oldest first; empty on every failure.
std::vector<LogEntry> load_log(const store::Store& store);

std::string new_rule_id(const std::vector<Rule>& list);

// The rule's first listed mailbox when it exists, else the first primary
// mailbox, else the first mailbox; none for an empty list.
std::optional<store::Mailbox> rule_mailbox(const Rule& rule,
                                           const std::vector<store::Mailbox>& mailboxes);

// A destination other than Stay, mark read, flag, mute, a category, or a
// forward text holding more than white space. stop alone is no action.
bool has_action(const Rule& rule);

// "archive, mark read, stop"; "no actions" when nothing applies.
std::string describe_actions(const Rule& rule);
// The same, naming a move's folder by the map's display name when it has it.
std::string describe_actions_with_folders(const Rule& rule,
                                          const std::map<std::string, std::string>& folder_names);

}  // namespace rules
