#include "settings/ribbon.hpp"

namespace util::json {

void Codec<settings::CustomButton>::write(Writer& w, const settings::CustomButton& b) {
  w.begin_object().field("action", b.action).field("label", b.label).end_object();
}

Result<settings::CustomButton> Codec<settings::CustomButton>::read(const Value& v) {
  RecordReader r(v, "struct CustomButton", {{"action"}, {"label", Need::Defaulted}});
  TV_TRY(r.status());
  settings::CustomButton b;
  TV_TRY(r.get("action", b.action));
  TV_TRY(r.get_or("label", b.label, std::string()));
  return b;
}

void Codec<settings::CustomGroup>::write(Writer& w, const settings::CustomGroup& g) {
  w.begin_object().field("id", g.id).field("name", g.name).field("tab", g.tab);
  w.field("buttons", g.buttons).end_object();
}

Result<settings::CustomGroup> Codec<settings::CustomGroup>::read(const Value& v) {
  RecordReader r(v, "struct CustomGroup",
                 {{"id"}, {"name"}, {"tab"}, {"buttons", Need::Defaulted}});
  TV_TRY(r.status());
  settings::CustomGroup g;
  TV_TRY(r.get("id", g.id));
  TV_TRY(r.get("name", g.name));
  TV_TRY(r.get("tab", g.tab));
  TV_TRY(r.get_or("buttons", g.buttons, {}));
  return g;
}

void Codec<settings::RibbonCfg>::write(Writer& w, const settings::RibbonCfg& c) {
  w.begin_object().field("hidden", c.hidden).key("order");
  settings::write_text_map(w, c.order);
  w.field("groups", c.groups).field("icons_only", c.icons_only).end_object();
}

Result<settings::RibbonCfg> Codec<settings::RibbonCfg>::read(const Value& v) {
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
