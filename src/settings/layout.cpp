#include "settings/layout.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace settings {

// Written out: clang 14 crashes when defaulting comparisons through the
// recursive Node and Split types.
bool Split::operator==(const Split& o) const {
  return id == o.id && row == o.row && children == o.children && sizes == o.sizes;
}

bool Node::operator==(const Node& o) const { return v == o.v; }

Saved agenda_from_setting(const std::optional<std::string>& text) {
  if (!text) return {};
  auto s = read_record<Saved>(*text);
  if (!s.ok()) return {};
  Saved out = *s;
  if (out.days != 14 && out.days != 30) out.days = 7;
  return out;
}

}  // namespace settings

namespace util::json {

namespace {
constexpr std::array<settings::VariantSpec, 5> kSurfaceKinds{
    {{"Mail", true}, {"Calendar"}, {"People"}, {"Tasks"}, {"Message", true}}};
constexpr std::array<settings::VariantSpec, 2> kNodes{{{"Leaf", true}, {"Split", true}}};
constexpr std::array<std::string_view, 4> kDocks{"Right", "Left", "Top", "Bottom"};
}  // namespace

void Codec<settings::SurfaceKind>::write(Writer& w, const settings::SurfaceKind& k) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, settings::SurfaceKind::Mail>)
          w.begin_object().field("Mail", x.number).end_object();
        else if constexpr (std::is_same_v<X, settings::SurfaceKind::Message>)
          w.begin_object().field("Message", x.id).end_object();
        else
          w.str(kSurfaceKinds[k.v.index()].name);
      },
      k.v);
}

Result<settings::SurfaceKind> Codec<settings::SurfaceKind>::read(const Value& v) {
  TV_ASSIGN(auto chosen,
            settings::read_variant(v, kSurfaceKinds, "SurfaceKind", "newtype variant"));
  settings::SurfaceKind k;
  switch (chosen.index) {
    case 0: {
      TV_ASSIGN(uint32_t n, Codec<uint32_t>::read(*chosen.data));
      k.v = settings::SurfaceKind::Mail{n};
      break;
    }
    case 1:
      k.v = settings::SurfaceKind::Calendar{};
      break;
    case 2:
      k.v = settings::SurfaceKind::People{};
      break;
    case 3:
      k.v = settings::SurfaceKind::Tasks{};
      break;
    default: {
      TV_ASSIGN(std::string id, Codec<std::string>::read(*chosen.data));
      k.v = settings::SurfaceKind::Message{std::move(id)};
    }
  }
  return k;
}

void Codec<settings::Surface>::write(Writer& w, const settings::Surface& s) {
  w.begin_object().field("id", s.id).field("kind", s.kind).field("title", s.title).end_object();
}

