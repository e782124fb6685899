// The To Do view's state and its rules without drawing: the due-date groups,
// the task a quick add makes, the star's importance. Drawn by
// src/ui/calendar_view/tasks_pane.cpp, which keeps these `ui::calendar::` names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/local_id.hpp"
#include "model/task.hpp"
#include "store/records.hpp"
#include "util/time.hpp"

namespace ui::calendar {

// Kept in the App; survives switching between surfaces. Reloads are asked
// for through the App's `tasks_dirty`.
struct TasksView {
  std::vector<model::Task> tasks;          // every mailbox's, in the store's order
  std::vector<store::Message> flagged;     // newest received first, at most kFlaggedShown
  std::string new_title;                   // the quick-add box
  std::optional<std::string> quick_error;  // why the last quick add wasn't stored
  bool loaded = false;
  bool focus_new = false;  // the quick-add box takes the focus on the next draw
  bool show_completed = false;
};

inline constexpr int kFlaggedShown = 500;

enum class TaskGroup { Overdue = 0, Today, Upcoming, NoDate, Completed };
inline constexpr std::array<const char*, 5> kTaskGroupLabels{"Overdue", "Today", "Upcoming",
                                                             "No date", "Completed"};

// Today's local 23:59:59 (the earlier instant when it occurs twice; `now`
// when the zone skips it).
int64_t end_of_today(int64_t now, util::Zone zone = util::current_zone());

// Positions into `tasks` per group, in list order, indexed by TaskGroup.
using TaskGroups = std::array<std::vector<size_t>, 5>;
TaskGroups group_tasks(const std::vector<model::Task>& tasks, int64_t now,
                       util::Zone zone = util::current_zone());

// The star: High becomes Normal, anything else High.
model::Importance starred(model::Importance importance);

// The task a quick add of `title` makes at `now`, or nothing for a blank
// title: in the first primary mailbox (else the first, else 0), on the list
// of that mailbox's first task ("default" when it has none; another
// mailbox's list doesn't exist on its server).
std::optional<model::Task> quick_task(const std::string& title,
                                      const std::vector<store::Mailbox>& mailboxes,
                                      const std::vector<model::Task>& tasks, int64_t now,
                                      const model::IdTaken& taken = {});

// The mailbox new records go to: the first primary, else the first, else 0.
int64_t first_primary_mailbox(const std::vector<store::Mailbox>& mailboxes);

}  // namespace ui::calendar
