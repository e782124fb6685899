// Where the program keeps the user's files. Every entry point asks afresh and
// joins its own file names onto the answer; nothing here is cached.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace paths {

// The data folder: $TAMSIVANE_DATA_DIR when set and not empty (returned as
// given, created if missing), else ${XDG_DATA_HOME:-$HOME/.local/share}/
// Tamsivane/data, into which the folder of the program's former name
// (…/Oskel/data) is moved the first time. The folder is created 0700.
// Creation and move are best effort: a problem shows when a file there is
// opened. The only failure is "no home directory", when the default is
// needed and neither HOME nor the password entry gives a home.
util::Result<std::filesystem::path> data_dir();

// Where installed copies of the program live:
// ${XDG_DATA_HOME:-$HOME/.local/share}/Tamsivane/app, holding versions/{v}/
// and the link current. Not created here; fails only with "no home
// directory".
util::Result<std::filesystem::path> app_dir();

// The user's home folder: $HOME when set and not empty, else the password
// entry's; empty when neither gives one.
std::string home_dir();

namespace detail {
// data_dir with the password-entry lookup of the home folder replaced, so the
// case of a user without a home can be tried.
using HomeLookup = std::string (*)();
util::Result<std::filesystem::path> data_dir_with(HomeLookup password_home);
std::string home_dir_with(HomeLookup password_home);
}  // namespace detail

}  // namespace paths
