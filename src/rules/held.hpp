// Forwarding rules that came from the user's other computer and don't
// forward here until the user saves them on this one. A forward is how mail
// leaves the mailbox, and whoever holds the user's ID token can write the
// synced rules; the MCP server refuses the same thing to agents without the
// send permission. The list is this computer's own and is never synced: a
// held rule is saved and exported unchanged, only its forward waits.
//
//   held_forwards         the holds over a rule list (every forward when unreadable)
//   is_held               whether a rule's forward waits
//   save_synced_rules     saves rules from the other computer, holding new forwards
//   release_hold          the user saved this rule here
//   take_unnoticed_holds  the holds the user wasn't told of yet, now marked told
//   mark_holds_logged     the holds the runner hasn't logged yet, now marked logged
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/codec.hpp"
#include "settings/rules.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace rules {

inline constexpr std::string_view kSyncHeldKey = "rules_sync_held";

struct HeldForward {
  std::string id;          // the rule's
  std::string forward_to;  // trimmed, as it arrived
  bool noticed = false;    // the window was told
  bool logged = false;     // a run withheld it and said so
  bool operator==(const HeldForward&) const = default;
};

// The holds of rules in `list`. A stored value that can't be read holds
// every forward of the list (told, not logged): releasing forwards nobody
// approved would be worse than stopping the approved ones.
std::vector<HeldForward> held_forwards(const store::Store& store,
                                       const std::vector<settings::Rule>& list);
bool is_held(const std::vector<HeldForward>& held, std::string_view rule_id);

// Saves `incoming` (rules from the other computer, already bound to this
// computer's mailboxes) over `current`. A rule's non-blank forward is held
// unless this computer already forwards it: the unheld local rule of the
// same id, or of the same name and query (a rule the first merge renamed),
// has the same forward. A held rule stays held until saved here; a changed
// held forward is told again. The holds are written before the rules, in
// one transaction, so a forward never runs unheld.
util::Status save_synced_rules(const store::Store& store,
                               const std::vector<settings::Rule>& incoming,
                               const std::vector<settings::Rule>& current);

// Inside the caller's transaction: `rule_id`, saved by the user on this
// computer, forwards from now on. `list` is the rule list being saved.
util::Status release_hold(const store::Store& store, const std::vector<settings::Rule>& list,
                          std::string_view rule_id);

// The holds of existing rules not told yet, marked told. Empty when the
// mark can't be written, so nothing is told twice.
std::vector<HeldForward> take_unnoticed_holds(const store::Store& store);

// Of `rule_ids`, the holds not logged yet, marked logged; empty when the
// mark can't be written.
std::vector<HeldForward> mark_holds_logged(const store::Store& store,
                                           const std::vector<settings::Rule>& list,
                                           const std::vector<std::string>& rule_ids);

// "A rule from your other computer forwards mail to x@y. It won't forward
// here until you save it in Rules."
std::string held_notice(const HeldForward& held);

}  // namespace rules

TV_SETTINGS_CODEC(rules::HeldForward);
