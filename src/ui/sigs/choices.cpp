/*
 * Answers what a policy allows and edits the signature set in memory; saving is left to the
 * caller. Whether the policy has a template is decided by template_usable alone, so a blank one
 * counts as none. The default maps hold signature ids by mailbox, which deletion has to keep in
 * step with the list, and an edit that takes an index refuses one past the end.
 */
#include "ui/sigs/choices.hpp"

#include <algorithm>

#include "signatures/signatures.hpp"
#include "util/unicode.hpp"

namespace ui::sigs {

bool template_usable(const settings::Policy& policy) {
  return policy.OrgSignatureHTML && !util::trim_white_space(*policy.OrgSignatureHTML).empty();
}

bool policy_speaks(const settings::Policy& policy) {
  return template_usable(policy) || policy.SignatureMode.has_value();
}

bool choice_locked(const settings::Policy& policy) {
  return policy.LockSignature && policy_speaks(policy);
}

bool org_preview_shown(const settings::Policy& policy) {
  // An unset mode differs from "server" too, so a template without a mode is previewed.
  return template_usable(policy) && policy.SignatureMode != "server";
}

std::string_view policy_sentence(const settings::Policy& policy) {
  const std::string_view mode = policy.SignatureMode ? *policy.SignatureMode : "";
  if (mode == "off") return "Your organization has turned signatures off.";
  if (mode == "server")
    return "Your organization's mail server adds your signature when mail is sent, so Tamsivane "
           "doesn't add one.";
  return "Tamsivane inserts your organization's signature, filled in from your Microsoft 365 "
         "profile.";
}

std::vector<SignatureChoice> signature_choices(const settings::Prefs& prefs,
                                               const settings::Policy& policy,
                                               std::string_view none_name) {
  std::vector<SignatureChoice> out{{"", std::string(none_name)}};
  for (const auto& s : prefs.items) out.push_back({s.id, s.name});
  if (template_usable(policy))
    out.push_back({std::string(signatures::kOrgSignature), signatures::org_signature_name(policy)});
  // Offered whatever the policy says, unlike the organisation's own.
  out.push_back({std::string(signatures::kServerSignature), "Added by my organization when sent"});
  return out;
}

std::string choice_name(const std::vector<SignatureChoice>& choices, std::string_view id,
                        std::string_view fallback) {
  for (const auto& c : choices)
    if (c.id == id) return c.name;
  return std::string(fallback);
}

// An empty id is stored like any other: the entry itself keeps store_shown_new_mail_defaults from
// filling that mailbox in.
void set_default(settings::Prefs& prefs, int64_t mailbox, bool reply, std::string id) {
  (reply ? prefs.replies : prefs.new_mail)[mailbox] = std::move(id);
}

size_t clamp_selected(size_t selected, size_t count) {
  // Zero is handled first because count - 1 would wrap; otherwise 5 of 3 gives 2.
  return count == 0 ? 0 : std::min(selected, count - 1);
}

size_t add_new_signature(settings::Prefs& prefs) {
  settings::Signature s;
  s.id = signatures::new_signature_id(prefs.items);
  s.name = "Signature " + std::to_string(prefs.items.size() + 1);
  s.html = std::string(kNewSignatureTemplate);
  prefs.items.push_back(std::move(s));
  return prefs.items.size() - 1;
}

void store_shown_new_mail_defaults(settings::Prefs& prefs, const settings::Policy& policy,
                                   const std::vector<int64_t>& mailboxes) {
  // An empty first id would equal the choice of none, and a match below would store that as the
  // default.
  if (prefs.items.empty() || prefs.items.front().id.empty()) return;
  for (const int64_t mailbox : mailboxes) {
    if (prefs.new_mail.count(mailbox)) continue;
    std::string shown = signatures::choose_signature_id(prefs, policy, mailbox, false);
    // Any other answer stays unstored, so it is worked out afresh the next time.
    if (shown == prefs.items.front().id) prefs.new_mail[mailbox] = std::move(shown);
  }
}

bool delete_signature(settings::Prefs& prefs, size_t index) {
  if (index >= prefs.items.size()) return false;
  // Copied, since the erase below destroys or overwrites the string it came from.
  const std::string id = prefs.items[index].id;
  prefs.items.erase(prefs.items.begin() + static_cast<std::ptrdiff_t>(index));
  // Entries go rather than turn empty: with 7 on "a" and 9 on "b", deleting "a" leaves 9 alone,
  // and 7 has no stored default again.
  for (auto* defaults : {&prefs.new_mail, &prefs.replies})
    std::erase_if(*defaults, [&id](const auto& entry) { return entry.second == id; });
  return true;
}

bool append_field(settings::Prefs& prefs, size_t index, std::string_view key) {
  if (index >= prefs.items.size()) return false;
  prefs.items[index].html += "{{" + std::string(key) + "}}";
  return true;
}

}  // namespace ui::sigs
