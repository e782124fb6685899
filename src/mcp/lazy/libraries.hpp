// The functions the MCP part calls in place of a few libraries' own (the
// linker sends each call there, see libraries.cpp): the first call loads the
// library. Declared for the test that holds them to the libraries' answers.
#pragma once

#include <unicode/uchar.h>

#define TV_LAZY_CAT2(a, b) a##b
#define TV_LAZY_CAT(a, b) TV_LAZY_CAT2(a, b)
// The stand-in for a C function; ICU's names carry its version, added by its
// own macros before the two are joined.
#define TV_LAZY(name) TV_LAZY_CAT(__wrap_, name)

extern "C" {
int8_t TV_LAZY(u_charType)(UChar32 c);
int32_t TV_LAZY(u_getIntPropertyValue)(UChar32 c, UProperty which);
UBool TV_LAZY(u_hasBinaryProperty)(UChar32 c, UProperty which);
UBool TV_LAZY(u_isUWhiteSpace)(UChar32 c);
UBool TV_LAZY(u_isalnum)(UChar32 c);
}
