// The program's one link opener: the desktop's opener (xdg-open) started
// with the address as its one argument, never through a shell.
#pragma once

#include <filesystem>
#include <string_view>

namespace util {

// True for the schemes the opener may be given: http, https and mailto
// (compared without regard to ASCII case).
bool is_openable_address(std::string_view address);

// Starts the opener for an http, https or mailto address; anything else
// (file:, smb:, javascript:, a custom handler...) starts nothing. Answers
// whether a process was started; a caller may ignore a failure.
bool open_address(std::string_view address);

// Starts the opener for a file the program wrote itself, the path as its
// one argument. Answers whether a process was started.
bool open_file(const std::filesystem::path& file);

}  // namespace util
