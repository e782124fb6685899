#include "util/time.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include <date/tz.h>

namespace util {

namespace {

constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

}  // namespace

Result<Zone> find_zone(std::string_view name) {
  try {
    if (name.empty()) return date::current_zone();
    return date::locate_zone(std::string(name));
  } catch (const std::exception&) {
    if (name.empty()) return Error("The local time zone of this computer is not known.");
    return Error("The time zone \"" + std::string(name) + "\" is not known.");
  }
}

Zone local_zone() {
  static const Zone zone = [] {
    // TZ names the local zone on this platform, as the C library reads it
    // ("Europe/Berlin" or ":Europe/Berlin"); else the system's /etc/localtime.
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
      std::string_view name = tz;
      if (name.front() == ':') name.remove_prefix(1);
      if (auto named = find_zone(name); named.ok() && !name.empty()) return *named;
    }
    auto z = find_zone("");
    if (z.ok()) return *z;
    try {
      return date::locate_zone("UTC");
    } catch (const std::exception&) {
      return static_cast<Zone>(nullptr);
    }
  }();
  return zone;
}

int64_t local_to_unix(Zone zone, date::local_seconds local, LocalTimePolicy policy) {
  if (zone == nullptr) return local.time_since_epoch().count();
  date::local_info info = zone->get_info(local);
  switch (info.result) {
    case date::local_info::unique:
      return (local - info.first.offset).time_since_epoch().count();
    case date::local_info::ambiguous: {
      const auto& offset =
          policy.repeated == RepeatedTime::Earlier ? info.first.offset : info.second.offset;
      return (local - offset).time_since_epoch().count();
    }
    case date::local_info::nonexistent:
    default:
      if (policy.skipped == SkippedTime::JumpInstant)
        return info.second.begin.time_since_epoch().count();
      return (local - info.first.offset).time_since_epoch().count();
  }
}

int64_t start_of_local_day(Zone zone, date::year_month_day day) {
  date::local_seconds midnight{date::local_days(day).time_since_epoch()};
  return local_to_unix(zone, midnight, {SkippedTime::JumpInstant, RepeatedTime::Earlier});
}

date::year_month_day local_day_of(Zone zone, int64_t unix_seconds) {
  date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  if (zone == nullptr) return date::year_month_day(date::floor<date::days>(t));
  auto local = zone->to_local(t);
  return date::year_month_day(date::floor<date::days>(local));
}

std::string reply_date_text(Zone zone, int64_t unix_seconds) {
  date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  date::local_seconds local = zone ? zone->to_local(t) : date::local_seconds(t.time_since_epoch());
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<std::chrono::seconds> clock(local - day);
  const unsigned weekday = date::weekday(day).c_encoding();
  const int hour24 = static_cast<int>(clock.hours().count());
  const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  const long minutes = static_cast<long>(clock.minutes().count());
  return std::string(kWeekdays[weekday], 3) + ' ' +
         std::to_string(static_cast<unsigned>(ymd.month())) + '/' +
         std::to_string(static_cast<unsigned>(ymd.day())) + '/' +
         std::to_string(static_cast<int>(ymd.year())) + ' ' + std::to_string(hour12) + ':' +
         (minutes < 10 ? "0" : "") + std::to_string(minutes) + (hour24 < 12 ? " AM" : " PM");
}

std::string long_day_text(date::year_month_day day) {
  const unsigned weekday = date::weekday(date::sys_days(day)).c_encoding();
  const unsigned month = static_cast<unsigned>(day.month());
  return std::string(kWeekdays[weekday % 7]) + ", " + kMonths[(month + 11) % 12] + ' ' +
         std::to_string(static_cast<unsigned>(day.day()));
}

}  // namespace util
