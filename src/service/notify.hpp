// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Without a session bus (a server, CI) nothing is shown and nothing fails.
#pragma once

#include <optional>
#include <string>

namespace service {

// Shows one notification; false when no notification service took it.
bool notify_desktop(const std::string& title, const std::string& body);

// The desktop's light or dark preference from the desktop portal's
// org.freedesktop.appearance color-scheme; nothing without a session bus, a
// portal or a preference.
std::optional<bool> desktop_prefers_dark();

}  // namespace service
