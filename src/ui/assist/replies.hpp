// The rules of the reading pane's reply assists that need no drawing: the
// suggestions read from a model's answer, the draft's preview line, when a
// reply goes to everyone, and how long a suggestion's label may be.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"

namespace ui::assist {

// The strings of the first "[" to the last "]" read as a JSON array of
// strings, trimmed, blanks dropped, at most three; none when that is not
// such an array.
std::optional<std::vector<std::string>> parse_quick_replies(std::string_view answer);

// The draft's second non-blank line, trimmed and cut to 160 characters;
// empty when it has fewer than two.
std::string draft_preview(std::string_view draft);

// Whether the message's sender is one of the user's own addresses.
bool is_own_message(const std::vector<store::Mailbox>& mailboxes, const store::Message& message);
// Reply-all when anyone is on Cc or two or more are on To.
bool reply_all_for(const store::Message& message);

// The characters a suggestion's button may show in a row of `count` buttons.
size_t quick_reply_chars(float available_width, size_t count);
// The suggestion cut to `chars` with "…" when longer.
std::string quick_reply_label(std::string_view suggestion, size_t chars);

}  // namespace ui::assist
