// The user's ribbon customisation, kept under "ribbon": hidden groups, the
// order of groups per tab, the user's own groups, and icons without captions.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kRibbonKey = "ribbon";

struct CustomButton {
  std::string action;  // id of the command it runs
  std::string label;
  bool operator==(const CustomButton&) const = default;
};

struct CustomGroup {
  std::string id;  // "custom.N"
  std::string name;
  std::string tab;
  std::vector<CustomButton> buttons;
  bool operator==(const CustomGroup&) const = default;
};

struct RibbonCfg {
  std::vector<std::string> hidden;
  std::map<std::string, std::vector<std::string>> order;  // tab id -> group ids
  std::vector<CustomGroup> groups;
  bool icons_only = false;
  bool operator==(const RibbonCfg&) const = default;
};

}  // namespace settings

TV_SETTINGS_CODEC(settings::CustomButton);
TV_SETTINGS_CODEC(settings::CustomGroup);
TV_SETTINGS_CODEC(settings::RibbonCfg);
