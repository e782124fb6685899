// The compose form's rules that need no drawing: when closing would lose
// something, the window's title, the recipient fields' completion text, the
// follow-up default, the open-tracking id and reading a picked file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/message.hpp"
#include "ui/compose/compose.hpp"
#include "ui/compose/state.hpp"

namespace ui::compose {

// Whether closing the window would lose something the user did.
bool has_changes(const ComposeState& state);
// The close button, the window system's close and Discard: closes an
// unchanged window, otherwise asks "Discard this message?" first.
void request_close(ComposeState& state);

// "{subject} - Message", or "Untitled - Message".
std::string window_title(const ComposeState& state);

// What the user is typing in a recipient field: the text after the last ";"
// or ",", trimmed.
std::string recipient_query(std::string_view text);
// The field's text with the part being typed replaced by the recipient and
// "; " after it.
std::string apply_suggestion(std::string_view text, const model::Recipient& recipient);

// The `followup_default` setting as seconds: a signed decimal integer, 0
// when absent or anything else.
int64_t parse_followup_default(const std::optional<std::string>& text);
// The follow-up button's length: "1 day", "2 days", "3 days", "1 week",
// "Custom"; empty for none.
std::string followup_label(int64_t seconds);

// 16 bytes of the system's random source as 32 lower-case hex digits; empty
// when the source fails.
std::string new_track_id();

// A picked or dropped file, checked before it is read: something that isn't
// a regular file, or is larger than an attachment may be, is not read.
PickedFile read_picked_file(const std::filesystem::path& path);

}  // namespace ui::compose
