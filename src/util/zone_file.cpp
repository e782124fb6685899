/*
 * Parses compiled zone files (TZif) and answers which offset holds at an instant or for a
 * wall-clock time. Parsing keeps the 64-bit block's changes and kinds of local time, then adds two
 * kinds from the POSIX rule in the footer, if there is one. The lookup by instant searches the
 * listed changes and, after the last, changes worked out from that rule. The lookup by wall-clock
 * time is built on it and compares the offsets on both sides of a nearby change. Lookups index
 * without further checks, so they rely on what parsing has verified.
 */
#include "util/zone_file.hpp"

#include <algorithm>
#include <chrono>
#include <climits>

namespace util {

namespace {

using std::chrono::seconds;

// A quarter of the 64-bit range: far outside real times, yet a day or an offset can be added or
// taken away without overflow.
constexpr int64_t kFarPast = INT64_MIN / 4;
constexpr int64_t kFarFuture = INT64_MAX / 4;

// Callers must have checked that the bytes exist. Four-byte values are signed and must be widened
// as such: FF FF F1 F0 is -3600, an offset one hour west.
int64_t big_endian(std::string_view bytes, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

// Reads the characters of a POSIX TZ value from the front of text.
class RuleReader {
 public:
  // Keeps a view, so the text must outlive the reader. A method that fails may leave pos_ partway
  // through, so a failure has to end the whole parse.
  explicit RuleReader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool lit(char c) {
    if (!next_is(c)) return false;
    ++pos_;
    return true;
  }

  // "EST" or "<+0330>": three or more letters, or anything quoted.
  std::optional<std::string> name() {
    size_t start = pos_;
    if (lit('<')) {
      while (pos_ < text_.size() && text_[pos_] != '>') ++pos_;
      // The length counts both brackets, so 5 means three characters inside. "<+0330>" is 7 long,
      // and the 5 between the brackets are returned.
      if (!lit('>') || pos_ - start < 5) return std::nullopt;
      return std::string(text_.substr(start + 1, pos_ - start - 2));
    }
    while (pos_ < text_.size() && ((text_[pos_] >= 'A' && text_[pos_] <= 'Z') ||
                                   (text_[pos_] >= 'a' && text_[pos_] <= 'z')))
      ++pos_;
    // A digit or sign ends a plain name, which is how "EST5EDT" splits into "EST", 5 and "EDT".
    if (pos_ - start < 3) return std::nullopt;
    return std::string(text_.substr(start, pos_ - start));
  }

  // Takes at most three digits, so the value can't overflow; a fourth stays unread and trips the
  // next step. Only the upper limit is checked here, and callers refuse 0 where it isn't allowed.
  std::optional<int> number(int max) {
    int v = 0, digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && digits < 3) {
      v = v * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    if (digits == 0 || v > max) return std::nullopt;
    return v;
  }

  // [+-]hh[:mm[:ss]] in seconds; hours up to 167 as version 3 files allow.
  std::optional<int32_t> clock_time() {
    // The comma expression steps over an optional '+' and yields 1 whether or not it was there.
    int sign = lit('-') ? -1 : (lit('+'), 1);
    auto h = number(167);
    if (!h) return std::nullopt;
    int32_t total = *h * 3600;
    if (lit(':')) {
      auto m = number(59);
      if (!m) return std::nullopt;
      total += *m * 60;
      if (lit(':')) {
        auto s = number(59);
        if (!s) return std::nullopt;
        total += *s;
      }
    }
    // The sign covers minutes and seconds too: "-3:30" is -(10800 + 1800) = -12600.
    return sign * total;
  }

  // Reads one of three forms: "M3.5.0" is the last Sunday of March, "J60" is March 1 in any year,
  // and a bare number counts days from 0 with February 29 included.
  std::optional<TimeZone::Rule::Day> day() {
    TimeZone::Rule::Day d;
    if (lit('M')) {
      auto m = number(12);
      if (!m || *m < 1 || !lit('.')) return std::nullopt;
      auto w = number(5);
      if (!w || *w < 1 || !lit('.')) return std::nullopt;
      auto wd = number(6);
      if (!wd) return std::nullopt;
      d.form = 'M';
      d.month = *m;
      d.week = *w;
      d.weekday = *wd;
    } else if (lit('J')) {
      auto n = number(365);
      if (!n || *n < 1) return std::nullopt;
      d.form = 'J';
      d.day = *n;
    } else {
      auto n = number(365);
      if (!n) return std::nullopt;
      d.form = 'D';
      d.day = *n;
    }
    // Without a "/time" the day keeps the time its type starts with. A given time may be negative
    // or beyond 24 hours, which moves the change to another day.
    if (lit('/')) {
      auto t = clock_time();
      if (!t) return std::nullopt;
      d.time = *t;
    }
    return d;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The local midnight (as seconds of a local count from 1970) of a rule's day.
int64_t rule_day(int year, const TimeZone::Rule::Day& d) {
  using namespace date;
  sys_days day;
  if (d.form == 'M') {
    const auto wd = weekday{static_cast<unsigned>(d.weekday)};
    const auto ym = date::year{year} / month{static_cast<unsigned>(d.month)};
    // Week 5 means the last such weekday, even in a month that has only four of them.
    day = d.week == 5 ? sys_days(ym / wd[last]) : sys_days(ym / wd[static_cast<unsigned>(d.week)]);
  } else {
    const sys_days jan1 = sys_days(date::year{year} / January / 1);
    int offset = d.form == 'J' ? d.day - 1 : d.day;
    // The J form leaves out February 29, so from March 1 on a leap year needs one day more: J60 is
    // January 1 plus 59 days, or plus 60 in a leap year.
    if (d.form == 'J' && date::year{year}.is_leap() && d.day >= 60) ++offset;
    day = jan1 + days{offset};
  }
  return std::chrono::duration_cast<seconds>(day.time_since_epoch()).count();
}

}  // namespace

// Accepts the text whole or not at all. "CET-1CEST,M3.5.0,M10.5.0/3" gives standard time at +3600,
// summer time at +7200, and changes on the last Sundays of March and October.
std::optional<TimeZone::Rule> parse_posix_rule(std::string_view text) {
  RuleReader r(text);
  TimeZone::Rule rule;
  auto std_name = r.name();
  auto std_offset = std_name ? r.clock_time() : std::nullopt;
  if (!std_offset) return std::nullopt;
  // POSIX counts hours west of UTC: "EST5" is five hours behind.
  rule.standard = {-*std_offset, false, *std_name};
  // A name and offset alone are a full rule: the zone has no summer time.
  if (r.done()) return rule;
  auto dst_name = r.name();
  if (!dst_name) return std::nullopt;
  // Summer time is one hour ahead of standard time unless the rule gives its own offset, which is
  // again counted westward.
  int32_t dst_offset = rule.standard.offset + 3600;
  if (!r.next_is(',')) {
    auto given = r.clock_time();
    if (!given) return std::nullopt;
    dst_offset = -*given;
  }
  rule.summer = {dst_offset, true, *dst_name};
  if (!r.lit(',')) return std::nullopt;
  auto start = r.day();
  if (!start || !r.lit(',')) return std::nullopt;
  auto end = r.day();
  // Text left over after the second day makes the rule invalid.
  if (!end || !r.done()) return std::nullopt;
  rule.has_summer = true;
  rule.start = *start;
  rule.end = *end;
  return rule;
}

Result<TimeZone> TimeZone::parse(std::string name, std::string_view file) {
  const Error bad("The time zone file of \"" + name + "\" can't be read.");
  constexpr size_t kHeader = 44;
  auto counts = [&](size_t at, int64_t out[6]) {
    // The length is tested first because the counts are read without checks of their own. They sit
    // at bytes 20 to 43 of the header.
    if (file.size() < at + kHeader || file.substr(at, 4) != "TZif") return false;
    for (int i = 0; i < 6; ++i) out[i] = big_endian(file, at + 20 + 4 * i, 4);
    for (int i = 0; i < 6; ++i)
      if (out[i] < 0 || out[i] > 100000) return false;
    // With each count at most 100000, the size sums further down stay small and can't wrap round.
    return true;
  };
  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  int64_t c[6];
  // A version below '2' has no 64-bit block, and the rest of the parsing depends on one.
  if (!counts(0, c) || file[4] < '2') return bad;
  // The first block is only skipped. Its times take 4 bytes, so a change is 4 + 1 = 5 bytes and a
  // leap second 4 + 4 = 8; in the second block they are 9 and 12.
  const size_t v1_data = c[3] * 5 + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
  const size_t second = kHeader + v1_data;
  // At least one kind is required, since the lookup falls back on kind 0 before the first change.
  if (!counts(second, c) || c[4] == 0) return bad;
  const size_t timecnt = c[3], typecnt = c[4], charcnt = c[5];
  size_t at = second + kHeader;
  const size_t data = timecnt * 9 + typecnt * 6 + charcnt + c[2] * 12 + c[1] + c[0];
  // This one check covers the table reads below, up to the footer.
  if (file.size() < at + data) return bad;

  TimeZone zone;
  zone.name_ = std::move(name);
  // The tables follow one another: the times, one kind index for each time, the 6-byte kinds, then
  // the abbreviation characters.
  const size_t times_at = at, kinds_of_at = at + timecnt * 8, types_at = kinds_of_at + timecnt;
  const size_t chars_at = types_at + typecnt * 6;
  for (size_t i = 0; i < typecnt; ++i) {
    Kind k;
    k.offset = static_cast<int32_t>(big_endian(file, types_at + i * 6, 4));
    k.dst = file[types_at + i * 6 + 4] != 0;
    const size_t abbr = static_cast<unsigned char>(file[types_at + i * 6 + 5]);
    if (abbr < charcnt) {
      std::string_view chars = file.substr(chars_at, charcnt);
      // The kind holds a position in the shared characters, and its name runs to the next zero
      // byte, or to the end of the table if none follows.
      k.abbrev = std::string(chars.substr(abbr, chars.find('\0', abbr) - abbr));
    }
    zone.kinds_.push_back(std::move(k));
  }
  for (size_t i = 0; i < timecnt; ++i) {
    const size_t kind = static_cast<unsigned char>(file[kinds_of_at + i]);
    // The lookup uses this index unchecked, so a bad one must be refused here.
    if (kind >= typecnt) return bad;
    zone.changes_.push_back({big_endian(file, times_at + i * 8, 8), kind});
  }
  // The footer: "\n" rule "\n".
  std::string_view rest = file.substr(at + data);
  if (rest.size() >= 2 && rest.front() == '\n') {
    std::string_view footer = rest.substr(1, rest.find('\n', 1) - 1);
    if (!footer.empty()) {
      // A footer that doesn't parse isn't an error: the zone just has no rule, and its last listed
      // kind holds from then on.
      zone.rule_ = parse_posix_rule(footer);
      if (zone.rule_) {
        // Added behind the file's own kinds, so the indexes already stored in changes_ keep their
        // meaning.
        zone.kinds_.push_back(zone.rule_->standard);
        zone.rule_standard_ = zone.kinds_.size() - 1;
        zone.kinds_.push_back(zone.rule_->summer);
        zone.rule_summer_ = zone.kinds_.size() - 1;
      }
    }
  }
  return zone;
}

std::vector<TimeZone::Change> TimeZone::rule_changes(int64_t t) const {
  std::vector<Change> out;
  if (!rule_) return out;
  if (!rule_->has_summer) {
    out.push_back({kFarPast, rule_standard_});
    return out;
  }
  const int year = static_cast<int>(
      date::year_month_day(date::floor<date::days>(date::sys_seconds{seconds{t}})).year());
  // The years on both sides are needed: in January the change in force is last year's, and in
  // December the next one is next year's.
  for (int y = year - 1; y <= year + 1; ++y) {
    // Each change happens at a local time of the offset in force before it.
    out.push_back(
        {rule_day(y, rule_->start) + rule_->start.time - rule_->standard.offset, rule_summer_});
    out.push_back(
        {rule_day(y, rule_->end) + rule_->end.time - rule_->summer.offset, rule_standard_});
  }
  // Each year's start is pushed before its end, but south of the equator summer time ends earlier
  // in the year than it starts. The search in get_info needs order by time.
  std::sort(out.begin(), out.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
  return out;
}

date::sys_info TimeZone::get_info(date::sys_seconds when) const {
  const int64_t t = when.time_since_epoch().count();
  int64_t begin = kFarPast, end = kFarFuture;
  size_t kind = 0;  // the file's first kind holds before its first change
  // Finds the first change later than t, so at the very second of a change the new kind already
  // holds.
  auto after = std::upper_bound(changes_.begin(), changes_.end(), t,
                                [](int64_t v, const Change& c) { return v < c.at; });
  if (after != changes_.begin()) {
    begin = std::prev(after)->at;
    kind = std::prev(after)->kind;
  }
  if (after != changes_.end()) {
    end = after->at;
  } else if (rule_) {
    // Past the listed changes the footer's rule takes over.
    const auto ruled = rule_changes(t);
    auto next = std::upper_bound(ruled.begin(), ruled.end(), t,
                                 [](int64_t v, const Change& c) { return v < c.at; });
    // A rule change counts only when it is later than the last listed one. The single far-past
    // change of a rule without summer time therefore leaves the listed kind in force.
    if (next != ruled.begin() && std::prev(next)->at > begin) {
      begin = std::prev(next)->at;
      kind = std::prev(next)->kind;
    }
    if (next != ruled.end()) end = next->at;
  }
  const Kind& k = kinds_[kind];
  date::sys_info info;
  info.begin = date::sys_seconds{seconds{begin}};
  info.end = date::sys_seconds{seconds{end}};
  info.offset = seconds{k.offset};
  info.save = std::chrono::minutes{k.dst ? 60 : 0};
  info.abbrev = k.abbrev;
  return info;
}

date::local_info TimeZone::get_info(date::local_seconds local) const {
  // Offsets stay within a day of UTC, so the instants a wall time can name
  // lie within a day of the same count read as UTC.
  const int64_t l = local.time_since_epoch().count();
  date::local_info out;
  const date::sys_info later = get_info(date::sys_seconds{seconds{l + 86400}});
  const date::sys_info earlier = get_info(date::sys_seconds{seconds{l - 86400}});
  // Both probes fall in the same stretch, so no change lies between them and one offset fits.
  if (later.begin == earlier.begin) {
    out.result = date::local_info::unique;
    out.first = later;
    return out;
  }
  // One change between: `before` holds up to it, `later` from it.
  const int64_t change = later.begin.time_since_epoch().count();
  const date::sys_info before = get_info(date::sys_seconds{seconds{change - 1}});
  // Reads the wall time with each offset and asks whether the result falls on that offset's side
  // of the change. With a change at 01:00 UTC from +2 h to +1 h, 02:30 gives 00:30 and 01:30, and
  // both fit. From +1 h to +2 h it gives 01:30 and 00:30, and neither does.
  const bool in_before = l - before.offset.count() < change;
  const bool in_later = l - later.offset.count() >= change;
  if (in_before && in_later) {
    out.result = date::local_info::ambiguous;
    out.first = before;
    out.second = later;
  } else if (in_before || in_later) {
    out.result = date::local_info::unique;
    out.first = in_before ? before : later;
  } else {
    // `second` must be the stretch after the gap: local_to_unix takes its begin as the instant of
    // the jump.
    out.result = date::local_info::nonexistent;
    out.first = before;
    out.second = later;
  }
  return out;
}

date::local_seconds TimeZone::to_local(date::sys_seconds t) const {
  // The offset is looked up by instant, so there is just one answer, even in an hour that the
  // clock repeats.
  return date::local_seconds{(t + get_info(t).offset).time_since_epoch()};
}

}  // namespace util
