/*
 * Builds Value trees by hand and turns them back into text. The make functions set the kind
 * together with the one field that belongs to it, and set_member fills objects through
 * find_member. Both compact forms share one recursive write; the indented form lays out filled
 * arrays and objects itself and leaves everything else to that write.
 */
#include "util/json_tree.hpp"

#include <algorithm>

namespace util::json {

Value make_string(std::string_view s) {
  Value v;
  v.kind = Kind::String;
  v.text = std::string(s);
  return v;
}

Value make_bool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}

Value make_int(int64_t i) {
  Value v;
  v.kind = Kind::Int;
  v.integer = i;
  return v;
}

Value make_object() {
  Value v;
  v.kind = Kind::Object;
  return v;
}

Value make_array(std::vector<Value> items) {
  Value v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}

// A replaced member keeps its place, and later duplicates stay as they are. The kind isn't
// touched, so object must already be Kind::Object or the writers pass over its members.
void set_member(Value& object, std::string_view name, Value v) {
  if (Value* found = find_member(object, name)) {
    *found = std::move(v);
    return;
  }
  object.members.emplace_back(std::string(name), std::move(v));
}

// Adding a member can move the others in memory, so don't keep this pointer across a set_member.
Value* find_member(Value& object, std::string_view name) {
  for (auto& [key, value] : object.members) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::vector<const std::pair<std::string, Value>*> sorted_members(const Value& object) {
  std::vector<const std::pair<std::string, Value>*> out;
  if (object.kind != Kind::Object) return out;
  for (const auto& m : object.members) out.push_back(&m);
  // Bytes decide the order, so "Z" (0x5a) comes before "a" (0x61); members of equal name keep
  // their input order.
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return out;
}

namespace {

void write(Writer& w, const Value& v, bool sorted) {
  switch (v.kind) {
    case Kind::Null:
      w.null();
      break;
    case Kind::Bool:
      w.boolean(v.boolean);
      break;
    case Kind::Int:
      w.integer(v.integer);
      break;
    case Kind::Unsigned:
      w.uinteger(v.unsigned_);
      break;
    case Kind::Float:
      w.number(v.number);
      break;
    case Kind::String:
      w.str(v.text);
      break;
    case Kind::Array:
      w.begin_array();
      for (const auto& item : v.items) write(w, item, sorted);
      w.end_array();
      break;
    case Kind::Object:
      w.begin_object();
      if (sorted) {
        for (const auto* m : sorted_members(v)) {
          w.key(m->first);
          write(w, m->second, sorted);
        }
      } else {
        for (const auto& m : v.members) {
          w.key(m.first);
          write(w, m.second, sorted);
        }
      }
      w.end_object();
      break;
  }
}

// depth is the level of the line v starts on: at depth 1 the items get 4 blanks and the closing
// bracket 2.
void write_pretty(std::string& out, const Value& v, int depth) {
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<size_t>(level) * 2, ' ');
  };
  // Empty arrays and objects fail both tests and reach the compact writer at the end, giving []
  // and {} on one line.
  if (v.kind == Kind::Array && !v.items.empty()) {
    out += '[';
    for (size_t i = 0; i < v.items.size(); ++i) {
      if (i) out += ',';
      newline(depth + 1);
      write_pretty(out, v.items[i], depth + 1);
    }
    newline(depth);
    out += ']';
    return;
  }
  if (v.kind == Kind::Object && !v.members.empty()) {
    out += '{';
    bool first = true;
    for (const auto* m : sorted_members(v)) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      // A fresh Writer per name yields just the quoted, escaped text; commas and colons are added
      // here by hand.
      Writer key;
      key.str(m->first);
      out += key.take();
      out += ": ";
      write_pretty(out, m->second, depth + 1);
    }
    newline(depth);
    out += '}';
    return;
  }
  Writer w;
  write(w, v, true);
  out += w.take();
}

}  // namespace

std::string write_sorted_pretty(const Value& v) {
  std::string out;
  write_pretty(out, v, 0);
  out += '\n';
  return out;
}

std::string write_sorted(const Value& v) {
  Writer w;
  write(w, v, true);
  return w.take();
}

std::string write_in_order(const Value& v) {
  Writer w;
  write(w, v, false);
  return w.take();
}

}  // namespace util::json
