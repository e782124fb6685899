// "Import from Outlook": learns the signature the user's mail program has
// been adding from the 25 newest messages of Sent Items, and stores it as a
// new signature with its inline pictures written into the HTML.
//
// It never blocks the window: bodies not yet cached are fetched by the fast
// worker and waited for across frames, at most until 15 whole seconds since
// the start; inline pictures likewise until 30. The clock is the host's.
#pragma once

#include <string>
#include <string_view>

#include "model/message.hpp"
#include "settings/signatures.hpp"
#include "ui/mod/app.hpp"

namespace ui::sigs {

inline constexpr std::string_view kNoSentItems = "Couldn't find your Sent Items folder.";
inline constexpr std::string_view kSentItemsEmpty =
    "Your Sent Items folder is empty, so there's nothing to learn from yet.";
inline constexpr std::string_view kNothingRepeated =
    "Couldn't find a signature repeated across your recent sent mail.";
inline constexpr std::string_view kImported =
    "Imported the signature Outlook has been adding to your mail. Check it below.";

// Clears the last status and starts an import from the first primary
// mailbox's Sent Items (else the first mailbox's); with no mailboxes nothing
// happens, and a missing or empty folder ends at once with its status.
void start_import(mod::App& app);
// One frame of a running import: waits, or finishes into `prefs` (setting
// `prefs_dirty`) or with a failure status.
void import_step(mod::App& app, settings::Prefs& prefs, bool& prefs_dirty);

// A "data:" address for an inline picture. Only a plain "image/subtype"
// type is kept ("image/png" otherwise), so a crafted type can't end the
// address or make it something other than a picture.
std::string picture_address(std::string_view content_type, std::string_view bytes);

}  // namespace ui::sigs
