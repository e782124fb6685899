/*
 * Chooses the signature for a message and produces its HTML. signature_for drives the chain: it
 * loads the preferences and the policy, lets choose_signature_id settle on an id, then has
 * render_signature fill the matching template from the profile and the mailbox. The state shared
 * between calls is the policy cache, whose slot is guarded by a mutex.
 */
#include "signatures/signatures.hpp"

#include <chrono>
#include <memory>
#include <mutex>

#include "settings/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/settings_table.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace signatures {

namespace {

bool blank(std::string_view text) { return util::trim_white_space(text).empty(); }

// The organisation's own default, when the policy gives one.
std::optional<std::string> policy_default(const Policy& policy) {
  // The mode is tested before the template, so "off" and "server" win even when the policy also
  // carries HTML. With any other mode, a template that isn't blank makes the default "org".
  if (policy.SignatureMode == "off") return std::string(kNoSignature);
  if (policy.SignatureMode == "server") return std::string(kServerSignature);
  if (policy.OrgSignatureHTML && !blank(*policy.OrgSignatureHTML))
    return std::string(kOrgSignature);
  return std::nullopt;
}

// A steady clock doesn't jump when the system time is changed. Its zero point is arbitrary, so its
// values mean something only against each other.
int64_t steady_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Replaced whole by set_policy_clock; callers keep their own reference while
// they read, so a replacement never pulls the cache from under a reader.
std::mutex policy_slot_mutex;
std::shared_ptr<settings::PolicyCache> policy_slot;

std::shared_ptr<settings::PolicyCache> policy_cache() {
  std::lock_guard<std::mutex> lock(policy_slot_mutex);
  // The test and the creation share the lock, so two first callers can't build two caches.
  if (!policy_slot) policy_slot = std::make_shared<settings::PolicyCache>(steady_seconds);
  return policy_slot;
}

}  // namespace

Prefs load_prefs(const store::Store& store) {
  store::StoreSettings table(store);
  auto loaded = settings::load_prefs(table);
  if (loaded.value) return std::move(*loaded.value);
  Prefs prefs;
  // The converted text is not stored here; it reaches "signatures" only when the preferences are
  // next saved.
  const auto old = store::get_setting(store, kOldSignatureKey);
  if (old && !blank(*old)) prefs.items.push_back({"s1", "My signature", lines_to_html(*old)});
  return prefs;
}

void save_prefs(const store::Store& store, const Prefs& prefs) {
  store::StoreSettings table(store);
  (void)settings::save_prefs(table, prefs);
}

std::string new_signature_id(const std::vector<Signature>& items) {
  // With "s1" and "s3" in use the result is "s2". The loop ends at items.size() + 1 at the latest,
  // since the items can't use up that many ids.
  for (size_t n = 1;; ++n) {
    std::string id = "s" + std::to_string(n);
    bool used = false;
    for (const auto& s : items) used = used || s.id == id;
    if (!used) return id;
  }
}

std::string choose_signature_id(const Prefs& prefs, const Policy& policy, int64_t mailbox_id,
                                bool reply) {
  const std::optional<std::string> org = policy_default(policy);
  // The lock counts only when the policy gives a default; otherwise the user's choice still
  // applies.
  if (org && policy.LockSignature) return *org;
  const auto& chosen = reply ? prefs.replies : prefs.new_mail;
  // A stored "" is a real choice of no signature and ends the search here, unlike a mailbox with
  // no entry.
  if (auto it = chosen.find(mailbox_id); it != chosen.end()) return it->second;
  if (org) return *org;
  // Without any choice, a reply gets no signature and new mail gets the first one in the list.
  if (reply || prefs.items.empty()) return std::string(kNoSignature);
  return prefs.items.front().id;
}

SignatureChoice render_signature(std::string_view id, const Prefs& prefs, const Policy& policy,
                                 const Profile& profile,
                                 const std::optional<store::Mailbox>& mailbox) {
  SignatureChoice choice{std::string(id), std::string(), id == kServerSignature};
  if (id == kNoSignature || id == kServerSignature) return choice;
  if (id == kOrgSignature) {
    // A user may have chosen "org" under a policy that no longer has a template; the id then stays
    // and the HTML is empty.
    if (policy.OrgSignatureHTML)
      choice.html = fill_template(*policy.OrgSignatureHTML, profile, mailbox);
    return choice;
  }
  // An id that matches no item also leaves the HTML empty.
  for (const auto& s : prefs.items) {
    if (s.id == id) {
      choice.html = fill_template(s.html, profile, mailbox);
      break;
    }
  }
  return choice;
}

SignatureChoice signature_for(const store::Store& store, int64_t mailbox_id, bool reply) {
  const Prefs prefs = load_prefs(store);
  const Policy policy = load_policy();
  const std::string id = choose_signature_id(prefs, policy, mailbox_id, reply);
  std::optional<store::Mailbox> mailbox;
  // A failed lookup isn't fatal: the signature is still rendered, just without values from the
  // mailbox.
  if (auto got = store::get_mailbox(store, mailbox_id); got.ok()) mailbox = std::move(*got);
  return render_signature(id, prefs, policy, load_profile(store), mailbox);
}

std::string org_signature_name(const Policy& policy) {
  if (policy.OrgSignatureName && !blank(*policy.OrgSignatureName)) return *policy.OrgSignatureName;
  return "Organization signature";
}

Profile load_profile(const store::Store& store) {
  const auto text = store::get_setting(store, kProfileKey);
  if (!text) return {};
  auto parsed = util::json::parse(*text);
  if (!parsed.ok() || parsed->kind != util::json::Kind::Object) return {};
  Profile profile;
  for (auto& [name, value] : parsed->members) {
    // One value that isn't a text, null included, discards the whole profile instead of giving a
    // partial one.
    if (value.kind != util::json::Kind::String) return {};
    profile[name] = std::move(value.text);
  }
  return profile;
}

// The temporary shared pointer lives until get returns, so a set_policy_clock on another thread
// can't destroy the cache during the read.
Policy load_policy() { return policy_cache()->get(); }

bool policy_disables_ai() { return load_policy().DisableAI; }

void set_policy_clock(settings::PolicyCache::Clock clock) {
  std::lock_guard<std::mutex> lock(policy_slot_mutex);
  // A new cache replaces the old one instead of changing it, so a reader already holding the old
  // one finishes with it.
  policy_slot = std::make_shared<settings::PolicyCache>(std::move(clock));
}

}  // namespace signatures
