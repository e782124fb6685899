// One-line descriptions of server rules and of a local rule's actions, as the
// rules window and the Vintrelay connection check show them.
//
//   describe_graph_rule(_with_folders)  a listed rule's line (Vintrelay too)
//   describe_predicates                 the words of a predicates object
//   predicate_values_text               "\"a\" or \"b\""
//   describe_local_actions              a local rule's action words
//   strip_category_suffix               "Red category" -> "Red"
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server_rules/server_rules.hpp"

namespace server_rules {

// Turns a folder id into what the line shows for it.
using FolderLabel = std::function<std::string(const std::string& folder_id)>;

// Folder ids as they are.
std::string describe_graph_rule(const ServerRule& rule);
std::string describe_graph_rule_with_folders(const ServerRule& rule, const FolderLabel& label);

void describe_predicates(const util::json::Value& predicates, std::vector<std::string>& words);
std::string predicate_values_text(const util::json::Value& value);

// "archive, mark read, categorize Red, no notification"; "no actions".
std::string describe_local_actions(const settings::Rule& rule, const FolderLabel& label);

// Every trailing " category" removed.
std::string strip_category_suffix(std::string name);

}  // namespace server_rules
