// Smart folders and local rules: lists kept whole in the settings table. The
// creating tools read the list, append one entry, write it back and record an
// audit line; nothing is queued and no server is told.
#include <limits>

#include "mcp/tools.hpp"
#include "query/parse.hpp"
#include "rules/rules.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/smart_folders.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

int64_t count_or_zero(const store::Store& store, std::string_view query, bool unread_only) {
  auto n = store::count_messages(store, query, unread_only);
  return n.ok() ? *n : 0;
}

Json smart_folder_json(const store::Store& store, const store::SmartFolder& f) {
  Json o = Json::object();
  o["id"] = f.id;
  o["name"] = f.name;
  o["query"] = f.query;
  o["total"] = count_or_zero(store, f.query, false);
  o["unread"] = count_or_zero(store, f.query, true);
  return o;
}

Json rule_json(const settings::Rule& r, const FolderNames& folders) {
  Json o = Json::object();
  o["does"] = rules::describe_actions_with_folders(r, folders);
  o["enabled"] = r.enabled;
  o["hits"] = r.hits;
  o["id"] = r.id;
  o["mailbox_ids"] = r.mailboxes;
  o["name"] = r.name;
  o["query"] = r.query;
  return o;
}

Status check_query(std::string_view query) {
  auto parsed = query::parse(query);
  if (!parsed.ok()) return Error("query: " + parsed.error().full());
  return {};
}

}  // namespace

std::vector<std::string> query_help() {
  return {
      "from:billing \u2014 Sender name or address",
      "to:support \u2014 To recipients",
      "cc:finance \u2014 Cc recipients",
      "subject:invoice \u2014 Subject words",
      "body:\"wire transfer\" \u2014 Message text",
      "has:attachment \u2014 Has attachments",
      "is:unread \u2014 Also read, flagged, unflagged, complete, important",
      "tag:clients \u2014 Has a tag (Outlook category)",
      "newer_than:7d \u2014 Age: h, d, w, m, y (also older_than:)",
      "after:2026-11-01 \u2014 On or after a date (also before:)",
      "mailbox:\"help desk\" \u2014 In a mailbox (name or address)",
      "folder:inbox \u2014 In a folder (name, or inbox / sent / archive\u2026)",
      "A OR B \u2014 Either",
      "-term \u2014 Exclude (also NOT term)",
      "( \u2026 ) \u2014 Group",
  };
}

Result<Json> tool_list_smart_folders(McpServer& s, const Json&) {
  Json list = Json::array();
  for (const auto& f : store::load_smart_folders(s.store))
    list.push_back(smart_folder_json(s.store, f));
  Json o = Json::object();
  o["query_help"] = query_help();
  o["smart_folders"] = std::move(list);
  return o;
}

Result<Json> tool_create_smart_folder(McpServer& s, const Json& args) {
  auto name = string_arg(args, "name");
  if (!name || util::trim_white_space(*name).empty()) return Error("name is required");
  TV_TRY(check_name_length(util::trim_white_space(*name), "smart folder name"));
  std::string query = string_arg(args, "query").value_or("");
  TV_TRY(check_length(query, "query", kMaxQueryChars));
  TV_TRY(check_query(query));
  TV_ASSIGN(store::SmartFolder f,
            store::add_smart_folder(s.store, std::string(util::trim_white_space(*name)),
                                    std::string(util::trim_white_space(query))));
  audit(s, "create_smart_folder", *name + " " + query);
  // A running window reads the list afresh; asking who runs only keeps the
  // channel's behaviour the same as for other changes.
  (void)connect_control_channel(s.data_dir.string());
  Json o = Json::object();
  o["id"] = f.id;
  o["matches_now"] = count_or_zero(s.store, f.query, false);
  return o;
}

