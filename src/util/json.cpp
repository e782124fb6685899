#include "util/json.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <nlohmann/json.hpp>

#include "util/unicode.hpp"

namespace util::json {

namespace {

// Where the parser is in the text. The iterator below advances it, so every
// SAX event can say at which line and column it fired.
struct Cursor {
  size_t offset = 0;  // characters read so far
  int line = 1;
  int column = 0;  // column of the last character read
  int prev_line = 1;
  int prev_column = 0;
  char last = 0;
};

// A char iterator that moves the shared cursor as nlohmann's lexer reads.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* p, Cursor* c) : p_(p), c_(c) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    if (c_) {
      ++c_->offset;
      c_->prev_line = c_->line;
      c_->prev_column = c_->column;
      c_->last = *p_;
      if (*p_ == '\n') {
        ++c_->line;
        c_->column = 0;
      } else {
        ++c_->column;
      }
    }
    ++p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_ = nullptr;
  Cursor* c_ = nullptr;
};

std::string position(int line, int column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Error too_deep(const Cursor& at) {
  return Error("recursion limit exceeded" + position(at.line, at.column));
}

// Shortens the input quoted between what[open] and what[close].
void shorten_quote(std::string& what, size_t open, size_t close) {
  if (open == std::string::npos || close == std::string::npos || close <= open) return;
  what.replace(open + 1, close - open - 1,
               shortened(std::string_view(what).substr(open + 1, close - open - 1)));
}

// The library's sentence in our form: without its tag, the place at the end,
// and any input it quotes shortened so that a huge token can't make a huge
// message.
Error library_error(const std::exception& ex, const Cursor& at) {
  std::string what = ex.what();
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
  if (what.rfind("[json.exception.", 0) == 0)
    if (auto close = what.find("] "); close != std::string::npos) what.erase(0, close + 2);
  int line = at.line;
  int column = at.column;
  if (what.rfind("parse error at line ", 0) == 0) {
    const char* p = what.c_str() + 20;
    char* end = nullptr;
    line = static_cast<int>(std::strtol(p, &end, 10));
    if (std::string_view(end).rfind(", column ", 0) == 0)
      column = static_cast<int>(std::strtol(end + 9, &end, 10));
    if (auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
  }
  // "...; last read: '<token>'" with "; expected ..." perhaps after it, and
  // "number overflow parsing '<token>'".
  if (auto read = what.find("last read: '"); read != std::string::npos) {
    size_t open = read + 11;
    size_t close = what.rfind("'; expected ");
    if (close == std::string::npos || close < open) close = what.size() - 1;
    shorten_quote(what, open, close);
  } else if (auto overflow = what.find("parsing '"); overflow != std::string::npos) {
    shorten_quote(what, overflow + 8, what.size() - 1);
  }
  return Error(what + position(line, column));
}

// Builds the Value tree from SAX events, refusing nesting past the limit.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  TreeBuilder(Cursor& cursor, int max_depth) : cursor_(cursor), max_depth_(max_depth) {}

  bool null() override { return leaf(Value{}); }
  bool boolean(bool b) override {
    Value v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return leaf(std::move(v));
  }
  bool number_integer(number_integer_t i) override {
    Value v;
    v.kind = Kind::Int;
    v.integer = i;
    return number_leaf(std::move(v));
  }
  bool number_unsigned(number_unsigned_t u) override {
    Value v;
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      v.kind = Kind::Int;
      v.integer = static_cast<int64_t>(u);
    } else {
      v.kind = Kind::Unsigned;
      v.unsigned_ = u;
    }
    return number_leaf(std::move(v));
  }
  bool number_float(number_float_t f, const string_t&) override {
    Value v;
    v.kind = Kind::Float;
    v.number = f;
    return number_leaf(std::move(v));
  }
  bool string(string_t& s) override {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return leaf(std::move(v));
  }
  bool binary(binary_t&) override { return leaf(Value{}); }

  bool start_object(std::size_t) override { return open(Kind::Object); }
  bool key(string_t& k) override {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Kind::Array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = library_error(ex, cursor_);
    return false;
  }

  std::optional<Error>& error() { return error_; }
  Value& root() { return root_; }

 private:
  void stamp(Value& v) {
    v.line = cursor_.line;
    v.column = cursor_.column;
  }

  // The lexer reads one character past a number before it reports it.
  bool number_leaf(Value v) {
    const char c = cursor_.last;
    const bool past = !(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' ||
                        c == 'E' || c == '+' || c == '-');
    v.line = past ? cursor_.prev_line : cursor_.line;
    v.column = past ? cursor_.prev_column : cursor_.column;
    return attach(std::move(v));
  }

  bool leaf(Value v) {
    stamp(v);
    return attach(std::move(v));
  }

  bool attach(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& parent = stack_.back();
    if (parent.kind == Kind::Array)
      parent.items.push_back(std::move(v));
    else
      parent.members.emplace_back(std::move(keys_.back()), std::move(v));
    return true;
  }

  bool open(Kind k) {
    if (static_cast<int>(stack_.size()) >= max_depth_) {
      error_ = too_deep(cursor_);
      return false;
    }
    Value v;
    v.kind = k;
    stack_.push_back(std::move(v));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    Value v = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    stamp(v);
    return attach(std::move(v));
  }

  Cursor& cursor_;
  int max_depth_;
  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  Value root_;
  std::optional<Error> error_;
};

