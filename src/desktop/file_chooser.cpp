/*
 * Talks to the desktop portal over D-Bus and turns its answer into local paths. choose opens a
 * private connection, ask sends OpenFile and waits for the Response signal, read_response unpacks
 * that signal, and path_of_file_uri decodes each URI in it. The order in ask matters: the match
 * rule goes in before the call, since the answer is a separate signal and not the call's reply.
 * Early exits return a default Choice, whose outcome is Failed. file_chooser_answers is a
 * separate, shorter probe on a connection of its own.
 */
#include "desktop/file_chooser.hpp"

#include <unistd.h>

#include <atomic>
#include <cctype>

#include "desktop/session.hpp"

namespace desktop {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The -1 for a character that is no hex digit lets path_of_file_uri refuse a bad escape; 'f' gives
// 5 + 10 = 15.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Adds one {key: variant} entry to an open a{sv} array. The signature is the single type letter,
// so only basic types fit, and value points at the value itself: for a string, the address of a
// char pointer.
bool append_variant(DBusMessageIter& dict, const char* key, int type, const void* value) {
  const char signature[2] = {static_cast<char>(type), 0};
  DBusMessageIter entry, variant;
  return dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
         dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
         dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
         dbus_message_iter_append_basic(&variant, type, value) &&
         dbus_message_iter_close_container(&entry, &variant) &&
         dbus_message_iter_close_container(&dict, &entry);
}

// The portal names the request object after our bus name and the token we
// give, so the answer can be listened for before the call returns.
std::string request_path(DBusConnection* conn, const std::string& token) {
  // A unique name such as ":1.42" becomes "1_42", as neither a colon nor a dot may stand in an
  // object path.
  const char* unique = dbus_bus_get_unique_name(conn);
  std::string sender = unique ? unique : "";
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

bool listen_for_response(DBusConnection* conn, const std::string& path) {
  const std::string rule = std::string("type='signal',interface='") + kRequest +
                           "',member='Response',path='" + path + "'";
  DBusError err;
  dbus_error_init(&err);
  // Passing an error makes libdbus wait for the bus to confirm the rule, so a true result means
  // the signal is already being routed here.
  dbus_bus_add_match(conn, rule.c_str(), &err);
  const bool ok = !dbus_error_is_set(&err);
  dbus_error_free(&err);
  return ok;
}

// Response(u response, a{sv} results): 0 chosen, 1 cancelled, else failed;
// the chosen files are results' "uris".
Choice read_response(DBusMessage* msg) {
  Choice choice;
  DBusMessageIter it;
  if (!dbus_message_iter_init(msg, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
    return choice;
  // Starts as a failure code, so only an explicit 0 goes on to the results.
  dbus_uint32_t code = 2;
  dbus_message_iter_get_basic(&it, &code);
  if (code == 1) choice.outcome = Choice::Outcome::Cancelled;
  if (code != 0) return choice;
  if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
    return choice;
  DBusMessageIter dict;
  dbus_message_iter_recurse(&it, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, variant, uris;
    dbus_message_iter_recurse(&dict, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (!key || std::string_view(key) != "uris" || !dbus_message_iter_next(&entry) ||
        dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
      continue;
    dbus_message_iter_recurse(&entry, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
    for (dbus_message_iter_recurse(&variant, &uris);
         dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING; dbus_message_iter_next(&uris)) {
      const char* uri = nullptr;
      dbus_message_iter_get_basic(&uris, &uri);
      if (auto path = path_of_file_uri(uri ? uri : "")) choice.paths.push_back(std::move(*path));
    }
    break;
  }
  // Set last, so a response of 0 without a usable path stays Failed and Chosen implies at least
  // one path.
  if (!choice.paths.empty()) choice.outcome = Choice::Outcome::Chosen;
  return choice;
}

// Calls OpenFile and waits for the Response on the request it hands back.
Choice ask(DBusConnection* conn, const ChooserRequest& request) {
  // Atomic because dialogs can be waited for on several threads at once; process id and count
  // together keep their request paths apart. The underscore keeps the token valid as a path
  // element.
  static std::atomic<unsigned> counter{0};
  const std::string token =
      "tamsivane" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  std::string handle = request_path(conn, token);
  if (!listen_for_response(conn, handle)) return {};

  DBusMessage* call = dbus_message_new_method_call(kPortal, kPortalPath, kChooser, "OpenFile");
  if (!call) return {};
  const char* parent = "";
  const char* title_text = request.title.c_str();
  const char* token_text = token.c_str();
  // D-Bus booleans are 32 bits wide, so the address of a plain bool would not do for
  // append_variant.
  const dbus_bool_t yes = true;
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(call, &args);
  bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent) &&
               dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title_text) &&
               dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  // Options a portal doesn't know are left out rather than sent false.
  if (built)
    built = append_variant(dict, "handle_token", DBUS_TYPE_STRING, &token_text) &&
            (!request.directory || append_variant(dict, "directory", DBUS_TYPE_BOOLEAN, &yes)) &&
            (!request.multiple || append_variant(dict, "multiple", DBUS_TYPE_BOOLEAN, &yes)) &&
            dbus_message_iter_close_container(&args, &dict);
  DBusMessage* reply = nullptr;
  if (built) {
    DBusError err;
    dbus_error_init(&err);
    // The 25 seconds limit only the portal's reply with the request handle, not how long the user
    // may keep the dialog open.
    reply = dbus_connection_send_with_reply_and_block(conn, call, 25000, &err);
    dbus_error_free(&err);
  }
  dbus_message_unref(call);
  if (!reply) return {};
  const char* returned = nullptr;
  DBusMessageIter rit;
  if (dbus_message_iter_init(reply, &rit) &&
      dbus_message_iter_get_arg_type(&rit) == DBUS_TYPE_OBJECT_PATH)
    dbus_message_iter_get_basic(&rit, &returned);
  // An older portal ignores the token and names the request itself.
  const bool moved = returned && handle != returned;
  // returned points into the reply's memory, so it is copied before the reply is released.
  if (moved) handle = returned;
  dbus_message_unref(reply);
  if (moved && !listen_for_response(conn, handle)) return {};

  // Messages that came while we waited for the reply are queued: popped here.
  for (;;) {
    // The queue is emptied before any blocking read; the other way round, an answer already queued
    // could leave the thread waiting for traffic that never comes.
    while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
      // Other signals reach this connection too, so interface, member and request path must all
      // match. Each popped message is owned here and released on both branches.
      const bool ours = dbus_message_is_signal(msg, kRequest, "Response") &&
                        dbus_message_get_path(msg) && handle == dbus_message_get_path(msg);
      if (ours) {
        Choice choice = read_response(msg);
        dbus_message_unref(msg);
        return choice;
      }
      dbus_message_unref(msg);
    }
    // Waits without a time limit while the dialog is open; false means the connection is gone,
    // which ends the wait as Failed.
    if (!dbus_connection_read_write(conn, -1)) return {};
  }
}

}  // namespace

// Reads the chooser's version property as a probe: any normal return counts, whatever the number,
// while an error or 5 seconds of silence counts as no portal.
bool file_chooser_answers() {
  DBusConnection* conn = open_session();
  if (!conn) return false;
  bool answers = false;
  DBusMessage* msg =
      dbus_message_new_method_call(kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
  const char* iface = kChooser;
  const char* prop = "version";
  if (msg && dbus_message_append_args(msg, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                                      DBUS_TYPE_INVALID)) {
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg, 5000, &err);
    if (reply) {
      answers = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
      dbus_message_unref(reply);
    }
    dbus_error_free(&err);
  }
  if (msg) dbus_message_unref(msg);
  close_session(conn);
  return answers;
}

// Each dialog has its own connection, so ask can discard unrelated messages without taking them
// from another caller. Closing it also drops the match rules added on the way.
Choice choose(const ChooserRequest& request) {
  DBusConnection* conn = open_session();
  if (!conn) return {};
  Choice choice = ask(conn, request);
  close_session(conn);
  return choice;
}

std::optional<std::string> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
  uri.remove_prefix(scheme.size());
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  uri.remove_prefix(slash);
  std::string path;
  for (size_t i = 0; i < uri.size(); ++i) {
    // An escape needs two more characters: "%2" at the end is refused below, not kept as text.
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int hi = hex_value(uri[i + 1]), lo = hex_value(uri[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      path += static_cast<char>(hi * 16 + lo);
      // Together with the loop's own step this passes all three characters of the escape.
      i += 2;
    } else if (uri[i] == '%') {
      return std::nullopt;
    } else {
      path += uri[i];
    }
  }
  // "%00" decodes to a NUL, at which C file calls would cut the path short and name another file.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace desktop
