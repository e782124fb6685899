// A private connection to the session bus, for the short calls the program
// makes to desktop services.
#pragma once

#include <dbus/dbus.h>

namespace desktop {

// Null when there is no session bus. Never starts one: without an address
// libdbus would try to launch a bus of its own.
DBusConnection* open_session();
void close_session(DBusConnection* conn);

}  // namespace desktop
