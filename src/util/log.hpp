// Plain log lines: local time as "%Y-%m-%d %H:%M:%S", one space, the text.
// Line breaks and control characters in the text are escaped so that one
// event is always one line. Never pass a secret or a message body.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace util {

// "2026-12-15 20:26:05 text\n" for the given Unix time in the local zone.
std::string log_line(int64_t unix_seconds, std::string_view text);

// Escapes CR, LF, other C0 controls, DEL and backslash as \r \n \xNN \\.
std::string escape_log_text(std::string_view text);

// Appends one line with the current time to the file (created 0600), and
// returns the line. Failures to write are ignored: logging never fails a caller.
std::string append_log(const std::filesystem::path& file, std::string_view text);

}  // namespace util
