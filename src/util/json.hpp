// The strict JSON record codec. Every persisted record of the program is
// written by Writer as compact JSON with its members in declaration order, and
// read back through parse() and RecordReader, which enforce the reading rules
// the stored forms rely on: members in any order, unknown members skipped (but
// still well-formed), a declared member at most once, required members present,
// the array form of a record, integer versus float, a depth limit, and line and
// column in every error.
//
// Usage for a record:
//
//   template <> struct util::json::Codec<model::Task> {
//     static void write(Writer& w, const model::Task& t) {
//       w.begin_object().field("id", t.id).field("due", t.due).end_object();
//     }
//     static Result<model::Task> read(const Value& v) {
//       RecordReader r(v, "struct Task", {{"id"}, {"due", Need::Optional}});
//       TV_TRY(r.status());
//       model::Task t;
//       TV_TRY(r.get("id", t.id));
//       TV_TRY(r.get("due", t.due));
//       return t;
//     }
//   };
//
//   std::string text = util::json::to_json(task);
//   util::Result<model::Task> back = util::json::from_json<model::Task>(text);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/result.hpp"

namespace util::json {

inline constexpr int kDefaultMaxDepth = 128;

enum class Kind { Null, Bool, Int, Unsigned, Float, String, Array, Object };

// A parsed JSON value. Objects keep their members in input order, duplicates
// included, so that readers can refuse a member given twice. line and column
// (1-based) are where the parser was when it finished reading the value.
struct Value {
  Kind kind = Kind::Null;
  int line = 1;
  int column = 1;
  bool boolean = false;
  int64_t integer = 0;                                 // Kind::Int
  uint64_t unsigned_ = 0;                              // Kind::Unsigned: above INT64_MAX
  double number = 0;                                   // Kind::Float
  std::string text;                                    // Kind::String
  std::vector<Value> items;                            // Kind::Array
  std::vector<std::pair<std::string, Value>> members;  // Kind::Object

  // Declared here and defaulted in json.cpp: clang with libstdc++ can't
  // complete the implicit ones while Value is still incomplete inside
  // std::pair<std::string, Value>.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  bool is_null() const { return kind == Kind::Null; }
  // The first member of that name, or nullptr.
  const Value* find(std::string_view name) const;
};

// JSON equality: objects compare as sets of members (order aside), numbers by
// value, positions ignored.
bool same_value(const Value& a, const Value& b);

// "a string", "an integer", "an object"... for error sentences.
std::string_view kind_name(Kind k);

// Parses one JSON value; only white space (space, tab, line feed, carriage
// return) may stand after it: other text after the value, a NUL byte
// included, is refused ("trailing characters"). A byte-order mark at the
// start, as some editors write files, is skipped. Nesting of arrays and
// objects deeper than max_depth is refused. Every error ends with
// " at line L column C".
Result<Value> parse(std::string_view text, int max_depth = kDefaultMaxDepth);

// The same rules for a message that is a text of its own (a line of the MCP
// server), giving nlohmann's own tree: there a byte-order mark before the
// value is refused too.
Result<nlohmann::json> parse_tree(std::string_view text, int max_depth = kDefaultMaxDepth);

// An error sentence located at a value: "<what> at line L column C".
Error error_at(const Value& v, std::string_view what);

// Compact JSON writer. Strings are escaped as \" \\ \b \t \n \f \r and
// \u00xx for the other control characters; "/" , U+007F and non-ASCII are
// written as their UTF-8 bytes. Invalid UTF-8 is repaired to U+FFFD so that
// whatever is written reads back.
class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& str(std::string_view s);
  Writer& integer(int64_t v);
  Writer& uinteger(uint64_t v);
  Writer& number(double v);
  Writer& boolean(bool v);
  Writer& null();
  // Inserts text that already is one JSON value.
  Writer& raw(std::string_view json_value);

  template <class T>
  Writer& value(const T& v);
  template <class T>
  Writer& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void escape(std::string_view s);
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool after_key_ = false;
};

// Codec<T>: static void write(Writer&, const T&); static Result<T> read(const Value&).
// Provided below for bool, integers (range-checked), std::string, double,
// std::optional<T> (null is absent), std::vector<T>, std::pair<A, B> (array of two).
template <class T, class Enable = void>
struct Codec;

