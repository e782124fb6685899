// Lenient readers of the JSON that Microsoft's services send: a missing
// member, a null or a value of another type reads as empty text, 0, false or
// an empty list, never as a failure. Our own records use the strict codec.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace graph {

using util::json::Value;

// The member of an object, or nullptr (also for a non-object).
const Value* json_member(const Value& v, std::string_view name);
// The member's text; empty when it isn't a string.
std::string json_str(const Value& v, std::string_view name);
// The member's integer; none when it isn't an integer number (a fraction or
// a text of digits is not one) or doesn't fit 64 bits.
std::optional<int64_t> json_int(const Value& v, std::string_view name);
bool json_bool(const Value& v, std::string_view name);
// The member's elements; empty when it isn't an array.
const std::vector<Value>& json_items(const Value& v, std::string_view name);
bool json_has(const Value& v, std::string_view name);

}  // namespace graph
