/*
 * Passes the ribbon's record to and from the settings table as JSON, treating a missing key and
 * text that read_record rejects alike: both give a default RibbonCfg.
 */
#include "ui/ribbon/config.hpp"

#include "settings/codec.hpp"

namespace ui::ribbon {

settings::RibbonCfg load_ribbon_config(const store::Store& store) {
  const auto text = store::get_setting(store, settings::kRibbonKey);
  if (!text) return {};
  auto cfg = settings::read_record<settings::RibbonCfg>(*text);
  return cfg.ok() ? std::move(*cfg) : settings::RibbonCfg{};
}

void save_ribbon_config(const settings::RibbonCfg& cfg, const store::Store& store) {
  (void)store::set_setting(store, settings::kRibbonKey, util::json::to_json(cfg));
}

}  // namespace ui::ribbon
