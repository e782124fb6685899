/*
 * Makes blocking D-Bus calls on the session bus: one function shows a notification, the other asks
 * the desktop portal for its colour scheme. Each opens its own session, builds a message, waits a
 * bounded time for the reply, then releases reply, message and session in that order. A null
 * connection returns early, before there is anything to release.
 */
#include "service/notify.hpp"

#include "desktop/session.hpp"

namespace service {

bool notify_desktop(const std::string& title, const std::string& body) {
  DBusConnection* conn = desktop::open_session();
  DBusError err;
  dbus_error_init(&err);
  if (!conn) return false;
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "Notify");
  bool ok = false;
  if (msg) {
    const char* app = "Tamsivane";
    // Zero replaces no earlier notification; the -1 timeout below leaves the display time to the
    // notification service.
    dbus_uint32_t replaces = 0;
    const char* icon = "mail-unread";
    const char* summary = title.c_str();
    const char* text = body.c_str();
    dbus_int32_t timeout = -1;
    DBusMessageIter args, array;
    dbus_message_iter_init_append(msg, &args);
    // Arguments go in the order of Notify's signature, susssasa{sv}i. Libdbus takes the address of
    // each value, so the C strings need pointer variables of their own.
    bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    // Actions and hints are empty, but the signature still needs both arrays.
    if (built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array))
      built = dbus_message_iter_close_container(&args, &array);
    if (built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &array))
      built = dbus_message_iter_close_container(&args, &array);
    if (built) built = dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
    if (built) {
      // The caller waits up to 2 seconds; an error reply or a timeout gives null and leaves ok
      // false.
      DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg, 2000, &err);
      if (reply) {
        ok = true;
        dbus_message_unref(reply);
      }
      dbus_error_free(&err);
    }
    dbus_message_unref(msg);
  }
  desktop::close_session(conn);
  return ok;
}

std::optional<bool> desktop_prefers_dark() {
  DBusConnection* conn = desktop::open_session();
  DBusError err;
  dbus_error_init(&err);
  if (!conn) return std::nullopt;
  std::optional<bool> dark;
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.Settings", "Read");
  const char* ns = "org.freedesktop.appearance";
  const char* key = "color-scheme";
  if (msg && dbus_message_append_args(msg, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg, 300, &err);
    if (reply) {
      // The answer is a variant holding a variant holding a uint32:
      // 1 prefers dark, 2 prefers light, 0 has no preference.
      DBusMessageIter it;
      dbus_message_iter_init(reply, &it);
      // Each turn steps into one variant, twice at most, and stops sooner if the value is wrapped
      // less deeply, so a uint32 inside a single variant is read too.
      for (int depth = 0; depth < 2 && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT; ++depth) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
      }
      if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_uint32_t v = 0;
        dbus_message_iter_get_basic(&it, &v);
        // Any other number, such as 3, leaves the answer empty, just like 0.
        if (v == 1) dark = true;
        if (v == 2) dark = false;
      }
      dbus_message_unref(reply);
    }
    dbus_error_free(&err);
  }
  if (msg) dbus_message_unref(msg);
  desktop::close_session(conn);
  return dark;
}

}  // namespace service
