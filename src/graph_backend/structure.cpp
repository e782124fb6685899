/*
 * Changes the structure around the mail: folders, the inbox rules kept on the server and the
 * master category list. Folder calls work on any mailbox and go straight to Graph. Rule and
 * category calls first pass a gate that checks the mailbox kind and the granted scope, so a
 * hopeless request isn't sent. Errors are then matched by their text and replaced with sentences
 * fit for the user, keeping their kind.
 */
#include "graph_backend/structure.hpp"

#include "graph/address.hpp"
#include "graph_backend/reads.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace graph {

namespace {

using util::json::make_object;
using util::json::make_string;
using util::json::set_member;

constexpr std::string_view kOwnMailboxOnly =
    "Exchange rules can only be managed for your own mailbox (Microsoft Graph doesn't allow it "
    "for shared mailboxes).";
constexpr std::string_view kNeedsPermission =
    "Tamsivane needs your permission to manage Exchange rules. Sign in again to grant it.";
constexpr std::string_view kTagsNeedPermission =
    "Tags work, but syncing them to Outlook's category list needs your permission. Sign in again "
    "from Rules ▸ Grant permission.";
// Both paths are fixed to /me, so they reach the signed-in user's own data whatever mailbox is
// passed in. The gate's check for a primary mailbox keeps the two in agreement.
const std::string kRules = "/me/mailFolders/inbox/messageRules";
const std::string kCategories = "/me/outlook/masterCategories";

Value one_member(std::string_view name, std::string_view value) {
  Value v = make_object();
  set_member(v, name, make_string(value));
  return v;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The rule and category gates, in their order; the sentence of the first
// that fails.
std::optional<std::string_view> gate(const GraphBackend& g, const store::Mailbox& mailbox) {
  // Checked before the scope, because granting permission wouldn't help with a shared mailbox and
  // the user shouldn't be asked for it.
  if (mailbox.kind != store::MailboxKind::Primary) return kOwnMailboxOnly;
  if (!has_mailbox_settings_scope(g)) return kNeedsPermission;
  return std::nullopt;
}

}  // namespace

bool has_mailbox_settings_scope(const GraphBackend& g) {
  auto tokens = g.tokens();
  // With no tokens or no recorded scope the answer is unknown, and the request is let through. If
  // the server then refuses it, rules_permission_error gives the sentence the gate would have
  // given.
  if (!tokens || tokens->scope.empty()) return true;
  const std::string& scope = tokens->scope;
  size_t i = 0;
  while (i < scope.size()) {
    size_t start = scope.find_first_not_of(" \t\r\n", i);
    if (start == std::string::npos) break;
    // The last word has no space after it, so the search gives npos and min cuts it to the text's
    // length. In "Mail.Read MailboxSettings.ReadWrite" the words span 0 to 9 and 10 to 35.
    size_t end = std::min(scope.find_first_of(" \t\r\n", start), scope.size());
    std::string word = util::ascii_lower(std::string_view(scope).substr(start, end - start));
    constexpr std::string_view kEnding = "/mailboxsettings.readwrite";
    // A scope can be written bare or with its resource's address in front. The slash in the ending
    // makes sure that a longer name which merely ends the same way doesn't match.
    // MailboxSettings.Read alone isn't enough.
    if (word == "mailboxsettings.readwrite" ||
        (word.size() >= kEnding.size() &&
         word.compare(word.size() - kEnding.size(), kEnding.size(), kEnding) == 0))
      return true;
    i = end;
  }
  return false;
}

util::Error folder_error(const util::Error& e) {
  // The full text is searched, since Graph's error code may stand in the details and not in the
  // main message. Errors that match neither test pass through unchanged.
  const std::string text = e.full();
  if (contains(text, "ErrorFolderExists") || contains(text, "already exists"))
    return util::Error("A folder with that name already exists here.", e.kind());
  if (contains(text, "403") || contains(text, "ErrorAccessDenied"))
    return util::Error("You don't have permission to change folders in this mailbox.", e.kind());
  return e;
}

util::Error rules_permission_error(const util::Error& e) {
  // Uses the same sentence as the gate, so a missing permission reads the same whether it was
  // noticed here or by the server.
  const std::string text = e.full();
  if (contains(text, "403") || contains(text, "ErrorAccessDenied") || contains(text, "Forbidden"))
    return util::Error(std::string(kNeedsPermission), e.kind());
  return e;
}

std::vector<engine::MasterCategory> parse_categories(const std::vector<Value>& items) {
  std::vector<engine::MasterCategory> out;
  out.reserve(items.size());
  for (const auto& c : items)
    out.push_back({json_str(c, "id"), json_str(c, "displayName"), json_str(c, "color")});
  return out;
}

util::Status create_folder(GraphBackend& g, const store::Mailbox& mailbox,
                           const std::optional<std::string>& parent_id, const std::string& name) {
  std::string path = mailbox_base(mailbox) + "/mailFolders";
  // Without a parent the folder is created at the top level; with one, the path goes on to that
  // folder's children.
  if (parent_id) path += "/" + path_segment(*parent_id) + "/childFolders";
  auto done = send_change(g, http::Method::Post, path, one_member("displayName", name));
  if (!done.ok()) return folder_error(done.error());
  return {};
}

util::Status rename_folder(GraphBackend& g, const store::Mailbox& mailbox,
                           const std::string& folder_id, const std::string& name) {
  auto done = send_change(g, http::Method::Patch,
                          mailbox_base(mailbox) + "/mailFolders/" + path_segment(folder_id),
                          one_member("displayName", name));
  if (!done.ok()) return folder_error(done.error());
  return {};
}

util::Status delete_folder(GraphBackend& g, const store::Mailbox& mailbox,
                           const std::string& folder_id) {
  // A folder that is already gone counts as deleted, so a 404 never reaches folder_error.
  auto done =
      delete_unless_gone(g, mailbox_base(mailbox) + "/mailFolders/" + path_segment(folder_id));
  if (!done.ok()) return folder_error(done.error());
  return {};
}

util::Result<std::vector<engine::ServerRuleJson>> list_server_rules(GraphBackend& g,
                                                                    const store::Mailbox& mailbox) {
  // The gate returns the sentence of the refusal, so a value here means stop.
  if (auto refused = gate(g, mailbox)) return util::Error(std::string(*refused));
  auto rules = get_all_pages(g, kRules);
  if (!rules.ok()) return rules_permission_error(rules.error());
  std::vector<engine::ServerRuleJson> out;
  out.reserve(rules->size());
  // Each rule is handed out as JSON text, the form save_server_rule parses again.
  for (const auto& r : *rules) out.push_back(util::json::write_sorted(r));
  return out;
}

util::Result<std::string> save_server_rule(GraphBackend& g, const store::Mailbox& mailbox,
                                           const std::optional<std::string>& existing_id,
                                           const engine::ServerRuleJson& rule) {
  if (auto refused = gate(g, mailbox)) return util::Error(std::string(*refused));
  // Parsed before anything is sent, so text that isn't valid JSON fails here and changes nothing
  // on the server.
  auto body = util::json::parse(rule);
  if (!body.ok()) return std::move(body).error().context("Couldn't read the rule");
  GraphAnswer answer;
  if (existing_id) {
    answer = request(g, http::Method::Patch, kRules + "/" + path_segment(*existing_id), *body);
    // The rule may have been deleted on the server in the meantime, so it is created anew instead
    // of failing. Other errors don't lead to a second request, which could leave a duplicate rule.
    if (!answer.ok() && answer.error->status == 404)
      answer = request(g, http::Method::Post, kRules, *body);
  } else {
    answer = request(g, http::Method::Post, kRules, *body);
  }
  // Checks whichever answer came last: after the fallback, the POST's answer has replaced the 404.
  if (!answer.ok()) return rules_permission_error(graph_failure(*answer.error));
  // A rule created anew has a new id, so the caller must keep the returned one and not the id it
  // passed in. If the answer carries none, an update gives back the old id and a creation an empty
  // string.
  if (std::string id = json_str(answer.json, "id"); !id.empty()) return id;
  return existing_id.value_or(std::string());
}

util::Status delete_server_rule(GraphBackend& g, const store::Mailbox& mailbox,
                                const std::string& rule_id) {
  if (auto refused = gate(g, mailbox)) return util::Error(std::string(*refused));
  auto done = delete_unless_gone(g, kRules + "/" + path_segment(rule_id));
  if (!done.ok()) return rules_permission_error(done.error());
  return {};
}

util::Result<std::optional<std::vector<engine::MasterCategory>>> list_categories(
    GraphBackend& g, const store::Mailbox& mailbox) {
  using Answer = std::optional<std::vector<engine::MasterCategory>>;
  // A closed gate isn't an error here. The unset result means the list can't be had, while an
  // empty vector means the user has no categories.
  if (gate(g, mailbox)) return Answer();
  TV_ASSIGN(auto items, get_all_pages(g, kCategories));
  return Answer(parse_categories(items));
}

util::Result<std::string> create_category(GraphBackend& g, const store::Mailbox& mailbox,
                                          const std::string& name, const std::string& color) {
  // Whichever check failed, the user gets the sentence about tags and not the gate's own, which
  // speaks of rules.
  if (gate(g, mailbox)) return util::Error(std::string(kTagsNeedPermission));
  Value body = one_member("displayName", name);
  set_member(body, "color", make_string(color));
  // Calls request directly because the new category's id is read from the answer, which
  // send_change discards.
  auto answer = request(g, http::Method::Post, kCategories, body);
  if (!answer.ok()) return rules_permission_error(graph_failure(*answer.error));
  return json_str(answer.json, "id");
}

util::Status update_category(GraphBackend& g, const store::Mailbox& mailbox,
                             const std::string& category_id, const std::string& color) {
  if (gate(g, mailbox)) return util::Error(std::string(kTagsNeedPermission));
  // Only the color is sent, so the category keeps its name on the server.
  auto done = send_change(g, http::Method::Patch, kCategories + "/" + path_segment(category_id),
                          one_member("color", color));
  if (!done.ok()) return rules_permission_error(done.error());
  return {};
}

util::Status delete_category(GraphBackend& g, const store::Mailbox& mailbox,
                             const std::string& category_id) {
  if (gate(g, mailbox)) return util::Error(std::string(kTagsNeedPermission));
  // Deleting a category that no longer exists succeeds, so a repeated delete does no harm.
  auto done = delete_unless_gone(g, kCategories + "/" + path_segment(category_id));
  if (!done.ok()) return rules_permission_error(done.error());
  return {};
}

}  // namespace graph
