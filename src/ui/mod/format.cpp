/*
 * Turns names, times, recipients and sizes into display text. An avatar takes its colours from a
 * hash of the whole name and its initials from the words the name is cut into. List dates choose
 * their form by the calendar days between two local dates, then print through format_local.
 * Recipients, sizes and the full date are handed on to model and util.
 */
#include "ui/mod/format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <date/date.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "model/recipients.hpp"
#include "util/size_text.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

namespace {

// Picked by position from the hash, so reordering the entries recolours existing names. The length
// is repeated as the modulo in avatar_for.
constexpr Rgba8 kAvatarPalette[8] = {
    {0x7C, 0x3A, 0xED, 255}, {0x06, 0xB6, 0xD4, 255}, {0xDB, 0x27, 0x77, 255},
    {0xEA, 0x58, 0x0C, 255}, {0x4F, 0x46, 0xE5, 255}, {0x05, 0x96, 0x69, 255},
    {0xE1, 0x1D, 0x48, 255}, {0x25, 0x63, 0xEB, 255},
};

// Passing an earlier result as h continues that hash: fnv1a("~", fnv1a(name)) equals hashing the
// name with "~" appended. The multiplication wraps at 32 bits, as FNV-1a needs.
uint32_t fnv1a(std::string_view bytes, uint32_t h = 2166136261u) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Alpha goes through this too, so the result stays premultiplied: 255 becomes 153.
uint8_t scaled(uint8_t v) { return static_cast<uint8_t>(std::lround(v * 0.6)); }

bool is_word_cut(char32_t c) { return c == '.' || c == '@' || util::is_white_space(c); }

// The first n code points of a word.
std::string_view first_code_points(std::string_view word, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < word.size(); ++i) util::next_code_point(word, pos);
  return word.substr(0, pos);
}

// The result can be longer than the input, since full case mapping turns "ß" into "SS".
std::string upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper()
      .toUTF8String(out);
  return out;
}

date::sys_days day_of(const std::tm& tm) {
  return date::sys_days(date::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday);
}

}  // namespace

std::string format_local(const std::tm& tm, std::string_view format) {
  // Built from the calendar fields alone, so the text shows the hour stored in tm and no zone
  // conversion happens again.
  const auto day = day_of(tm);
  return util::format_local(date::local_seconds(day.time_since_epoch()) +
                                std::chrono::hours(tm.tm_hour) + std::chrono::minutes(tm.tm_min) +
                                std::chrono::seconds(tm.tm_sec),
                            format);
}

std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  size_t pos = 0;
  size_t start = 0;
  auto take = [&](size_t end) {
    if (end > start) {
      std::string_view piece = name.substr(start, end - start);
      size_t p = 0;
      // Only the first character decides: "Ada (Sales)" gives just "Ada", as the second piece
      // starts with a bracket. Adjacent cuts leave empty pieces, which the length check above
      // drops before this reads a character.
      if (u_isUAlphabetic(static_cast<UChar32>(util::next_code_point(piece, p))))
        words.emplace_back(piece);
    }
  };
  while (pos < name.size()) {
    size_t at = pos;
    char32_t c = util::next_code_point(name, pos);
    if (is_word_cut(c)) {
      take(at);
      start = pos;
    }
  }
  // The last word has no cut after it, so the loop hasn't taken it.
  take(name.size());
  return words;
}

Avatar avatar_for(std::string_view name) {
  Avatar a;
  const uint32_t h = fnv1a(name);
  // An empty name hashes to the starting value 2166136261, which also leaves 5 modulo 8, so both
  // branches agree.
  a.first_index = name.empty() ? 5 : static_cast<int>(h % 8);
  a.first = kAvatarPalette[a.first_index];
  const int second = static_cast<int>(fnv1a("~", h) % 8);
  // Two equal ends would show no gradient, so the second becomes the first at 60%.
  if (second == a.first_index) {
    a.second = {scaled(a.first.r), scaled(a.first.g), scaled(a.first.b), scaled(a.first.a)};
  } else {
    a.second = kAvatarPalette[second];
  }
  auto words = name_words(name);
  if (words.empty()) {
    a.initials = "?";
  } else if (words.size() == 1) {
    a.initials = upper(first_code_points(words[0], 2));
  } else {
    std::string both(first_code_points(words.front(), 1));
    both += first_code_points(words.back(), 1);
    a.initials = upper(both);
  }
  return a;
}

float avatar_mix(float dx, float dy, float radius) {
  if (radius <= 0) return 0.5f;
  // The full 0 to 1 range spans the corners of the disc's bounding square. With radius 10, the
  // corner (-10, -10) gives 0, while the lower right rim point (7.07, 7.07) gives about 0.85.
  return std::clamp((dx + dy) / (4 * radius) + 0.5f, 0.0f, 1.0f);
}

std::tm local_date(int64_t unix_seconds) {
  // localtime_r need not reread the time zone by itself.
  tzset();
  std::tm tm{};
  time_t t = static_cast<time_t>(unix_seconds);
  if (localtime_r(&t, &tm) == nullptr) {
    t = std::time(nullptr);
    localtime_r(&t, &tm);
  }
  return tm;
}

std::string full_date_text(int64_t unix_seconds) {
  return util::full_date_text(util::current_zone(), unix_seconds);
}

std::string list_date_text(int64_t unix_seconds, int64_t now) {
  const std::tm today = local_date(now);
  std::tm tm{};
  {
    time_t t = static_cast<time_t>(unix_seconds);
    // Falls back to the caller's now, not to the system clock as local_date does.
    if (localtime_r(&t, &tm) == nullptr) tm = today;
  }
  // Counts midnights, not spans of 24 hours: 11:50 PM seen at 12:10 AM is 1 day ago. Future days
  // come out negative and get a dated form below.
  const auto days = (day_of(today) - day_of(tm)).count();
  if (days == 0) return format_local(tm, "%-I:%M %p");
  // Stops at 6, because 7 days ago has the same weekday name as today.
  if (days >= 1 && days <= 6) return format_local(tm, "%a %-I:%M %p");
  if (tm.tm_year == today.tm_year) return format_local(tm, "%a %-m/%-d");
  return format_local(tm, "%-m/%-d/%Y");
}

std::string list_date_text(int64_t unix_seconds) {
  return list_date_text(unix_seconds, static_cast<int64_t>(std::time(nullptr)));
}

std::string join_recipients(const std::vector<model::Recipient>& recipients) {
  return model::join_recipients(recipients);
}

util::Result<std::vector<model::Recipient>> parse_recipients(std::string_view text) {
  return model::parse_recipients(text);
}

std::string format_size(int64_t bytes) { return util::format_size(bytes); }

}  // namespace ui::mod
