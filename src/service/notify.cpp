#include "service/notify.hpp"

#include <cstdlib>

#include <dbus/dbus.h>

namespace service {

bool notify_desktop(const std::string& title, const std::string& body) {
  // Without a session bus address libdbus would try to start one.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return false;
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (!conn) {
    dbus_error_free(&err);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(conn, false);
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "Notify");
  bool ok = false;
  if (msg) {
    const char* app = "Tamsivane";
    dbus_uint32_t replaces = 0;
    const char* icon = "mail-unread";
    const char* summary = title.c_str();
    const char* text = body.c_str();
    dbus_int32_t timeout = -1;
    DBusMessageIter args, array;
    dbus_message_iter_init_append(msg, &args);
    bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    if (built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array))
      built = dbus_message_iter_close_container(&args, &array);
    if (built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &array))
      built = dbus_message_iter_close_container(&args, &array);
    if (built) built = dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
    if (built) {
      DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg, 2000, &err);
      if (reply) {
        ok = true;
        dbus_message_unref(reply);
      }
      dbus_error_free(&err);
    }
    dbus_message_unref(msg);
  }
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  return ok;
}

}  // namespace service
