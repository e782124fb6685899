/*
 * Turns date-time text into Unix seconds by checking fixed character positions from left to right,
 * then the ranges, then doing the arithmetic. Both public readers share read(), where the Zone
 * argument decides which separators pass and whether an offset must follow. Text that breaks a
 * rule gives no value.
 */
#include "util/rfc3339.hpp"

#include <date/date.h>

namespace util {

namespace {

// The bounds are checked first, so a start past the end just fails. After a failure out may hold
// part of a number.
bool digits(std::string_view text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

enum class Zone { Required, None };

std::optional<int64_t> read(std::string_view t, Zone zone) {
  int y, mo, d, h, mi, s;
  // The length is tested before t[4] and t[7] are touched; 19 characters reach to the end of the
  // seconds.
  if (!digits(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d))
    return std::nullopt;
  char sep = t[10];
  if (zone == Zone::None ? sep != 'T' : (sep != 'T' && sep != 't' && sep != ' '))
    return std::nullopt;
  if (!digits(t, 11, 2, h) || t[13] != ':' || !digits(t, 14, 2, mi) || t[16] != ':' ||
      !digits(t, 17, 2, s))
    return std::nullopt;
  size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    size_t first = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  int offset = 0;
  if (zone == Zone::Required) {
    if (at >= t.size()) return std::nullopt;
    if (t[at] == 'Z' || t[at] == 'z') {
      ++at;
    } else if (t[at] == '+' || t[at] == '-') {
      int oh, om;
      if (!digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' ||
          !digits(t, at + 4, 2, om) || oh > 23 || om > 59)
        return std::nullopt;
      // The offset is subtracted at the end: "20:26:05+02:00" gives 7200 here and reads as
      // 18:26:05 UTC.
      offset = (oh * 60 + om) * 60 * (t[at] == '-' ? -1 : 1);
      at += 6;
    } else {
      return std::nullopt;
    }
  }
  // Under Zone::None a trailing "Z" is left over and fails here.
  if (at != t.size()) return std::nullopt;
  // A leap second reads as the last second of its minute.
  if (h > 23 || mi > 59 || s > 60) return std::nullopt;
  if (s == 60) s = 59;
  date::year_month_day day{date::year(y), date::month(unsigned(mo)), date::day(unsigned(d))};
  if (!day.ok()) return std::nullopt;
  int64_t days = date::sys_days(day).time_since_epoch().count();
  return days * 86400 + h * 3600 + mi * 60 + s - offset;
}

}  // namespace

std::optional<int64_t> parse_rfc3339(std::string_view text) { return read(text, Zone::Required); }
std::optional<int64_t> parse_zoneless_utc(std::string_view text) { return read(text, Zone::None); }

}  // namespace util