void append_int(std::string& out, int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

}  // namespace

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

const Value* Value::find(std::string_view name) const {
  for (const auto& [k, v] : members)
    if (k == name) return &v;
  return nullptr;
}

bool same_value(const Value& a, const Value& b) {
  auto numeric = [](const Value& v) { return v.kind == Kind::Int || v.kind == Kind::Unsigned || v.kind == Kind::Float; };
  if (numeric(a) && numeric(b)) {
    if (a.kind == Kind::Float || b.kind == Kind::Float) {
      auto as_double = [](const Value& v) {
        return v.kind == Kind::Float ? v.number : v.kind == Kind::Int ? static_cast<double>(v.integer)
                                                                      : static_cast<double>(v.unsigned_);
      };
      return as_double(a) == as_double(b);
    }
    return a.kind == b.kind && a.integer == b.integer && a.unsigned_ == b.unsigned_;
  }
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Null: return true;
    case Kind::Bool: return a.boolean == b.boolean;
    case Kind::String: return a.text == b.text;
    case Kind::Array:
      if (a.items.size() != b.items.size()) return false;
      for (size_t i = 0; i < a.items.size(); ++i)
        if (!same_value(a.items[i], b.items[i])) return false;
      return true;
    case Kind::Object:
      if (a.members.size() != b.members.size()) return false;
      for (const auto& [k, v] : a.members) {
        const Value* other = b.find(k);
        if (!other || !same_value(v, *other)) return false;
      }
      return true;
    default: return false;
  }
}

std::string_view kind_name(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Int:
    case Kind::Unsigned: return "integer";
    case Kind::Float: return "floating point";
    case Kind::String: return "string";
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

namespace {

// Builds nlohmann's own tree, with the same depth limit and error forms as
// TreeBuilder.
class DomBuilder {
 public:
  using Json = nlohmann::json;
  DomBuilder(Json& root, Cursor& cursor, int max_depth)
      : dom_(root, false), cursor_(cursor), max_depth_(max_depth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool b) { return dom_.boolean(b); }
  bool number_integer(Json::number_integer_t i) { return dom_.number_integer(i); }
  bool number_unsigned(Json::number_unsigned_t u) { return dom_.number_unsigned(u); }
  bool number_float(Json::number_float_t f, const Json::string_t& s) {
    return dom_.number_float(f, s);
  }
  bool string(Json::string_t& s) { return dom_.string(s); }
  bool binary(Json::binary_t& b) { return dom_.binary(b); }
  bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
  bool key(Json::string_t& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = library_error(ex, cursor_);
    return false;
  }

  std::optional<Error>& error() { return error_; }

 private:
  bool open() {
    if (depth_ >= max_depth_) {
      error_ = too_deep(cursor_);
      return false;
    }
    ++depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  Cursor& cursor_;
  int max_depth_;
  int depth_ = 0;
  std::optional<Error> error_;
};

bool json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a number that begins at text[i] ends: the longest match of the JSON
// number grammar, as the lexer reads it.
size_t number_end(std::string_view text, size_t i) {
  auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i + 1 < text.size() && text[i] == '.' && digit(i + 1)) {
    i += 2;
    while (digit(i)) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (digit(k)) {
      i = k;
      while (digit(i)) ++i;
    }
  }
  return i;
}

// Runs the library's parser over the whole text. The library takes a NUL
// byte between tokens for the end of the text; here only JSON white space
// may follow the one value. It also skips a leading byte-order mark, which
// a file written by some editors carries; a text that is a message of its
// own (bom_allowed false) refuses it. is_number tells whether the value read
// was a number, which the lexer reads one character past.
template <class Sax, class IsNumber>
Status parse_whole(std::string_view text, bool bom_allowed, Cursor& cursor, Sax& sax,
                   IsNumber is_number) {
  if (!bom_allowed && text.substr(0, 3) == "\xEF\xBB\xBF")
    return Error("expected value, found a byte order mark" + position(1, 1));
  TrackingIterator first(text.data(), &cursor);
  TrackingIterator last(text.data() + text.size(), nullptr);
  try {
    bool ok = nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json,
                                        /*strict=*/false);
    if (sax.error()) return std::move(*sax.error());
    if (!ok) return Error("malformed JSON" + position(cursor.line, cursor.column));
  } catch (const std::exception& e) {
    return library_error(e, cursor);
  }
  size_t end = cursor.offset;
  if (is_number()) {
    size_t begin = 0;
    while (begin < text.size() && json_white_space(text[begin])) ++begin;
    end = number_end(text, begin);
  }
  size_t rest = end;
  while (rest < text.size() && json_white_space(text[rest])) ++rest;
  if (rest == text.size()) return {};
  int line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < rest; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error("trailing characters" + position(line, static_cast<int>(rest - line_start + 1)));
}

}  // namespace