Result<settings::Surface> Codec<settings::Surface>::read(const Value& v) {
  RecordReader r(v, "struct Surface", {{"id"}, {"kind"}, {"title", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Surface s;
  TV_TRY(r.get("id", s.id));
  TV_TRY(r.get("kind", s.kind));
  TV_TRY(r.get_or("title", s.title, std::string()));
  return s;
}

void Codec<settings::Leaf>::write(Writer& w, const settings::Leaf& l) {
  w.begin_object().field("id", l.id).field("tabs", l.tabs).field("active", l.active).end_object();
}

Result<settings::Leaf> Codec<settings::Leaf>::read(const Value& v) {
  RecordReader r(v, "struct variant Node::Leaf", {{"id"}, {"tabs"}, {"active"}});
  TV_TRY(r.status());
  settings::Leaf l;
  TV_TRY(r.get("id", l.id));
  TV_TRY(r.get("tabs", l.tabs));
  TV_TRY(r.get("active", l.active));
  return l;
}

void Codec<settings::Split>::write(Writer& w, const settings::Split& s) {
  w.begin_object().field("id", s.id).field("row", s.row).field("children", s.children);
  w.key("sizes").begin_array();
  // A weight that is not a number has no text of its own: null, which the
  // reader takes back as a weight to repair.
  for (float f : s.sizes) {
    if (std::isfinite(f))
      settings::write_float32(w, f);
    else
      w.null();
  }
  w.end_array().end_object();
}

Result<settings::Split> Codec<settings::Split>::read(const Value& v) {
  RecordReader r(v, "struct variant Node::Split", {{"id"}, {"row"}, {"children"}, {"sizes"}});
  TV_TRY(r.status());
  settings::Split s;
  TV_TRY(r.get("id", s.id));
  TV_TRY(r.get("row", s.row));
  TV_TRY(r.get("children", s.children));
  const Value* sizes = r.member("sizes");
  if (!sizes) return error_at(v, "missing field `sizes`");
  if (sizes->kind != Kind::Array) return wrong_type(*sizes, "a sequence");
  for (const auto& item : sizes->items) {
    if (item.is_null()) {
      s.sizes.push_back(std::numeric_limits<float>::quiet_NaN());
      continue;
    }
    TV_ASSIGN(float f, settings::read_float32(item));
    s.sizes.push_back(f);
  }
  return s;
}

void Codec<settings::Node>::write(Writer& w, const settings::Node& n) {
  w.begin_object();
  if (const auto* leaf = std::get_if<settings::Leaf>(&n.v))
    w.field("Leaf", *leaf);
  else
    w.field("Split", std::get<settings::Split>(n.v));
  w.end_object();
}

Result<settings::Node> Codec<settings::Node>::read(const Value& v) {
  TV_ASSIGN(auto chosen, settings::read_variant(v, kNodes, "Node", "struct variant"));
  settings::Node n;
  if (chosen.index == 0) {
    TV_ASSIGN(auto leaf, Codec<settings::Leaf>::read(*chosen.data));
    n.v = std::move(leaf);
  } else {
    TV_ASSIGN(auto split, Codec<settings::Split>::read(*chosen.data));
    n.v = std::move(split);
  }
  return n;
}

void Codec<settings::Workspace>::write(Writer& w, const settings::Workspace& ws) {
  w.begin_object().field("root", ws.root).field("surfaces", ws.surfaces);
  w.field("focused", ws.focused).field("next", ws.next).field("zoomed", ws.zoomed).end_object();
}

Result<settings::Workspace> Codec<settings::Workspace>::read(const Value& v) {
  // zoomed may be absent or null; in the array form it may be left off.
  RecordReader r(v, "struct Workspace",
                 {{"root"}, {"surfaces"}, {"focused"}, {"next"}, {"zoomed", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Workspace ws;
  TV_TRY(r.get("root", ws.root));
  TV_TRY(r.get("surfaces", ws.surfaces));
  TV_TRY(r.get("focused", ws.focused));
  TV_TRY(r.get("next", ws.next));
  TV_TRY(r.get("zoomed", ws.zoomed));
  return ws;
}

void Codec<settings::Layout>::write(Writer& w, const settings::Layout& l) {
  w.begin_array().value(l.workspace);
  settings::write_int_map(w, l.mail_states);
  w.value(l.folder_pane).end_array();
}

Result<settings::Layout> Codec<settings::Layout>::read(const Value& v) {
  if (v.kind != Kind::Array) return wrong_type(v, "a tuple of size 3");
  if (v.items.size() != 3)
    return error_at(
        v, "invalid length " + std::to_string(v.items.size()) + ", expected a tuple of size 3");
  settings::Layout l;
  TV_ASSIGN(l.workspace, Codec<settings::Workspace>::read(v.items[0]));
  TV_ASSIGN(l.mail_states, (settings::read_int_map<uint32_t, std::string>(v.items[1])));
  TV_ASSIGN(l.folder_pane, Codec<bool>::read(v.items[2]));
  return l;
}

void Codec<settings::Dock>::write(Writer& w, const settings::Dock& d) {
  w.str(kDocks[static_cast<size_t>(d)]);
}

Result<settings::Dock> Codec<settings::Dock>::read(const Value& v) {
  TV_ASSIGN(size_t i, read_enum(v, kDocks, "Dock"));
  return static_cast<settings::Dock>(i);
}

void Codec<settings::Saved>::write(Writer& w, const settings::Saved& s) {
  w.begin_object().field("show", s.show).field("dock", s.dock).field("collapsed", s.collapsed);
  w.field("days", s.days).end_object();
}

Result<settings::Saved> Codec<settings::Saved>::read(const Value& v) {
  RecordReader r(v, "struct Saved", {{"show"}, {"dock"}, {"collapsed"}, {"days"}});
  TV_TRY(r.status());
  settings::Saved s;
  TV_TRY(r.get("show", s.show));
  TV_TRY(r.get("dock", s.dock));
  TV_TRY(r.get("collapsed", s.collapsed));
  TV_TRY(r.get("days", s.days));
  return s;
}

}  // namespace util::json
