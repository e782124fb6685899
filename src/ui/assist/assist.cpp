/*
 * Builds short reply texts and reads times out of mail using fixed rules, with no state kept
 * between calls: the store, the current time and the zone come in as arguments. Free times are
 * found by walking weekdays, sweeping a cursor over each day's sorted busy events and labelling
 * the gaps through slot_label and time_label. A time in a text is found by cutting away quoted
 * history, joining dates that carry a year into one word, and offering phrases to when::parse,
 * longest first. The names of others replying come from category strings that share one prefix.
 */
#include "ui/assist/assist.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "store/events.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::assist {

namespace {

using date::days;
using date::local_days;
using date::local_seconds;
using std::chrono::hours;

// The trailing space is part of the mark, so what follows the prefix is the bare name.
constexpr std::string_view kReplyingPrefix = "Replying: ";

// Working window and limits of the availability text.
constexpr int kDayStartHour = 9;
constexpr int kDayEndHour = 17;
// In seconds: a gap of exactly half an hour (1800) passes and one of 1799 doesn't.
constexpr int64_t kShortestSlot = 1799;  // a slot must be longer than this
// Counts weekdays looked at, whether or not they give a line, so a fully booked week ends the
// search.
constexpr int kDaysExamined = 5;
constexpr int kDayLines = 5;
constexpr size_t kSlotsPerDay = 3;

// Together with the phrase length this bounds the work on a long mail: at most 600 starting words
// with four phrases each, or 2400 parse attempts.
constexpr size_t kWordsSearched = 600;
constexpr size_t kLongestPhrase = 4;

// Expects a word already stripped and lower-cased. "may", "sat" and "sun" are ordinary words too
// and aren't in the list, so they don't start a phrase; a May date with a year still gets through,
// because with_years_read turns it into an ISO date first.
bool is_cue_word(std::string_view w) {
  static constexpr std::array<std::string_view, 36> kCues = {
      "mon",      "tue",      "wed",      "thu",      "fri",       "jan",
      "feb",      "mar",      "apr",      "jun",      "jul",       "aug",
      "sep",      "oct",      "nov",      "dec",      "june",      "july",
      "sept",     "march",    "april",    "monday",   "friday",    "sunday",
      "august",   "tuesday",  "january",  "october",  "tomorrow",  "thursday",
      "saturday", "february", "november", "december", "wednesday", "september"};
  return std::find(kCues.begin(), kCues.end(), w) != kCues.end();
}

// The word without the characters that aren't letters or digits at its ends.
std::string_view strip_to_alphanumeric(std::string_view w) {
  // Works by code point, so an accented letter at either end isn't cut in half. The second loop
  // remembers the end of the last kept character, which leaves inner punctuation alone:
  // "(3:30pm)," gives "3:30pm". A word of punctuation only gives an empty view.
  auto keep = [](char32_t c) { return util::is_alphabetic(c) || util::is_numeric(c); };
  size_t begin = 0;
  while (begin < w.size()) {
    size_t next = begin;
    if (keep(util::next_code_point(w, next))) break;
    begin = next;
  }
  size_t end = begin;
  for (size_t pos = begin; pos < w.size();) {
    if (keep(util::next_code_point(w, pos))) end = pos;
  }
  return w.substr(begin, end - begin);
}

std::vector<std::string_view> split_words(std::string_view text, size_t limit) {
  return util::split_white_space(text, limit);
}

bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && util::ascii_iequals(line.substr(0, prefix.size()), prefix);
}

