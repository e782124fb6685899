// Server rules: the one record every listing becomes, and the converters
// between local rules and the rules Microsoft 365/Exchange (Graph
// messageRule) and Vintrelay servers keep.
//
//   ServerRule, parse_server_rule   a listed rule object as a record
//   enabled_body                    the body that switches a rule on or off
//   export_rule                     local Rule -> server body, by mailbox kind
//   import_server_rule              ServerRule -> local Rule, or why not
//   to_graph_rule (graph.hpp)       local Rule -> Graph messageRule
//   import_graph_rule (graph.hpp)   Graph messageRule -> local Rule
//   describe_* (describe.hpp)       one-line descriptions
//
// Refusals are Errors whose message is the one sentence to show unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/rules.hpp"
#include "store/records.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace server_rules {

struct ServerRule {
  std::string id;
  std::string name;
  int64_t position = 0;
  bool enabled = true;
  bool read_only = false;
  bool has_error = false;
  bool hosted = false;    // listed in the Vintrelay form
  util::json::Value raw;  // the whole object as listed
};

// Never fails: unreadable members take their defaults.
ServerRule parse_server_rule(const util::json::Value& listed);
// The same from the listed text; text that isn't JSON reads as a non-object.
ServerRule parse_server_rule_text(std::string_view listed);

// {"enabled": on} for a Vintrelay rule, {"isEnabled": on} for a Graph one.
util::json::Value enabled_body(const ServerRule& rule, bool on);

// The server form of a local rule for this mailbox: Vintrelay for kind imap,
// Graph for every other kind.
util::Result<util::json::Value> export_rule(const settings::Rule& rule,
                                            const store::Mailbox& mailbox, int64_t sequence,
                                            const std::vector<store::Folder>& folders,
                                            const std::vector<std::string>& tag_names);

util::Result<settings::Rule> import_server_rule(const ServerRule& rule, int64_t mailbox_id,
                                                const std::vector<store::Folder>& folders,
                                                const std::vector<std::string>& tag_names);

}  // namespace server_rules
