/*
 * Looks members up by name and checks their kind before reading them. The typed readers all go
 * through json_member, which turns a non-object into a null pointer, so each needs just one null
 * test and one kind test.
 */
#include "graph/json_read.hpp"

namespace graph {

const Value* json_member(const Value& v, std::string_view name) {
  if (v.kind != util::json::Kind::Object) return nullptr;
  return v.find(name);
}

std::string json_str(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  return m && m->kind == util::json::Kind::String ? m->text : std::string();
}

std::optional<int64_t> json_int(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  if (!m || m->kind != util::json::Kind::Int) return std::nullopt;
  return m->integer;
}

bool json_bool(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  return m && m->kind == util::json::Kind::Bool && m->boolean;
}

const std::vector<Value>& json_items(const Value& v, std::string_view name) {
  // Static because the result is a reference, so the empty list must outlive the call. The other
  // branch refers into `v` and lasts no longer than it does.
  static const std::vector<Value> none;
  const Value* m = json_member(v, name);
  return m && m->kind == util::json::Kind::Array ? m->items : none;
}

// Tests presence alone, whatever kind the member has.
bool json_has(const Value& v, std::string_view name) { return json_member(v, name) != nullptr; }

}  // namespace graph
