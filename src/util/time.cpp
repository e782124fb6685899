/*
 * Looks up time zones and converts between Unix seconds and wall-clock times, calendar days and
 * English text. A zone name is checked, turned into a path, read, parsed and kept in one map
 * behind a mutex, so what callers get is a pointer into that map. Lookups that need the computer's
 * own zone try the link, then the name file, then a copied zone file. The conversions take a null
 * zone as UTC, which is why the last fallback may be null. The prompt and source texts run through
 * the local-seconds form of the formatter, which does the real work.
 */
#include "util/time.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace util {

namespace {

// Sunday comes first because c_encoding() numbers it 0. The short names are the first three
// letters of these, so the spelling here decides both forms.
constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Where the system keeps one file per zone.
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";

// A zone name is a relative path of plain parts: no "..", no empty part and
// nothing a shell or the C library's POSIX rule syntax would read.
bool plausible_zone_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
  size_t part_start = 0;
  // Runs one step past the end so that the last part is checked like one followed by a slash: in
  // "Europe/.." the ".." is refused at i == 9, the size.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      std::string_view part = name.substr(part_start, i - part_start);
      if (part.empty() || part == "." || part == "..") return false;
      part_start = i + 1;
      continue;
    }
    const char c = name[i];
    // ':' and ',' fail here, so a full POSIX rule with dates is refused at once. A short one such
    // as "CET-1CEST" passes and fails later, when no file of that name is found.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '+' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A zone file's bytes; nothing for a folder, a missing file or one too big
// to be a zone.
std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[8192];
  ssize_t n = 0;
  // The size is tested after the read, so the chunk read once the limit is reached is dropped.
  // That loses nothing, as the check below refuses such a file, one of exactly 1 MiB included.
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20))
    bytes.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  // A folder can be opened for reading, but reading it fails, so it ends here with n below zero.
  if (n < 0 || bytes.size() >= (1u << 20)) return std::nullopt;
  return bytes;
}

// Each zone is read from its own file the first time it is asked for and
// kept for the life of the process (callers hold plain pointers).
Result<Zone> load_zone(const std::string& name, const std::string& path) {
  // Never destroyed: a thread may still read a zone while the process exits.
  static std::mutex& mutex = *new std::mutex;
  // Entries are added but not replaced or erased, which keeps the pointers handed out valid.
  // Anything that drops or reloads a zone would break callers that still hold one.
  static auto& loaded = *new std::map<std::string, std::unique_ptr<TimeZone>, std::less<>>;
  // Held while the file is read and parsed too: a second thread asking for the same new zone waits
  // and then finds it in the map.
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = loaded.find(name); it != loaded.end()) return it->second.get();
  const Error unknown("The time zone \"" + name + "\" is not known.");
  auto bytes = read_small_file(path);
  if (!bytes) return unknown;
  auto zone = TimeZone::parse(name, *bytes);
  if (!zone.ok()) return unknown;
  // The entry is made only once parsing has succeeded. Making it earlier would leave a null zone
  // behind for a bad file; as it is, a failed name is simply tried again next time.
  auto& kept = loaded[name];
  kept = std::make_unique<TimeZone>(std::move(*zone));
  return static_cast<Zone>(kept.get());
}

// The name must be checked before it is joined to the folder, since ".." parts would lead out of
// it.
Result<Zone> load_zone(const std::string& name) {
  if (!plausible_zone_name(name)) return Error("The time zone \"" + name + "\" is not known.");
  return load_zone(name, std::string(kZoneFolder) + "/" + name);
}

// The name of the computer's zone: /etc/localtime links into the zone
// folder on Debian; /etc/timezone names it on older systems.
std::string system_zone_name() {
  char target[PATH_MAX];
  // readlink adds no closing zero, so the returned length bounds the text. When the path is a
  // plain file or missing it gives -1, and /etc/timezone is tried.
  ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
  if (n > 0) {
    std::string_view path(target, static_cast<size_t>(n));
    constexpr std::string_view marker = "zoneinfo/";
    // Takes what follows the last marker, so absolute and relative links both work:
    // "../usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin".
    if (auto at = path.rfind(marker); at != std::string_view::npos)
      return std::string(path.substr(at + marker.size()));
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
  }
  return std::string();
}

