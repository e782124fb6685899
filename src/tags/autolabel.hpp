// The auto-label settings under the key "auto_labels": reading with the
// defaults, writing, the five standard labels and ids for labels the user
// adds. The worker and the settings page go through these only.
//
//   load_autolabel_settings      the stored config, or the default one
//   save_autolabel_settings      writes the compact JSON form
//   serialize_autolabel_config   that form
//   standard_labels              marketing, pitch, social, news, receipts
//   new_label_id                 "custom" + the smallest free number
//   active_labels                enabled labels with a non-blank name
#pragma once

#include <string>
#include <vector>

#include "settings/autolabel.hpp"
#include "store/store.hpp"

namespace tags {

using settings::AutoLabelConfig;
using settings::Label;
using settings::LabelAction;

// Absent or unreadable: enabled false, since 0, the standard labels. Never
// writes: an unreadable text stays until the next save.
AutoLabelConfig load_autolabel_settings(const store::Store& store);
// A failed write is dropped.
void save_autolabel_settings(const store::Store& store, const AutoLabelConfig& config);
std::string serialize_autolabel_config(const AutoLabelConfig& config);

std::vector<Label> standard_labels();
std::string new_label_id(const std::vector<Label>& labels);
std::vector<Label> active_labels(const AutoLabelConfig& config);

}  // namespace tags
