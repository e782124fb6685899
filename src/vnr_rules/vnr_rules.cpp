/*
 * Converts rules between the local settings::Rule form and the JSON objects of a rules service.
 * Going out, export_rule has server_query parse the query text, drop a top-level folder:inbox and
 * rebuild the rest from the parsed tree through query_text_at, then lists the actions. Coming in,
 * import_rule maps the actions back and ends with a trial export_rule, so a rule that can't be
 * sent out is refused on the way in as well. The describe functions only put raw JSON into words
 * and don't check whether a rule can be imported. Nothing here keeps state between calls.
 */
#include "vnr_rules/vnr_rules.hpp"

#include <time.h>

#include "imap/ids.hpp"
#include "query/parse.hpp"
#include "query/quote.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace vnr_rules {

namespace json = util::json;
using query::QueryExpr;

namespace {

constexpr const char* kMailboxTerm =
    "Vintrelay rules can't check mailbox: (a server rule only sees its own mailbox).";
constexpr const char* kFolderTerm =
    "Vintrelay rules only see the Inbox, so folder: can only be folder:inbox.";
constexpr const char* kOnlyInbox =
    "Vintrelay rules need at least one condition besides folder:inbox.";
constexpr const char* kForward =
    "Vintrelay rules can't forward mail yet. Untick \"Forward to\" or run this rule in Tamsivane.";

// The text of a group holds separators, so callers put it in parentheses when it stands beside
// other terms: "x" next to "a OR b" has to become "x (a OR b)" to keep its grouping.
bool is_group(const QueryExpr& e) {
  return e.kind == QueryExpr::Kind::And || e.kind == QueryExpr::Kind::Or;
}

std::string_view field_prefix(query::TextField f) {
  switch (f) {
    case query::TextField::Any:
      return "";
    case query::TextField::From:
      return "from:";
    case query::TextField::To:
      return "to:";
    case query::TextField::Cc:
      return "cc:";
    case query::TextField::Subject:
      return "subject:";
    case query::TextField::Body:
      return "body:";
    case query::TextField::Category:
      return "category:";
  }
  return "";
}

std::string_view is_text(query::IsKind k) {
  switch (k) {
    case query::IsKind::Unread:
      return "is:unread";
    case query::IsKind::Read:
      return "is:read";
    case query::IsKind::Flagged:
      return "is:flagged";
    case query::IsKind::Unflagged:
      return "is:unflagged";
    case query::IsKind::Complete:
      return "is:complete";
    case query::IsKind::Important:
      return "is:important";
    case query::IsKind::Low:
      return "is:low";
    case query::IsKind::HasAttachment:
      return "has:attachment";
    case query::IsKind::NoAttachment:
      return "-has:attachment";
  }
  return "";
}

// A category value names the user's tag of that name when there is one.
std::string category_value(const std::string& value, const std::vector<std::string>& tags) {
  // Whole names are tried before prefixes, so with tags "Workshop" and "Work" the value "work"
  // gives "Work", while "wor" gives "Workshop", the first in list order. Only the tag is
  // lowercased here, so value has to arrive in lower case to match.
  for (const auto& t : tags) {
    if (util::to_lower(t) == value) return t;
  }
  for (const auto& t : tags) {
    if (util::to_lower(t).rfind(value, 0) == 0) return t;
  }
  return value;
}

std::string term_text(const QueryExpr& e, const std::vector<std::string>& tags) {
  std::string value = e.field == query::TextField::Category ? category_value(e.text, tags) : e.text;
  // Quote marks are removed before the choice to quote, so a value made only of them counts as
  // empty and is written as a quoted empty value.
  std::erase(value, '"');
  const bool free_text = e.field == query::TextField::Any;
  // Quotes are needed wherever the bare value would read as syntax: a leading "-" as negation, OR
  // and NOT as operators, and the characters checked below as field, group or alternative marks. A
  // term the user quoted stays quoted.
  bool quote = e.quoted || value.empty() || value.front() == '-' || value == "OR" ||
               value == "NOT" || query::value_needs_quotes(value, free_text);
  for (char c : value) {
    if (c == ':' || c == '(' || c == ')' || c == '|') quote = true;
  }
  return std::string(field_prefix(e.field)) +
         (quote ? query::quote_value(value, free_text) : value);
}

std::string age_text(const QueryExpr& e) {
  std::string out = e.newer_or_after ? "newer_than:" : "older_than:";
  // Whole days are preferred: 172800 seconds gives "2d" and 90000 gives "25h". Hours are rounded
  // down but kept at 1 or more, so 1800 seconds gives "1h" and not "0h".
  if (e.seconds % 86400 == 0) return out + std::to_string(e.seconds / 86400) + "d";
  const int64_t hours = std::max<int64_t>(1, e.seconds / 3600);
  return out + std::to_string(hours) + "h";
}

std::string date_text(const QueryExpr& e) {
  std::string out = e.newer_or_after ? "after:" : "before:";
  // The instant becomes a calendar day in the time zone of the running process, so the same query
  // can give a different date on a machine set to another zone.
  const time_t t = static_cast<time_t>(e.seconds);
  struct tm local {};
  char buf[32];
  if (localtime_r(&t, &local) && strftime(buf, sizeof buf, "%Y-%m-%d", &local) > 0) out += buf;
  return out;
}

// Declared ahead because it and join_members call each other, one level deeper for each nested
// node.
util::Result<std::string> query_text_at(const QueryExpr& e, const std::vector<std::string>& tags,
                                        int depth);

// Members of a group, each group member in parentheses.
util::Result<std::string> join_members(const QueryExpr& e, std::string_view sep,
                                       const std::vector<std::string>& tags, int depth) {
  std::string out;
  for (const auto& child : e.children) {
    TV_ASSIGN(std::string text, query_text_at(child, tags, depth + 1));
    if (!out.empty()) out += sep;
    out += is_group(child) ? "(" + text + ")" : text;
  }
  return out;
}

util::Result<std::string> query_text_at(const QueryExpr& e, const std::vector<std::string>& tags,
                                        int depth) {
  // Bounds the recursion, so a deeply nested query ends in an error message instead of using up
  // the stack.
  if (depth > query::kMaxDepth) return util::Error(query::kTooDeep);
  switch (e.kind) {
    case QueryExpr::Kind::And:
      return join_members(e, " ", tags, depth);
    case QueryExpr::Kind::Or:
      return join_members(e, " OR ", tags, depth);
    case QueryExpr::Kind::Not: {
      // A Not node must have a child, since front() on an empty list is undefined.
      const QueryExpr& inner = e.children.front();
      TV_ASSIGN(std::string text, query_text_at(inner, tags, depth + 1));
      // "-" before the no-attachment term's own "-" would read as a word.
      const bool dash =
          inner.kind == QueryExpr::Kind::Text ||
          (inner.kind == QueryExpr::Kind::Is && inner.is != query::IsKind::NoAttachment) ||
          inner.kind == QueryExpr::Kind::Age || inner.kind == QueryExpr::Kind::Date;
      // A single term takes the short form, "-from:ann". Groups and nested negations need the long
      // one: "NOT (a b)" negates both members, where "-a b" would negate only the first.
      return dash ? "-" + text : "NOT (" + text + ")";
    }
    case QueryExpr::Kind::Text:
      return term_text(e, tags);
    case QueryExpr::Kind::Is:
      return std::string(is_text(e.is));
    case QueryExpr::Kind::Age:
      return age_text(e);
    case QueryExpr::Kind::Date:
      return date_text(e);
    case QueryExpr::Kind::InMailbox:
      return util::Error(kMailboxTerm);
    case QueryExpr::Kind::InFolder:
      return util::Error(kFolderTerm);
  }
  return std::string();
}

json::Value action(std::string_view type) {
  json::Value a = json::make_object();
  json::set_member(a, "type", json::make_string(type));
  return a;
}

// Gives null for anything that isn't an object, so callers can look inside list items without
// checking their kind first. The pointer leads into v and is valid only while v is unchanged.
const json::Value* member(const json::Value& v, std::string_view name) {
  return v.kind == json::Kind::Object ? v.find(name) : nullptr;
}

// A missing member and one of another kind both read as empty text. An action item without a type
// therefore reaches import_rule as type "" and is refused there as unknown.
std::string string_member(const json::Value& v, std::string_view name) {
  const json::Value* m = member(v, name);
  return m && m->kind == json::Kind::String ? m->text : std::string();
}

// The keyword a Vintrelay client makes from a tag value; when it equals ours,
// both sides store the tag the same way.
std::string their_keyword(std::string_view value) {
  std::string_view trimmed = util::trim_white_space(value);
  std::string out;
  // A run of other characters becomes one "_", written only once another kept character follows,
  // so none appears at either end: "Web  Shop!" gives "$Tag_Web_Shop". Bytes of non-ASCII letters
  // count as gaps too, so "Café" gives "$Tag_Caf".
  bool gap = false;
  for (char c : trimmed) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) {
      if (gap) out += '_';
      gap = false;
      out += c;
    } else if (!out.empty()) {
      gap = true;
    }
  }
  // The limit of 40 covers the part after "$Tag_" only. A value with no ASCII letter or digit
  // falls back to "tag".
  if (out.size() > 40) out.resize(40);
  if (out.empty()) out = "tag";
  return "$Tag_" + out;
}

}  // namespace

