// A server process answers a question or two and exits, and loading a
// shared library costs it more than most searches. Four libraries serve only
// a few of its calls: md4c and fmt the Markdown and HTML a compose tool
// writes, libplist a policy file, ICU text beyond ASCII. The MCP part is
// linked with each of their functions it calls sent here (ld --wrap), and
// the first call that needs a library loads it: ASCII answers of ICU's
// character properties are ICU's own data for those 128 code points, so a
// search in ASCII loads none of the four.
#include "mcp/lazy/libraries.hpp"

#include <dlfcn.h>
#include <fmt/format.h>
#include <md4c.h>
#include <plist/plist.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#ifndef TV_SONAME_ICUUC
#error "TV_SONAME_ICUUC, TV_SONAME_MD4C, TV_SONAME_FMT and TV_SONAME_PLIST name the libraries"
#endif

namespace tv_lazy {

namespace {

struct Library {
  const char* soname;
  std::once_flag once;
  void* handle = nullptr;
};

Library icu_library{TV_SONAME_ICUUC, {}, nullptr};
Library md4c_library{TV_SONAME_MD4C, {}, nullptr};
Library fmt_library{TV_SONAME_FMT, {}, nullptr};
Library plist_library{TV_SONAME_PLIST, {}, nullptr};

// A library that can't be loaded ends the process, as it would have ended at
// start before: no answer can stand in for the library's.
[[noreturn]] void cannot_load(const char* what) {
  std::fprintf(stderr, "tamsivane mcp: %s\n", what ? what : "a library can't be loaded");
  std::abort();
}

template <class Fn>
Fn* resolve(Library& lib, const char* name) {
  std::call_once(lib.once, [&lib] {
    lib.handle = ::dlopen(lib.soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) cannot_load(::dlerror());
  });
  void* fn = ::dlsym(lib.handle, name);
  if (!fn) cannot_load(::dlerror());
  return reinterpret_cast<Fn*>(fn);
}

}  // namespace

}  // namespace tv_lazy

// The function's real entry in the library, looked up once.
#define TV_LAZY_REAL(lib, name, type) \
  using Real = type;                  \
  static Real* const real = tv_lazy::resolve<Real>(tv_lazy::lib, name)

#define TV_LAZY_STR2(x) #x
#define TV_LAZY_STR(x) TV_LAZY_STR2(x)

// ICU's C functions, named with its version by its own macros. The ASCII
// answers hold for every ICU version.
extern "C" {

int8_t TV_LAZY(u_charType)(UChar32 c) {
  if (c >= 0 && c < 0x80) {
    if (c < 0x20 || c == 0x7f) return U_CONTROL_CHAR;
    if (c == ' ') return U_SPACE_SEPARATOR;
    if (c >= '0' && c <= '9') return U_DECIMAL_DIGIT_NUMBER;
    if (c >= 'A' && c <= 'Z') return U_UPPERCASE_LETTER;
    if (c >= 'a' && c <= 'z') return U_LOWERCASE_LETTER;
    switch (c) {
      case '$':
        return U_CURRENCY_SYMBOL;
      case '+':
      case '<':
      case '=':
      case '>':
      case '|':
      case '~':
        return U_MATH_SYMBOL;
      case '^':
      case '`':
        return U_MODIFIER_SYMBOL;
      case '(':
      case '[':
      case '{':
        return U_START_PUNCTUATION;
      case ')':
      case ']':
      case '}':
        return U_END_PUNCTUATION;
      case '-':
        return U_DASH_PUNCTUATION;
      case '_':
        return U_CONNECTOR_PUNCTUATION;
      default:
        return U_OTHER_PUNCTUATION;
    }
  }
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_charType), int8_t(UChar32));
  return real(c);
}

int32_t TV_LAZY(u_getIntPropertyValue)(UChar32 c, UProperty which) {
  if (which == UCHAR_EAST_ASIAN_WIDTH && c >= 0 && c < 0x80)
    return c >= 0x20 && c < 0x7f ? U_EA_NARROW : U_EA_NEUTRAL;
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_getIntPropertyValue), int32_t(UChar32, UProperty));
  return real(c, which);
}

UBool TV_LAZY(u_hasBinaryProperty)(UChar32 c, UProperty which) {
  if (which == UCHAR_ALPHABETIC && c >= 0 && c < 0x80)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_hasBinaryProperty), UBool(UChar32, UProperty));
  return real(c, which);
}

UBool TV_LAZY(u_isUWhiteSpace)(UChar32 c) {
  if (c >= 0 && c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_isUWhiteSpace), UBool(UChar32));
  return real(c);
}

