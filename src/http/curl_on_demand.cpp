// libcurl loaded on first use. A part whose commands often make no HTTP
// request at all (the service syncing IMAP accounts) links this in place of
// libcurl, so its start doesn't map libcurl and the twenty-odd libraries it
// pulls in (Kerberos, LDAP, GnuTLS through RTMP, SSH, ...). Every curl
// function the program calls is defined here and forwards to the real one,
// which is looked up the first time any of them is called; curl_global_init
// is only remembered until then, and done at the load.
//
// Without libcurl on the machine the calls fail the way libcurl's own do
// when it can't start: handles come back null, codes are
// CURLE_FAILED_INIT, and the texts say why.
#define CURL_DISABLE_TYPECHECK 1  // the variadic functions are defined below
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

#include "http/curl_on_demand.hpp"

namespace {

struct Functions {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_share_strerror) share_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_strerror) url_strerror = nullptr;
  bool loaded = false;
  std::string why;  // when not loaded
};

std::mutex init_mutex;
long init_flags = -1;  // what curl_global_init was asked for before the load; -1: not asked
std::atomic<bool> loaded_once{false};

template <class F>
bool find(void* lib, const char* name, F& slot, std::string& missing) {
  slot = reinterpret_cast<F>(::dlsym(lib, name));
  if (slot == nullptr && missing.empty()) missing = name;
  return slot != nullptr;
}

Functions load() {
  Functions f;
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* e = ::dlerror();
    f.why = std::string("libcurl couldn't be loaded: ") + (e ? e : "not found");
    return f;
  }
  std::string missing;
  find(lib, "curl_global_init", f.global_init, missing);
  find(lib, "curl_easy_init", f.easy_init, missing);
  find(lib, "curl_easy_cleanup", f.easy_cleanup, missing);
  find(lib, "curl_easy_reset", f.easy_reset, missing);
  find(lib, "curl_easy_perform", f.easy_perform, missing);
  find(lib, "curl_easy_setopt", f.easy_setopt, missing);
  find(lib, "curl_easy_getinfo", f.easy_getinfo, missing);
  find(lib, "curl_easy_strerror", f.easy_strerror, missing);
  find(lib, "curl_free", f.free, missing);
  find(lib, "curl_share_init", f.share_init, missing);
  find(lib, "curl_share_cleanup", f.share_cleanup, missing);
  find(lib, "curl_share_setopt", f.share_setopt, missing);
  find(lib, "curl_share_strerror", f.share_strerror, missing);
  find(lib, "curl_slist_append", f.slist_append, missing);
  find(lib, "curl_slist_free_all", f.slist_free_all, missing);
  find(lib, "curl_url", f.url, missing);
  find(lib, "curl_url_cleanup", f.url_cleanup, missing);
  find(lib, "curl_url_get", f.url_get, missing);
  find(lib, "curl_url_set", f.url_set, missing);
  find(lib, "curl_url_strerror", f.url_strerror, missing);
  if (!missing.empty()) {
    // Half a libcurl is none: nothing may call into it.
    f = Functions{};
    f.why = "libcurl couldn't be loaded: it has no " + missing;
    return f;
  }
  f.loaded = true;
  // The global set-up asked for before, done now, before any handle.
  std::lock_guard lock(init_mutex);
  if (init_flags != -1 && f.global_init(init_flags) != CURLE_OK) {
    f = Functions{};
    f.why = "libcurl couldn't start";
    return f;
  }
  loaded_once = true;
  return f;
}

const Functions& curl() {
  static const Functions f = load();
  return f;
}

}  // namespace

namespace http {

bool curl_loaded() { return loaded_once.load(); }

}  // namespace http

extern "C" {

CURLcode curl_global_init(long flags) {
  if (!loaded_once.load()) {
    std::lock_guard lock(init_mutex);
    if (!loaded_once.load()) {
      // The first of several set-ups is the one done; libcurl keeps a count
      // of them, but nothing here ever cleans up.
      if (init_flags == -1) init_flags = flags;
      return CURLE_OK;
    }
  }
  const Functions& f = curl();
  return f.loaded ? f.global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const Functions& f = curl();
  return f.loaded ? f.easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  if (handle) curl().easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
  if (handle) curl().easy_reset(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
  const Functions& f = curl();
  return f.loaded ? f.easy_perform(handle) : CURLE_FAILED_INIT;
}

// An option's number says what its one argument is, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const Functions& f = curl();
  if (!f.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode out;
  const int number = static_cast<int>(option);
  if (number < CURLOPTTYPE_OBJECTPOINT) {
    out = f.easy_setopt(handle, option, va_arg(args, long));
  } else if (number < CURLOPTTYPE_FUNCTIONPOINT) {
    out = f.easy_setopt(handle, option, va_arg(args, void*));
  } else if (number < CURLOPTTYPE_OFF_T) {
    using Function = void (*)();
    out = f.easy_setopt(handle, option, va_arg(args, Function));
  } else if (number < CURLOPTTYPE_BLOB) {
    out = f.easy_setopt(handle, option, va_arg(args, curl_off_t));
  } else {
    out = f.easy_setopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return out;
}

// Every piece of information is written through the one pointer given.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const Functions& f = curl();
  if (!f.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* where = va_arg(args, void*);
  va_end(args);
  return f.easy_getinfo(handle, info, where);
}

const char* curl_easy_strerror(CURLcode code) {
  const Functions& f = curl();
  return f.loaded ? f.easy_strerror(code) : f.why.c_str();
}

void curl_free(void* p) {
  if (p) curl().free(p);
}

CURLSH* curl_share_init() {
  const Functions& f = curl();
  return f.loaded ? f.share_init() : nullptr;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  if (share == nullptr) return CURLSHE_INVALID;
  return curl().share_cleanup(share);
}

// What is shared or not is an int (curl_lock_data); the rest are pointers.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  const Functions& f = curl();
  if (!f.loaded) return CURLSHE_NOT_BUILT_IN;
  va_list args;
  va_start(args, option);
  CURLSHcode out;
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
    out = f.share_setopt(share, option, va_arg(args, int));
  else
    out = f.share_setopt(share, option, va_arg(args, void*));
  va_end(args);
  return out;
}

const char* curl_share_strerror(CURLSHcode code) {
  const Functions& f = curl();
  return f.loaded ? f.share_strerror(code) : f.why.c_str();
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const Functions& f = curl();
  return f.loaded ? f.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (list) curl().slist_free_all(list);
}

CURLU* curl_url() {
  const Functions& f = curl();
  return f.loaded ? f.url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  if (url) curl().url_cleanup(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  const Functions& f = curl();
  return f.loaded ? f.url_get(url, part, out, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  const Functions& f = curl();
  return f.loaded ? f.url_set(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

const char* curl_url_strerror(CURLUcode code) {
  const Functions& f = curl();
  return f.loaded ? f.url_strerror(code) : f.why.c_str();
}

}  // extern "C"
