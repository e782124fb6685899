// The phrase reader. Words are read left to right and later words override
// earlier ones; a word the reader doesn't know makes the whole phrase read
// as nothing rather than being skipped, so "meeting tomorrow" never turns
// into a time by accident.
#include <algorithm>
#include <cctype>

#include "util/unicode.hpp"
#include "when/when.hpp"

namespace when {

namespace {

using date::days;
using date::local_days;
using date::local_seconds;
using date::year_month_day;
using std::chrono::hours;
using std::chrono::minutes;

// The hour when a day is named without a time, apart from plain "today", and for the presets from
// "Tomorrow morning" on. The word "morning" in parse has its own 8, which a change here doesn't
// reach.
constexpr int kMorningHour = 8;

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer, the whole text; a leading "+" is allowed, a "-" only
// when negatives are (they then read as an out-of-range value).
std::optional<int64_t> read_number(std::string_view s, bool allow_minus = false) {
  bool negative = false;
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
  } else if (allow_minus && !s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // Nine digits at most keep v below 1,000,000,000, far from overflow. A lone "+" is empty by now
  // and reads as nothing.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (!ascii_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

std::string_view without_trailing_letters(std::string_view w) {
  while (!w.empty() && ascii_letter(w.back())) w.remove_suffix(1);
  return w;
}

// Monday 0 .. Sunday 6.
int weekday_index(year_month_day day) {
  return static_cast<int>(date::weekday(local_days(day)).iso_encoding()) - 1;
}

year_month_day add_days(year_month_day day, int64_t n) {
  return year_month_day(local_days(day) + days(n));
}

// The first day after today (never today) that is that weekday.
year_month_day next_weekday(year_month_day today, int weekday) {
  // The + 7 keeps the left side of % from going negative. From a Friday (4) to Monday (0): (0 - 4
  // + 7) % 7 = 3 days. The same weekday gives 0, which becomes 7.
  int ahead = (weekday - weekday_index(today) + 7) % 7;
  if (ahead == 0) ahead = 7;
  return add_days(today, ahead);
}

// Today plus n calendar months, the day clamped to the target month.
year_month_day add_months(year_month_day today, int64_t n) {
  // Year and month are added without the day, so November plus 3 is February of the next year. The
  // day is then cut to that month's last: January 31 plus 1 gives February 28 or 29.
  const date::year_month ym = date::year_month(today.year(), today.month()) + date::months(n);
  const auto last = date::year_month_day_last(ym.year(), date::month_day_last(ym.month())).day();
  const year_month_day out(ym.year(), ym.month(), std::min(today.day(), last));
  if (!out.ok()) return add_days(today, 30 * n);
  return out;
}

std::optional<int> weekday_word(std::string_view w) {
  struct Entry {
    std::string_view word;
    int day;
  };
  static constexpr Entry kWords[] = {
      {"mon", 0},  {"monday", 0},    {"tue", 1}, {"tues", 1},     {"tuesday", 1}, {"wed", 2},
      {"weds", 2}, {"wednesday", 2}, {"thu", 3}, {"thur", 3},     {"thurs", 3},   {"thursday", 3},
      {"fri", 4},  {"friday", 4},    {"sat", 5}, {"saturday", 5}, {"sun", 6},     {"sunday", 6},
  };
  for (const auto& e : kWords)
    if (e.word == w) return e.day;
  return std::nullopt;
}

// 1..12 for a word of at least three letters that begins a month's name.
std::optional<unsigned> month_word(std::string_view w) {
  static constexpr std::string_view kMonths[] = {"january",   "february", "march",    "april",
                                                 "may",       "june",     "july",     "august",
                                                 "september", "october",  "november", "december"};
  if (w.size() < 3) return std::nullopt;
  // substr stops at the end of the name, so "sept" fits "september" but "junes" doesn't fit
  // "june". Three letters are enough to tell the twelve names apart, as in "jun" and "jul".
  for (unsigned i = 0; i < 12; ++i)
    if (kMonths[i].substr(0, w.size()) == w) return i + 1;
  return std::nullopt;
}

// That day of that month this year, or next year when it lies before today.
std::optional<year_month_day> coming_date(year_month_day today, unsigned month, int64_t day) {
  // Tested before the cast, because date::day keeps its number in a single byte and a larger one
  // could wrap into a valid day.
  if (day < 1 || day > 31) return std::nullopt;
  year_month_day d(today.year(), date::month(month), date::day(static_cast<unsigned>(day)));
  if (!d.ok()) return std::nullopt;
  // Today's own date stays in this year. A February 29 that has gone by has no match in the next
  // year and reads as nothing.
  if (local_days(d) < local_days(today)) {
    d = year_month_day(today.year() + date::years(1), date::month(month),
                       date::day(static_cast<unsigned>(day)));
    if (!d.ok()) return std::nullopt;
  }
  return d;
}

std::optional<year_month_day> iso_date(std::string_view w) {
  const size_t a = w.find('-');
  if (a == std::string_view::npos || a == 0) return std::nullopt;
  const size_t b = w.find('-', a + 1);
  if (b == std::string_view::npos || w.find('-', b + 1) != std::string_view::npos)
    return std::nullopt;
  const auto y = w.substr(0, a), m = w.substr(a + 1, b - a - 1), d = w.substr(b + 1);
  auto digits = [](std::string_view s, size_t max) {
    return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), ascii_digit);
  };
  // digits refuses the signs read_number would take and caps the lengths, so the three
  // dereferences below have a value. Leading zeros are optional: "2026-6-3" reads like
  // "2026-06-03".
  if (!digits(y, 4) || !digits(m, 2) || !digits(d, 2)) return std::nullopt;
  const year_month_day out(date::year(static_cast<int>(*read_number(y))),
                           date::month(static_cast<unsigned>(*read_number(m))),
                           date::day(static_cast<unsigned>(*read_number(d))));
  if (!out.ok()) return std::nullopt;
  return out;
}

std::optional<Moment> moment_at(util::Zone zone, year_month_day day, int hour, int minute) {
  const local_seconds local{local_days(day).time_since_epoch() + hours(hour) + minutes(minute)};
  auto at = local_instant(zone, local);
  if (!at) return std::nullopt;
  return Moment{local, *at};
}

// Reads a phrase that is just a number and a unit, such as "in 3 days" or "3d". When it returns
// nothing, parse goes on to read the phrase word by word.
std::optional<Moment> amount_form(const std::vector<std::string>& words, int64_t now,
                                  year_month_day today, util::Zone zone) {
  std::vector<std::string> kept;
  for (const auto& w : words)
    if (w != "in") kept.push_back(w);
  if (kept.size() > 2 || kept.empty()) return std::nullopt;
  // Number and unit are joined and then split at the first letter, so "3 days" and "3days" take
  // the same path. "1.5h" leaves "1.5", which read_number refuses.
  std::string joined;
  for (const auto& w : kept) joined += w;
  size_t split = 0;
  while (split < joined.size() && !ascii_letter(joined[split])) ++split;
  const auto n = read_number(std::string_view(joined).substr(0, split), true);
  const std::string unit = joined.substr(split);
  if (!n || *n < 1 || *n > 9999) return std::nullopt;
  auto is = [&unit](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), unit) != names.end();
  };
  // Minutes and hours are added to the instant, so they are elapsed time even across a clock
  // change. The longer units below move the calendar date and land at 8:00: "1 day" typed on
  // Monday at 21:00 is Tuesday 8:00.
  if (is({"m", "min", "mins", "minute", "minutes"})) {
    const int64_t at = now + *n * 60;
    return Moment{local_time_of(zone, at), at};
  }
  if (is({"h", "hr", "hrs", "hour", "hours"})) {
    const int64_t at = now + *n * 3600;
    return Moment{local_time_of(zone, at), at};
  }
  if (is({"d", "day", "days"})) return moment_at(zone, add_days(today, *n), kMorningHour, 0);
  if (is({"w", "wk", "wks", "week", "weeks"}))
    return moment_at(zone, add_days(today, 7 * *n), kMorningHour, 0);
  if (is({"mo", "month", "months"})) return moment_at(zone, add_months(today, *n), kMorningHour, 0);
  return std::nullopt;
}

