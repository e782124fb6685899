// Moments people type and read: short phrases ("tomorrow 5pm", "in 3 days",
// "next fri", "12/24") read into a moment, the fixed preset moments offered
// beside a time box, and the one wording of a moment in labels. Pure
// functions of their input and a reference `now`; the zone is the one TZ
// names at the call unless the caller passes another.
//
// Local times become instants by one rule: a wall-clock time that occurs
// twice (clocks set back) is the earlier instant; one that never occurs
// (clocks set forward) is no moment at all, so a phrase naming it reads as
// nothing and a preset at it is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "util/time.hpp"

namespace when {

// A moment: its wall-clock date and time and the instant it is.
struct Moment {
  date::local_seconds local;
  int64_t at = 0;  // Unix seconds
  bool operator==(const Moment&) const = default;
};

struct WhenChoice {
  std::string label;
  int64_t at = 0;
  bool operator==(const WhenChoice&) const = default;
};

// The wall-clock time of an instant; labels can write years 1 to 9999 only.
date::local_seconds local_time_of(util::Zone zone, int64_t unix_seconds);
bool labelled_year_range(int64_t unix_seconds);

// The instant of a wall-clock time under the rule above.
std::optional<int64_t> local_instant(util::Zone zone, date::local_seconds local);

// A phrase read into a moment strictly later than now; nothing for text
// that is empty, can't be read or names a moment not after now.
std::optional<Moment> parse(std::string_view text, int64_t now,
                            util::Zone zone = util::current_zone());

// "Later today", "This evening", "Tomorrow morning", "This weekend", "Next
// week", "In two weeks", "In a month": those that exist, lie more than five
// minutes ahead and differ from an earlier entry.
std::vector<WhenChoice> quick_choices(int64_t now, util::Zone zone = util::current_zone());

// "3:05 PM".
std::string time_label(date::local_seconds local);
// "Today 3:05 PM", "Tomorrow 9:00 AM", "Fri 3:05 PM", "Fri, Mar 7, 3:05 PM",
// "Mar 7, 2027, 3:05 PM"; empty for a time that can't be represented.
std::string relative_label(int64_t at, int64_t now, util::Zone zone = util::current_zone());
// "3:05 PM", "Tomorrow 3 PM", "Fri 3 PM", "Mar 7", "Mar 7, 2027".
std::string compact_label(int64_t at, int64_t now, util::Zone zone = util::current_zone());

// English three-letter names from fixed tables, never the process locale.
std::string_view weekday_short(date::weekday day);
std::string_view month_short(date::month month);

}  // namespace when
