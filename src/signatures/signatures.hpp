// Which signature a message gets, and its HTML.
//
// A user keeps HTML signatures and picks, per mailbox, one for new mail and
// one for replies and forwards. An organisation's policy file can put its
// own template in their place, say that its mail server adds the signature,
// or turn signatures off, and can lock that choice. The order of precedence
// is written once, in choose_signature_id: a locked organisation default,
// then the user's per-mailbox choice, then an unlocked organisation default,
// then the built-in default.
//
// Nothing here reports a failure: an unreadable setting, profile or policy
// reads as empty and a failed save is dropped, so the worst outcome is a
// message without a signature. Every call reads the store afresh; only the
// policy is cached, once per process, behind one lock (any thread may ask).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/policy.hpp"
#include "settings/signatures.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace signatures {

using settings::Policy;
using settings::Prefs;
using settings::Signature;

// The directory profile of the signed-in user, as the sync engine stored it
// under "profile": "displayName", "jobTitle", ...
using Profile = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view kProfileKey = "profile";
// The single signature text of older versions, read when "signatures" is
// absent or unreadable; never written.
inline constexpr std::string_view kOldSignatureKey = "signature";

// Signature ids with a fixed meaning; any other id names a user signature.
inline constexpr std::string_view kNoSignature = "";
inline constexpr std::string_view kServerSignature = "server";
inline constexpr std::string_view kOrgSignature = "org";

struct SignatureChoice {
  std::string id;  // what it was made for: a user id, "org", "server" or ""
  std::string html;
  bool server_added = false;  // exactly when id is "server"
  bool operator==(const SignatureChoice&) const = default;
};

// A field a template can name as "{{key}}" or "%%alias%%"; the label is what
// the signature editor offers.
struct PlaceholderField {
  std::string_view key;
  std::string_view alias;
  std::string_view label;
};

// The last two come from the sending mailbox, the others from the profile.
// One table for the filler and the signature editor's "Insert field".
inline constexpr std::array<PlaceholderField, 17> SIGNATURE_FIELDS{{
    {"displayName", "DisplayName", "Full name"},
    {"givenName", "FirstName", "First name"},
    {"surname", "LastName", "Last name"},
    {"jobTitle", "Title", "Job title"},
    {"department", "Department", "Department"},
    {"companyName", "Company", "Company"},
    {"officeLocation", "Office", "Office"},
    {"mail", "Email", "Email address"},
    {"businessPhone", "PhoneNumber", "Office phone"},
    {"mobilePhone", "MobileNumber", "Mobile phone"},
    {"streetAddress", "StreetAddress", "Street address"},
    {"city", "City", "City"},
    {"state", "StateOrProvince", "State"},
    {"postalCode", "PostalCode", "Postal code"},
    {"country", "CountryOrRegion", "Country"},
    {"mailboxName", "MailboxName", "Sending mailbox name"},
    {"mailboxAddress", "MailboxAddress", "Sending mailbox address"},
}};

// The stored set; when "signatures" is absent or unreadable, the set made of
// the old single "signature" text (as "s1", "My signature"), or empty.
Prefs load_prefs(const store::Store& store);
// Stores the set. An unreadable stored value is kept aside first, never
// written over unseen; a failure is dropped.
void save_prefs(const store::Store& store, const Prefs& prefs);
// "s" + the smallest n from 1 not in use.
std::string new_signature_id(const std::vector<Signature>& items);

// The id to use for a message from the mailbox; reply is true for replies
// and forwards.
std::string choose_signature_id(const Prefs& prefs, const Policy& policy, int64_t mailbox_id,
                                bool reply);
SignatureChoice render_signature(std::string_view id, const Prefs& prefs, const Policy& policy,
                                 const Profile& profile,
                                 const std::optional<store::Mailbox>& mailbox);
// The whole chain for one message, read from the store and the policy.
SignatureChoice signature_for(const store::Store& store, int64_t mailbox_id, bool reply);

// Fills the fields a template names (their key in any case between double
// braces, their alias in any case between double percent signs) with the
// escaped, trimmed values. A short line left holding only a label and empty
// fields (a paragraph, list item, div or table row) is removed whole.
std::string fill_template(std::string_view html, const Profile& profile,
                          const std::optional<store::Mailbox>& mailbox);
// & < > and the double quote; the apostrophe stays.
std::string escape_html(std::string_view text);
// One <p style="margin:0"> per line of the text.
std::string lines_to_html(std::string_view text);
// The text without white space, empty-field markers and the separators
// "|·•-–—:,/".
std::string strip_separators(std::string_view text);

// The name the organisation's signature is offered under.
std::string org_signature_name(const Policy& policy);

// The stored profile; empty when absent or not an object of texts.
Profile load_profile(const store::Store& store);

// The policy of the file named by TAMSIVANE_POLICY, read again at most every
// 30 seconds; the empty policy when unset or unusable. Never fails.
Policy load_policy();
bool policy_disables_ai();

// The process-wide cache forgets its last read and from now on reads the
// time from clock (Unix seconds); for tests that stand at chosen instants.
void set_policy_clock(settings::PolicyCache::Clock clock);

}  // namespace signatures
