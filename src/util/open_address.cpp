/*
 * Hands addresses and files to the desktop opener as detached processes, with addresses first held
 * to a short list of schemes.
 */
#include "util/open_address.hpp"

#include <string>

#include "util/process.hpp"
#include "util/unicode.hpp"

namespace util {

bool is_openable_address(std::string_view address) {
  size_t colon = address.find(':');
  // Without a colon there is no scheme to judge, so a bare "readme" is turned down.
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(address.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool open_address(std::string_view address) {
  if (!is_openable_address(address)) return false;
  return spawn_detached({"xdg-open", std::string(address)}).ok();
}

bool open_file(const std::filesystem::path& file) {
  return spawn_detached({"xdg-open", file.string()}).ok();
}

}  // namespace util
