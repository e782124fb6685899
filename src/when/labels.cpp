/*
 * Turns instants into short English labels relative to now. relative_label and compact_label both
 * pass the two instants through apart, which converts them to wall-clock time in the caller's
 * zone, and then choose a form by the calendar days between them. If either instant is outside the
 * labelled year range, both labels come back empty.
 */
#include "when/when.hpp"

namespace when {

namespace {

using date::days;
using date::local_seconds;

std::optional<local_seconds> local_of(util::Zone zone, int64_t unix) {
  if (!labelled_year_range(unix)) return std::nullopt;
  return local_time_of(zone, unix);
}

struct Parts {
  date::year_month_day day;
  date::weekday weekday;
  int hour24 = 0, minute = 0;
};

// Flooring goes to the earlier midnight even before 1970, so the clock part is never negative.
Parts parts_of(local_seconds local) {
  const auto d = date::floor<days>(local);
  const date::hh_mm_ss<std::chrono::seconds> clock(local - d);
  return {date::year_month_day(d), date::weekday(d), static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count())};
}

// Hours 0 and 12 both leave remainder 0 and read as 12; 15 reads as 3.
std::string hour12(int hour24) { return std::to_string(hour24 % 12 == 0 ? 12 : hour24 % 12); }
const char* meridiem(int hour24) { return hour24 < 12 ? "AM" : "PM"; }

// "3 PM".
std::string hour_label(const Parts& p) { return hour12(p.hour24) + " " + meridiem(p.hour24); }

// "Mar 7".
std::string month_day(const Parts& p) {
  return std::string(month_short(p.day.month())) + " " +
         std::to_string(static_cast<unsigned>(p.day.day()));
}

std::string year_text(const Parts& p) { return std::to_string(static_cast<int>(p.day.year())); }

struct Apart {
  Parts moment;
  int64_t days = 0;
  bool same_year = false;
};

std::optional<Apart> apart(int64_t at, int64_t now, util::Zone zone) {
  const auto a = local_of(zone, at);
  const auto n = local_of(zone, now);
  if (!a || !n) return std::nullopt;
  const auto pa = parts_of(*a), pn = parts_of(*n);
  // Counts calendar days, not 24-hour spans: from 11:30 PM to 12:10 AM is 40 minutes but gives 1.
  // An earlier date gives a negative count.
  return Apart{pa, (date::floor<days>(*a) - date::floor<days>(*n)).count(),
               pa.day.year() == pn.day.year()};
}

}  // namespace

std::string_view weekday_short(date::weekday day) {
  static constexpr std::string_view kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return kNames[day.c_encoding() % 7];
}

std::string_view month_short(date::month month) {
  static constexpr std::string_view kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A date::month can hold a number outside 1-12, which would index past the table.
  const unsigned m = static_cast<unsigned>(month);
  return m >= 1 && m <= 12 ? kNames[m - 1] : std::string_view();
}

std::string time_label(date::local_seconds local) {
  const Parts p = parts_of(local);
  return hour12(p.hour24) + ":" + (p.minute < 10 ? "0" : "") + std::to_string(p.minute) + " " +
         meridiem(p.hour24);
}

std::string relative_label(int64_t at, int64_t now, util::Zone zone) {
  const auto a = apart(at, now, zone);
  if (!a) return "";
  const std::string clock = time_label(*local_of(zone, at));
  const Parts& p = a->moment;
  if (a->days == 0) return "Today " + clock;
  if (a->days == 1) return "Tomorrow " + clock;
  // Ends at 6 because day 7 has today's weekday name again. Earlier dates also fall through to the
  // dated forms.
  if (a->days >= 2 && a->days <= 6) return std::string(weekday_short(p.weekday)) + " " + clock;
  if (a->same_year)
    return std::string(weekday_short(p.weekday)) + ", " + month_day(p) + ", " + clock;
  return month_day(p) + ", " + year_text(p) + ", " + clock;
}

std::string compact_label(int64_t at, int64_t now, util::Zone zone) {
  const auto a = apart(at, now, zone);
  if (!a) return "";
  const Parts& p = a->moment;
  if (a->days <= 0) return time_label(*local_of(zone, at));
  // From here on minutes are dropped to save space: 3:45 PM tomorrow reads "Tomorrow 3 PM".
  if (a->days == 1) return "Tomorrow " + hour_label(p);
  if (a->days <= 6) return std::string(weekday_short(p.weekday)) + " " + hour_label(p);
  if (a->same_year) return month_day(p);
  return month_day(p) + ", " + year_text(p);
}

}  // namespace when