util::Result<std::string> query_text(const QueryExpr& node, const std::vector<std::string>& tags) {
  return query_text_at(node, tags, 0);
}

util::Result<std::string> server_query(std::string_view text,
                                       const std::vector<std::string>& tags) {
  TV_ASSIGN(auto parsed, query::parse(text));
  if (!parsed) return util::Error(kRefuseNoCondition);
  std::vector<const QueryExpr*> conjuncts;
  // A query without a top-level And is handled as a list of one, so the loop below serves both
  // shapes.
  if (parsed->kind == QueryExpr::Kind::And) {
    for (const auto& c : parsed->children) conjuncts.push_back(&c);
  } else {
    conjuncts.push_back(&*parsed);
  }
  std::string out;
  for (const QueryExpr* c : conjuncts) {
    // folder:inbox is dropped only as a top-level condition: "folder:inbox from:ann" becomes
    // "from:ann". Inside an OR or a negation, dropping it would change what matches, so there it
    // reaches query_text_at and is refused.
    if (c->kind == QueryExpr::Kind::InFolder && util::ascii_lower(c->text) == "inbox") continue;
    TV_ASSIGN(std::string t, query_text(*c, tags));
    if (!out.empty()) out += ' ';
    out += is_group(*c) ? "(" + t + ")" : t;
  }
  // Empty here means each condition was folder:inbox.
  if (out.empty()) return util::Error(kOnlyInbox);
  return out;
}

