// Local rules to and from Microsoft Graph inbox message rules.
//
//   to_graph_rule            local Rule -> messageRule object, or the refusal
//   import_graph_rule        listed messageRule -> local Rule, or the reason
//   predicate_of             the Graph predicate a query node stands for
//   add_predicate_values     collects values into a predicates object
//   expand_category_name     "red" -> "Red category"
//   predicates_to_terms      a predicates object as query terms
//   quote_query_value        a value ready to stand in a query
//   not_exact_reason         the import reason made of an export refusal
//   archive_folder_of        a mailbox's Archive folder id
//   rule_recipient_addresses the addresses of a Graph recipient array
//   is_passed_over           null, false and [] say nothing
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/expr.hpp"
#include "server_rules/server_rules.hpp"

namespace server_rules {

// The Graph predicate a text term stands for.
enum class Predicate { Text, Sender, Recipient, Subject, Body, Category };

// "bodyOrSubjectContains", "senderContains", ...
std::string_view predicate_member(Predicate p);

// A text term's predicate and value, or an OR's when all its members give
// the same predicate member (values in order); none otherwise.
std::optional<std::pair<Predicate, std::vector<std::string>>> predicate_of(
    const query::QueryExpr& node);

// Appends to the predicate's array (creating it); category values are
// expanded to Outlook's preset names.
void add_predicate_values(util::json::Value& predicates, Predicate p,
                          const std::vector<std::string>& values);

// The first of Outlook's six preset category names that the value begins
// (ignoring case); else the value itself.
std::string expand_category_name(std::string_view value);

util::Result<util::json::Value> to_graph_rule(const settings::Rule& rule, int64_t sequence,
                                              const std::optional<std::string>& archive_folder);

// Query terms of one predicates object; none when it holds a member with no
// query counterpart.
std::optional<std::vector<std::string>> predicates_to_terms(const util::json::Value& predicates,
                                                            bool exceptions);

// The value ready to stand after a field prefix (or alone as free text).
std::string quote_query_value(std::string_view value, bool free_text = false);

// "It can't be represented exactly: " + the export refusal.
std::string not_exact_reason(std::string_view refusal);

// The first folder of this mailbox whose well-known name is exactly "archive".
std::optional<std::string> archive_folder_of(int64_t mailbox_id,
                                             const std::vector<store::Folder>& folders);

util::Result<settings::Rule> import_graph_rule(const ServerRule& rule, int64_t mailbox_id,
                                               const std::vector<store::Folder>& folders,
                                               const std::vector<std::string>& tag_names);

// Null, false and the empty array: a member that says nothing.
bool is_passed_over(const util::json::Value& v);

}  // namespace server_rules
