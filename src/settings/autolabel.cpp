#include "settings/autolabel.hpp"

#include <array>

namespace settings {

namespace {
constexpr std::array<std::string_view, 3> kLabelActions{"Tag", "TagRead", "TagArchive"};
}  // namespace

std::vector<Label> standard_labels() {
  auto label = [](const char* id, const char* name, int32_t color, const char* description) {
    return Label{id, name, description, true, LabelAction::Tag, color};
  };
  return {
      label("marketing", "Marketing", 1,
            "Promotions, sales, deals, product announcements, webinars and other bulk mail a "
            "company sends to many people."),
      label("pitch", "Cold pitch", 0,
            "Unsolicited sales, partnership or recruiting outreach from a person or company the "
            "user has no existing relationship with, including follow-ups to earlier cold "
            "emails."),
      label("social", "Social", 7,
            "Notifications from social networks and communities: LinkedIn, X, Facebook, "
            "Instagram, Reddit, Discord, forums and their digests."),
      label("news", "News", 4,
            "Newsletters, news briefings, blogs and digests the user subscribed to for reading."),
      label("receipts", "Receipts", 3,
            "Receipts, paid invoices, order and shipping confirmations, payment and subscription "
            "renewal notices."),
  };
}

}  // namespace settings

namespace util::json {

void Codec<settings::LabelAction>::write(Writer& w, const settings::LabelAction& a) {
  w.str(settings::kLabelActions[static_cast<size_t>(a)]);
}

Result<settings::LabelAction> Codec<settings::LabelAction>::read(const Value& v) {
  TV_ASSIGN(size_t i, read_enum(v, settings::kLabelActions, "LabelAction"));
  return static_cast<settings::LabelAction>(i);
}

namespace {
const auto& label_members() {
  using settings::Label;
  static const auto table = std::make_tuple(
      member("id", &Label::id), member("name", &Label::name),
      member("description", &Label::description), defaulted("enabled", &Label::enabled, true),
      defaulted("action", &Label::action, settings::LabelAction::Tag),
      defaulted("color", &Label::color, int32_t{0}));
  return table;
}
}  // namespace

void Codec<settings::Label>::write(Writer& w, const settings::Label& v) {
  write_record(w, v, label_members());
}

Result<settings::Label> Codec<settings::Label>::read(const Value& v) {
  return read_record<settings::Label>(v, "struct Label", label_members());
}

void Codec<settings::AutoLabelConfig>::write(Writer& w, const settings::AutoLabelConfig& c) {
  w.begin_object().field("enabled", c.enabled).field("since", c.since);
  w.field("labels", c.labels).end_object();
}

Result<settings::AutoLabelConfig> Codec<settings::AutoLabelConfig>::read(const Value& v) {
  RecordReader r(
      v, "struct Config",
      {{"enabled", Need::Defaulted}, {"since", Need::Defaulted}, {"labels", Need::Defaulted}});
  TV_TRY(r.status());
  settings::AutoLabelConfig c;
  TV_TRY(r.get_or("enabled", c.enabled, false));
  TV_TRY(r.get_or("since", c.since, int64_t{0}));
  if (r.member("labels")) TV_TRY(r.get("labels", c.labels));
  return c;
}

namespace {
const auto& auto_draft_members() {
  using settings::AutoDraftConfig;
  static const auto table = std::make_tuple(member("enabled", &AutoDraftConfig::enabled),
                                            member("since", &AutoDraftConfig::since));
  return table;
}
}  // namespace

void Codec<settings::AutoDraftConfig>::write(Writer& w, const settings::AutoDraftConfig& v) {
  write_record(w, v, auto_draft_members());
}

Result<settings::AutoDraftConfig> Codec<settings::AutoDraftConfig>::read(const Value& v) {
  return read_record<settings::AutoDraftConfig>(v, "struct Config", auto_draft_members());
}

}  // namespace util::json
