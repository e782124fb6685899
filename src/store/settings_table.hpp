// The store's settings table as the settings module's stored-value helpers
// see it, so that every save of a stored list keeps an unreadable old value
// aside under "<key>.unreadable" and never writes over a value it couldn't
// read.
#pragma once

#include "settings/stored.hpp"
#include "store/store.hpp"

namespace store {

class StoreSettings : public settings::SettingsTable {
 public:
  explicit StoreSettings(const Store& store) : store_(store) {}
  util::Result<std::optional<std::string>> get_setting(std::string_view key) override;
  util::Status set_setting(std::string_view key, std::string_view value) override;
  void log(std::string_view line) override;

 private:
  const Store& store_;
};

}  // namespace store
