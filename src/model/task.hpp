// One to-do item of one mailbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/enums.hpp"
#include "util/json.hpp"

namespace model {

struct Task {
  std::string id;  // "local-t…" while it exists only here
  int64_t mailbox_id = 0;
  std::string list_id;  // the server-side task list
  std::string title;
  std::optional<int64_t> due;  // Unix seconds; absent for no due date
  Importance importance = Importance::Normal;
  bool completed = false;
  std::string body;

  bool operator==(const Task&) const = default;

  static std::optional<size_t> visit_field(std::string_view name);
};

}  // namespace model

namespace util::json {

template <>
struct Codec<model::Task> {
  static void write(Writer& w, const model::Task& v);
  static Result<model::Task> read(const Value& v);
};

}  // namespace util::json