// The sender's own lines: quoted ("> ") lines left out, and nothing from the
// first line that opens quoted history (an "On … wrote:" line, an "Original
// Message" rule, a From: line heading a Sent:/Date: header block).
std::string own_words(std::string_view text) {
  std::vector<std::string_view> lines;
  // The bound includes text.size() so that a last line without a newline is still taken; pos then
  // becomes size + 1 and ends the loop.
  for (size_t pos = 0; pos <= text.size();) {
    const size_t nl = std::min(text.find('\n', pos), text.size());
    lines.push_back(util::trim_white_space(text.substr(pos, nl - pos)));
    pos = nl + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Skipped rather than ending the text, since the sender may have written answers below the
    // quoted lines.
    if (line.starts_with('>')) continue;
    if (line.starts_with("--") &&
        util::ascii_lower(line).find("original message") != std::string::npos)
      break;
    if (starts_with_nocase(line, "on ") && line.ends_with("wrote:")) break;
    // "From:" alone may open an ordinary sentence, so the next line must look like a header too
    // before the rest is dropped.
    if (starts_with_nocase(line, "from:") && i + 1 < lines.size() &&
        (starts_with_nocase(lines[i + 1], "sent:") || starts_with_nocase(lines[i + 1], "date:")))
      break;
    // A stray header line holds the date of a mail, which would otherwise be picked up as the time
    // being proposed.
    if (starts_with_nocase(line, "sent:") || starts_with_nocase(line, "date:")) continue;
    out.append(line);
    out += '\n';
  }
  return out;
}

// Checks only the shape; whether the digits make a real date is left to when::parse.
bool is_iso_date(std::string_view w) {
  return w.size() == 10 && w[4] == '-' && w[7] == '-' &&
         std::all_of(w.begin(), w.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// "November 9, 2026" and "9 November 2026" as the one word "2026-11-09", so
// that the phrase reader, which knows no year after a month and day, keeps
// the year instead of reading the coming November 9.
std::vector<std::string> with_years_read(const std::vector<std::string_view>& words) {
  // Reads "9th," as 9: punctuation goes first, then an ordinal ending. The digit limit also keeps
  // n far from overflowing.
  auto number = [](std::string_view w, size_t max_digits) -> std::optional<unsigned> {
    w = strip_to_alphanumeric(w);
    for (std::string_view suffix : {"st", "nd", "rd", "th"})
      if (w.size() > 2 && w.ends_with(suffix)) w.remove_suffix(2);
    if (w.empty() || w.size() > max_digits ||
        !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    unsigned n = 0;
    for (char c : w) n = n * 10 + static_cast<unsigned>(c - '0');
    return n;
  };
  // The whole word must be a cue word before its first three letters are compared, so "sept" gives
  // 9 while "marble" isn't taken for March. Weekday names pass the cue test but match no month.
  auto month = [](std::string_view w) -> std::optional<unsigned> {
    static constexpr std::array<std::string_view, 12> kNames = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string lower = util::to_lower(strip_to_alphanumeric(w));
    if (lower.size() < 3) return std::nullopt;
    if (!is_cue_word(lower) && lower != "may") return std::nullopt;
    for (size_t i = 0; i < kNames.size(); ++i)
      if (lower.starts_with(kNames[i])) return static_cast<unsigned>(i + 1);
    return std::nullopt;
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i + 2 < words.size()) {
      // Month first, then day first. Both values are read again for the second order, so a month
      // from one order never pairs with a day from the other.
      std::optional<unsigned> m = month(words[i]), d = number(words[i + 1], 2);
      if (!m || !d) {
        m = month(words[i + 1]);
        d = number(words[i], 2);
      }
      const auto y = number(words[i + 2], 4);
      // Four plain digits are required, so "2026," counts as a year but "0026" and "2026th" don't.
      if (m && d && y && *y >= 1000 && strip_to_alphanumeric(words[i + 2]).size() == 4) {
        const date::year_month_day day{date::year(static_cast<int>(*y)), date::month(*m),
                                       date::day(*d)};
        // An impossible date such as February 30 falls through, and its words stay as they were.
        if (day.ok()) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", *y, *m, *d);
          out.emplace_back(buf);
          // With the loop's own step this consumes all three words. Joining them also makes room
          // in the four-word phrase limit: "November 9, 2026 at 3 PM" becomes "2026-11-09 at 3
          // PM", which fits whole.
          i += 2;
          continue;
        }
      }
    }
    out.emplace_back(words[i]);
  }
  return out;
}

std::string day_heading(date::year_month_day day) {
  return std::string(when::weekday_short(date::weekday(local_days(day)))) + ", " +
         std::string(when::month_short(day.month())) + " " +
         std::to_string(static_cast<unsigned>(day.day()));
}

// "UTC+05:30", "UTC+01", "UTC-04", "UTC+00".
std::string zone_text(util::Zone zone, int64_t now) {
  // A null zone counts as UTC. The offset is the one in force at `now`, in seconds.
  int64_t offset = 0;
  if (zone) offset = zone->get_info(date::sys_seconds{std::chrono::seconds(now)}).offset.count();
  const char sign = offset < 0 ? '-' : '+';
  // The sign is split off first so that division and remainder work on a positive number: -12600
  // gives '-', 3 hours and 30 minutes, "UTC-03:30". Whole hours then lose their ":00".
  const int64_t a = offset < 0 ? -offset : offset;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, static_cast<int>(a / 3600),
                static_cast<int>(a % 3600 / 60));
  std::string z = std::string("UTC") + buf;
  for (size_t at = z.find(":00"); at != std::string::npos; at = z.find(":00")) z.erase(at, 3);
  return z;
}

}  // namespace