// What the words of one phrase have set so far: parse and read_clock both write it, and parse
// turns it into a moment at the end. hour and minute count only once time_given is true.
struct Reading {
  std::optional<year_month_day> date;
  int hour = 0, minute = 0;
  bool time_given = false;
  // Lets the next clock word be a bare number. Set by "at", "@" or a date already read, and
  // cleared once a time is read.
  bool at = false;
  // Stays set when a later word changes the date, so parse compares the date with today as well.
  bool said_today = false;
};

// A clock time; false when the word can't be one (the phrase then fails).
bool read_clock(std::string_view word, Reading& r) {
  // With a date in hand a bare number is an hour, so "tomorrow 5" is 17:00. In "5 tomorrow" there
  // is no date yet when the 5 is read, and the phrase fails.
  if (r.date) r.at = true;
  if (word == "midnight" || word == "noon") {
    r.hour = word == "noon" ? 12 : 0;
    r.minute = 0;
    r.time_given = true;
    r.at = false;
    return true;
  }
  size_t first_letter = 0;
  while (first_letter < word.size() && !ascii_letter(word[first_letter])) ++first_letter;
  const std::string_view digits = word.substr(0, first_letter);
  const std::string_view letters = word.substr(first_letter);
  enum class Meridiem { None, Am, Pm } meridiem = Meridiem::None;
  if (letters == "a" || letters == "am")
    meridiem = Meridiem::Am;
  else if (letters == "p" || letters == "pm")
    meridiem = Meridiem::Pm;
  else if (!letters.empty())
    return false;
  const size_t colon = digits.find(':');
  std::optional<int64_t> hour;
  int64_t minute = 0;
  if (colon != std::string_view::npos) {
    hour = read_number(digits.substr(0, colon));
    const auto rest = digits.substr(colon + 1);
    if (rest.size() != 2) return false;
    const auto m = read_number(rest);
    if (!m || *m > 59) return false;
    minute = *m;
  } else {
    if (meridiem == Meridiem::None && !r.at) return false;
    hour = read_number(digits);
  }
  if (!hour) return false;
  int64_t h = *hour;
  switch (meridiem) {
    case Meridiem::Am:
      // Twelve-hour times run from 1 to 12, so "0am" and "13am" fail. 12am becomes hour 0; below,
      // 12pm stays 12 and 5pm becomes 17.
      if (h < 1 || h > 12) return false;
      if (h == 12) h = 0;
      break;
    case Meridiem::Pm:
      if (h < 1 || h > 12) return false;
      if (h != 12) h += 12;
      break;
    // A colon turns the afternoon rule off, so "5:30" stays in the morning.
    case Meridiem::None:
      // A bare hour is an afternoon hour up to 7: "at 5" is 17:00.
      if (colon == std::string_view::npos && h >= 1 && h <= 7) h += 12;
      break;
  }
  if (h > 23) return false;
  r.hour = static_cast<int>(h);
  r.minute = static_cast<int>(minute);
  r.time_given = true;
  r.at = false;
  return true;
}

}  // namespace

