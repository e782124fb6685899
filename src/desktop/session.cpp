/*
 * Gives each caller a private bus connection that it must hand back to close_session.
 */
#include "desktop/session.hpp"

#include <cstdlib>

namespace desktop {

DBusConnection* open_session() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  dbus_error_free(&err);
  if (!conn) return nullptr;
  // Otherwise libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(conn, false);
  return conn;
}

void close_session(DBusConnection* conn) {
  if (!conn) return;
  // libdbus wants a private connection closed before its last reference is dropped.
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
}

}  // namespace desktop