util::Result<json::Value> export_rule(const settings::Rule& rule, int64_t mailbox_id,
                                      std::string_view mailbox_name, int64_t sequence,
                                      const std::vector<std::string>& tags) {
  using settings::Dest;
  TV_ASSIGN(std::string q, server_query(rule.query, tags));
  const settings::Actions& a = rule.actions;
  // Refusals come before any JSON is built, so the caller gets either a whole rule object or one
  // message.
  if (!util::trim_white_space(a.forward_to).empty()) return util::Error(kForward);
  const bool stays = std::holds_alternative<Dest::Stay>(a.dest.v);
  // Mute has no action of its own in the output. It is accepted only beside mark_read or a
  // destination other than Stay; a flag or a tag isn't enough.
  if (a.mute && !a.mark_read && stays) return util::Error(kRefuseMuteAlone);

  std::vector<json::Value> actions;
  if (a.mark_read) actions.push_back(action("read"));
  if (a.flag) actions.push_back(action("flag"));
  if (!a.category.empty()) {
    json::Value tag = action("tag");
    json::set_member(tag, "value", json::make_string(a.category));
    json::set_member(tag, "keyword", json::make_string(imap::tag_to_keyword(a.category)));
    actions.push_back(std::move(tag));
  }
  // Checked before the destination and stop are added: a destination other than Stay is enough by
  // itself, but a rule that would only stop is refused.
  if (stays && actions.empty()) return util::Error(kRefuseNoAction);
  if (std::holds_alternative<Dest::Archive>(a.dest.v)) actions.push_back(action("archive"));
  if (std::holds_alternative<Dest::Delete>(a.dest.v)) actions.push_back(action("delete"));
  if (const auto* move = std::get_if<Dest::Move>(&a.dest.v)) {
    // The folder id carries its mailbox. The service gets only the folder's name, which means
    // nothing in another mailbox, so a move across mailboxes is refused.
    auto split = imap::split_folder_id(move->folder);
    if (!split || split->mailbox_id != mailbox_id)
      return util::Error("Vintrelay rules can only move mail within " + std::string(mailbox_name) +
                         ".");
    json::Value m = action("move");
    json::set_member(m, "value", json::make_string(split->name));
    actions.push_back(std::move(m));
  }
  if (rule.stop) actions.push_back(action("stop"));

  json::Value out = json::make_object();
  json::set_member(out, "name", json::make_string(rule.name));
  json::set_member(out, "query", json::make_string(q));
  json::set_member(out, "actions", json::make_array(std::move(actions)));
  json::set_member(out, "enabled", json::make_bool(rule.enabled));
  json::set_member(out, "pos", json::make_int(std::max<int64_t>(0, sequence)));
  return out;
}

