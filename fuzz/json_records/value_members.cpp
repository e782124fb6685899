// Out-of-line special members of util::json::Value for the clang build (see
// CMakeLists.txt): defined here, where Value is complete.
#include "util/json.hpp"

namespace util::json {

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

}  // namespace util::json
