// The ribbon's configuration in the settings table under "ribbon": read once
// at start, written after each edit. Neither reports a failure: an absent or
// unreadable value gives the default ribbon, a failed write keeps the edit in
// memory only.
#pragma once

#include "settings/ribbon.hpp"
#include "store/store.hpp"

namespace ui::ribbon {

settings::RibbonCfg load_ribbon_config(const store::Store& store);
void save_ribbon_config(const settings::RibbonCfg& cfg, const store::Store& store);

}  // namespace ui::ribbon