// A name that was found but can't be loaded isn't final: the copied file still gets its turn.
Result<Zone> system_zone() {
  if (std::string name = system_zone_name(); !name.empty())
    if (auto zone = load_zone(name); zone.ok()) return zone;
  // /etc/localtime copied rather than linked: read it as it is.
  if (auto zone = load_zone("localtime", "/etc/localtime"); zone.ok()) return zone;
  return Error("The local time zone of this computer is not known.");
}

}  // namespace

Result<Zone> find_zone(std::string_view name) {
  if (name.empty()) return system_zone();
  return load_zone(std::string(name));
}

namespace {

// The zone TZ names, as the C library reads it ("Europe/Berlin" or
// ":Europe/Berlin"); nothing for a value that names no zone file (a POSIX
// rule such as "CET-1CEST").
std::optional<Zone> zone_of_tz_variable() {
  const char* tz = std::getenv("TZ");
  // An empty TZ counts as unset, so the computer's zone is used.
  if (!tz || !*tz) return std::nullopt;
  std::string_view name = tz;
  if (name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  auto named = load_zone(std::string(name));
  if (!named.ok()) return std::nullopt;
  return *named;
}

}  // namespace

Zone local_zone() {
  // Settled once, on the first call; other threads arriving meanwhile wait for it. A later change
  // of TZ has no effect here, only in current_zone.
  static const Zone zone = [] {
    if (auto named = zone_of_tz_variable()) return *named;
    if (auto z = system_zone(); z.ok()) return *z;
    auto utc = load_zone("UTC");
    return utc.ok() ? *utc : static_cast<Zone>(nullptr);
  }();
  return zone;
}

// Reads TZ anew on each call, but a zone already loaded comes from the map and not from its file.
Zone current_zone() {
  if (auto named = zone_of_tz_variable()) return *named;
  return local_zone();
}

int64_t local_to_unix(Zone zone, date::local_seconds local, LocalTimePolicy policy) {
  if (zone == nullptr) return local.time_since_epoch().count();
  date::local_info info = zone->get_info(local);
  switch (info.result) {
    case date::local_info::unique:
      // Local time is UTC plus the offset, so the offset is taken away: 12:00 at +1 h is 11:00
      // UTC.
      return (local - info.first.offset).time_since_epoch().count();
    case date::local_info::ambiguous: {
      // `first` holds the offset before the change, which gives the earlier instant. When clocks
      // go back from +2 h to +1 h, 02:30 is 00:30 UTC with the first and 01:30 UTC with the
      // second.
      const auto& offset =
          policy.repeated == RepeatedTime::Earlier ? info.first.offset : info.second.offset;
      return (local - offset).time_since_epoch().count();
    }
    case date::local_info::nonexistent:
    default:
      // For a jump from +1 h to +2 h at 01:00 UTC, a skipped 02:30 becomes 01:00 UTC (03:00 on the
      // new clock) here, and 01:30 UTC (03:30) below.
      if (policy.skipped == SkippedTime::JumpInstant)
        return info.second.begin.time_since_epoch().count();
      return (local - info.first.offset).time_since_epoch().count();
  }
}

// Ask this for the next day too when a day's end is needed: a day with a clock change isn't 86400
// seconds long.
int64_t start_of_local_day(Zone zone, date::year_month_day day) {
  date::local_seconds midnight{date::local_days(day).time_since_epoch()};
  return local_to_unix(zone, midnight, {SkippedTime::JumpInstant, RepeatedTime::Earlier});
}

date::year_month_day local_day_of(Zone zone, int64_t unix_seconds) {
  date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  // floor, not a truncating cast, matters before 1970: -1 belongs to December 31, 1969, where
  // truncation would give January 1, 1970.
  if (zone == nullptr) return date::year_month_day(date::floor<date::days>(t));
  auto local = zone->to_local(t);
  return date::year_month_day(date::floor<date::days>(local));
}

std::string full_date_text(Zone zone, int64_t unix_seconds) {
  date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  date::local_seconds local = zone ? zone->to_local(t) : date::local_seconds(t.time_since_epoch());
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<std::chrono::seconds> clock(local - day);
  const unsigned weekday = date::weekday(day).c_encoding();
  const int hour24 = static_cast<int>(clock.hours().count());
  // Hours 0 and 12 both show as 12, and 13 as 1; AM or PM is still chosen from hour24. Unix time 0
  // without a zone gives "Thu 1/1/1970 12:00 AM".
  const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  const long minutes = static_cast<long>(clock.minutes().count());
  return std::string(kWeekdays[weekday], 3) + ' ' +
         std::to_string(static_cast<unsigned>(ymd.month())) + '/' +
         std::to_string(static_cast<unsigned>(ymd.day())) + '/' +
         std::to_string(static_cast<int>(ymd.year())) + ' ' + std::to_string(hour12) + ':' +
         (minutes < 10 ? "0" : "") + std::to_string(minutes) + (hour24 < 12 ? " AM" : " PM");
}

std::string long_day_text(date::year_month_day day) {
  const unsigned weekday = date::weekday(date::sys_days(day)).c_encoding();
  const unsigned month = static_cast<unsigned>(day.month());
  // Months count from 1 and the table from 0: March gives (3 + 11) % 12 = 2, January 0. The
  // remainder also keeps the index inside the table.
  return std::string(kWeekdays[weekday % 7]) + ", " + kMonths[(month + 11) % 12] + ' ' +
         std::to_string(static_cast<unsigned>(day.day()));
}

std::string format_local(date::local_seconds local, std::string_view format) {
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<std::chrono::seconds> clock(local - day);
  const char* weekday = kWeekdays[date::weekday(day).c_encoding() % 7];
  const char* month = kMonths[(static_cast<unsigned>(ymd.month()) + 11) % 12];
  const int hour = static_cast<int>(clock.hours().count());
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone '%' at the very end has nothing to introduce and is copied as it stands.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    char c = format[++i];
    // The '-' is a flag only when a letter follows it. A format ending in "%-" reaches the default
    // case and comes out unchanged.
    const bool bare = c == '-' && i + 1 < format.size();
    if (bare) c = format[++i];
    auto number = [&](long v, bool pad) {
      if (pad && v < 10) out += '0';
      out += std::to_string(v);
    };
    switch (c) {
      case 'a':
        out.append(weekday, 3);
        break;
      case 'A':
        out += weekday;
        break;
      case 'b':
        out.append(month, 3);
        break;
      case 'B':
        out += month;
        break;
      case 'm':
        number(static_cast<unsigned>(ymd.month()), !bare);
        break;
      case 'd':
        number(static_cast<unsigned>(ymd.day()), !bare);
        break;
      case 'Y':
        out += std::to_string(static_cast<int>(ymd.year()));
        break;
      case 'H':
        number(hour, !bare);
        break;
      case 'I':
        number(hour % 12 == 0 ? 12 : hour % 12, !bare);
        break;
      case 'M':
        // Minutes keep their leading zero even for "%-M", so 14:05 can't turn into 14:5.
        number(static_cast<long>(clock.minutes().count()), true);
        break;
      case 'p':
        out += hour < 12 ? "AM" : "PM";
        break;
      case 'P':
        out += hour < 12 ? "am" : "pm";
        break;
      case '%':
        out += '%';
        break;
      // An unknown letter is copied with its '%' and any '-', so "%-q" stays "%-q" and the mistake
      // shows in the text.
      default:
        out += '%';
        if (bare) out += '-';
        out += c;
    }
  }
  return out;
}

std::string format_local(Zone zone, int64_t unix_seconds, std::string_view format) {
  const date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  // Without a zone the Unix count is itself taken as the local count, which makes the result UTC.
  return format_local(zone ? zone->to_local(t) : date::local_seconds(t.time_since_epoch()), format);
}

std::string prompt_date_text(Zone zone, int64_t unix_seconds) {
  return format_local(zone, unix_seconds, "%a %-d %b %Y, %H:%M");
}

std::string prompt_day_text(Zone zone, int64_t unix_seconds) {
  return format_local(zone, unix_seconds, "%A %-d %B %Y");
}

std::string source_date_text(Zone zone, int64_t unix_seconds) {
  return format_local(zone, unix_seconds, "%a %-d %b %Y %H:%M");
}

}  // namespace util
