// A session bus of the test's own, with a stand-in for the desktop portal's
// file chooser on it. The bus is started and ended by the test, by its pid.
#pragma once

#include <dbus/dbus.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop::testing {

// Gives a test its own D-Bus session: PrivateBus launches the daemon and exports its address, and
// FakePortal connects there, claims the portal's name and answers calls on a thread of its own.
// The bus therefore has to exist before FakePortal::start(). A test sets answer(), lets the code
// under test ask, then reads last_asked(); these values cross threads under mutex_. Once start()
// has succeeded, the connection is left to the serving thread until the destructor has joined it.
class PrivateBus {
 public:
  // Starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it, for the
  // window the test starts and for the stand-in below.
  PrivateBus() {
    // With --fork the daemon goes to the background, so pclose() returns while the bus runs on.
    FILE* out = ::popen("dbus-daemon --session --print-address --fork --print-pid", "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = trimmed(line);
    // Text that isn't a number gives 0, which up() and the destructor take as no daemon.
    if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    ::pclose(out);
    // The last argument overwrites an address inherited from the user's own session.
    if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    // The test for > 0 matters: kill() with pid 0 would signal the test's own process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  // The constructor reports no failure, so a test has to ask here.
  bool up() const { return !address_.empty() && pid_ > 0; }

 private:
  // fgets() keeps the line's newline, which would otherwise become part of the address.
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::string address_;
  pid_t pid_ = 0;
};

// Owns org.freedesktop.portal.Desktop and answers each OpenFile with the
// Response set beforehand: 0 with the URIs, or 1 for a cancel.
class FakePortal {
 public:
  struct Asked {
    std::string title;
    bool directory = false;
    bool multiple = false;
  };

  // The thread starts last, so true means that the name is owned and calls are being served. After
  // a false there is no thread, and the destructor closes whatever connection was made.
  bool start() {
    DBusError err;
    dbus_error_init(&err);
    // By the address the bus has now: libdbus keeps the session address it
    // read first for the whole process, the bus of an earlier test.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return false;
    // A private connection is shared with no other libdbus user in the process, so the destructor
    // may close it.
    conn_ = dbus_connection_open_private(address, &err);
    dbus_error_free(&err);
    if (!conn_) return false;
    // A connection opened by address has to register with the bus before it can ask for a name.
    if (!dbus_bus_register(conn_, &err)) {
      dbus_error_free(&err);
      return false;
    }
    // Otherwise libdbus could end the whole test process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(conn_, false);
    // Without queueing, a name already taken is reported at once instead of being waited for.
    const int got = dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop",
                                          DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    dbus_error_free(&err);
    if (got != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  // The thread must be joined before the connection it uses is closed. It notices stop_ after a
  // wait of at most 50 ms, and a private connection has to be closed before its last reference
  // goes.
  ~FakePortal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  void answer(unsigned code, std::string uri = {}) {
    answer(code, std::vector<std::string>{std::move(uri)});
  }
  // The answer stays in force for later OpenFile calls until it is replaced.
  void answer(unsigned code, std::vector<std::string> uris) {
    std::lock_guard lock(mutex_);
    code_ = code;
    uris_ = std::move(uris);
  }
  // Empty until an OpenFile has been read; returns a copy, so the caller needs no lock.
  std::optional<Asked> last_asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  // Ends on stop_ or when the connection is lost. One read can bring several messages, so the
  // inner loop empties the queue before waiting again. Messages other than method calls are
  // dropped unanswered.
  void serve() {
    while (!stop_ && dbus_connection_read_write(conn_, 50)) {
      while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
        if (dbus_message_is_method_call(msg, "org.freedesktop.DBus.Properties", "Get"))
          reply_version(msg);
        else if (dbus_message_is_method_call(msg, "org.freedesktop.portal.FileChooser", "OpenFile"))
          open_file(msg);
        else if (dbus_message_get_type(msg) == DBUS_MESSAGE_TYPE_METHOD_CALL)
          refuse(msg);
        dbus_message_unref(msg);
      }
    }
  }
  // Callers of what a portal has and this one hasn't get an answer at once.
  void refuse(DBusMessage* msg) {
    DBusMessage* reply =
        dbus_message_new_error(msg, DBUS_ERROR_UNKNOWN_METHOD, "not in the stand-in");
    dbus_connection_send(conn_, reply, nullptr);
    dbus_message_unref(reply);
  }
  // Answers 3 whichever property was asked for, wrapped in a variant as Properties.Get requires.
  void reply_version(DBusMessage* msg) {
    DBusMessage* reply = dbus_message_new_method_return(msg);
    DBusMessageIter it, v;
    dbus_uint32_t version = 3;
    dbus_message_iter_init_append(reply, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &version);
    dbus_message_iter_close_container(&it, &v);
    dbus_connection_send(conn_, reply, nullptr);
    dbus_message_unref(reply);
  }
  // Sends two messages in order: the method return with the request's object path, then the
  // Response signal on that same path.
  void open_file(DBusMessage* msg) {
    Asked asked;
    std::string token = "t";
    DBusMessageIter it, dict;
    dbus_message_iter_init(msg, &it);
    dbus_message_iter_next(&it);  // the parent window
    const char* title = "";
    dbus_message_iter_get_basic(&it, &title);
    asked.title = title;
    dbus_message_iter_next(&it);
    dbus_message_iter_recurse(&it, &dict);
    // Each option is a key followed by a variant, which has to be entered before its value can be
    // read.
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
      DBusMessageIter entry, value;
      dbus_message_iter_recurse(&dict, &entry);
      const char* key = "";
      dbus_message_iter_get_basic(&entry, &key);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &value);
      if (std::string(key) == "handle_token") {
        const char* t = "";
        dbus_message_iter_get_basic(&value, &t);
        token = t;
      } else if (std::string(key) == "directory" || std::string(key) == "multiple") {
        dbus_bool_t b = false;
        dbus_message_iter_get_basic(&value, &b);
        (std::string(key) == "directory" ? asked.directory : asked.multiple) = b;
      }
    }
    // Skips the leading ":" of the unique name and replaces its dots, which object paths don't
    // allow: ":1.42" with token "abc" ends in "request/1_42/abc".
    std::string sender = dbus_message_get_sender(msg) + 1;
    for (char& c : sender)
      if (c == '.') c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    unsigned code;
    std::vector<std::string> uris;
    {
      // Records the question and copies the answer in one locked step, so nothing is sent while
      // the lock is held.
      std::lock_guard lock(mutex_);
      asked_ = asked;
      code = code_;
      uris = uris_;
    }
    DBusMessage* reply = dbus_message_new_method_return(msg);
    const char* handle = path.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    dbus_connection_send(conn_, reply, nullptr);
    dbus_message_unref(reply);

    DBusMessage* signal =
        dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    DBusMessageIter sit, results, entry, variant, list;
    dbus_message_iter_init_append(signal, &sit);
    dbus_uint32_t response = code;
    dbus_message_iter_append_basic(&sit, DBUS_TYPE_UINT32, &response);
    dbus_message_iter_open_container(&sit, DBUS_TYPE_ARRAY, "{sv}", &results);
    // A cancel still sends the results dictionary, but empty, so the signal keeps its signature.
    if (code == 0) {
      const char* key = "uris";
      dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
      dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
      for (const auto& uri : uris) {
        const char* u = uri.c_str();
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &u);
      }
      // Containers are closed innermost first, in the reverse of the order they were opened.
      dbus_message_iter_close_container(&variant, &list);
      dbus_message_iter_close_container(&entry, &variant);
      dbus_message_iter_close_container(&results, &entry);
    }
    dbus_message_iter_close_container(&sit, &results);
    dbus_connection_send(conn_, signal, nullptr);
    // Writes the queued reply and signal out now, without waiting for the next turn of serve().
    dbus_connection_flush(conn_);
    dbus_message_unref(signal);
  }

  DBusConnection* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  // Until answer() is called, requests are answered as cancelled.
  unsigned code_ = 1;
  std::vector<std::string> uris_;
  std::optional<Asked> asked_;
};

}  // namespace desktop::testing
