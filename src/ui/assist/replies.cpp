/*
 * Applies the reply assists' text and size rules as functions of their arguments alone, so the
 * drawing code can call them on any frame.
 */
#include "ui/assist/replies.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "util/unicode.hpp"

namespace ui::assist {

std::optional<std::vector<std::string>> parse_quick_replies(std::string_view answer) {
  answer = util::trim_white_space(answer);
  const size_t open = answer.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = answer.rfind(']');
  if (close == std::string_view::npos || close < open) return std::nullopt;
  // The false argument makes a syntax error return a discarded value instead of throwing. Words
  // around the brackets were already cut off.
  const auto array = nlohmann::json::parse(answer.substr(open, close - open + 1), nullptr, false);
  if (array.is_discarded() || !array.is_array()) return std::nullopt;
  std::vector<std::string> out;
  // One entry that isn't a string rejects the whole answer, while an empty array gives an empty
  // list rather than none.
  for (const auto& item : array)
    if (!item.is_string()) return std::nullopt;
  for (const auto& item : array) {
    std::string text(util::trim_white_space(item.get_ref<const std::string&>()));
    if (!text.empty() && out.size() < 3) out.push_back(std::move(text));
  }
  return out;
}

std::string draft_preview(std::string_view draft) {
  int seen = 0;
  size_t start = 0;
  while (start <= draft.size()) {
    size_t end = draft.find('\n', start);
    if (end == std::string_view::npos) end = draft.size();
    const auto line = util::trim_white_space(draft.substr(start, end - start));
    if (!line.empty() && ++seen == 2) return std::string(util::first_chars(line, 160));
    start = end + 1;
  }
  return {};
}

bool is_own_message(const std::vector<store::Mailbox>& mailboxes, const store::Message& message) {
  return std::any_of(mailboxes.begin(), mailboxes.end(), [&](const store::Mailbox& m) {
    // The blank check keeps a mailbox without an address from matching a message without a sender.
    return !m.address.empty() && util::ascii_iequals(m.address, message.from_addr);
  });
}

bool reply_all_for(const store::Message& message) {
  return !message.cc.empty() || message.to.size() >= 2;
}

size_t quick_reply_chars(float available_width, size_t count) {
  // A width of 600 for 3 buttons gives 560 / 3 - 30, about 156.7, and at 6 units a character 26
  // characters. A count of 0 is treated as 1 to avoid dividing by zero.
  const float each = std::max((available_width - 40) / static_cast<float>(std::max<size_t>(count, 1)) - 30, 60.0f);
  const auto chars = static_cast<long>(std::floor(each / 6));
  return static_cast<size_t>(std::clamp(chars, 12L, 70L));
}

std::string quick_reply_label(std::string_view suggestion, size_t chars) {
  if (util::char_count(suggestion) <= chars) return std::string(suggestion);
  // The ellipsis comes on top of the limit, so a cut label has chars + 1 characters.
  return std::string(util::first_chars(suggestion, chars)) + "\xe2\x80\xa6";
}

}  // namespace ui::assist
