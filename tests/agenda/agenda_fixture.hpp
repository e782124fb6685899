// Zones by name, local wall-clock instants and bare messages for the tests
// of the likely-event finder and the Upcoming list.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "store/records.hpp"
#include "util/time.hpp"

namespace agenda::testing {

inline util::Zone zone(const char* name) {
  auto z = util::find_zone(name);
  EXPECT_TRUE(z.ok()) << name;
  return z.ok() ? *z : util::local_zone();
}

// Unix seconds of a wall-clock time (the earlier one when it repeats).
inline int64_t local(util::Zone z, int year, unsigned month, unsigned day, int hour = 0,
                     int minute = 0) {
  const date::local_seconds at =
      date::local_days(date::year_month_day{date::year{year}, date::month{month}, date::day{day}}) +
      std::chrono::hours(hour) + std::chrono::minutes(minute);
  return util::local_to_unix(z, at);
}

inline store::Message message(const std::string& id, const std::string& subject, int64_t received) {
  store::Message m;
  m.id = id;
  m.subject = subject;
  m.received = received;
  m.from_name = "";
  m.from_addr = "ann@example.org";
  return m;
}

}  // namespace agenda::testing
