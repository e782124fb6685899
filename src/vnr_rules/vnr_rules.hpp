// Local rules to and from the rule objects of the Vintrelay rules API.
//
//   export_rule     local Rule -> {"name","query","actions","enabled","pos"}
//   server_query    a rule query in the canonical form the service stores
//   query_text      one parsed node in that form
//   import_rule     a listed rule object -> local Rule, or why it can't be
//   describe_rule   one line of words for a listed rule
//   describe_action the words of one action object
//
// Every refusal is an Error whose message is the one sentence to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/expr.hpp"
#include "settings/rules.hpp"
#include "store/records.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vnr_rules {

// Refusals this conversion shares with the Graph one.
inline constexpr const char* kRefuseNoCondition = "Add at least one condition.";
inline constexpr const char* kRefuseMuteAlone =
    "\"Don't notify\" on its own only works in Tamsivane. On the server, mark it read or move it "
    "instead (Tamsivane won't notify for either).";
inline constexpr const char* kRefuseNoAction = "Choose at least one thing for the rule to do.";

util::Result<util::json::Value> export_rule(const settings::Rule& rule, int64_t mailbox_id,
                                            std::string_view mailbox_name, int64_t sequence,
                                            const std::vector<std::string>& tag_names);

util::Result<std::string> server_query(std::string_view text,
                                       const std::vector<std::string>& tag_names);

util::Result<std::string> query_text(const query::QueryExpr& node,
                                     const std::vector<std::string>& tag_names);

util::Result<settings::Rule> import_rule(const std::string& server_id, const util::json::Value& raw,
                                         int64_t mailbox_id,
                                         const std::vector<store::Folder>& folders,
                                         const std::vector<std::string>& tag_names);

std::string describe_rule(const util::json::Value& raw);
std::optional<std::string> describe_action(const util::json::Value& action);

}  // namespace vnr_rules
