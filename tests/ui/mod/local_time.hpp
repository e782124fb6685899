// A fixed local zone for tests that turn Unix seconds into local dates.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <ctime>

namespace ui::mod::testing {

inline void use_zone(const char* tz = "America/New_York") {
  setenv("TZ", tz, 1);
  tzset();
}

// Unix seconds of a local wall-clock time in the zone in force.
inline int64_t local_time(int year, int month, int day, int hour = 12, int minute = 0,
                          int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace ui::mod::testing
