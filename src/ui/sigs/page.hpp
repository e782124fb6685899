// The Settings window's Signatures page: the organisation's policy, the
// user's signatures with their editor and the import from sent mail, the
// per-mailbox defaults and the help for IT.
//
// Each frame starts from the stored signature set and the policy cache, so a
// change made elsewhere shows at once; the controls edit that copy and set
// `prefs_dirty`, and a frame that changed something saves it at its end,
// with the defaults for new mail the page shows stored as shown.
#pragma once

#include <vector>

#include "settings/policy.hpp"
#include "settings/signatures.hpp"
#include "ui/mod/app.hpp"
#include "ui/sigs/choices.hpp"
#include "ui/theme/palette.hpp"

namespace ui::sigs {

// The whole page (the Settings window's Signatures tab).
void signatures_page(mod::App& app);
// Makes it the Settings window's Signatures tab; once at start.
void install_signatures_page();

// What the policy does, with a preview of its template unless the mail
// server adds the signature.
void org_signature_box(const settings::Policy& policy, const theme::Palette& palette,
                       mod::App& app);
// Per mailbox, the default for new messages and for replies and forwards;
// inert while the choice is locked.
void signature_defaults_grid(const std::vector<SignatureChoice>& choices, settings::Prefs& prefs,
                             const settings::Policy& policy, mod::App& app, bool& prefs_dirty);
// The names, one selectable each; a click selects.
void signature_list(const settings::Prefs& prefs, mod::App& app);
// Name, "Insert field", "Delete", the signature's text, the preview and the
// raw HTML of the selected signature.
void signature_editor(settings::Prefs& prefs, mod::App& app, const theme::Palette& palette,
                      bool& prefs_dirty);
// "New", the import's spinner and "Import from Outlook", laid out from the
// right end of the row.
void signature_buttons(settings::Prefs& prefs, mod::App& app, bool& prefs_dirty);

}  // namespace ui::sigs
