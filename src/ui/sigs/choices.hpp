// The plain logic of the Signatures page: what the organisation's policy
// says about signatures, the list of choices the defaults grid and the
// compose window's picker offer, and the edits of the signature set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/policy.hpp"
#include "settings/signatures.hpp"

namespace ui::sigs {

// A new signature's HTML: name, title and company, phone and address.
inline constexpr std::string_view kNewSignatureTemplate =
    "<p style=\"margin:0\"><b>{{displayName}}</b></p>\n"
    "<p style=\"margin:0\">{{jobTitle}} | {{companyName}}</p>\n"
    "<p style=\"margin:0\">{{businessPhone}} | {{mail}}</p>";

// The organisation has a template that isn't only blanks.
bool template_usable(const settings::Policy& policy);
// The policy has a usable template or a signature mode.
bool policy_speaks(const settings::Policy& policy);
// LockSignature counts only where the policy speaks about signatures.
bool choice_locked(const settings::Policy& policy);
// The organisation box previews the template unless the server adds it.
bool org_preview_shown(const settings::Policy& policy);
// What the organisation box says the policy does.
std::string_view policy_sentence(const settings::Policy& policy);

struct SignatureChoice {
  std::string id, name;
  bool operator==(const SignatureChoice&) const = default;
};
// `none_name` for the empty id, the user's signatures in list order, the
// organisation's while its template is usable, and the one the mail server
// adds. Each place names "none" its own way.
std::vector<SignatureChoice> signature_choices(const settings::Prefs& prefs,
                                               const settings::Policy& policy,
                                               std::string_view none_name = "None");
// The name of the first choice with that id, else `fallback`.
std::string choice_name(const std::vector<SignatureChoice>& choices, std::string_view id,
                        std::string_view fallback = "None");

// Stores the id as the mailbox's default for new messages or for replies
// and forwards, over any earlier one.
void set_default(settings::Prefs& prefs, int64_t mailbox, bool reply, std::string id);

// The index the editor shows: lowered to the last one when the list shrank.
size_t clamp_selected(size_t selected, size_t count);

// Appends "Signature {count + 1}" with the smallest free id and the template;
// answers its index.
size_t add_new_signature(settings::Prefs& prefs);
// For each mailbox without a stored default for new messages that the page
// shows taking the first signature (the built-in fallback, not the
// policy's), stores that signature: the stored set then says what the page
// shows, and a later change of the list can't move the default unseen.
void store_shown_new_mail_defaults(settings::Prefs& prefs, const settings::Policy& policy,
                                   const std::vector<int64_t>& mailboxes);

// Removes the signature and every default naming it. False when the index
// is past the end.
bool delete_signature(settings::Prefs& prefs, size_t index);
// Appends "{{key}}" to the signature's HTML. False when the index is past
// the end.
bool append_field(settings::Prefs& prefs, size_t index, std::string_view key);

}  // namespace ui::sigs
