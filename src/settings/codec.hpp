// Pieces of JSON handling that the configuration records share beyond the
// general codec: their nesting limit, maps keyed by text or by integers, and
// 32-bit float weights.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "util/json.hpp"

// Declares the codec of a configuration record; its reader and writer are
// defined next to the record.
#define TV_SETTINGS_CODEC(T)                  \
  template <>                                 \
  struct util::json::Codec<T> {               \
    static void write(Writer& w, const T& x); \
    static Result<T> read(const Value& v);    \
  }

namespace settings {

// Configuration records refuse arrays and objects nested more than 127 deep.
inline constexpr int kMaxDepth = 127;

// Reads one record from the whole text under the configuration reading rules.
template <class T>
util::Result<T> read_record(std::string_view text) {
  return util::json::from_json<T>(text, kMaxDepth);
}

// An integer map key as JSON stores it: the member name holds the decimal
// number and nothing else. Errors name `expected` (such as "i64").
util::Result<int64_t> read_int_key(const util::json::Value& at, const std::string& key, int64_t lo,
                                   int64_t hi, std::string_view expected);

// A map from integers (mailbox ids, tab numbers) to values; a key given twice
// keeps the later value.
template <class K, class V>
util::Result<std::map<K, V>> read_int_map(const util::json::Value& v) {
  if (v.kind != util::json::Kind::Object) return util::json::wrong_type(v, "a map");
  constexpr bool is_signed = std::numeric_limits<K>::is_signed;
  const std::string_view expected =
      is_signed ? (sizeof(K) == 8 ? "i64" : "i32") : (sizeof(K) == 8 ? "u64" : "u32");
  std::map<K, V> out;
  for (const auto& [key, value] : v.members) {
    auto k = read_int_key(value, key, static_cast<int64_t>(std::numeric_limits<K>::min()),
                          static_cast<int64_t>(std::numeric_limits<K>::max()), expected);
    if (!k.ok()) return std::move(k).error();
    auto r = util::json::Codec<V>::read(value);
    if (!r.ok()) return std::move(r).error();
    out[static_cast<K>(*k)] = std::move(r).value();
  }
  return out;
}

template <class K, class V>
void write_int_map(util::json::Writer& w, const std::map<K, V>& m) {
  w.begin_object();
  for (const auto& [k, v] : m) w.field(std::to_string(k), v);
  w.end_object();
}

// A map from text keys, held in key order; a key given twice keeps the later
// value.
template <class V>
util::Result<std::map<std::string, V>> read_text_map(const util::json::Value& v) {
  if (v.kind != util::json::Kind::Object) return util::json::wrong_type(v, "a map");
  std::map<std::string, V> out;
  for (const auto& [key, value] : v.members) {
    auto r = util::json::Codec<V>::read(value);
    if (!r.ok()) return std::move(r).error();
    out[key] = std::move(r).value();
  }
  return out;
}

template <class V>
void write_text_map(util::json::Writer& w, const std::map<std::string, V>& m) {
  w.begin_object();
  for (const auto& [k, v] : m) w.field(k, v);
  w.end_object();
}

// Reads a map member of a record: required (missing is an error) unless a
// fallback is given, in which case a missing member takes it.
template <class M, class ReadFn>
util::Status get_map(const util::json::Value& record, const util::json::RecordReader& r,
                     std::string_view name, M& out, ReadFn read, bool required) {
  const util::json::Value* m = r.member(name);
  if (!m) {
    if (required) return util::json::error_at(record, "missing field `" + std::string(name) + "`");
    out = M{};
    return {};
  }
  auto got = read(*m);
  if (!got.ok()) return std::move(got).error();
  out = std::move(got).value();
  return {};
}

// One variant of an externally tagged enumeration.
struct VariantSpec {
  std::string_view name;
  bool has_data = false;
};

// Which variant a value names: "Name" for a variant without data (or
// {"Name": null}), {"Name": data} for one with data. data_kind says what a
// variant with data holds ("newtype variant", "struct variant") for the error
// when it is named by a bare string. Gives the index and the data (nullptr
// for a variant without data).
struct Chosen {
  size_t index = 0;
  const util::json::Value* data = nullptr;
};
util::Result<Chosen> read_variant(const util::json::Value& v, std::span<const VariantSpec> variants,
                                  std::string_view enum_name, std::string_view data_kind);

// The shortest decimal text that reads back to the same 32-bit float, kept
// recognisable as a float ("64.0"). A value that isn't finite has no JSON
// form; it is written as 1.0, an even weight, so the text stays readable.
std::string float32_text(float f);
void write_float32(util::json::Writer& w, float f);
util::Result<float> read_float32(const util::json::Value& v);

// Pretty form of a record whose members are all strings: one member per line,
// indented by two spaces, no newline after the closing brace.
std::string pretty_string_object(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members);

}  // namespace settings
