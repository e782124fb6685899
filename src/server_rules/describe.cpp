/*
 * Turns rules into single lines of text. A server rule is read from its raw JSON: conditions and
 * exceptions share one predicate wording, actions have their own, and the three word lists are
 * joined as conditions, exceptions, arrow, actions. A hosted rule skips this and is worded by
 * vnr_rules. A local rule's action words come straight from its settings. Folder ids pass through
 * a label function given by the caller, and no state is kept between calls.
 */
#include "server_rules/describe.hpp"

#include "graph/recipients.hpp"
#include "server_rules/graph.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"
#include "vnr_rules/vnr_rules.hpp"

namespace server_rules {

namespace json = util::json;

namespace {

// The separator depends on whether `out` has text yet, not on the index, so empty parts at the
// front leave no stray separator: {"", "a"} gives "a".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

bool is_true(const json::Value& v) { return v.kind == json::Kind::Bool && v.boolean; }

// Items of another kind are dropped without a word, so an array of recipient objects gives an
// empty list.
std::vector<std::string> strings_of(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& item : v.items) {
    if (item.kind == json::Kind::String) out.push_back(item.text);
  }
  return out;
}

// A member adds words only when both its name and the kind of its value fit. Others are left out
// silently, unlike in describe_predicates, so an object with nothing but unlisted actions ends up
// as "no actions".
void describe_actions_object(const json::Value& actions, const FolderLabel& label,
                             std::vector<std::string>& words) {
  for (const auto* m : json::sorted_members(actions)) {
    const auto& [name, v] = *m;
    const bool nonempty_array = v.kind == json::Kind::Array && !v.items.empty();
    const bool is_string = v.kind == json::Kind::String;
    if (name == "assignCategories" && nonempty_array) {
      words.push_back("categorize " + join(strings_of(v), ", "));
    } else if (name == "copyToFolder" && is_string) {
      words.push_back("copy to " + label(v.text));
    } else if (name == "delete" && is_true(v)) {
      words.push_back("delete");
    } else if (name == "forwardAsAttachmentTo" && nonempty_array) {
      words.push_back("forward as attachment to " + join(graph::rule_recipient_addresses(v), "; "));
    } else if (name == "forwardTo" && nonempty_array) {
      words.push_back("forward to " + join(graph::rule_recipient_addresses(v), "; "));
    } else if (name == "markAsRead" && is_true(v)) {
      words.push_back("mark read");
    } else if (name == "markImportance" && is_string) {
      words.push_back("mark " + v.text + " importance");
    } else if (name == "moveToFolder" && is_string) {
      words.push_back("move to " + label(v.text));
    } else if (name == "permanentDelete" && is_true(v)) {
      words.push_back("permanently delete");
    } else if (name == "redirectTo" && nonempty_array) {
      words.push_back("redirect to " + join(graph::rule_recipient_addresses(v), "; "));
    } else if (name == "stopProcessingRules" && is_true(v)) {
      words.push_back("stop");
    }
  }
}

}  // namespace

// Recipient addresses are looked up only when the array holds no string at all; in a mixed array
// the strings win.
std::string predicate_values_text(const json::Value& value) {
  if (value.kind != json::Kind::Array) return {};
  std::vector<std::string> values = strings_of(value);
  if (values.empty()) values = graph::rule_recipient_addresses(value);
  std::vector<std::string> quoted;
  for (const auto& v : values) quoted.push_back("\"" + v + "\"");
  return join(quoted, " or ");
}

