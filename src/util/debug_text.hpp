// Texts in diagnostic forms ("Folder(\"x\")", "Actions { dest: Move(\"f1\") }"):
// quoted, with quotes, backslashes and control characters escaped, so that two
// different values never print the same.
#pragma once

#include <string>
#include <string_view>

namespace util {

std::string debug_quoted(std::string_view text);

}  // namespace util