Result<Value> parse(std::string_view text, int max_depth) {
  Cursor cursor;
  TreeBuilder builder(cursor, max_depth);
  TV_TRY(parse_whole(text, true, cursor, builder, [&] {
    Kind k = builder.root().kind;
    return k == Kind::Int || k == Kind::Unsigned || k == Kind::Float;
  }));
  return std::move(builder.root());
}

Result<nlohmann::json> parse_tree(std::string_view text, int max_depth) {
  nlohmann::json root;
  Cursor cursor;
  DomBuilder builder(root, cursor, max_depth);
  TV_TRY(parse_whole(text, false, cursor, builder, [&] { return root.is_number(); }));
  return root;
}

Error error_at(const Value& v, std::string_view what) {
  return Error(std::string(what) + " at line " + std::to_string(v.line) + " column " +
               std::to_string(v.column));
}

Error wrong_type(const Value& v, std::string_view expected) {
  std::string found(kind_name(v.kind));
  if (v.kind == Kind::String) found += " \"" + v.text + "\"";
  if (v.kind == Kind::Int) found += " " + std::to_string(v.integer);
  if (v.kind == Kind::Bool) found += v.boolean ? " true" : " false";
  if (v.kind == Kind::Null) found = "null";
  return error_at(v, "invalid type: " + found + ", expected " + std::string(expected));
}

// --- Writer ------------------------------------------------------------------

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_ += '{';
  first_.push_back(true);
  return *this;
}
Writer& Writer::end_object() {
  out_ += '}';
  first_.pop_back();
  return *this;
}
Writer& Writer::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
Writer& Writer::end_array() {
  out_ += ']';
  first_.pop_back();
  return *this;
}
Writer& Writer::key(std::string_view name) {
  before_value();
  escape(name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

Writer& Writer::str(std::string_view s) {
  before_value();
  escape(s);
  return *this;
}

void Writer::escape(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out_ += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\t': out_ += "\\t"; break;
        case '\n': out_ += "\\n"; break;
        case '\f': out_ += "\\f"; break;
        case '\r': out_ += "\\r"; break;
        default:
          if (c < 0x20) {
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0xF];
          } else {
            out_ += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t n = utf8_sequence(s, i);
    if (n == 0) {
      out_ += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
      ++i;
    } else {
      out_.append(s.data() + i, n);
      i += n;
    }
  }
  out_ += '"';
}

Writer& Writer::integer(int64_t v) {
  before_value();
  append_int(out_, v);
  return *this;
}
Writer& Writer::uinteger(uint64_t v) {
  before_value();
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}
Writer& Writer::number(double v) {
  before_value();
  if (!std::isfinite(v)) {
    out_ += "null";
    return *this;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view t(buf, r.ptr - buf);
  out_ += t;
  // Keep a float a float when read back.
  if (t.find_first_of(".eEn") == std::string_view::npos) out_ += ".0";
  return *this;
}
Writer& Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}
Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}
Writer& Writer::raw(std::string_view json_value) {
  before_value();
  out_ += json_value;
  return *this;
}

// --- RecordReader --------------------------------------------------------------

