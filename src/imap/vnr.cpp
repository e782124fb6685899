/*
 * Lists, saves and deletes mail rules by passing their JSON to the Vintrelay REST API nearly
 * unread. The three operations first get an AccountContext from vintrelay_rules_context, which
 * turns away unsuited mailboxes before anything is sent, and then make their requests through
 * call(). A rule id arrives as text and goes through parse_rule_id before it becomes part of a
 * path. No rule is kept here between calls.
 */
#include "imap/vnr.hpp"

#include <nlohmann/json.hpp>

#include "imap/registry.hpp"
#include "util/unicode.hpp"

namespace imap {

namespace {

constexpr const char* kRules = "/mail/api/app/rules";

// Pass `status` when the reason for a failure matters: save_vnr_rule reads it after a failed PUT
// to tell a missing rule (404) from other errors.
Result<std::string> call(EwsService& ews, const AccountContext& context, const std::string& method,
                         const std::string& path, std::optional<std::string> body,
                         int* status = nullptr) {
  VnrRequest request{
      context.account.ews_url, context.account.username, context.password, method, path,
      std::move(body)};
  int ignored = 0;
  return ews.vnr_request(request, status ? status : &ignored);
}

// The `false` turns exceptions off, so text that isn't JSON gives a discarded value. Its
// is_object() is false, so the callers' object tests cover it.
nlohmann::json parse_or_null(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace

Result<AccountContext> vintrelay_rules_context(SessionPool& sessions, const store::Mailbox& mailbox,
                                               store::Store& store) {
  auto account = account_for(store, mailbox.address);
  if (!account || account->provider != "vintrelay" || !account->shared_of.empty() ||
      account->ews_url.empty())
    return util::Error("Only Microsoft 365 and Vintrelay accounts can run rules on the server.");
  return sessions.account_context(mailbox, &store);
}

// " +042 " gives 42; a lone "+" is refused. As the callers build the path from the number, no
// other character of the text can reach it.
Result<uint64_t> parse_rule_id(std::string_view text) {
  std::string_view t = util::trim_white_space(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  util::Error refused("That isn't a Vintrelay rule.");
  if (t.empty()) return refused;
  uint64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return refused;
    uint64_t d = uint64_t(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently to another rule's id:
    // 18446744073709551615 still passes, one more is refused.
    if (value > (UINT64_MAX - d) / 10) return refused;
    value = value * 10 + d;
  }
  return value;
}

Result<std::vector<engine::ServerRuleJson>> list_vnr_rules(SessionPool& sessions, EwsService& ews,
                                                           const store::Mailbox& mailbox,
                                                           store::Store& store) {
  TV_ASSIGN(AccountContext context, vintrelay_rules_context(sessions, mailbox, store));
  TV_ASSIGN(std::string answer, call(ews, context, "GET", kRules, std::nullopt));
  std::vector<engine::ServerRuleJson> rules;
  auto json = parse_or_null(answer);
  // An answer without a "rules" array counts as no rules, not as an error.
  if (json.is_object()) {
    auto it = json.find("rules");
    if (it != json.end() && it->is_array())
      for (const auto& rule : *it) rules.push_back(rule.dump());
  }
  return rules;
}

Result<std::string> save_vnr_rule(SessionPool& sessions, EwsService& ews,
                                  const store::Mailbox& mailbox, store::Store& store,
                                  const std::optional<std::string>& rule_id,
                                  const engine::ServerRuleJson& rule) {
  TV_ASSIGN(AccountContext context, vintrelay_rules_context(sessions, mailbox, store));
  Result<std::string> answer = std::string();
  if (rule_id) {
    TV_ASSIGN(uint64_t id, parse_rule_id(*rule_id));
    int status = 0;
    answer =
        call(ews, context, "PUT", std::string(kRules) + "/" + std::to_string(id), rule, &status);
    // The new rule can get another id than `rule_id`, so the caller has to go on with the id
    // returned. A rule without a "query" isn't posted, and the 404 error stands.
    if (!answer.ok() && status == 404) {
      auto object = parse_or_null(rule);
      // The rule is gone on the server: make it anew.
      if (object.is_object() && object.contains("query"))
        answer = call(ews, context, "POST", kRules, rule);
    }
  } else {
    answer = call(ews, context, "POST", kRules, rule);
  }
  if (!answer.ok()) return std::move(answer).error();

  auto json = parse_or_null(*answer);
  util::Error unsaid("The Vintrelay server didn't say which rule it saved.");
  if (!json.is_object()) return unsaid;
  auto saved = json.find("rule");
  if (saved == json.end() || !saved->is_object()) return unsaid;
  auto id = saved->find("id");
  if (id == saved->end()) return unsaid;
  // The unsigned case goes first because is_number_integer() is true for unsigned numbers too, and
  // get<int64_t>() would turn one above INT64_MAX negative.
  if (id->is_number_unsigned()) {
    uint64_t v = id->get<uint64_t>();
    if (v > uint64_t(INT64_MAX)) return unsaid;
    return std::to_string(v);
  }
  if (id->is_number_integer()) return std::to_string(id->get<int64_t>());
  return unsaid;
}

Status delete_vnr_rule(SessionPool& sessions, EwsService& ews, const store::Mailbox& mailbox,
                       store::Store& store, const std::string& rule_id) {
  TV_ASSIGN(AccountContext context, vintrelay_rules_context(sessions, mailbox, store));
  TV_ASSIGN(uint64_t id, parse_rule_id(rule_id));
  TV_TRY(
      call(ews, context, "DELETE", std::string(kRules) + "/" + std::to_string(id), std::nullopt));
  return {};
}

}  // namespace imap
