// The texts every view shows the same way: dates of lists and headers,
// recipient lists as typed and shown, byte sizes, and what an initials
// avatar is made of. Pure functions; the painting itself is the theme's.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/message.hpp"
#include "util/result.hpp"

namespace ui::mod {

// An opaque or premultiplied colour, 8 bits a component.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba8&) const = default;
};

// The words of a display name or address that can give an initial: cut at
// white space, "." and "@"; pieces not starting with a letter are skipped.
std::vector<std::string> name_words(std::string_view name);

// What the initials avatar of a name shows: the two ends of its diagonal
// gradient (top left, bottom right) and its upper-cased initials.
struct Avatar {
  int first_index = 0;  // into the avatar palette
  Rgba8 first;
  Rgba8 second;
  std::string initials;
};
Avatar avatar_for(std::string_view name);
// The mix factor of a rim point at (dx, dy) from the centre of a disc.
float avatar_mix(float dx, float dy, float radius);

// Local date and time of the seconds; now when they can't be represented.
std::tm local_date(int64_t unix_seconds);
// The time in util::format_local's format.
std::string format_local(const std::tm& tm, std::string_view format);
// "Tue 3/4/2025 9:05 AM".
std::string full_date_text(int64_t unix_seconds);
// The short date of a message row, relative to now (Unix seconds).
std::string list_date_text(int64_t unix_seconds, int64_t now);
std::string list_date_text(int64_t unix_seconds);

// "Name <address>; other@example.com".
std::string join_recipients(const std::vector<model::Recipient>& recipients);
// Typed recipients, separated by ";" or ",". The first piece that isn't an
// address fails the whole parse with a sentence quoting it.
util::Result<std::vector<model::Recipient>> parse_recipients(std::string_view text);

// "512 B", "2 KB", "1.5 MB", "1.00 GB".
std::string format_size(int64_t bytes);

}  // namespace ui::mod
