#include "settings/codec.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace settings {

namespace json = util::json;

util::Result<int64_t> read_int_key(const json::Value& at, const std::string& key, int64_t lo,
                                   int64_t hi, std::string_view expected) {
  const std::string exp(expected);
  auto is_digit = [&](size_t i) { return i < key.size() && key[i] >= '0' && key[i] <= '9'; };
  if (key.empty() || !(is_digit(0) || key[0] == '-'))
    return json::error_at(at, "invalid value: expected key to be a number in quotes");

  // The number grammar of JSON, then the closing quote at once.
  size_t i = key[0] == '-' ? 1 : 0;
  if (!is_digit(i)) return json::error_at(at, "invalid number");
  if (key[i] == '0' && is_digit(i + 1)) return json::error_at(at, "invalid number");
  while (is_digit(i)) ++i;
  bool fractional = false;
  if (i < key.size() && key[i] == '.') {
    fractional = true;
    ++i;
    if (!is_digit(i)) return json::error_at(at, "invalid number");
    while (is_digit(i)) ++i;
  }
  if (i < key.size() && (key[i] == 'e' || key[i] == 'E')) {
    fractional = true;
    ++i;
    if (i < key.size() && (key[i] == '+' || key[i] == '-')) ++i;
    if (!is_digit(i)) return json::error_at(at, "invalid number");
    while (is_digit(i)) ++i;
  }
  const std::string number = key.substr(0, i);
  if (i != key.size()) return json::error_at(at, "expected `\"`");
  if (fractional)
    return json::error_at(at, "invalid type: floating point `" + number + "`, expected " + exp);

  int64_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (ec != std::errc() || end != number.data() + number.size() || n < lo || n > hi)
    return json::error_at(at, "invalid value: integer `" + number + "`, expected " + exp);
  return n;
}

util::Result<Chosen> read_variant(const json::Value& v, std::span<const VariantSpec> variants,
                                  std::string_view enum_name, std::string_view data_kind) {
  const std::string* name = nullptr;
  const json::Value* data = nullptr;
  if (v.kind == json::Kind::String) {
    name = &v.text;
  } else if (v.kind == json::Kind::Object && v.members.size() == 1) {
    name = &v.members[0].first;
    data = &v.members[0].second;
  } else if (v.kind == json::Kind::Object) {
    return json::error_at(v, v.members.empty() ? "expected value" : "expected `}`");
  } else {
    return json::wrong_type(v, "enum " + std::string(enum_name));
  }
  for (size_t i = 0; i < variants.size(); ++i) {
    if (variants[i].name != *name) continue;
    if (variants[i].has_data) {
      if (!data)
        return json::error_at(v, "invalid type: unit variant, expected " + std::string(data_kind));
      return Chosen{i, data};
    }
    if (data && !data->is_null()) return json::wrong_type(*data, "unit variant");
    return Chosen{i, nullptr};
  }
  std::string list;
  if (variants.size() > 2) list = "one of ";
  for (size_t i = 0; i < variants.size(); ++i) {
    if (i) list += variants.size() == 2 ? " or " : ", ";
    list += "`" + std::string(variants[i].name) + "`";
  }
  return json::error_at(v, "unknown variant `" + *name + "`, expected " + list);
}

std::string float32_text(float f) {
  if (!std::isfinite(f)) f = 1.0f;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string t(buf, r.ptr);
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}

void write_float32(json::Writer& w, float f) { w.raw(float32_text(f)); }

util::Result<float> read_float32(const json::Value& v) {
  if (v.kind != json::Kind::Float && v.kind != json::Kind::Int && v.kind != json::Kind::Unsigned)
    return json::wrong_type(v, "f32");
  auto d = json::Codec<double>::read(v);
  if (!d.ok()) return std::move(d).error();
  return static_cast<float>(*d);
}

std::string pretty_string_object(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{\n";
  size_t n = 0;
  for (const auto& [name, value] : members) {
    json::Writer w;
    w.str(name);
    out += "  " + w.text() + ": ";
    json::Writer v;
    v.str(value);
    out += v.text();
    out += ++n < members.size() ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

}  // namespace settings
