/*
 * Converts the ribbon customisation to and from JSON. Buttons and groups each use one member table
 * for both directions, so the names written are the names read. RibbonCfg is handled by hand
 * because its order map goes through the text map helpers.
 */
#include "settings/ribbon.hpp"

namespace util::json {

namespace {
// Built once, on first use, and shared by write and read. Renaming an entry changes the stored
// form, so values saved earlier would no longer match.
const auto& button_members() {
  using settings::CustomButton;
  static const auto table = std::make_tuple(member("action", &CustomButton::action),
                                            defaulted("label", &CustomButton::label));
  return table;
}
}  // namespace

void Codec<settings::CustomButton>::write(Writer& w, const settings::CustomButton& v) {
  write_record(w, v, button_members());
}

Result<settings::CustomButton> Codec<settings::CustomButton>::read(const Value& v) {
  return read_record<settings::CustomButton>(v, "struct CustomButton", button_members());
}

namespace {
// The defaulted member comes last, so the array form can leave it off without shifting the others.
const auto& group_members() {
  using settings::CustomGroup;
  static const auto table = std::make_tuple(
      member("id", &CustomGroup::id), member("name", &CustomGroup::name),
      member("tab", &CustomGroup::tab), defaulted("buttons", &CustomGroup::buttons));
  return table;
}
}  // namespace

void Codec<settings::CustomGroup>::write(Writer& w, const settings::CustomGroup& v) {
  write_record(w, v, group_members());
}

Result<settings::CustomGroup> Codec<settings::CustomGroup>::read(const Value& v) {
  return read_record<settings::CustomGroup>(v, "struct CustomGroup", group_members());
}

void Codec<settings::RibbonCfg>::write(Writer& w, const settings::RibbonCfg& c) {
  // key("order") only opens the member; write_text_map must follow at once to supply its value.
  w.begin_object().field("hidden", c.hidden).key("order");
  settings::write_text_map(w, c.order);
  w.field("groups", c.groups).field("icons_only", c.icons_only).end_object();
}

Result<settings::RibbonCfg> Codec<settings::RibbonCfg>::read(const Value& v) {
  // Every member is defaulted, so an empty object reads as nothing hidden, no order, no groups and
  // captions shown. The names listed must match those in the get calls below.
  RecordReader r(v, "struct RibbonCfg",
                 {{"hidden", Need::Defaulted},
                  {"order", Need::Defaulted},
                  {"groups", Need::Defaulted},
                  {"icons_only", Need::Defaulted}});
  TV_TRY(r.status());
  settings::RibbonCfg c;
  TV_TRY(r.get_or("hidden", c.hidden, {}));
  TV_TRY(settings::get_map(v, r, "order", c.order,
                           settings::read_text_map<std::vector<std::string>>, false));
  TV_TRY(r.get_or("groups", c.groups, {}));
  TV_TRY(r.get_or("icons_only", c.icons_only, false));
  return c;
}

}  // namespace util::json
