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

void Codec<settings::Label>::write(Writer& w, const settings::Label& l) {
  w.begin_object()
      .field("id", l.id)
      .field("name", l.name)
      .field("description", l.description)
      .field("enabled", l.enabled)
      .field("action", l.action)
      .field("color", l.color)
      .end_object();
}

Result<settings::Label> Codec<settings::Label>::read(const Value& v) {
  RecordReader r(v, "struct Label",
                 {{"id"},
                  {"name"},
                  {"description"},
                  {"enabled", Need::Defaulted},
                  {"action", Need::Defaulted},
                  {"color", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Label l;
  TV_TRY(r.get("id", l.id));
  TV_TRY(r.get("name", l.name));
  TV_TRY(r.get("description", l.description));
  TV_TRY(r.get_or("enabled", l.enabled, true));
  TV_TRY(r.get_or("action", l.action, settings::LabelAction::Tag));
  TV_TRY(r.get_or("color", l.color, int32_t{0}));
  return l;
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

void Codec<settings::AutoDraftConfig>::write(Writer& w, const settings::AutoDraftConfig& c) {
  w.begin_object().field("enabled", c.enabled).field("since", c.since).end_object();
}

Result<settings::AutoDraftConfig> Codec<settings::AutoDraftConfig>::read(const Value& v) {
  RecordReader r(v, "struct Config", {{"enabled"}, {"since"}});
  TV_TRY(r.status());
  settings::AutoDraftConfig c;
  TV_TRY(r.get("enabled", c.enabled));
  TV_TRY(r.get("since", c.since));
  return c;
}

}  // namespace util::json
