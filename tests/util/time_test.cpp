#include "util/time.hpp"

#include <gtest/gtest.h>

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
