#include "util/time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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

TEST(LocalTime, FormatLocalWritesEnglishNames) {
  struct Case {
    date::local_seconds local;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {date::local_days(2026_y / 3 / 2), "%A, %B %-d, %Y", "Monday, March 2, 2026"},
      {date::local_days(2026_y / 12 / 28) + hours(9) + minutes(30), "%b %-d %-I:%M%P",
       "Dec 28 9:30am"},
      {date::local_days(2026_y / 9 / 5) + hours(13), "%B %Y %-I %p|%-I%P",
       "September 2026 1 PM|1pm"},
      {date::local_days(2026_y / 9 / 5), "%-I:%M %p %d/%m", "12:00 AM 05/09"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::format_local(c.local, c.format), c.text) << c.format;
  // 2026-03-08 07:30 UTC is 03:30 EDT, just after New York's jump.
  EXPECT_EQ(util::format_local(zone("America/New_York"), 1772955000, "%-I:%M %p"), "3:30 AM");
  EXPECT_EQ(util::format_local(nullptr, 1772955000, "%-I:%M %p"), "7:30 AM");
}

}  // namespace

namespace {

using namespace date::literals;

// Past the last change a zone file lists (2037 in Debian's files), its
// footer's rule decides; the rule reader takes the POSIX forms zone files use.
TEST(ZoneFile, FooterRuleAfterTheListedChanges) {
  auto z = util::find_zone("America/New_York");
  ASSERT_TRUE(z.ok());
  const struct {
    date::sys_seconds at;
    int64_t offset;
  } cases[] = {
      {date::sys_days(2050_y / 7 / 1), -4 * 3600},
      {date::sys_days(2050_y / 1 / 15), -5 * 3600},
      // 2050-03-13 is the second Sunday of March: 02:00 EST is 07:00 UTC.
      {date::sys_days(2050_y / 3 / 13) + std::chrono::hours(7) - std::chrono::seconds(1),
       -5 * 3600},
      {date::sys_days(2050_y / 3 / 13) + std::chrono::hours(7), -4 * 3600},
  };
  for (const auto& c : cases)
    EXPECT_EQ((*z)->get_info(c.at).offset.count(), c.offset) << c.at.time_since_epoch().count();
  date::local_seconds gap = date::local_days(2050_y / 3 / 13) + std::chrono::minutes(150);
  EXPECT_EQ(util::local_to_unix(*z, gap),
            date::sys_seconds(date::sys_days(2050_y / 3 / 13) + std::chrono::hours(7))
                .time_since_epoch()
                .count());
}

TEST(ZoneFile, PosixRules) {
  auto ny = util::parse_posix_rule("EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(ny);
  EXPECT_EQ(ny->standard.offset, -5 * 3600);
  EXPECT_EQ(ny->summer.offset, -4 * 3600);
  EXPECT_EQ(ny->start.month, 3);
  EXPECT_EQ(ny->start.week, 2);
  EXPECT_EQ(ny->end.time, 7200);
  auto dublin = util::parse_posix_rule("IST-1GMT0,M10.5.0,M3.5.0/1");
  ASSERT_TRUE(dublin);
  EXPECT_EQ(dublin->standard.offset, 3600);
  EXPECT_EQ(dublin->summer.offset, 0);
  EXPECT_EQ(dublin->end.time, 3600);
  auto quoted = util::parse_posix_rule("<+0330>-3:30");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->standard.offset, 3 * 3600 + 1800);
  EXPECT_FALSE(quoted->has_summer);
  auto godthab = util::parse_posix_rule("<-02>2<-01>,M3.5.0/-1,M10.5.0/0");
  ASSERT_TRUE(godthab);
  EXPECT_EQ(godthab->start.time, -3600);
  for (const char* bad : {"", "E5", "EST", "EST5EDT,M3.2.0", "EST5EDT,M13.1.0,M11.1.0",
                          "EST5EDT,M3.2.0,M11.1.0junk", "<+03"})
    EXPECT_FALSE(util::parse_posix_rule(bad)) << bad;
}

TEST(ZoneFile, DamagedFilesAreRefused) {
  std::ifstream in("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_TRUE(util::TimeZone::parse("Europe/Berlin", bytes).ok());
  for (size_t cut : {size_t{0}, size_t{3}, size_t{44}, size_t{60}, bytes.size() / 2})
    EXPECT_FALSE(util::TimeZone::parse("x", bytes.substr(0, cut)).ok()) << cut;
  std::string v1 = bytes;
  v1[4] = '\0';
  EXPECT_FALSE(util::TimeZone::parse("x", v1).ok());
}

}  // namespace
