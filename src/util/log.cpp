/*
 * Turns a message into one time-stamped line and appends it to a file; escaping comes before the
 * final line feed is added, so an entry can't span lines.
 */
#include "util/log.hpp"

#include <time.h>

#include "util/files.hpp"

namespace util {

std::string escape_log_text(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass the c < 0x20 test without this
    // cast.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      // Doubled so that a typed backslash and n differ from an escaped line feed.
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string log_line(int64_t unix_seconds, std::string_view text) {
  time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = stamp;
  line += ' ';
  line += escape_log_text(text);
  line += '\n';
  return line;
}

std::string append_log(const std::filesystem::path& file, std::string_view text) {
  // The append's result is dropped, so the returned line doesn't tell whether it was stored.
  std::string line = log_line(static_cast<int64_t>(::time(nullptr)), text);
  (void)append_private_line(file, line);
  return line;
}

}  // namespace util
