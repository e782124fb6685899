/*
 * Turns a rule listed in either server form into one record and passes conversions in both
 * directions to the converter that fits. Parsing settles the form once, in the hosted flag, and
 * switching and importing go by that flag instead of inspecting the JSON again. Export starts from
 * a local rule, which has no listed form, so it chooses by mailbox kind. The raw object stays in
 * the record because the hosted import works from it.
 */
#include "server_rules/server_rules.hpp"

#include "server_rules/graph.hpp"
#include "store/mailboxes.hpp"
#include "util/json_tree.hpp"
#include "vnr_rules/vnr_rules.hpp"

namespace server_rules {

namespace json = util::json;

namespace {

// Anything but an object has no members, so the readers below give their defaults for it.
const json::Value* member(const json::Value& v, std::string_view name) {
  return v.kind == json::Kind::Object ? v.find(name) : nullptr;
}

std::string text_of(const json::Value& v, std::string_view name) {
  const json::Value* m = member(v, name);
  return m && m->kind == json::Kind::String ? m->text : std::string();
}

bool bool_of(const json::Value& v, std::string_view name, bool fallback) {
  const json::Value* m = member(v, name);
  return m && m->kind == json::Kind::Bool ? m->boolean : fallback;
}

// Integers only: floats and unsigned values past the signed range read as 0.
int64_t int_of(const json::Value& v, std::string_view name) {
  const json::Value* m = member(v, name);
  return m && m->kind == json::Kind::Int ? m->integer : 0;
}

}  // namespace

ServerRule parse_server_rule(const json::Value& listed) {
  ServerRule r;
  r.raw = listed;
  r.hosted = member(listed, "query") != nullptr;
  if (r.hosted) {
    const json::Value* id = member(listed, "id");
    // An id of 7 and one of "7" both become the text "7"; any other type leaves it empty.
    if (id && id->kind == json::Kind::Int)
      r.id = std::to_string(id->integer);
    else if (id && id->kind == json::Kind::String)
      r.id = id->text;
    r.name = text_of(listed, "name");
    r.position = int_of(listed, "pos");
    r.enabled = bool_of(listed, "enabled", true);
  } else {
    r.id = text_of(listed, "id");
    r.name = text_of(listed, "displayName");
    r.position = int_of(listed, "sequence");
    r.enabled = bool_of(listed, "isEnabled", true);
    r.read_only = bool_of(listed, "isReadOnly", false);
    r.has_error = bool_of(listed, "hasError", false);
  }
  return r;
}

ServerRule parse_server_rule_text(std::string_view listed) {
  auto parsed = json::parse(listed);
  // After a failed parse the record is a non-hosted one with an empty id, position 0 and enabled
  // true.
  return parse_server_rule(parsed.ok() ? *parsed : json::Value{});
}

json::Value enabled_body(const ServerRule& rule, bool on) {
  json::Value body = json::make_object();
  json::set_member(body, rule.hosted ? "enabled" : "isEnabled", json::make_bool(on));
  return body;
}

util::Result<json::Value> export_rule(const settings::Rule& rule, const store::Mailbox& mailbox,
                                      int64_t sequence, const std::vector<store::Folder>& folders,
                                      const std::vector<std::string>& tag_names) {
  // The archive folder is looked up for Graph rules only, and may be none.
  if (mailbox.kind == store::MailboxKind::Imap)
    return vnr_rules::export_rule(rule, mailbox.id, mailbox.display_name, sequence, tag_names);
  return to_graph_rule(rule, sequence, archive_folder_of(mailbox.id, folders));
}

util::Result<settings::Rule> import_server_rule(const ServerRule& rule, int64_t mailbox_id,
                                                const std::vector<store::Folder>& folders,
                                                const std::vector<std::string>& tag_names) {
  if (rule.hosted) return vnr_rules::import_rule(rule.id, rule.raw, mailbox_id, folders, tag_names);
  // Refused before any conversion is tried; hosted rules have already returned above.
  if (rule.read_only)
    return util::Error("This rule was made in a way Exchange won't let other apps edit.");
  return import_graph_rule(rule, mailbox_id, folders, tag_names);
}

}  // namespace server_rules
