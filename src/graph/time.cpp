/*
 * Converts Graph's date texts to Unix seconds and back, using 0 for what can't be read or written.
 */
#include "graph/time.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include "util/rfc3339.hpp"

namespace graph {

int64_t parse_graph_time(std::string_view text) {
  if (auto t = util::parse_rfc3339(text)) return *t;
  if (auto t = util::parse_zoneless_utc(text)) return *t;
  return 0;
}

std::string format_graph_time(int64_t unix_seconds) {
  // Years 0 to 9999 keep the four-digit form the service reads.
  constexpr int64_t kFirst = -62'167'219'200, kLast = 253'402'300'799;
  // Tested first, so the year fits four digits and the negation below can't overflow.
  if (unix_seconds < kFirst || unix_seconds > kLast) unix_seconds = 0;
  // Rounds down so that `rest` stays within 0 to 86399: -1 gives day -1 and rest 86399, which is
  // 1969-12-31T23:59:59.
  int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : -((-unix_seconds + 86399) / 86400);
  int64_t rest = unix_seconds - days * 86400;
  date::year_month_day ymd{date::sys_days(date::days(days))};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()), rest / 3600, rest % 3600 / 60, rest % 60);
}

}  // namespace graph