template <class T>
Writer& Writer::value(const T& v) {
  Codec<T>::write(*this, v);
  return *this;
}

template <class T>
std::string to_json(const T& v) {
  Writer w;
  w.value(v);
  return w.take();
}

template <class T>
Result<T> read_value(const Value& v) {
  return Codec<T>::read(v);
}

template <class T>
Result<T> from_json(std::string_view text, int max_depth = kDefaultMaxDepth) {
  auto parsed = parse(text, max_depth);
  if (!parsed.ok()) return std::move(parsed).error();
  return Codec<T>::read(*parsed);
}

// --- records ---------------------------------------------------------------

enum class Need { Required, Optional, Defaulted };

struct MemberSpec {
  std::string_view name;
  Need need = Need::Required;
};

// Reads the members of one record from an object, or from the array form
// (member values in declaration order, defaulted members at the end may be
// left out). The constructor checks the shape (object or array, duplicates,
// array length); status() reports that. Each get() then reads one member.
class RecordReader {
 public:
  RecordReader(const Value& v, std::string record_name, std::initializer_list<MemberSpec> members);

  const Status& status() const { return status_; }

  // The member's value, or nullptr when missing. A missing Required member
  // is an error at get() time.
  const Value* member(std::string_view name) const;

  // Required: must be present; std::optional<T> reads null/missing as absent.
  template <class T>
  Status get(std::string_view name, T& out) const {
    const Value* m = member(name);
    if constexpr (is_optional<T>::value) {
      if (!m || m->is_null()) {
        out.reset();
        return {};
      }
    } else {
      if (!m) return missing(name);
    }
    auto r = Codec<T>::read(*m);
    if (!r.ok()) return std::move(r).error();
    out = std::move(r).value();
    return {};
  }

  // Defaulted: missing takes the default; null is a wrong type.
  template <class T>
  Status get_or(std::string_view name, T& out, T fallback) const {
    const Value* m = member(name);
    if (!m) {
      out = std::move(fallback);
      return {};
    }
    auto r = Codec<T>::read(*m);
    if (!r.ok()) return std::move(r).error();
    out = std::move(r).value();
    return {};
  }

  const std::string& record_name() const { return name_; }

 private:
  template <class U>
  struct is_optional : std::false_type {};
  template <class U>
  struct is_optional<std::optional<U>> : std::true_type {};

  Error missing(std::string_view name) const;

  const Value& v_;
  std::string name_;
  std::vector<MemberSpec> specs_;
  std::vector<const Value*> found_;  // one per member of specs_
  Status status_;
};

// --- member tables -----------------------------------------------------------
//
// A record whose members are all written and read plainly names each member
// once, in declaration order, in a table that both directions walk: a member
// can't be written without being read back, nor read under another name.
//
//   const auto& members() {
//     static const auto table = std::make_tuple(member("id", &Rec::id),
//                                               defaulted("title", &Rec::title));
//     return table;
//   }
//   write_record(w, v, members());  read_record<Rec>(v, "struct Rec", members());

template <class R, class T>
struct Member {
  std::string_view name;
  T R::*field;
  Need need;
  T fallback;  // what a missing Defaulted member reads as
};

// Required (an std::optional member reads null or missing as absent; with
// Need::Optional it may also be left out of the array form).
template <class R, class T>
Member<R, T> member(std::string_view name, T R::*field, Need need = Need::Required) {
  return {name, field, need, T{}};
}

template <class R, class T>
Member<R, T> defaulted(std::string_view name, T R::*field, T fallback = T{}) {
  return {name, field, Need::Defaulted, std::move(fallback)};
}

template <class R, class... T>
void write_record(Writer& w, const R& v, const std::tuple<Member<R, T>...>& members) {
  w.begin_object();
  std::apply([&](const auto&... m) { (w.field(m.name, v.*m.field), ...); }, members);
  w.end_object();
}

// The number of the member called `name` in the table (declaration order),
// or nothing for any other name.
template <class R, class... T>
std::optional<size_t> member_number(const std::tuple<Member<R, T>...>& members,
                                    std::string_view name) {
  std::optional<size_t> found;
  size_t i = 0;
  std::apply([&](const auto&... m) { ((found = !found && m.name == name ? i : found, ++i), ...); },
             members);
  return found;
}

