/*
 * Walks a JSON value depth first and appends its text to a single string that `json_text` owns and
 * the helpers share. `write` calls itself for the members of objects and arrays, and passes keys
 * and strings to `write_string` and integers to `write_number`. Floats and ill-formed strings go
 * through nlohmann's `dump` instead, which keeps the output the same as its own.
 */
#include "mcp/json_text.hpp"

#include <charconv>
#include <cstdint>

#include "util/unicode.hpp"

namespace mcp {

namespace {

using Json = nlohmann::json;

void write_string(const std::string& s, std::string& out) {
  // What nlohmann's own writer replaces (ill-formed UTF-8) goes through it.
  if (!util::is_valid_utf8(s)) {
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  // Start of the bytes not yet copied; plain stretches are appended whole. For a"b, the quote at i
  // = 1 copies a, sets `run` to 2 and writes \", and the append after the loop adds b.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  }
  out.append(s, run, std::string::npos);
  out += '"';
}

template <class Number>
void write_number(Number n, std::string& out) {
  // The longest 64-bit integers take 20 characters, sign included, so `to_chars` can't run out of
  // room.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

void write(const Json& v, int indent, int depth, std::string& out) {
  // Called only with `indent` at 0 or more: a negative one would become a huge size in the cast.
  // At 0 it gives line breaks without spaces.
  const auto new_line = [&](int level) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(level), ' ');
  };
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) new_line(depth + 1);
        write_string(it.key(), out);
        out += indent >= 0 ? ": " : ":";
        write(it.value(), indent, depth + 1, out);
      }
      // Back at the container's own `depth`, so the closing bracket lines up with the line that
      // opened it.
      if (indent >= 0) new_line(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) new_line(depth + 1);
        write(item, indent, depth + 1, out);
      }
      if (indent >= 0) new_line(depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      write_string(v.get_ref<const std::string&>(), out);
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      write_number(v.get<int64_t>(), out);
      return;
    case Json::value_t::number_unsigned:
      write_number(v.get<uint64_t>(), out);
      return;
    case Json::value_t::null:
      out += "null";
      return;
    default:
      // Floats (nlohmann's shortest form), and the kinds answers never hold.
      out += v.dump(indent, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string json_text(const Json& value, int indent) {
  std::string out;
  write(value, indent, 0, out);
  return out;
}

}  // namespace mcp
