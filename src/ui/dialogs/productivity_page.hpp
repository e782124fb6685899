// The Productivity settings page: the split Inbox, the default follow-up
// reminder, Auto Drafts, Instant Reply, Ask AI, settings sync and the team
// features. It reads every value from the settings table each frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/mod/app.hpp"

namespace ui::dialogs {

struct FollowupChoice {
  int64_t seconds;
  const char* label;
};
std::span<const FollowupChoice> followup_choices();
// The label of a stored delay; any number off the list is "Custom".
const char* followup_label(int64_t seconds);

// A signed decimal number (an optional sign, then digits); anything else 0.
int64_t read_seconds(std::string_view text);

// A worker's status value: Unix seconds, U+001F, then a text. None when the
// value has no separator.
struct StatusValue {
  int64_t at = 0;
  std::string text;
};
std::optional<StatusValue> read_status(const std::optional<std::string>& value);

// The Auto Drafts failure shows while the box is on and for 1,800 seconds.
bool draft_error_shown(const std::optional<StatusValue>& error, bool enabled, int64_t now);

// The sync row's three forms.
enum class SyncForm { NotYet, InSync, Failed };
SyncForm sync_form(const std::optional<StatusValue>& status);

// The assistant is usable unless the policy disables it or ai_enabled is "0".
bool assistant_usable(bool policy_disables, const std::optional<std::string>& ai_enabled);

void show_productivity_page(const theme::Palette& palette, mod::App& app);
void show_productivity_tab(mod::App& app);

}  // namespace ui::dialogs
