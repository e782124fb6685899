// Settings of the assistant's two background features: sorting new mail
// into labels, and writing draft replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kAutoLabelsKey = "auto_labels";
inline constexpr std::string_view kAutoDraftsKey = "auto_drafts";

enum class LabelAction { Tag, TagRead, TagArchive };

// A label adds the tag of the same name; its action may also mark the
// message read or archive it.
struct Label {
  std::string id;
  std::string name;
  std::string description;  // for the assistant
  bool enabled = true;
  LabelAction action = LabelAction::Tag;
  int32_t color = 0;
  bool operator==(const Label&) const = default;
};

// The five labels a new user starts with: marketing, pitch, social, news,
// receipts.
std::vector<Label> standard_labels();

struct AutoLabelConfig {
  bool enabled = false;
  int64_t since = 0;  // mail received before it is left alone
  std::vector<Label> labels = standard_labels();
  bool operator==(const AutoLabelConfig&) const = default;
};

struct AutoDraftConfig {
  bool enabled = false;
  int64_t since = 0;
  bool operator==(const AutoDraftConfig&) const = default;
};

}  // namespace settings

TV_SETTINGS_CODEC(settings::LabelAction);
TV_SETTINGS_CODEC(settings::Label);
TV_SETTINGS_CODEC(settings::AutoLabelConfig);
TV_SETTINGS_CODEC(settings::AutoDraftConfig);
