#include "util/time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace date::literals;
using std::chrono::hours;
using std::chrono::minutes;

util::Zone zone(const char* name) {
  auto z = util::find_zone(name);
  EXPECT_TRUE(z.ok()) << name;
  return z.ok() ? *z : nullptr;
}

TEST(LocalTime, UnknownZoneIsAnError) {
  auto z = util::find_zone("Nowhere/Atlantis");
  ASSERT_FALSE(z.ok());
  EXPECT_EQ(z.error().message(), "The time zone \"Nowhere/Atlantis\" is not known.");
  EXPECT_NE(util::local_zone(), nullptr);
  // Files of the zone folder that are no zones, paths out of it and POSIX
  // rules are refused rather than read.
  for (const char* name :
       {"zone.tab", "leapseconds", "../../../etc/passwd", "/etc/localtime", "Europe//Berlin",
        "Europe/Berlin/", "./UTC", "CET-1CEST,M3.5.0", "America", " UTC"}) {
    auto bad = util::find_zone(name);
    EXPECT_FALSE(bad.ok()) << name;
  }
}

TEST(LocalTime, ZonesAreLoadedOnceByName) {
  util::Zone first = zone("Asia/Tokyo");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(zone("Asia/Tokyo"), first);
  ASSERT_TRUE(util::find_zone("").ok());
  EXPECT_NE(*util::find_zone(""), nullptr);
}

TEST(LocalTime, CurrentZoneFollowsTz) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "America/Havana", 1);
  EXPECT_EQ(util::current_zone(), zone("America/Havana"));
  ::setenv("TZ", ":Pacific/Auckland", 1);
  EXPECT_EQ(util::current_zone(), zone("Pacific/Auckland"));
  // A POSIX rule or an unknown name leaves the zone the process started in.
  for (const char* other : {"CET-1CEST,M3.5.0,M10.5.0/3", "Nowhere/Atlantis", ":"}) {
    ::setenv("TZ", other, 1);
    EXPECT_EQ(util::current_zone(), util::local_zone()) << other;
  }
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
}

// Wall times in zones with different kinds of change: a 30-minute jump, a
// zone south of the equator, one without changes, a skipped midnight and a
// date near the end of the zone file's listed transitions.
TEST(LocalTime, SeveralZones) {
  const struct {
    const char* zone;
    date::local_seconds local;
    int64_t expected;
  } cases[] = {
      // Lord Howe moves 30 minutes: 02:00 +10:30 becomes 02:30 +11:00.
      {"Australia/Lord_Howe", date::local_days(2026_y / 10 / 4) + hours(2) + minutes(15),
       1791041400},
      // Sydney falls back on the first Sunday of April: 02:30 twice, the earlier at +11:00.
      {"Australia/Sydney", date::local_days(2026_y / 4 / 5) + hours(2) + minutes(30), 1775316600},
      {"Asia/Kolkata", date::local_days(2026_y / 3 / 8) + hours(2) + minutes(30), 1772917200},
      // Havana skips midnight in March: the day starts at 01:00 CDT.
      {"America/Havana", date::local_days(2026_y / 3 / 8), 1772946000},
      // New York in 2037, near the end of the file's transitions.
      {"America/New_York", date::local_days(2037_y / 7 / 1) + hours(12), 2130076800},
      {"UTC", date::local_days(2026_y / 11 / 1) + hours(1) + minutes(30), 1793496600},
  };
  for (const auto& c : cases)
    EXPECT_EQ(util::local_to_unix(zone(c.zone), c.local), c.expected) << c.zone;
  EXPECT_EQ(util::start_of_local_day(zone("America/Havana"), 2026_y / 3 / 8), 1772946000);
  EXPECT_EQ(util::local_day_of(zone("Australia/Sydney"), 1775316600), 2026_y / 4 / 5);
}

TEST(LocalTime, OrdinaryAndDayStart) {
  util::Zone berlin = zone("Europe/Berlin");
  // 2024-01-15 00:00 CET = 2024-01-14 23:00 UTC.
  EXPECT_EQ(util::start_of_local_day(berlin, 2024_y / 1 / 15), 1705273200);
  EXPECT_EQ(util::local_day_of(berlin, 1705273200), 2024_y / 1 / 15);
  EXPECT_EQ(util::local_day_of(berlin, 1705273199), 2024_y / 1 / 14);
}

TEST(LocalTime, SkippedAndRepeatedTimes) {
  util::Zone berlin = zone("Europe/Berlin");
  // 2024-03-31: 02:00 CET jumps to 03:00 CEST at 01:00 UTC (1711846800).
  date::local_seconds gap = date::local_days(2024_y / 3 / 31) + hours(2) + minutes(30);
  EXPECT_EQ(util::local_to_unix(berlin, gap, {util::SkippedTime::JumpInstant}), 1711846800);
  EXPECT_EQ(util::local_to_unix(berlin, gap, {util::SkippedTime::ShiftForward}), 1711846800 + 1800);
  // 2024-10-27: 02:30 occurs at 00:30 UTC (CEST) and again at 01:30 UTC (CET).
  date::local_seconds fold = date::local_days(2024_y / 10 / 27) + hours(2) + minutes(30);
  EXPECT_EQ(util::local_to_unix(berlin, fold, {{}, util::RepeatedTime::Earlier}), 1729989000);
  EXPECT_EQ(util::local_to_unix(berlin, fold, {{}, util::RepeatedTime::Later}), 1729992600);
}

TEST(LocalTime, SkippedMidnightStartsAtTheJump) {
  // America/Santiago moved clocks from 00:00 to 01:00 on 2022-09-11 (04:00 UTC).
  util::Zone santiago = zone("America/Santiago");
  EXPECT_EQ(util::start_of_local_day(santiago, 2022_y / 9 / 11), 1662868800);
  EXPECT_EQ(util::local_day_of(santiago, 1662868800), 2022_y / 9 / 11);
}

}  // namespace
