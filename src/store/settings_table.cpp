/*
 * Adapts a Store to the settings module's table interface: reads go through get_setting_checked,
 * which can report a failure, and log lines go to stderr.
 */
#include "store/settings_table.hpp"

#include <iostream>

#include "util/log.hpp"

namespace store {

util::Result<std::optional<std::string>> StoreSettings::get_setting(std::string_view key) {
  return get_setting_checked(store_, key);
}

util::Status StoreSettings::set_setting(std::string_view key, std::string_view value) {
  return store::set_setting(store_, key, value);
}

void StoreSettings::log(std::string_view line) { std::cerr << util::log_line(unix_now(), line); }

}  // namespace store
