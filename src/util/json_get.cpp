/*
 * Looks up a member by name and passes it on only if its kind is the one asked for; the typed
 * readers go through json_member, so a non-object reads as nothing there too.
 */
#include "util/json_get.hpp"

namespace util::json {

const Value* json_member(const Value& v, std::string_view name) {
  return v.kind == Kind::Object ? v.find(name) : nullptr;
}

std::optional<std::string> json_str(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  if (m == nullptr || m->kind != Kind::String) return std::nullopt;
  return m->text;
}

std::optional<int64_t> json_int(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  if (m == nullptr || m->kind != Kind::Int) return std::nullopt;
  return m->integer;
}

// The pointer leads into v, so v must outlive it.
const Value* json_array(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  return m && m->kind == Kind::Array ? m : nullptr;
}

}  // namespace util::json
