/*
 * Groups tasks by due time and builds the task a quick add stores. group_tasks derives its two
 * limits from `now` and the local end of the day once, then files each task's position under
 * exactly one group. quick_task picks the mailbox first, because the list id depends on it.
 */
#include "ui/calendar/tasks.hpp"

#include <algorithm>

#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::calendar {

int64_t end_of_today(int64_t now, util::Zone zone) {
  const date::local_seconds local = when::local_time_of(zone, now);
  const auto day = date::floor<date::days>(local);
  const auto last = date::local_seconds(day) + std::chrono::seconds(86'399);
  return when::local_instant(zone, last).value_or(now);
}

TaskGroups group_tasks(const std::vector<model::Task>& tasks, int64_t now, util::Zone zone) {
  const int64_t today_end = end_of_today(now, zone);
  // A task turns overdue a full day after its due time: at 15:00, one due yesterday at 16:00 still
  // counts as Today, one due at 14:00 is Overdue. The minimum matters when `now` is already past
  // today_end, as it can be when 23:59:59 occurs twice.
  const int64_t threshold = std::min(now, today_end) - 86'400;
  TaskGroups groups;
  for (size_t i = 0; i < tasks.size(); ++i) {
    const auto& t = tasks[i];
    TaskGroup g = TaskGroup::Today;
    if (t.completed)
      g = TaskGroup::Completed;
    else if (!t.due)
      g = TaskGroup::NoDate;
    else if (*t.due < threshold)
      g = TaskGroup::Overdue;
    else if (*t.due > today_end)
      g = TaskGroup::Upcoming;
    // The enumerator's value is the slot, so TaskGroup's order and the array's size must change
    // together.
    groups[static_cast<size_t>(g)].push_back(i);
  }
  return groups;
}

model::Importance starred(model::Importance importance) {
  return importance == model::Importance::High ? model::Importance::Normal
                                               : model::Importance::High;
}

int64_t first_primary_mailbox(const std::vector<store::Mailbox>& mailboxes) {
  for (const auto& m : mailboxes)
    if (m.kind == store::MailboxKind::Primary) return m.id;
  return mailboxes.empty() ? 0 : mailboxes.front().id;
}

std::optional<model::Task> quick_task(const std::string& title,
                                      const std::vector<store::Mailbox>& mailboxes,
                                      const std::vector<model::Task>& tasks, int64_t now,
                                      const model::IdTaken& taken) {
  const std::string trimmed(util::trim_white_space(title));
  if (trimmed.empty()) return std::nullopt;
  model::Task t;
  t.mailbox_id = first_primary_mailbox(mailboxes);
  t.id = model::new_local_task_id(now, taken);
  t.list_id = "default";
  for (const auto& other : tasks)
    if (other.mailbox_id == t.mailbox_id) {
      t.list_id = other.list_id;
      break;
    }
  t.title = trimmed;
  return t;
}

}  // namespace ui::calendar