template <class R, class... T>
Result<R> read_record(const Value& v, std::string record_name,
                      const std::tuple<Member<R, T>...>& members) {
  RecordReader r = std::apply(
      [&](const auto&... m) {
        return RecordReader(v, std::move(record_name), {MemberSpec{m.name, m.need}...});
      },
      members);
  TV_TRY(r.status());
  R out;
  Status status;
  auto read_one = [&](const auto& m) {
    status = m.need == Need::Defaulted ? r.get_or(m.name, out.*m.field, m.fallback)
                                       : r.get(m.name, out.*m.field);
    return status.ok();
  };
  std::apply([&](const auto&... m) { (read_one(m) && ...); }, members);
  if (!status.ok()) return std::move(status).error();
  return out;
}

// --- enumerations and tagged variants ----------------------------------------

// Reads an enumeration given as "Name" or {"Name":null}; returns the index of
// the name in names. Unknown names are refused with the accepted list.
Result<size_t> read_enum(const Value& v, std::span<const std::string_view> names,
                         std::string_view enum_name);

// An externally tagged variant: "Name" (no data) or {"Name": data}.
struct Tagged {
  std::string name;
  const Value* data = nullptr;  // nullptr for the bare-string form
};
Result<Tagged> read_tagged(const Value& v, std::string_view enum_name);

// A type error: "invalid type: <found>, expected <expected>" at v.
Error wrong_type(const Value& v, std::string_view expected);

// --- built-in codecs ---------------------------------------------------------

template <>
struct Codec<bool> {
  static void write(Writer& w, bool v) { w.boolean(v); }
  static Result<bool> read(const Value& v);
};

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& v) { w.str(v); }
  static Result<std::string> read(const Value& v);
};

template <>
struct Codec<double> {
  static void write(Writer& w, double v) { w.number(v); }
  static Result<double> read(const Value& v);
};

Result<int64_t> read_int_in(const Value& v, int64_t lo, int64_t hi, std::string_view expected);
Result<uint64_t> read_uint_in(const Value& v, uint64_t hi, std::string_view expected);

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>)
      w.integer(static_cast<int64_t>(v));
    else
      w.uinteger(static_cast<uint64_t>(v));
  }
  static Result<T> read(const Value& v) {
    if constexpr (std::is_signed_v<T>) {
      auto r = read_int_in(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                           sizeof(T) == 8   ? "i64"
                           : sizeof(T) == 4 ? "i32"
                           : sizeof(T) == 2 ? "i16"
                                            : "i8");
      if (!r.ok()) return std::move(r).error();
      return static_cast<T>(*r);
    } else {
      auto r = read_uint_in(v, std::numeric_limits<T>::max(),
                            sizeof(T) == 8   ? "u64"
                            : sizeof(T) == 4 ? "u32"
                            : sizeof(T) == 2 ? "u16"
                                             : "u8");
      if (!r.ok()) return std::move(r).error();
      return static_cast<T>(*r);
    }
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v)
      Codec<T>::write(w, *v);
    else
      w.null();
  }
  static Result<std::optional<T>> read(const Value& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = Codec<T>::read(v);
    if (!r.ok()) return std::move(r).error();
    return std::optional<T>(std::move(r).value());
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& x : v) Codec<T>::write(w, x);
    w.end_array();
  }
  static Result<std::vector<T>> read(const Value& v) {
    if (v.kind != Kind::Array) return wrong_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
      auto r = Codec<T>::read(item);
      if (!r.ok()) return std::move(r).error();
      out.push_back(std::move(r).value());
    }
    return out;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void write(Writer& w, const std::pair<A, B>& v) {
    w.begin_array();
    Codec<A>::write(w, v.first);
    Codec<B>::write(w, v.second);
    w.end_array();
  }
  static Result<std::pair<A, B>> read(const Value& v) {
    if (v.kind != Kind::Array) return wrong_type(v, "a tuple of size 2");
    if (v.items.size() != 2)
      return error_at(
          v, "invalid length " + std::to_string(v.items.size()) + ", expected a tuple of size 2");
    auto a = Codec<A>::read(v.items[0]);
    if (!a.ok()) return std::move(a).error();
    auto b = Codec<B>::read(v.items[1]);
    if (!b.ok()) return std::move(b).error();
    return std::pair<A, B>(std::move(a).value(), std::move(b).value());
  }
};

}  // namespace util::json
