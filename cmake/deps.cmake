# System libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
find_package(ZLIB REQUIRED)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(DBUS IMPORTED_TARGET dbus-1)
# Brand logos are SVG, drawn to pixels with librsvg onto a cairo surface.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

find_package(nlohmann_json 3.11 REQUIRED)
# Howard Hinnant's date/tz is header-only on Debian, with the tz part built
# against the system tzdata.
find_path(DATE_INCLUDE_DIR date/tz.h REQUIRED)
find_library(DATE_TZ_LIBRARY NAMES date-tz REQUIRED)
add_library(date_tz INTERFACE)
target_include_directories(date_tz INTERFACE ${DATE_INCLUDE_DIR})
target_link_libraries(date_tz INTERFACE ${DATE_TZ_LIBRARY})
target_compile_definitions(date_tz INTERFACE USE_OS_TZDB=1)

# The window's toolkit: Dear ImGui built here (cmake/imgui), GLFW over
# X11, fontconfig.
pkg_check_modules(GLFW IMPORTED_TARGET glfw3)
add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/imgui ${CMAKE_BINARY_DIR}/imgui)
pkg_check_modules(FONTCONFIG IMPORTED_TARGET fontconfig)
pkg_check_modules(X11 IMPORTED_TARGET x11)
