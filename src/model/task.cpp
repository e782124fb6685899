#include "model/task.hpp"

namespace util::json {

namespace {
// due is optional: missing or null is no due date, but in the array form it
// must still stand.
const auto& task_members() {
  using model::Task;
  static const auto table = std::make_tuple(
      member("id", &Task::id), member("mailbox_id", &Task::mailbox_id),
      member("list_id", &Task::list_id), member("title", &Task::title),
      member("due", &Task::due, Need::Optional), member("importance", &Task::importance),
      member("completed", &Task::completed), member("body", &Task::body));
  return table;
}
}  // namespace

void Codec<model::Task>::write(Writer& w, const model::Task& v) {
  write_record(w, v, task_members());
}

Result<model::Task> Codec<model::Task>::read(const Value& v) {
  return read_record<model::Task>(v, "struct Task", task_members());
}

}  // namespace util::json

namespace model {

std::optional<size_t> Task::visit_field(std::string_view name) {
  return util::json::member_number(util::json::task_members(), name);
}

}  // namespace model
