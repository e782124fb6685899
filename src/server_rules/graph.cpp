/*
 * Converts rules both ways between the local query form and the Graph JSON of a server rule. Going
 * out, the query is parsed, its top-level AND is split, and the parts are sorted into conditions
 * and exceptions before the actions are added; what has no Graph form is refused with a message.
 * Coming in, predicates become query terms and actions become settings. The import then runs its
 * result through the outgoing conversion, so both directions must agree on the same member names
 * and refusals.
 */
#include "server_rules/graph.hpp"

#include <algorithm>
#include <array>

#include "graph/recipients.hpp"
#include "query/parse.hpp"
#include "query/quote.hpp"
#include "server_rules/describe.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"
#include "vnr_rules/vnr_rules.hpp"

namespace server_rules {

namespace json = util::json;
using query::IsKind;
using query::QueryExpr;
using Kind = QueryExpr::Kind;

namespace {

constexpr const char* kNoPositive =
    "Exchange rules need at least one positive condition (like from: or subject:).";
constexpr const char* kNoFlag =
    "Exchange rules can't flag messages. Untick \"Flag it\" or run this rule in Tamsivane.";
constexpr const char* kNoArchive = "This mailbox has no Archive folder.";
// This is spliced into the middle of cant_check's sentence, so it has no full stop of its own.
constexpr const char* kOrAcross =
    "OR across different fields (like from:a OR subject:b); OR only works within one field, e.g. "
    "(from:a OR from:b)";

// The names differ in their first letter, so a nonempty prefix fits at most one of them and
// expand_category_name can stop at the first match.
constexpr std::array<std::string_view, 6> kPresets{"Red category",    "Orange category",
                                                   "Yellow category", "Green category",
                                                   "Blue category",   "Purple category"};

util::Error cant_check(std::string_view what) {
  return util::Error("Exchange rules can't check " + std::string(what) +
                     ". Run this rule in Tamsivane instead, or simplify the conditions.");
}

std::string_view predicate_word(Predicate p) {
  switch (p) {
    case Predicate::Text:
      return "text";
    case Predicate::Sender:
      return "sender";
    case Predicate::Recipient:
      return "recipient";
    case Predicate::Subject:
      return "subject";
    case Predicate::Body:
      return "body";
    case Predicate::Category:
      return "category";
  }
  return "";
}

// What stands in the "can't check" sentence for a node with no Graph form.
std::string_view unsupported_text(const QueryExpr& e) {
  // Reached after predicate_of has turned the node down. An Or therefore mixes fields or holds
  // something other than text, and an And comes from a negated group such as -(from:a subject:b).
  switch (e.kind) {
    case Kind::Or:
      return kOrAcross;
    case Kind::And:
    case Kind::Not:
      return "this combination of AND/NOT";
    case Kind::Is:
      switch (e.is) {
        case IsKind::Unread:
        case IsKind::Read:
          return "read/unread state";
        case IsKind::Flagged:
        case IsKind::Unflagged:
        case IsKind::Complete:
          return "flags";
        // Conditions that work unnegated can still end here: the negation of "no attachment" has
        // no branch in to_graph_rule.
        default:
          return "this condition";
      }
    case Kind::Age:
    case Kind::Date:
      return "dates";
    case Kind::InMailbox:
      return "mailbox: (a server rule only sees its own mailbox)";
    // A plain folder:inbox is accepted before this point, but its negation does get this text.
    case Kind::InFolder:
      return "folder: (server rules only see the Inbox)";
    case Kind::Text:
      break;
  }
  return "this condition";
}

json::Value string_array(const std::vector<std::string>& values) {
  std::vector<json::Value> items;
  for (const auto& v : values) items.push_back(json::make_string(v));
  return json::make_array(std::move(items));
}

// Forward addresses: split at ";" and ",", the address alone from
// "Name <address>".
std::vector<std::string> forward_addresses(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& entry : util::split_trimmed(text, ";,")) {
    std::string_view piece = entry;
    // The last "<" counts, so one inside the display name does no harm: "A <x <a>" gives "a".
    if (size_t lt = piece.rfind('<'); lt != std::string_view::npos) {
      piece = piece.substr(lt + 1);
      while (!piece.empty() && piece.back() == '>') piece.remove_suffix(1);
      piece = util::trim_white_space(piece);
    }
    // An entry such as "Ann <>" has nothing left by now and is dropped, so it can't become a
    // recipient without an address.
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

// A predicate array's values: its strings, else its recipients' addresses.
std::vector<std::string> array_values(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& item : v.items) {
    if (item.kind == json::Kind::String) out.push_back(item.text);
  }
  if (out.empty()) out = graph::rule_recipient_addresses(v);
  return out;
}

}  // namespace

// The common test for a member that is present but sets nothing, used for wording as well as
// import. A zero, an empty string or an empty object doesn't count as passed over.
bool is_passed_over(const json::Value& v) {
  return v.kind == json::Kind::Null || (v.kind == json::Kind::Bool && !v.boolean) ||
         (v.kind == json::Kind::Array && v.items.empty());
}

// add_predicate_values writes under these names and to_graph_rule looks for duplicates under them.
// The table in predicates_to_terms has to know the same names, or a rule written here couldn't be
// imported again.
std::string_view predicate_member(Predicate p) {
  switch (p) {
    case Predicate::Text:
      return "bodyOrSubjectContains";
    case Predicate::Sender:
      return "senderContains";
    case Predicate::Recipient:
      return "recipientContains";
    case Predicate::Subject:
      return "subjectContains";
    case Predicate::Body:
      return "bodyContains";
    case Predicate::Category:
      return "categories";
  }
  return "";
}

namespace {

// Reduces a node to one predicate with its list of values, or nothing. A text node gives a single
// value; an Or gives the values of its children in order if they all share one predicate. So
// (from:a OR from:b) is Sender with "a" and "b", while (from:a OR subject:b) has no result.
std::optional<std::pair<Predicate, std::vector<std::string>>> predicate_at(const QueryExpr& node,
                                                                           int depth) {
  // Bounds the recursion through nested Ors; a deeper tree counts as having no predicate and is
  // refused by the caller.
  if (depth > query::kMaxDepth) return std::nullopt;
  if (node.kind == Kind::Text) {
    Predicate p = Predicate::Text;
    switch (node.field) {
      case query::TextField::Any:
        p = Predicate::Text;
        break;
      case query::TextField::From:
        p = Predicate::Sender;
        break;
      case query::TextField::To:
      // To and Cc share one predicate, so to:a OR cc:b is accepted as a single recipient
      // condition, and an import brings both back as to: terms.
      case query::TextField::Cc:
        p = Predicate::Recipient;
        break;
      case query::TextField::Subject:
        p = Predicate::Subject;
        break;
      case query::TextField::Body:
        p = Predicate::Body;
        break;
      case query::TextField::Category:
        p = Predicate::Category;
        break;
    }
    return std::make_pair(p, std::vector<std::string>{node.text});
  }
  if (node.kind != Kind::Or || node.children.empty()) return std::nullopt;
  std::optional<Predicate> kind;
  std::vector<std::string> values;
  for (const auto& child : node.children) {
    auto got = predicate_at(child, depth + 1);
    if (!got || (kind && *kind != got->first)) return std::nullopt;
    kind = got->first;
    values.insert(values.end(), got->second.begin(), got->second.end());
  }
  // `kind` is set here: the list of children was checked not to be empty, and a child that passes
  // the test in the loop sets it.
  return std::make_pair(*kind, std::move(values));
}

}  // namespace

std::optional<std::pair<Predicate, std::vector<std::string>>> predicate_of(const QueryExpr& node) {
  return predicate_at(node, 0);
}

// Matches a prefix regardless of case: "red" and "Red cat" both become "Red category". A name that
// begins no preset, like "Work", is returned as written.
std::string expand_category_name(std::string_view value) {
  const std::string lower = util::to_lower(value);
  for (auto preset : kPresets) {
    if (util::to_lower(preset).rfind(lower, 0) == 0) return std::string(preset);
  }
  return std::string(value);
}

// Values for a member that is already there are appended to its array. Exceptions rely on this:
// -from:a -from:b becomes one senderContains ["a", "b"], and a match on either value exempts the
// message. For conditions the same merge would turn AND into OR, so to_graph_rule refuses the
// second one before calling.
void add_predicate_values(json::Value& predicates, Predicate p,
                          const std::vector<std::string>& values) {
  std::vector<std::string> expanded = values;
  if (p == Predicate::Category) {
    for (auto& v : expanded) v = expand_category_name(v);
  }
  json::Value* existing = json::find_member(predicates, predicate_member(p));
  if (existing && existing->kind == json::Kind::Array) {
    for (const auto& v : expanded) existing->items.push_back(json::make_string(v));
    return;
  }
  json::set_member(predicates, predicate_member(p), string_array(expanded));
}

// Builds the whole rule object or returns the first refusal met: query first, then flag and mute,
// then the archive folder, then missing actions. The query from:a -subject:b gives conditions
// senderContains ["a"] and exceptions subjectContains ["b"].
util::Result<json::Value> to_graph_rule(const settings::Rule& rule, int64_t sequence,
                                        const std::optional<std::string>& archive_folder) {
  using settings::Dest;
  TV_ASSIGN(auto parsed, query::parse(rule.query));
  if (!parsed) return util::Error(vnr_rules::kRefuseNoCondition);

  // These pointers refer into `parsed`, which must stay alive and unchanged until the loop below
  // is done.
  std::vector<const QueryExpr*> conjuncts;
  if (parsed->kind == Kind::And) {
    for (const auto& c : parsed->children) conjuncts.push_back(&c);
  } else {
    conjuncts.push_back(&*parsed);
  }

  json::Value conditions = json::make_object();
  json::Value exceptions = json::make_object();
  for (const QueryExpr* c : conjuncts) {
    // A negated part becomes an exception without its "-". A negated OR fits as well: -(from:a OR
    // from:b) means neither, just as an exception with two values does.
    if (c->kind == Kind::Not) {
      const QueryExpr& inner = c->children.front();
      if (inner.kind == Kind::Is && inner.is == IsKind::Important) {
        json::set_member(exceptions, "importance", json::make_string("high"));
      } else if (inner.kind == Kind::Is && inner.is == IsKind::Low) {
        json::set_member(exceptions, "importance", json::make_string("low"));
      } else if (inner.kind == Kind::Is && inner.is == IsKind::HasAttachment) {
        json::set_member(exceptions, "hasAttachments", json::make_bool(true));
      } else if (auto p = predicate_of(inner)) {
        add_predicate_values(exceptions, p->first, p->second);
      } else {
        return cant_check(unsupported_text(inner));
      }
      continue;
    }
    if (c->kind == Kind::Is && c->is == IsKind::Important) {
      json::set_member(conditions, "importance", json::make_string("high"));
      continue;
    }
    if (c->kind == Kind::Is && c->is == IsKind::Low) {
      json::set_member(conditions, "importance", json::make_string("low"));
      continue;
    }
    if (c->kind == Kind::Is && c->is == IsKind::HasAttachment) {
      json::set_member(conditions, "hasAttachments", json::make_bool(true));
      continue;
    }
    // "No attachment" is written as the exception "has attachments". It adds nothing to the
    // conditions, so on its own it still fails the check for a positive condition below.
    if (c->kind == Kind::Is && c->is == IsKind::NoAttachment) {
      json::set_member(exceptions, "hasAttachments", json::make_bool(true));
      continue;
    }
    // Adds no member, since the Inbox is what a server rule sees anyway. A query with nothing but
    // folder:inbox is therefore refused for having no positive condition.
    if (c->kind == Kind::InFolder && util::ascii_lower(c->text) == "inbox") continue;
    if (auto p = predicate_of(*c)) {
      // Values in one array mean "any of", so subject:a subject:b would match too much if merged.
      // The test is on the member, which means to:a cc:b is refused as well. An OR within one
      // field arrives as a single part and passes.
      if (json::find_member(conditions, predicate_member(p->first)))
        return util::Error("Exchange rules can't require two different " +
                           std::string(predicate_word(p->first)) +
                           " values at once (values in one condition mean \"any of\"). Use OR, "
                           "or run this rule in Tamsivane.");
      add_predicate_values(conditions, p->first, p->second);
      continue;
    }
    return cant_check(unsupported_text(*c));
  }
  if (conditions.members.empty()) return util::Error(kNoPositive);
  const settings::Actions& a = rule.actions;
  if (a.flag) return util::Error(kNoFlag);
  const bool stays = std::holds_alternative<Dest::Stay>(a.dest.v);
  // Muting has no member of its own in the JSON. It is accepted if the message is also marked read
  // or leaves the Inbox; a category or a forward doesn't lift this refusal.
  if (a.mute && !a.mark_read && stays) return util::Error(vnr_rules::kRefuseMuteAlone);

  json::Value actions = json::make_object();
  if (const auto* move = std::get_if<Dest::Move>(&a.dest.v))
    json::set_member(actions, "moveToFolder", json::make_string(move->folder));
  // Archiving is written as a move to the folder id the caller passes in, so without that id there
  // is nothing to write and the rule is refused.
  if (std::holds_alternative<Dest::Archive>(a.dest.v)) {
    if (!archive_folder) return util::Error(kNoArchive);
    json::set_member(actions, "moveToFolder", json::make_string(*archive_folder));
  }
  if (std::holds_alternative<Dest::Delete>(a.dest.v))
    json::set_member(actions, "delete", json::make_bool(true));
  if (a.mark_read) json::set_member(actions, "markAsRead", json::make_bool(true));
  // The category goes in as stored; expand_category_name is applied to query values, not here.
  if (!a.category.empty())
    json::set_member(actions, "assignCategories", string_array({a.category}));
  if (auto addresses = forward_addresses(a.forward_to); !addresses.empty()) {
    std::vector<json::Value> to;
    // A recipient is nested one level deep: {"emailAddress": {"address": "a"}}.
    for (const auto& address : addresses) {
      json::Value email = json::make_object();
      json::set_member(email, "address", json::make_string(address));
      json::Value recipient = json::make_object();
      json::set_member(recipient, "emailAddress", std::move(email));
      to.push_back(std::move(recipient));
    }
    json::set_member(actions, "forwardTo", json::make_array(std::move(to)));
  }
  // Must be taken before "stop" is added. Stopping alone doesn't count as an action, and testing
  // afterwards would let such a rule through.
  const bool any_action = !actions.members.empty();
  if (rule.stop) json::set_member(actions, "stopProcessingRules", json::make_bool(true));
  if (!any_action) return util::Error(vnr_rules::kRefuseNoAction);

  json::Value out = json::make_object();
  json::set_member(out, "displayName", json::make_string(rule.name));
  // Positions below 1 are raised to 1, so 0 and -3 both give 1.
  json::set_member(out, "sequence", json::make_int(std::max<int64_t>(1, sequence)));
  json::set_member(out, "isEnabled", json::make_bool(rule.enabled));
  json::set_member(out, "conditions", std::move(conditions));
  json::set_member(out, "exceptions", std::move(exceptions));
  json::set_member(out, "actions", std::move(actions));
  return out;
}

// Double quotes inside the value are removed first, so a"b becomes ab and can't end the quoting
// early. A value with nothing left is returned empty, without quotes.
std::string quote_query_value(std::string_view value, bool free_text) {
  std::string v;
  for (char c : value) {
    if (c != '"') v += c;
  }
  if (v.empty()) return v;
  bool quote = query::value_needs_quotes(v, free_text);
  // These characters can act as query syntax, such as grouping, a field prefix or negation.
  // Quoting keeps a value like "re: x" a plain text.
  for (char c : v) {
    if (c == '(' || c == ')' || c == ':' || c == '|' || c == '-') quote = true;
  }
  return quote ? query::quote_value(v, free_text) : v;
}

std::string not_exact_reason(std::string_view refusal) {
  return "It can't be represented exactly: " + std::string(refusal);
}

// Returns one term per member that sets something, or nothing as soon as one can't be translated,
// so the caller refuses the whole rule instead of losing a condition. As exceptions,
// senderContains ["a", "b"] gives -(from:a OR from:b).
std::optional<std::vector<std::string>> predicates_to_terms(const json::Value& predicates,
                                                            bool exceptions) {
  static const struct {
    std::string_view member;
    std::string_view prefix;
  } kArrays[] = {{"bodyContains", "body:"},    {"bodyOrSubjectContains", ""},
                 {"categories", "category:"},  {"fromAddresses", "from:"},
                 {"senderContains", "from:"},  {"sentToAddresses", "to:"},
                 {"recipientContains", "to:"}, {"subjectContains", "subject:"}};
  const std::string negate = exceptions ? "-" : "";
  std::vector<std::string> terms;
  for (const auto* m : json::sorted_members(predicates)) {
    const std::string& name = m->first;
    const json::Value& value = m->second;
    // Comes before the name is looked up, so an unknown member that is null, false or an empty
    // array doesn't block the import.
    if (is_passed_over(value)) continue;
    if (name == "importance") {
      if (value.kind != json::Kind::String) return std::nullopt;
      if (value.text == "high") terms.push_back(negate + "is:important");
      if (value.text == "low") terms.push_back(negate + "importance:low");
      continue;
    }
    if (name == "hasAttachments") {
      terms.push_back(negate + "has:attachment");
      continue;
    }
    // Two members can share a prefix. Conditions with both fromAddresses and senderContains give
    // two from: terms, which the closing check in import_graph_rule then refuses.
    const auto* entry = std::find_if(std::begin(kArrays), std::end(kArrays),
                                     [&](const auto& e) { return e.member == name; });
    if (entry == std::end(kArrays) || value.kind != json::Kind::Array) return std::nullopt;
    std::vector<std::string> values = array_values(value);
    // Values we can't read would silently widen the rule.
    if (values.empty()) return std::nullopt;
    std::vector<std::string> parts;
    for (auto& v : values) {
      // "Red category" is shortened to category:Red; for the presets, expand_category_name
      // restores the full name on the way out.
      if (name == "categories") v = strip_category_suffix(std::move(v));
      parts.push_back(std::string(entry->prefix) + quote_query_value(v, entry->prefix.empty()));
    }
    std::string term;
    if (parts.size() == 1) {
      term = parts.front();
    } else {
      // The brackets keep the OR together, so that neighbouring terms and the leading "-" apply to
      // the whole group.
      for (const auto& p : parts) term += (term.empty() ? "(" : " OR ") + p;
      term += ")";
    }
    terms.push_back(negate + term);
  }
  return terms;
}

// The mailbox is compared too, because the list may hold archive folders of several mailboxes. The
// first match wins, and no result makes to_graph_rule refuse an archiving rule.
std::optional<std::string> archive_folder_of(int64_t mailbox_id,
                                             const std::vector<store::Folder>& folders) {
  for (const auto& f : folders) {
    if (f.mailbox_id == mailbox_id && f.well_known == "archive") return f.id;
  }
  return std::nullopt;
}

// Works in three stages: predicates into query terms, actions into settings, then a trial
// conversion back. A failure at any stage returns an error and no partial rule.
util::Result<settings::Rule> import_graph_rule(const ServerRule& server, int64_t mailbox_id,
                                               const std::vector<store::Folder>& folders,
                                               const std::vector<std::string>&) {
  using settings::Dest;
  // object_member returns a reference to this when a section is missing, so it has to outlive the
  // calls below.
  const json::Value empty = json::make_object();
  auto object_member = [&](std::string_view name) -> const json::Value& {
    const json::Value* m = server.raw.kind == json::Kind::Object ? server.raw.find(name) : nullptr;
    return m && m->kind == json::Kind::Object ? *m : empty;
  };
  auto conditions = predicates_to_terms(object_member("conditions"), false);
  if (!conditions) return util::Error("It uses conditions Tamsivane doesn't have.");
  auto exceptions = predicates_to_terms(object_member("exceptions"), true);
  if (!exceptions) return util::Error("It uses exceptions Tamsivane doesn't have.");
  std::vector<std::string> terms = std::move(*conditions);
  terms.insert(terms.end(), exceptions->begin(), exceptions->end());
  if (terms.empty()) return util::Error("It has no conditions.");

  settings::Rule rule;
  settings::Actions& a = rule.actions;
  for (const auto* m : json::sorted_members(object_member("actions"))) {
    const std::string& name = m->first;
    const json::Value& value = m->second;
    if (is_passed_over(value)) continue;
    const bool is_true = value.kind == json::Kind::Bool && value.boolean;
    auto unsupported = [&] {
      return util::Error("It uses an action Tamsivane doesn't have (" + name + ").");
    };
    if (name == "delete" && is_true) {
      a.dest.v = Dest::Delete{};
    } else if (name == "markAsRead" && is_true) {
      a.mark_read = true;
    } else if (name == "stopProcessingRules" && is_true) {
      rule.stop = true;
    } else if (name == "moveToFolder" && value.kind == json::Kind::String) {
      // The archive and deleted items folders become their own destinations instead of a move to a
      // fixed id. An id that isn't in the list is kept as a move to that id.
      auto f = std::find_if(folders.begin(), folders.end(),
                            [&](const store::Folder& f) { return f.id == value.text; });
      if (f != folders.end() && f->well_known == "archive")
        a.dest.v = Dest::Archive{};
      else if (f != folders.end() && f->well_known == "deleteditems")
        a.dest.v = Dest::Delete{};
      else
        a.dest.v = Dest::Move{value.text};
    } else if (name == "forwardTo" && value.kind == json::Kind::Array) {
      auto addresses = graph::rule_recipient_addresses(value);
      // Without a readable address the forward would vanish from the imported rule, so the rule is
      // refused instead.
      if (addresses.empty()) return unsupported();
      // Joined with "; ", one of the separators forward_addresses splits at when the rule is
      // written again.
      for (const auto& address : addresses)
        a.forward_to += (a.forward_to.empty() ? "" : "; ") + address;
    } else if (name == "assignCategories" && value.kind == json::Kind::Array &&
               value.items.size() == 1 && value.items.front().kind == json::Kind::String) {
      // The settings hold a single category, so an array of two doesn't reach this branch and is
      // refused below.
      a.category = value.items.front().text;
    } else {
      // Known actions with an unexpected value land here too, such as markAsRead holding a string.
      return unsupported();
    }
  }

  rule.name = server.name;
  rule.enabled = server.enabled;
  // The space between terms means AND, which to_graph_rule splits again: "from:a" and "-subject:b"
  // become from:a -subject:b.
  for (const auto& t : terms) rule.query += (rule.query.empty() ? "" : " ") + t;
  rule.server = true;
  rule.server_id = server.id;

  // Needs the finished query and actions, so it runs last. The JSON it builds is dropped; what
  // counts is whether it is refused. A server rule with exceptions but no conditions gets this far
  // and fails here for lack of a positive condition.
  auto check = to_graph_rule(rule, server.position, archive_folder_of(mailbox_id, folders));
  if (!check.ok()) return util::Error(not_exact_reason(check.error().message()));
  return rule;
}

}  // namespace server_rules