// A primary mailbox with a blank name gives "Someone"; the search doesn't go on to another
// mailbox.
std::string user_first_name(const std::vector<store::Mailbox>& mailboxes) {
  const store::Mailbox* chosen = nullptr;
  for (const auto& m : mailboxes)
    if (m.kind == store::MailboxKind::Primary) {
      chosen = &m;
      break;
    }
  if (!chosen && !mailboxes.empty()) chosen = &mailboxes.front();
  if (!chosen) return "Someone";
  const auto words = split_words(chosen->display_name, 1);
  if (words.empty()) return "Someone";
  return std::string(words.front());
}

// An invitation that hasn't been declined blocks its time, even if it hasn't been accepted either.
bool is_busy_event(const model::CalEvent& event) {
  return !event.all_day && event.show_as != "free" &&
         event.response != model::EventResponse::Declined;
}

std::string time_label(date::local_seconds local) {
  const auto day = date::floor<days>(local);
  const date::hh_mm_ss<std::chrono::seconds> clock(local - day);
  const int h = static_cast<int>(clock.hours().count());
  const int m = static_cast<int>(clock.minutes().count());
  // Hour 0 becomes 12 AM and hour 12 becomes 12 PM. 13:05 gives 13 % 12 = 1 and a padded minute,
  // "1:05 PM".
  std::string out = std::to_string(h % 12 == 0 ? 12 : h % 12);
  if (m != 0) out += (m < 10 ? ":0" : ":") + std::to_string(m);
  return out + (h < 12 ? " AM" : " PM");
}

std::optional<std::string> slot_label(std::pair<int64_t, int64_t> slot, util::Zone zone) {
  // Both ends are checked before either is converted, so time_label only gets times in the range
  // that can be labelled.
  if (!when::labelled_year_range(slot.first) || !when::labelled_year_range(slot.second))
    return std::nullopt;
  return time_label(when::local_time_of(zone, slot.first)) + " \xe2\x80\x93 " +
         time_label(when::local_time_of(zone, slot.second));
}

