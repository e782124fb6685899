// Lenient readers of server JSON: a member that is missing or of another
// type reads as nothing, never as an error. For answers of outside servers,
// whose shapes we read but don't own; stored records use the strict codec.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace util::json {

// The member of an object; nullptr when v isn't an object or lacks it.
const Value* json_member(const Value& v, std::string_view name);
// A text member.
std::optional<std::string> json_str(const Value& v, std::string_view name);
// An integer member (a fraction, a text or a number past int64 is nothing).
std::optional<int64_t> json_int(const Value& v, std::string_view name);
// An array member.
const Value* json_array(const Value& v, std::string_view name);

}  // namespace util::json
