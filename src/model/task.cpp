#include "model/task.hpp"

#include <array>

namespace model {

std::optional<size_t> Task::visit_field(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kFields{
      "id", "mailbox_id", "list_id", "title", "due", "importance", "completed", "body"};
  for (size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i] == name) return i;
  return std::nullopt;
}

}  // namespace model

namespace util::json {

void Codec<model::Task>::write(Writer& w, const model::Task& v) {
  w.begin_object()
      .field("id", v.id)
      .field("mailbox_id", v.mailbox_id)
      .field("list_id", v.list_id)
      .field("title", v.title)
      .field("due", v.due)
      .field("importance", v.importance)
      .field("completed", v.completed)
      .field("body", v.body)
      .end_object();
}

Result<model::Task> Codec<model::Task>::read(const Value& v) {
  // due is optional: missing or null is no due date, but in the array form
  // it must still stand.
  RecordReader r(v, "struct Task",
                 {{"id"},
                  {"mailbox_id"},
                  {"list_id"},
                  {"title"},
                  {"due", Need::Optional},
                  {"importance"},
                  {"completed"},
                  {"body"}});
  TV_TRY(r.status());
  model::Task out;
  TV_TRY(r.get("id", out.id));
  TV_TRY(r.get("mailbox_id", out.mailbox_id));
  TV_TRY(r.get("list_id", out.list_id));
  TV_TRY(r.get("title", out.title));
  TV_TRY(r.get("due", out.due));
  TV_TRY(r.get("importance", out.importance));
  TV_TRY(r.get("completed", out.completed));
  TV_TRY(r.get("body", out.body));
  return out;
}

}  // namespace util::json