UBool TV_LAZY(u_isalnum)(UChar32 c) {
  if (c >= 0 && c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_isalnum), UBool(UChar32));
  return real(c);
}

// Lowering text beyond ASCII (util::to_lower).
UChar* TV_LAZY(u_strFromUTF8WithSub)(UChar* dest, int32_t capacity, int32_t* length,
                                     const char* src, int32_t src_length, UChar32 sub,
                                     int32_t* subs, UErrorCode* err) {
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_strFromUTF8WithSub),
               UChar*(UChar*, int32_t, int32_t*, const char*, int32_t, UChar32, int32_t*,
                      UErrorCode*));
  return real(dest, capacity, length, src, src_length, sub, subs, err);
}

int32_t TV_LAZY(u_strToLower)(UChar* dest, int32_t capacity, const UChar* src, int32_t src_length,
                              const char* locale, UErrorCode* err) {
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_strToLower),
               int32_t(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*));
  return real(dest, capacity, src, src_length, locale, err);
}

char* TV_LAZY(u_strToUTF8)(char* dest, int32_t capacity, int32_t* length, const UChar* src,
                           int32_t src_length, UErrorCode* err) {
  TV_LAZY_REAL(icu_library, TV_LAZY_STR(u_strToUTF8),
               char*(char*, int32_t, int32_t*, const UChar*, int32_t, UErrorCode*));
  return real(dest, capacity, length, src, src_length, err);
}

// md4c and libplist.
int TV_LAZY(md_parse)(const MD_CHAR* text, MD_SIZE size, const MD_PARSER* parser,
                      void* userdata) {
  TV_LAZY_REAL(md4c_library, "md_parse", int(const MD_CHAR*, MD_SIZE, const MD_PARSER*, void*));
  return real(text, size, parser, userdata);
}

void TV_LAZY(plist_dict_new_iter)(plist_t node, plist_dict_iter* iter) {
  TV_LAZY_REAL(plist_library, "plist_dict_new_iter", void(plist_t, plist_dict_iter*));
  real(node, iter);
}

void TV_LAZY(plist_dict_next_item)(plist_t node, plist_dict_iter iter, char** key, plist_t* val) {
  TV_LAZY_REAL(plist_library, "plist_dict_next_item",
               void(plist_t, plist_dict_iter, char**, plist_t*));
  real(node, iter, key, val);
}

void TV_LAZY(plist_free)(plist_t plist) {
  TV_LAZY_REAL(plist_library, "plist_free", void(plist_t));
  real(plist);
}

void TV_LAZY(plist_from_memory)(const char* data, uint32_t length, plist_t* plist) {
  TV_LAZY_REAL(plist_library, "plist_from_memory", void(const char*, uint32_t, plist_t*));
  real(data, length, plist);
}

void TV_LAZY(plist_get_bool_val)(plist_t node, uint8_t* val) {
  TV_LAZY_REAL(plist_library, "plist_get_bool_val", void(plist_t, uint8_t*));
  real(node, val);
}

plist_type TV_LAZY(plist_get_node_type)(plist_t node) {
  TV_LAZY_REAL(plist_library, "plist_get_node_type", plist_type(plist_t));
  return real(node);
}

void TV_LAZY(plist_get_string_val)(plist_t node, char** val) {
  TV_LAZY_REAL(plist_library, "plist_get_string_val", void(plist_t, char**));
  real(node, val);
}

int TV_LAZY(plist_is_binary)(const char* data, uint32_t length) {
  TV_LAZY_REAL(plist_library, "plist_is_binary", int(const char*, uint32_t));
  return real(data, length);
}

}  // extern "C"

// fmt's formatting, by its mangled name.
#define TV_WRAPPED(name) asm("__wrap_" name)

namespace tv_lazy {

#define TV_NAME_VFORMAT                                                                 \
  "_ZN3fmt2v97vformatB5cxx11ENS0_17basic_string_viewIcEENS0_17basic_format_argsINS0_20" \
  "basic_format_contextINS0_8appenderEcEEEE"
static_assert(FMT_VERSION / 10000 == 9, "the name below is fmt 9's");
std::string vformat(fmt::string_view format, fmt::format_args args) TV_WRAPPED(TV_NAME_VFORMAT);
std::string vformat(fmt::string_view format, fmt::format_args args) {
  TV_LAZY_REAL(fmt_library, TV_NAME_VFORMAT, std::string(fmt::string_view, fmt::format_args));
  return real(format, args);
}

}  // namespace tv_lazy