// Each listed action must have a local counterpart, or the whole rule is refused; a partial copy
// would act differently from the one on the server.
util::Result<settings::Rule> import_rule(const std::string& server_id, const json::Value& raw,
                                         int64_t mailbox_id,
                                         const std::vector<store::Folder>& folders,
                                         const std::vector<std::string>& tags) {
  using settings::Dest;
  const std::string q = string_member(raw, "query");
  auto parsed = query::parse(q);
  if (!parsed.ok())
    return util::Error("Tamsivane doesn't understand its conditions (" + parsed.error().message() +
                       ").");
  if (!*parsed) return util::Error("It has no conditions.");

  settings::Rule rule;
  settings::Actions& a = rule.actions;
  const json::Value* list = member(raw, "actions");
  if (list && list->kind == json::Kind::Array) {
    for (const auto& item : list->items) {
      const std::string type = string_member(item, "type");
      const std::string value = string_member(item, "value");
      if (type == "tag") {
        const json::Value* kw = member(item, "keyword");
        std::optional<std::string> name;
        // A readable keyword decides the tag. The value is used only when both sides would derive
        // the same keyword from it, since otherwise the two programs would mark the same tag
        // differently.
        if (kw && kw->kind == json::Kind::String) name = imap::keyword_to_tag(kw->text);
        if (name) {
          a.category = *name;
        } else if (their_keyword(value) == imap::tag_to_keyword(value)) {
          a.category = value;
        } else {
          return util::Error("It tags mail \"" + value +
                             "\", which Vintrelay Mail and Tamsivane store differently.");
        }
      } else if (type == "read") {
        a.mark_read = true;
      } else if (type == "flag") {
        a.flag = true;
      } else if (type == "stop") {
        rule.stop = true;
      } else if (type == "move") {
        const store::Folder* found = nullptr;
        for (const auto& f : folders) {
          // Folder names can repeat across mailboxes, so only those of the rule's own mailbox are
          // compared, ignoring ASCII case.
          if (f.mailbox_id != mailbox_id) continue;
          auto split = imap::split_folder_id(f.id);
          if (split && util::ascii_iequals(split->name, value)) {
            found = &f;
            break;
          }
        }
        if (!found)
          return util::Error("It moves mail to \"" + value +
                             "\", a folder Tamsivane hasn't synced.");
        // A move to one of these two folders becomes the matching local destination, so exporting
        // the rule again writes "archive" or "delete" instead of "move".
        if (found->well_known == "archive")
          a.dest.v = Dest::Archive{};
        else if (found->well_known == "deleteditems")
          a.dest.v = Dest::Delete{};
        else
          a.dest.v = Dest::Move{found->id};
      } else if (type == "delete") {
        a.dest.v = Dest::Delete{};
      } else if (type == "archive") {
        a.dest.v = Dest::Archive{};
      } else {
        return util::Error("It uses an action Tamsivane doesn't have (" + type + ").");
      }
    }
  }

  rule.name = string_member(raw, "name");
  const json::Value* enabled = member(raw, "enabled");
  // Only an explicit false turns the rule off; a missing or non-boolean member leaves it on.
  rule.enabled = !(enabled && enabled->kind == json::Kind::Bool) || enabled->boolean;
  rule.query = q;
  rule.mailboxes = {mailbox_id};
  const json::Value* hits = member(raw, "hits");
  // The count may arrive as a signed or an unsigned JSON number. A negative or non-integer one is
  // ignored.
  if (hits && hits->kind == json::Kind::Int && hits->integer >= 0)
    rule.hits = static_cast<uint64_t>(hits->integer);
  else if (hits && hits->kind == json::Kind::Unsigned)
    rule.hits = hits->unsigned_;
  rule.server = true;
  rule.server_id = server_id;

  // Only success matters here; the exported object is discarded. This catches what the steps above
  // let through: a mailbox: condition, which parses but can't be exported, or an action list that
  // is missing, empty or holds only "stop".
  auto check = export_rule(rule, mailbox_id, "", 0, tags);
  if (!check.ok())
    return util::Error("It can't be represented exactly: " + check.error().message());
  return rule;
}

// Gives nothing only when the type is missing or isn't text. Unknown types still get words, so a
// rule that import_rule refuses can be shown.
std::optional<std::string> describe_action(const json::Value& a) {
  const json::Value* type = member(a, "type");
  if (!type || type->kind != json::Kind::String) return std::nullopt;
  const std::string& t = type->text;
  if (t == "tag") {
    const json::Value* kw = member(a, "keyword");
    std::optional<std::string> name;
    if (kw && kw->kind == json::Kind::String) name = imap::keyword_to_tag(kw->text);
    return "tag " + (name ? *name : string_member(a, "value"));
  }
  if (t == "read") return std::string("mark read");
  if (t == "move") return "move to " + string_member(a, "value");
  return t;  // flag, stop, delete, archive and unknown types read as themselves
}

std::string describe_rule(const json::Value& raw) {
  std::string words;
  const json::Value* list = member(raw, "actions");
  if (list && list->kind == json::Kind::Array) {
    for (const auto& item : list->items) {
      auto w = describe_action(item);
      // Items without a type are left out, so a list of nothing else reads "no actions". A typical
      // line is "from:ann → mark read, move to Bills".
      if (!w) continue;
      if (!words.empty()) words += ", ";
      words += *w;
    }
  }
  return string_member(raw, "query") + " → " + (words.empty() ? "no actions" : words);
}

}  // namespace vnr_rules