// Appends to `words` and leaves joining to the caller, because conditions are joined with "and"
// but exceptions with "or".
void describe_predicates(const json::Value& predicates, std::vector<std::string>& words) {
  static const struct {
    std::string_view member;
    std::string_view words;
  } kValueWords[] = {{"bodyContains", "body contains "},
                     {"bodyOrSubjectContains", "subject or body contains "},
                     {"categories", "category "},
                     {"fromAddresses", "from "},
                     {"headerContains", "headers contain "},
                     {"recipientContains", "recipient contains "},
                     {"senderContains", "sender contains "},
                     {"sentToAddresses", "sent to "},
                     {"subjectContains", "subject contains "}};
  static const struct {
    std::string_view member;
    std::string_view words;
  } kTrueWords[] = {{"hasAttachments", "has attachments"},
                    {"isAutomaticReply", "automatic replies"},
                    {"isMeetingRequest", "meeting requests"},
                    {"notSentToMe", "not sent to me"},
                    {"sentCcMe", "cc'd to me"},
                    {"sentOnlyToMe", "sent only to me"},
                    {"sentToMe", "sent to me"},
                    {"sentToOrCcMe", "sent or cc'd to me"}};
  for (const auto* m : json::sorted_members(predicates)) {
    const auto& [name, v] = *m;
    // A null, false or empty array sets no condition, so it must go before the fallback below,
    // which would otherwise print its bare name.
    if (is_passed_over(v)) continue;
    bool done = false;
    for (const auto& e : kValueWords) {
      if (e.member == name) {
        words.push_back(std::string(e.words) + predicate_values_text(v));
        done = true;
      }
    }
    // A listed flag whose value is neither true nor passed over gets no words here and falls
    // through to its member name.
    for (const auto& e : kTrueWords) {
      if (e.member == name && is_true(v)) {
        words.push_back(std::string(e.words));
        done = true;
      }
    }
    if (done) continue;
    if (v.kind == json::Kind::String && name == "importance") {
      words.push_back(v.text + " importance");
    } else if (v.kind == json::Kind::String && name == "messageActionFlag") {
      words.push_back("flagged " + v.text);
    } else if (v.kind == json::Kind::String && name == "sensitivity") {
      words.push_back(v.text + " sensitivity");
    } else if (name == "withinSizeRange") {
      words.push_back("within a size range");
    } else {
      // An unlisted member shows under its own name, so the line doesn't hide that the rule has a
      // further condition.
      words.push_back(name);
    }
  }
}

std::string describe_graph_rule_with_folders(const ServerRule& rule, const FolderLabel& label) {
  if (rule.hosted) return vnr_rules::describe_rule(rule.raw);
  // Gives null when the raw rule isn't an object, the member is absent or it is of another kind. A
  // malformed section then reads like a missing one.
  auto object = [&](std::string_view name) -> const json::Value* {
    const json::Value* m = rule.raw.kind == json::Kind::Object ? rule.raw.find(name) : nullptr;
    return m && m->kind == json::Kind::Object ? m : nullptr;
  };
  std::vector<std::string> conditions, exceptions, actions;
  if (const auto* c = object("conditions")) describe_predicates(*c, conditions);
  if (const auto* e = object("exceptions")) describe_predicates(*e, exceptions);
  if (const auto* a = object("actions")) describe_actions_object(*a, label, actions);
  // With subjectContains ["a"], an exception senderContains ["b"] and delete true, the line is:
  // subject contains "a", except sender contains "b" → delete.
  std::string out = conditions.empty() ? "all messages" : join(conditions, " and ");
  if (!exceptions.empty()) out += ", except " + join(exceptions, " or ");
  out += " → ";
  out += actions.empty() ? "no actions" : join(actions, ", ");
  return out;
}

std::string describe_graph_rule(const ServerRule& rule) {
  return describe_graph_rule_with_folders(rule, [](const std::string& id) { return id; });
}

// Loops because the suffix can be repeated: "Red category category" becomes "Red". The match is
// case-sensitive and includes the leading space, so a plain "category" stays.
std::string strip_category_suffix(std::string name) {
  constexpr std::string_view kSuffix = " category";
  while (name.size() >= kSuffix.size() &&
         std::string_view(name).substr(name.size() - kSuffix.size()) == kSuffix)
    name.resize(name.size() - kSuffix.size());
  return name;
}

// The order of the words is fixed by the code. The destination is a variant, so at most one of
// archive, delete and move appears, and staying in place adds nothing.
std::string describe_local_actions(const settings::Rule& rule, const FolderLabel& label) {
  using settings::Dest;
  const settings::Actions& a = rule.actions;
  std::vector<std::string> parts;
  if (std::holds_alternative<Dest::Archive>(a.dest.v)) parts.push_back("archive");
  if (std::holds_alternative<Dest::Delete>(a.dest.v)) parts.push_back("delete");
  if (const auto* move = std::get_if<Dest::Move>(&a.dest.v))
    parts.push_back("move to " + label(move->folder));
  if (a.mark_read) parts.push_back("mark read");
  if (a.flag) parts.push_back("flag");
  if (!a.category.empty()) parts.push_back("categorize " + strip_category_suffix(a.category));
  if (auto fwd = util::trim_white_space(a.forward_to); !fwd.empty())
    parts.push_back("forward to " + std::string(fwd));
  if (a.mute) parts.push_back("no notification");
  if (rule.stop) parts.push_back("stop");
  return parts.empty() ? "no actions" : join(parts, ", ");
}

}  // namespace server_rules
