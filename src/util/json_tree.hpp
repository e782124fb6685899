// Free-form JSON values built in code (request bodies, server-rule objects)
// over util::json::Value, and their compact text with every object's members
// sorted by name, as bodies sent to servers are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace util::json {

Value make_string(std::string_view s);
Value make_bool(bool b);
Value make_int(int64_t i);
Value make_object();
Value make_array(std::vector<Value> items = {});

// Sets the member, replacing the first one of that name.
void set_member(Value& object, std::string_view name, Value v);
// The first member of that name, or nullptr.
Value* find_member(Value& object, std::string_view name);

// Compact JSON; object members sorted by name (byte order, stable).
std::string write_sorted(const Value& v);
// The same, indented by two blanks per level, for files people may read;
// ends with a line feed.
std::string write_sorted_pretty(const Value& v);
// Compact JSON with the members in the order they were read or added.
std::string write_in_order(const Value& v);

// The members of an object in name order (stable); empty for a non-object.
std::vector<const std::pair<std::string, Value>*> sorted_members(const Value& object);

}  // namespace util::json
