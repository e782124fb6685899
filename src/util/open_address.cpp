#include "util/open_address.hpp"

#include <string>

#include "util/process.hpp"

namespace util {

bool is_openable_address(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool open_address(std::string_view address) {
  if (!is_openable_address(address)) return false;
  return spawn_detached({"xdg-open", std::string(address)}).ok();
}

}  // namespace util
