// Local time over Howard Hinnant's date/tz and the system tzdata. Times are
// int64_t Unix seconds everywhere; local times are only ever turned into
// them here, with an explicit answer for the wall-clock times a zone skips
// (spring forward) or repeats (fall back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <date/date.h>

#include "util/result.hpp"
#include "util/zone_file.hpp"

namespace util {

using Zone = const TimeZone*;

// A zone by its IANA name ("Europe/Berlin"); an empty name is the zone of
// this computer. Fails for a name the tz database does not know. Only the
// named zone's file is read, once; the rest of the database never is.
Result<Zone> find_zone(std::string_view name);

// The local zone as the process started with it: the zone TZ names, else
// this computer's, else UTC when neither can be determined.
Zone local_zone();

// The zone TZ names at this moment, else local_zone(): for code that must
// follow a TZ changed while the process runs.
Zone current_zone();

// What a local time that does not exist (inside a forward jump) becomes.
enum class SkippedTime {
  // The instant the jump happens: the first valid time after the gap.
  // Midnight in a zone that skips it thus becomes the day's first instant.
  JumpInstant,
  // The wall time read with the offset in force before the jump, which
  // lands as far past the gap as it was into it (02:30 becomes 03:30).
  ShiftForward,
};

// Which of the two instants a local time that occurs twice becomes.
enum class RepeatedTime { Earlier, Later };

struct LocalTimePolicy {
  SkippedTime skipped = SkippedTime::JumpInstant;
  RepeatedTime repeated = RepeatedTime::Earlier;
};

// Unix seconds of a wall-clock time in a zone.
int64_t local_to_unix(Zone zone, date::local_seconds local, LocalTimePolicy policy = {});

// Unix seconds of local midnight at the start of a calendar day: the
// earliest instant of that day (skipped midnights give the jump instant,
// repeated ones the earlier instant).
int64_t start_of_local_day(Zone zone, date::year_month_day day);

// The calendar day in a zone that holds a Unix time.
date::year_month_day local_day_of(Zone zone, int64_t unix_seconds);

// Dates written for people, with English names from fixed tables: never the
// process locale, so a message reads the same on every computer.
// "Mon 3/9/2026 2:05 PM": the time in the zone, as the header block above a
// quoted earlier message gives it.
// The program's one full date and time text ("%a %-m/%-d/%Y %-I:%M %p");
// no zone: UTC.
std::string full_date_text(Zone zone, int64_t unix_seconds);
// "Monday, March 3".
std::string long_day_text(date::year_month_day day);

// A wall-clock time in a strftime-like format with English names whatever
// the process locale: %a, %A, %b, %B, %m, %d, %Y, %I, %M, %p ("AM"), %P
// ("am"), %H (24-hour), and %-m, %-d, %-I, %-H without the leading zero.
std::string format_local(date::local_seconds local, std::string_view format);
// The instant's time in the zone (UTC without one) in that format.
std::string format_local(Zone zone, int64_t unix_seconds, std::string_view format);

// The dates the assistant's prompts carry: "Tue 3 Mar 2026, 14:05" for a
// message of a thread, "Tuesday 3 March 2026" for today, "Tue 3 Mar 2026
// 14:05" for a numbered source.
std::string prompt_date_text(Zone zone, int64_t unix_seconds);
std::string prompt_day_text(Zone zone, int64_t unix_seconds);
std::string source_date_text(Zone zone, int64_t unix_seconds);

}  // namespace util
