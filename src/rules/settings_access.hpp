// The store's settings table as the settings module's stored-value helpers
// see it, so that saves keep an unreadable old value aside.
#pragma once

#include "settings/stored.hpp"
#include "store/store.hpp"

namespace rules {

class StoreSettings : public settings::SettingsTable {
 public:
  explicit StoreSettings(const store::Store& store) : store_(store) {}
  util::Result<std::optional<std::string>> get_setting(std::string_view key) override;
  util::Status set_setting(std::string_view key, std::string_view value) override;
  void log(std::string_view line) override;

 private:
  const store::Store& store_;
};

}  // namespace rules
