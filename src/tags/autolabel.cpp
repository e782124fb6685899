/*
 * Loads, saves and queries the automatic label configuration, which is stored as one JSON text
 * under a single settings key.
 */
#include "tags/autolabel.hpp"

#include <algorithm>

#include "settings/codec.hpp"
#include "util/unicode.hpp"

namespace tags {

// Absent and unparsable text both give the default configuration, so a caller can't tell them
// apart from the result.
AutoLabelConfig load_autolabel_settings(const store::Store& store) {
  auto text = store::get_setting(store, settings::kAutoLabelsKey);
  if (!text) return AutoLabelConfig{};
  auto read = settings::read_record<AutoLabelConfig>(*text);
  return read.ok() ? std::move(read).value() : AutoLabelConfig{};
}

void save_autolabel_settings(const store::Store& store, const AutoLabelConfig& config) {
  (void)store::set_setting(store, settings::kAutoLabelsKey, serialize_autolabel_config(config));
}

std::string serialize_autolabel_config(const AutoLabelConfig& config) {
  return util::json::to_json(config);
}

std::vector<Label> standard_labels() { return settings::standard_labels(); }

// Takes the lowest free number: with "custom1" and "custom3" present it gives "custom2", so the id
// of a removed label can be used again.
std::string new_label_id(const std::vector<Label>& labels) {
  for (size_t n = 1;; ++n) {
    std::string id = "custom" + std::to_string(n);
    if (std::none_of(labels.begin(), labels.end(), [&](const Label& l) { return l.id == id; }))
      return id;
  }
}

// Leaves out labels that are disabled or whose name is only white space, and keeps the configured
// order.
std::vector<Label> active_labels(const AutoLabelConfig& config) {
  std::vector<Label> out;
  for (const auto& l : config.labels) {
    if (l.enabled && !util::trim_white_space(l.name).empty()) out.push_back(l);
  }
  return out;
}

}  // namespace tags
