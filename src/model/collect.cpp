/*
 * Builds lines and records one input item at a time for lists, the composer, rules and the demo
 * account. The functions keep no state between calls; the running number of toggle_list_lines
 * belongs to its caller. Work that depends on other modules, such as parsing markers and expanding
 * category names, comes in as callbacks.
 */
#include "model/collect.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "util/unicode.hpp"

namespace model {

namespace {

bool is_blank_line(std::string_view line) { return util::trim_white_space(line).empty(); }

std::string_view trim_blanks_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string_view trim_blanks_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// Position 1 at level 1 of an ordered list gives two blanks, then "2. " and the text.
std::string list_item_line(size_t n, size_t level, bool ordered, std::string_view text) {
  std::string line(2 * level, ' ');
  line += ordered ? std::to_string(n + 1) + "." : std::string("-");
  line += ' ';
  line += text;
  return line;
}

std::vector<std::string> trim_line_joins(std::vector<std::string> lines) {
  if (lines.size() < 2) return lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view s = lines[i];
    if (i > 0) s = trim_blanks_left(s);
    if (i + 1 < lines.size()) s = trim_blanks_right(s);
    // The view s points into lines[i], so the trimmed text is copied into a new string before the
    // old one is replaced.
    lines[i] = std::string(s);
  }
  return lines;
}

// Only the ends are trimmed: "(e.g.)" gives "e.g". A word of nothing but punctuation gives an
// empty string.
std::string trim_word_punctuation(std::string_view word) {
  constexpr std::string_view kPunctuation = "!(),.;?";
  size_t begin = word.find_first_not_of(kPunctuation);
  if (begin == std::string_view::npos) return {};
  size_t end = word.find_last_not_of(kPunctuation);
  return std::string(word.substr(begin, end - begin + 1));
}

// Words that become empty stay in the result, so positions still match the input.
std::vector<std::string> trim_word_punctuation(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back(trim_word_punctuation(w));
  return out;
}

std::vector<std::string> toggle_quote_lines(const std::vector<std::string>& lines, bool remove,
                                            bool single_line) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    if (remove) {
      // The longer prefix is tested first, or "> a" would keep its blank. One level comes off per
      // call: "> > a" becomes "> a".
      if (line.rfind("> ", 0) == 0)
        out.push_back(line.substr(2));
      else if (line.rfind(">", 0) == 0)
        out.push_back(line.substr(1));
      else
        out.push_back(line);
    } else if (single_line || !is_blank_line(line)) {
      out.push_back("> " + line);
    } else {
      out.push_back(">");
    }
  }
  return out;
}

std::vector<std::string> toggle_list_lines(const std::vector<std::string>& lines, LineFormat format,
                                           bool remove, bool single_line, int& counter,
                                           const ParseListMarker& parse_marker) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  // A heading of level 0 or below strips markers just as remove does, and leaves the counter
  // alone.
  bool normal_text = format.kind == LineFormat::Kind::Heading && format.level <= 0;
  for (const auto& line : lines) {
    // A blank line selected on its own goes on to be marked, so a list can be started on an empty
    // line.
    if (!single_line && is_blank_line(line)) {
      out.push_back(line);
      continue;
    }
    // The old marker is left out of what is written, so changing a numbered line to a bullet
    // replaces its marker instead of stacking a second one.
    LineParts parts = parse_marker(line);
    if (remove || normal_text) {
      out.push_back(parts.indent + parts.rest);
      continue;
    }
    ++counter;
    switch (format.kind) {
      case LineFormat::Kind::Numbered:
        out.push_back(parts.indent + std::to_string(counter) + ". " + parts.rest);
        break;
      case LineFormat::Kind::Heading:
        // Unlike the list forms, a heading drops the indent.
        out.push_back(std::string(static_cast<size_t>(format.level), '#') + " " + parts.rest);
        break;
      case LineFormat::Kind::Bullet:
        out.push_back(parts.indent + "- " + parts.rest);
        break;
    }
  }
  return out;
}

std::vector<std::string> take_reply_suggestions(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) {
    std::string_view trimmed = util::trim_white_space(t);
    if (trimmed.empty()) continue;
    out.emplace_back(trimmed);
    if (out.size() == 3) break;
  }
  return out;
}

std::vector<nlohmann::json> rule_predicate_values(
    const std::vector<std::string>& texts, std::string_view condition,
    const std::function<std::string(std::string_view)>& expand_category) {
  std::vector<nlohmann::json> out;
  out.reserve(texts.size());
  bool categories = condition == "categories";
  for (const auto& t : texts) {
    // Rule values come from settings and servers; keep JSON text valid.
    std::string value = categories && expand_category ? expand_category(t) : t;
    // The JSON library throws when it serialises invalid UTF-8, so the repair comes last, after
    // any expansion.
    out.emplace_back(util::repair_utf8(value));
  }
  return out;
}

std::vector<Task> demo_task(const std::vector<std::string>& titles, int64_t mailbox_id,
                            int64_t base_time) {
  constexpr int64_t kDay = 86400;
  std::vector<Task> out;
  out.reserve(titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    int64_t n = static_cast<int64_t>(i);
    Task t;
    t.id = "demo-" + std::to_string(mailbox_id) + "-t" + std::to_string(n);
    t.mailbox_id = mailbox_id;
    t.list_id = "tasks";
    t.title = titles[i];
    // The first task is due two days before base_time and the fourth one day after; the third
    // keeps the default due value.
    if (n % 3 != 2) t.due = base_time + (n - 2) * kDay;
    t.importance = n == 3 ? Importance::High : Importance::Normal;
    t.completed = n == 5;
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<Contact> demo_contact(const std::vector<DemoPerson>& people, int64_t mailbox_id) {
  std::vector<Contact> out;
  out.reserve(people.size());
  for (size_t n = 0; n < people.size(); ++n) {
    const DemoPerson& p = people[n];
    Contact c;
    c.id = "demo-" + std::to_string(mailbox_id) + "-c" + std::to_string(n);
    c.mailbox_id = mailbox_id;
    c.display_name = p.name;
    c.emails = {p.local_part + "@" + p.domain};
    // A domain without a dot is taken whole, since substr accepts npos as a length.
    // "north-wind.example" gives "north wind" after the loop below.
    c.company = p.domain.substr(0, p.domain.find('.'));
    for (char& ch : c.company)
      if (ch == '-') ch = ' ';
    c.job_title = p.job_title;
    char phone[64];
    // Person 2 gets "+1 (555) 0102-1074", as 2 * 37 + 1000 is 1074.
    std::snprintf(phone, sizeof phone, "+1 (555) 01%02zu-%04zu", n, n * 37 + 1000);
    c.phones = {phone};
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace model
