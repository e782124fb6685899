/*
 * Builds the summary in three steps: join the first three blocks as text, scan the lines for a
 * sender, a date and a first usable line, then pick the best of these and shorten it. The first
 * match of each kind wins.
 */
#include "ui/doc/history.hpp"

#include <optional>

#include "ui/doc/text_util.hpp"
#include "ui/doc/writers.hpp"

namespace ui::doc {

std::string fold_history(const std::vector<Block>& history) {
  std::string text;
  for (size_t i = 0; i < history.size() && i < 3; ++i) {
    if (i) text += "\n";
    text += block_to_text(history[i]);
  }
  std::optional<std::string> sender;
  std::optional<std::string> date;
  std::optional<std::string> first_line;
  size_t pos = 0;
  // The `<=` gives empty text one pass; after the last line `pos` becomes size + 1, which ends the
  // loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line = detail::trim(std::string_view(text).substr(pos, nl - pos));
    pos = nl + 1;
    if (!sender && line.starts_with("From:")) {
      sender = std::string(detail::trim(line.substr(5)));
    } else if (!date && (line.starts_with("Sent:") || line.starts_with("Date:"))) {
      date = std::string(detail::trim(line.substr(5)));
    }
    // Header lines count too, so a history with "Sent: Monday" but no sender is summed up by that
    // line.
    if (!first_line && !line.empty() && !line.starts_with("---")) first_line = std::string(line);
  }
  std::string summary;
  if (sender && date) {
    summary = "From: " + *sender + " \u00B7 " + *date;
  } else if (sender) {
    summary = "From: " + *sender;
  } else if (first_line) {
    summary = *first_line;
  } else {
    summary = "Earlier messages";
  }
  if (detail::char_count(summary) > 80) {
    size_t i = 0;
    for (size_t n = 0; n < 80; ++n) {
      // Stepping by character boundaries keeps the cut from splitting a multi-byte character.
      i = detail::char_boundary_forward(summary, i + 1);
    }
    summary.resize(i);
    summary += "\u2026";
  }
  return summary;
}

}  // namespace ui::doc
