// Registering the background service to start at login: a systemd user unit
// where a user manager runs, an XDG autostart entry otherwise. The texts are
// made by pure functions so they can be checked as text.
#pragma once

#include <string>

#include "util/result.hpp"

namespace service {

inline constexpr const char* kUnitName = "tamsivane.service";
inline constexpr const char* kAutostartName = "tamsivane.desktop";

// The unit that runs "<exe> service run" for the given data folder. Paths
// holding a line break can't be written into either file and are refused.
util::Result<std::string> unit_text(const std::string& exe, const std::string& data_dir);
util::Result<std::string> autostart_text(const std::string& exe, const std::string& data_dir);

// Where the files go: ${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user and …/autostart.
util::Result<std::string> unit_path();
util::Result<std::string> autostart_path();

// install/uninstall/is_installed act on the real files and, where a user
// manager answers, on systemctl --user.
util::Status install(const std::string& exe, const std::string& data_dir);
util::Status uninstall();
bool is_installed();

}  // namespace service