date::local_seconds local_time_of(util::Zone zone, int64_t unix_seconds) {
  const date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  // A null zone means UTC: the instant's own count serves as the local time, and local_instant
  // does the reverse.
  return zone ? zone->to_local(t) : local_seconds(t.time_since_epoch());
}

bool labelled_year_range(int64_t unix_seconds) {
  return unix_seconds >= -62135596800 && unix_seconds <= 253402300799;
}

std::optional<int64_t> local_instant(util::Zone zone, date::local_seconds local) {
  if (zone == nullptr) return local.time_since_epoch().count();
  const auto info = zone->get_info(local);
  // A skipped time has to be turned away before local_to_unix, which is told to jump over the gap.
  // What passes occurs once or twice, and Earlier settles the second case: 1:30 on the night the
  // clocks go back is the one before the change.
  if (info.result == date::local_info::nonexistent) return std::nullopt;
  return util::local_to_unix(zone, local,
                             {util::SkippedTime::JumpInstant, util::RepeatedTime::Earlier});
}

std::optional<Moment> parse(std::string_view text, int64_t now, util::Zone zone) {
  std::string norm = util::to_lower(util::trim_white_space(text));
  std::replace(norm.begin(), norm.end(), ',', ' ');
  std::vector<std::string> words;
  for (std::string_view w : util::split_white_space(norm)) words.emplace_back(w);
  if (words.empty()) return std::nullopt;
  // "5 pm" reads as "5pm".
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const auto& next = words[i + 1];
    const bool clock_word = std::all_of(words[i].begin(), words[i].end(),
                                        [](char c) { return ascii_digit(c) || c == ':'; });
    if (clock_word && (next == "a" || next == "p" || next == "am" || next == "pm")) {
      // next refers into words, so it must be appended before erase shifts the elements.
      words[i] += next;
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
  const local_seconds now_local = local_time_of(zone, now);
  // The calendar day in the zone, not in UTC: at 02:00 UTC on June 3 New York still has June 2.
  // floor also gives the right day before 1970, where truncation would not.
  const year_month_day today(date::floor<days>(now_local));
  // Each moment parse returns goes through this, which keeps the promise that it lies strictly
  // after now.
  auto later = [now](std::optional<Moment> m) -> std::optional<Moment> {
    if (m && m->at > now) return m;
    return std::nullopt;
  };
  if (auto m = amount_form(words, now, today, zone)) return later(m);

  Reading r;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const std::string* following = i + 1 < words.size() ? &words[i + 1] : nullptr;
    if (w == "@" || w == "at") {
      r.at = true;
    } else if (w == "on" || w == "this") {
    } else if (w == "today" || w == "tod") {
      r.date = today;
      r.said_today = true;
    } else if (w == "tomorrow" || w == "tom" || w == "tmw" || w == "tmrw") {
      r.date = add_days(today, 1);
    } else if (w == "tonight" || w == "morning" || w == "afternoon" || w == "evening") {
      if (w == "tonight") r.date = today;
      // A clock time already read wins over the part of the day: "5pm tomorrow evening" stays
      // 17:00.
      if (!r.time_given) {
        r.hour = w == "tonight" ? 19 : w == "morning" ? 8 : w == "afternoon" ? 13 : 18;
        r.minute = 0;
      }
      r.time_given = true;
    } else if (w == "weekend") {
      r.date = next_weekday(today, 5);
    } else if (w == "next") {
      if (!following) return std::nullopt;
      ++i;
      if (*following == "week") {
        r.date = next_weekday(today, 0);
      } else if (*following == "month") {
        const auto ym = date::year_month(today.year(), today.month()) + date::months(1);
        r.date = year_month_day(ym.year(), ym.month(), date::day(1));
      } else if (auto wd = weekday_word(*following)) {
        // The weekday in the next Monday-to-Sunday week.
        year_month_day d = next_weekday(today, *wd);
        const int64_t ahead = (local_days(d) - local_days(today)).count();
        // 7 - weekday_index(today) is the distance to the next Monday, 6 on a Tuesday. "next fri"
        // is then 3 days ahead, still in this week, and moves to 10; "next mon" is 6 ahead and
        // stays.
        if (ahead < 7 - weekday_index(today)) d = add_days(d, 7);
        r.date = d;
      } else {
        return std::nullopt;
      }
    } else if (auto wd = weekday_word(w)) {
      r.date = next_weekday(today, *wd);
    } else if (auto month = month_word(w)) {
      if (!following) return std::nullopt;
      ++i;
      const auto day = read_number(without_trailing_letters(*following));
      if (!day) return std::nullopt;
      r.date = coming_date(today, *month, *day);
      if (!r.date) return std::nullopt;
    } else if (auto day = read_number(without_trailing_letters(w));
               day && following && month_word(*following)) {
      ++i;
      r.date = coming_date(today, *month_word(*following), *day);
      if (!r.date) return std::nullopt;
    } else if (auto iso = iso_date(w)) {
      r.date = iso;
    } else if (w.find('/') != std::string::npos) {
      std::vector<int64_t> pieces;
      size_t start = 0;
      for (;;) {
        const size_t slash = w.find('/', start);
        // With no slash left, slash - start is still longer than the rest, and substr stops at the
        // end. An empty piece, as in "12//24", fails.
        const auto piece = read_number(std::string_view(w).substr(start, slash - start));
        if (!piece) return std::nullopt;
        pieces.push_back(*piece);
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      if (pieces[0] < 1 || pieces[0] > 12) return std::nullopt;
      if (pieces.size() == 2) {
        r.date = coming_date(today, static_cast<unsigned>(pieces[0]), pieces[1]);
      } else if (pieces.size() == 3) {
        int64_t year = pieces[2] < 100 ? 2000 + pieces[2] : pieces[2];
        if (pieces[1] < 1 || pieces[1] > 31 || year > 9999) return std::nullopt;
        const year_month_day d(date::year(static_cast<int>(year)),
                               date::month(static_cast<unsigned>(pieces[0])),
                               date::day(static_cast<unsigned>(pieces[1])));
        if (!d.ok()) return std::nullopt;
        r.date = d;
      } else {
        return std::nullopt;
      }
      if (!r.date) return std::nullopt;
    } else if (!read_clock(w, r)) {
      return std::nullopt;
    }
  }

  if (r.date && r.time_given) return later(moment_at(zone, *r.date, r.hour, r.minute));
  if (r.date) {
    // Plain "today" takes the first preset: at 14:10 that is 17:30. Late in the evening no preset
    // is left for today, so at 22:00 it is tomorrow at 8:00.
    if (r.said_today && *r.date == today) {
      const auto presets = quick_choices(now, zone);
      if (presets.empty()) return std::nullopt;
      return later(Moment{local_time_of(zone, presets.front().at), presets.front().at});
    }
    return later(moment_at(zone, *r.date, kMorningHour, 0));
  }
  if (r.time_given) {
    auto m = moment_at(zone, today, r.hour, r.minute);
    if (!m) return std::nullopt;
    // A time alone means its next occurrence: "9am" typed at 9:00 or later is tomorrow. A time the
    // zone skips today has already ended above and isn't moved on.
    if (m->at <= now) m = moment_at(zone, add_days(today, 1), r.hour, r.minute);
    return later(m);
  }
  return std::nullopt;
}

std::vector<WhenChoice> quick_choices(int64_t now, util::Zone zone) {
  std::vector<WhenChoice> out;
  const local_seconds now_local = local_time_of(zone, now);
  const auto today_days = date::floor<days>(now_local);
  const year_month_day today(today_days);
  // Drops a moment the zone skips, one no more than five minutes ahead and one already listed. The
  // first label wins, so the order of the calls below matters: on a Sunday "Next week" is the same
  // Monday 8:00 as "Tomorrow morning" and is left out.
  auto add = [&](std::string label, std::optional<Moment> m) {
    if (!m || m->at <= now + 300) return;
    for (const auto& c : out)
      if (c.at == m->at) return;
    out.push_back({std::move(label), m->at});
  };
  {
    const local_seconds later = local_time_of(zone, now + 3 * 3600);
    const auto later_day = date::floor<days>(later);
    if (later_day == today_days) {
      const date::hh_mm_ss<std::chrono::seconds> clock(later - later_day);
      int hour = static_cast<int>(clock.hours().count());
      const int minute = static_cast<int>(clock.minutes().count());
      int rounded = 0;
      // Rounds up to the half hour: 17:00 stays, 17:10 becomes 17:30 and 17:45 becomes 18:00.
      // After 23:30 the hour reaches 24, which is no longer today, and the entry is left out.
      if (minute >= 1 && minute <= 30) rounded = 30;
      if (minute > 30) ++hour;
      if (hour < 24) add("Later today", moment_at(zone, today, hour, rounded));
    }
  }
  if (now_local - local_seconds(today_days) < hours(16))
    add("This evening", moment_at(zone, today, 18, 0));
  add("Tomorrow morning", moment_at(zone, add_days(today, 1), kMorningHour, 0));
  // On Saturday and Sunday next_weekday would give the Saturday of the following weekend.
  if (weekday_index(today) <= 4)
    add("This weekend", moment_at(zone, next_weekday(today, 5), kMorningHour, 0));
  add("Next week", moment_at(zone, next_weekday(today, 0), kMorningHour, 0));
  add("In two weeks", moment_at(zone, add_days(today, 14), kMorningHour, 0));
  add("In a month", moment_at(zone, add_months(today, 1), kMorningHour, 0));
  return out;
}

}  // namespace when
