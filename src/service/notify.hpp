// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Without a session bus (a server, CI) nothing is shown and nothing fails.
#pragma once

#include <string>

namespace service {

// Shows one notification; false when no notification service took it.
bool notify_desktop(const std::string& title, const std::string& body);

}  // namespace service
