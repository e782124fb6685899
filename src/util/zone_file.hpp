// One time zone read from its own TZif file (RFC 8536). date/tz loads every
// zone of the system database the first time it is asked for any one (it
// lists and stats some 600 files), which is most of a command's start-up;
// this reads the one file a command needs. The members mirror
// date::time_zone's, so code written against that reads the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/tz.h>

#include "util/result.hpp"

namespace util {

class TimeZone {
 public:
  // Reads a zone from the bytes of its file; fails on anything that isn't a
  // well-formed version 2 (or later) zone file.
  static Result<TimeZone> parse(std::string name, std::string_view file);

  const std::string& name() const { return name_; }
  // The offset in force at an instant, and the span it holds for.
  date::sys_info get_info(date::sys_seconds t) const;
  // What a wall-clock time is: one instant, none (skipped) or two (repeated).
  date::local_info get_info(date::local_seconds t) const;
  date::local_seconds to_local(date::sys_seconds t) const;

  // A kind of local time: its offset east of UTC and whether it is summer time.
  struct Kind {
    int32_t offset = 0;
    bool dst = false;
    std::string abbrev;
  };
  // The rule a zone file's footer gives for the years after its last listed
  // change (a POSIX TZ value such as "EST5EDT,M3.2.0,M11.1.0").
  struct Rule {
    struct Day {
      char form = 'M';  // 'M' month.week.weekday, 'J' 1-365 without Feb 29, 'D' 0-365
      int month = 0, week = 0, weekday = 0, day = 0;
      int32_t time = 7200;  // local seconds after midnight, may pass 24 h
    };
    Kind standard, summer;
    bool has_summer = false;
    Day start, end;
  };

 private:
  struct Change {
    int64_t at;
    size_t kind;
  };
  // The changes around t from the footer's rule (the years before and after
  // t's year), each with the index of its kind in kinds_.
  std::vector<Change> rule_changes(int64_t t) const;

  std::string name_;
  std::vector<Change> changes_;
  std::vector<Kind> kinds_;
  std::optional<Rule> rule_;
  size_t rule_standard_ = 0, rule_summer_ = 0;
};

// Reads a POSIX TZ rule; nothing when the text isn't one.
std::optional<TimeZone::Rule> parse_posix_rule(std::string_view text);

}  // namespace util