std::string availability_text(const store::Store& store, const std::vector<int64_t>& mailboxes,
                              int64_t now, util::Zone zone) {
  // Rounds down to the half hour and adds an hour, so no offered slot starts less than half an
  // hour from now: at 10:10 UTC the earliest is 11:00, at 10:40 it is 11:30.
  const int64_t earliest = now / 1800 * 1800 + 3600;
  date::year_month_day day(date::floor<days>(when::local_time_of(zone, now)));
  int examined = 0;
  std::vector<std::string> lines;
  for (;;) {
    if (examined >= kDaysExamined || static_cast<int>(lines.size()) >= kDayLines) break;
    const auto next_day = date::year_month_day(local_days(day) + days(1));
    const unsigned weekday = date::weekday(local_days(day)).iso_encoding();
    // ISO numbers Saturday 6 and Sunday 7. Weekends don't use up an examined day, so a Friday
    // start covers Friday and the next Monday to Thursday.
    if (weekday >= 6) {
      day = next_day;
      continue;
    }
    // Counted before anything below can skip the day, so the loop ends even if no day's hours can
    // be placed in the zone.
    ++examined;
    const local_seconds midnight{local_days(day).time_since_epoch()};
    const auto open = when::local_instant(zone, midnight + hours(kDayStartHour));
    const auto close = when::local_instant(zone, midnight + hours(kDayEndHour));
    if (!open || !close) {
      day = next_day;
      continue;
    }
    std::vector<std::pair<int64_t, int64_t>> busy;
    if (auto events = store::events_in_range(store, *open, *close, mailboxes); events.ok())
      for (const auto& e : *events)
        if (is_busy_event(e)) busy.emplace_back(e.start, e.end);
    // The sweep needs the events in order of start. The empty event added at closing time, after
    // the sort, makes the loop also consider the gap behind the last real event.
    std::sort(busy.begin(), busy.end());
    busy.emplace_back(*close, *close);
    std::vector<std::pair<int64_t, int64_t>> slots;
    int64_t cursor = std::max(*open, earliest);
    // With events 10:00 to 11:00 and 10:30 to 12:00 on a free day, this gives 9:00 to 10:00 and
    // 12:00 to 17:00. Overlaps give a negative gap, and max keeps a short event inside a longer
    // one from moving the cursor back. Today after hours, the cursor starts past closing and no
    // slot is made.
    for (const auto& [start, end] : busy) {
      if (cursor >= *close) break;
      if (start - cursor > kShortestSlot) slots.emplace_back(cursor, std::min(*close, start));
      cursor = std::max(cursor, end);
    }
    if (!slots.empty()) {
      std::string joined;
      // Keeps the earliest three gaps of the day, in time order.
      for (size_t i = 0; i < slots.size() && i < kSlotsPerDay; ++i) {
        auto label = slot_label(slots[i], zone);
        if (!label) continue;
        if (!joined.empty()) joined += ", ";
        joined += *label;
      }
      lines.push_back("- **" + day_heading(day) + ":** " + joined);
    }
    day = next_day;
  }
  if (lines.empty()) return "I don't have any openings in the next few working days.";
  std::string out =
      "Here are some times that work for me (all times " + zone_text(zone, now) + "):\n\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::optional<date::local_seconds> find_time_in_text(std::string_view text, int64_t now,
                                                     util::Zone zone) {
  const std::string own = own_words(text);
  const auto words = with_years_read(split_words(own, kWordsSearched));
  for (size_t i = 0; i < words.size(); ++i) {
    // The cue test ignores punctuation around the word, but the phrase below is built from the
    // words as they stand.
    if (!is_cue_word(util::to_lower(strip_to_alphanumeric(words[i]))) && !is_iso_date(words[i]))
      continue;
    // Longest first, so "Friday at 3 PM" is read with its time before "Friday" alone is tried. At
    // least one word is left at i, so n starts at 1 or more and stops at 0 without wrapping. The
    // first cue word that reads wins, even if a later one is more exact.
    for (size_t n = std::min(kLongestPhrase, words.size() - i); n >= 1; --n) {
      std::string phrase(words[i]);
      for (size_t k = 1; k < n; ++k) {
        phrase += ' ';
        phrase += words[i + k];
      }
      if (auto m = when::parse(phrase, now, zone)) return m->local;
    }
  }
  return std::nullopt;
}

std::vector<std::string> other_replying_names(const std::vector<std::string>& categories,
                                              std::string_view own_first_name) {
  // Compared with the whole category, so for Ann "Replying: Ann" is left out while "Replying:
  // Anna" stays.
  const std::string own = std::string(kReplyingPrefix) + std::string(own_first_name);
  std::vector<std::string> names;
  for (const auto& c : categories)
    if (c.size() > kReplyingPrefix.size() - 1 && c.rfind(kReplyingPrefix, 0) == 0 && c != own)
      names.push_back(c.substr(kReplyingPrefix.size()));
  return names;
}

std::vector<std::string> replying_label(const std::vector<store::Mailbox>& mailboxes,
                                        const store::Message& message) {
  return other_replying_names(message.categories, user_first_name(mailboxes));
}

std::string minutes_text(int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " minutes";
  // 90 gives "1.5 hours"; whole hours such as 120 skip the decimal and give "2 hours".
  if (minutes % 60 != 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f hours", static_cast<double>(minutes) / 60.0);
    return buf;
  }
  const int64_t h = minutes / 60;
  return std::to_string(h) + " hour" + (minutes == 60 ? "" : "s");
}

}  // namespace ui::assist