RecordReader::RecordReader(const Value& v, std::string record_name,
                           std::initializer_list<MemberSpec> members)
    : v_(v), name_(std::move(record_name)), specs_(members), found_(specs_.size(), nullptr) {
  if (v.kind == Kind::Object) {
    for (const auto& [k, val] : v.members) {
      for (size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].name != k) continue;
        if (found_[i]) {
          status_ = error_at(val, "duplicate field `" + k + "`");
          return;
        }
        found_[i] = &val;
        break;
      }
    }
    return;
  }
  if (v.kind == Kind::Array) {
    size_t needed = 0;
    for (size_t i = 0; i < specs_.size(); ++i)
      if (specs_[i].need != Need::Defaulted) needed = i + 1;
    const std::string expected =
        name_ + " with " + std::to_string(specs_.size()) + " element" + (specs_.size() == 1 ? "" : "s");
    if (v.items.size() < needed) {
      // Named by the position of the first value that may not be left out.
      size_t missing = v.items.size();
      while (specs_[missing].need == Need::Defaulted) ++missing;
      status_ = error_at(v, "invalid length " + std::to_string(missing) + ", expected " + expected);
      return;
    }
    if (v.items.size() > specs_.size()) {
      status_ = error_at(v.items[specs_.size()], "trailing characters");
      return;
    }
    for (size_t i = 0; i < v.items.size(); ++i) found_[i] = &v.items[i];
    return;
  }
  status_ = wrong_type(v, name_);
}

const Value* RecordReader::member(std::string_view name) const {
  for (size_t i = 0; i < specs_.size(); ++i)
    if (specs_[i].name == name) return found_[i];
  return nullptr;
}

Error RecordReader::missing(std::string_view name) const {
  return error_at(v_, "missing field `" + std::string(name) + "`");
}

// --- enumerations ------------------------------------------------------------

Result<size_t> read_enum(const Value& v, std::span<const std::string_view> names,
                         std::string_view enum_name) {
  const std::string* name = nullptr;
  if (v.kind == Kind::String) {
    name = &v.text;
  } else if (v.kind == Kind::Object && v.members.size() == 1 && v.members[0].second.is_null()) {
    name = &v.members[0].first;
  } else if (v.kind == Kind::Object && v.members.size() == 1) {
    return wrong_type(v.members[0].second, "unit variant");
  } else {
    return wrong_type(v, "enum " + std::string(enum_name));
  }
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == *name) return i;
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) list += i + 1 == names.size() ? " or " : ", ";
    list += "`" + std::string(names[i]) + "`";
  }
  return error_at(v, "unknown variant `" + *name + "`, expected one of " + list);
}

Result<Tagged> read_tagged(const Value& v, std::string_view enum_name) {
  if (v.kind == Kind::String) return Tagged{v.text, nullptr};
  if (v.kind == Kind::Object && v.members.size() == 1)
    return Tagged{v.members[0].first, &v.members[0].second};
  return wrong_type(v, "enum " + std::string(enum_name));
}

// --- built-in codecs -----------------------------------------------------------

Result<bool> Codec<bool>::read(const Value& v) {
  if (v.kind != Kind::Bool) return wrong_type(v, "a boolean");
  return v.boolean;
}

Result<std::string> Codec<std::string>::read(const Value& v) {
  if (v.kind != Kind::String) return wrong_type(v, "a string");
  return v.text;
}

Result<double> Codec<double>::read(const Value& v) {
  if (v.kind == Kind::Float) return v.number;
  if (v.kind == Kind::Int) return static_cast<double>(v.integer);
  if (v.kind == Kind::Unsigned) return static_cast<double>(v.unsigned_);
  return wrong_type(v, "f64");
}

Result<int64_t> read_int_in(const Value& v, int64_t lo, int64_t hi, std::string_view expected) {
  if (v.kind == Kind::Int) {
    if (v.integer < lo || v.integer > hi)
      return error_at(v, "invalid value: integer `" + std::to_string(v.integer) + "`, expected " +
                             std::string(expected));
    return v.integer;
  }
  if (v.kind == Kind::Unsigned)
    return error_at(v, "invalid value: integer `" + std::to_string(v.unsigned_) + "`, expected " +
                           std::string(expected));
  return wrong_type(v, expected);
}

Result<uint64_t> read_uint_in(const Value& v, uint64_t hi, std::string_view expected) {
  if (v.kind == Kind::Int && v.integer >= 0 && static_cast<uint64_t>(v.integer) <= hi)
    return static_cast<uint64_t>(v.integer);
  if (v.kind == Kind::Unsigned && v.unsigned_ <= hi) return v.unsigned_;
  if (v.kind == Kind::Int)
    return error_at(v, "invalid value: integer `" + std::to_string(v.integer) + "`, expected " +
                           std::string(expected));
  if (v.kind == Kind::Unsigned)
    return error_at(v, "invalid value: integer `" + std::to_string(v.unsigned_) + "`, expected " +
                           std::string(expected));
  return wrong_type(v, expected);
}

}  // namespace util::json