Result<Json> tool_list_rules(McpServer& s, const Json&) {
  FolderNames folders = folder_names(s.store);
  Json list = Json::array();
  for (const auto& r : rules::load_rules(s.store)) list.push_back(rule_json(r, folders));
  Json o = Json::object();
  o["rules"] = std::move(list);
  return o;
}

Result<Json> tool_create_rule(McpServer& s, const Json& args) {
  auto query = string_arg(args, "query");
  if (!query || util::trim_white_space(*query).empty())
    return Error("query (the conditions) is required");
  TV_TRY(check_length(*query, "query", kMaxQueryChars));
  TV_TRY(check_query(*query));

  settings::Rule rule;
  std::optional<store::Folder> move_folder;
  if (auto folder_id = string_arg(args, "move_to_folder_id")) {
    TV_ASSIGN(auto folder, store::get_folder(s.store, *folder_id));
    if (!folder) return Error("no folder " + excerpt(*folder_id));
    move_folder = *folder;
    rule.actions.dest.v = settings::Dest::Move{folder->id};
  } else if (bool_arg(args, "archive").value_or(false)) {
    rule.actions.dest.v = settings::Dest::Archive{};
  } else if (bool_arg(args, "delete").value_or(false)) {
    rule.actions.dest.v = settings::Dest::Delete{};
  }

  std::string forward_to =
      std::string(util::trim_white_space(string_arg(args, "forward_to").value_or("")));
  if (!forward_to.empty()) {
    TV_TRY(check_length(forward_to, "forward_to", kMaxTextChars));
    if (!agents_may_send(s))
      return Error(
          "A forwarding rule sends mail outside this mailbox, which is turned off for AI agents. "
          "Ask "
          "the user to create it, or to enable \"Let AI agents send mail\".");
    TV_ASSIGN(auto recipients, parse_recipients(forward_to));
    TV_TRY(check_recipient_count(recipients, "forward_to"));
  }

  if (move_folder) {
    TV_ASSIGN(auto again, store::get_folder(s.store, move_folder->id));
    if (!again) return Error("no folder " + move_folder->id);
    rule.mailboxes = {again->mailbox_id};
  } else if (args.is_object()) {
    if (auto it = args.find("mailbox_ids"); it != args.end() && it->is_array()) {
      for (const auto& item : *it) {
        if (item.is_number_integer() &&
            (!item.is_number_unsigned() ||
             item.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
          rule.mailboxes.push_back(item.get<int64_t>());
      }
      if (rule.mailboxes.size() > kMaxRuleMailboxes)
        return Error("at most " + std::to_string(kMaxRuleMailboxes) + " mailboxes per rule");
    }
  }

  auto name = string_arg(args, "name");
  if (name) TV_TRY(check_name_length(*name, "rule name"));
  rule.name = name ? *name : std::string(util::first_chars(*query, 40));
  rule.enabled = true;
  rule.query = std::string(util::trim_white_space(*query));
  rule.actions.mark_read = bool_arg(args, "mark_read").value_or(false);
  rule.actions.flag = bool_arg(args, "flag").value_or(false);
  rule.actions.category = string_arg(args, "category").value_or("");
  TV_TRY(check_name_length(rule.actions.category, "category"));
  rule.actions.forward_to = forward_to;
  rule.actions.mute = bool_arg(args, "mute").value_or(false);
  rule.stop = bool_arg(args, "stop_processing").value_or(true);
  rule.hits = 0;
  rule.server = false;
  if (!rules::has_action(rule))
    return Error(
        "give the rule at least one action (move_to_folder_id, archive, delete, mark_read, flag, "
        "category, forward_to, mute)");
  TV_ASSIGN(rule, rules::add_rule(s.store, std::move(rule)));
  audit(s, "create_rule", *query + " -> " + rules::describe_actions(rule));
  Json o = Json::object();
  o["id"] = rule.id;
  o["status"] =
      "rule saved; it applies to new Inbox mail. The user can review it in Tamsivane > Rules.";
  return o;
}

}  // namespace mcp
