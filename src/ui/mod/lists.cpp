/*
 * Works out which toasts are still alive, which message each list row stands for, which heading a
 * message belongs under, and how messages and ids divide into tabs and delete groups. The row
 * lookups share one walk, so ids and positions agree. Headings are added only when the group
 * changes from the previous message, so messages must arrive with their groups together. The
 * results are new lists, except that add_date_heading extends the caller's rows and updates its
 * last heading.
 */
#include "ui/mod/lists.hpp"

#include <date/date.h>

#include "ui/mod/format.hpp"

namespace ui::mod {

namespace {

date::year_month_day ymd_of(const std::tm& tm) {
  return date::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday;
}

}  // namespace

// A toast's own display time wins over its kind, even for an error. An undo lengthens the default
// only for toasts that aren't errors.
std::chrono::nanoseconds toast_lifetime(const Toast& t) {
  if (t.display_time) return *t.display_time;
  if (t.kind == ToastKind::Error) return std::chrono::seconds(8);
  return std::chrono::seconds(t.undo ? 7 : 4);
}

std::vector<Toast> expire_toasts(const std::vector<Toast>& toasts, Clock::time_point now) {
  std::vector<Toast> out;
  for (const auto& t : toasts) {
    const auto elapsed = now - t.created;
    // A toast is gone at the exact moment its lifetime is reached, the same moment
    // until_first_toast_expires counts down to. Cutting to whole seconds doesn't shift that: 3.9 s
    // counts as 3 and passes a limit of 4, 4.0 s doesn't.
    const bool alive = t.display_time
                           ? elapsed < *t.display_time
                           : std::chrono::duration_cast<std::chrono::seconds>(elapsed) <
                                 toast_lifetime(t);
    if (alive) out.push_back(t);
  }
  return out;
}

std::optional<Clock::duration> until_first_toast_expires(const std::vector<Toast>& toasts,
                                                         Clock::time_point now) {
  std::optional<Clock::duration> first;
  for (const auto& t : toasts) {
    // An overdue toast gives zero, never a negative wait.
    const auto left = std::max<Clock::duration>(
        t.created + std::chrono::duration_cast<Clock::duration>(toast_lifetime(t)) - now,
        Clock::duration::zero());
    if (!first || left < *first) first = left;
  }
  return first;
}

namespace {
// Calls f with each row's message, in row order, until f answers false.
template <class F>
void each_row_message(const std::vector<ListRow>& rows,
                      const std::vector<store::Message>& messages, F f) {
  for (const auto& row : rows) {
    // Starts out of range, so a heading is passed over; a row whose index lies beyond the loaded
    // messages is treated the same way.
    size_t at = messages.size();
    if (const auto* m = std::get_if<MessageRow>(&row))
      at = m->index;
    else if (const auto* c = std::get_if<ConversationRow>(&row))
      at = c->newest;
    if (at < messages.size() && !f(messages[at])) return;
  }
}
}  // namespace

std::vector<std::string> list_row_ids(const std::vector<ListRow>& rows,
                                      const std::vector<store::Message>& messages) {
  std::vector<std::string> ids;
  each_row_message(rows, messages, [&](const store::Message& m) {
    ids.push_back(m.id);
    return true;
  });
  return ids;
}

std::optional<size_t> list_row_position(const std::vector<ListRow>& rows,
                                        const std::vector<store::Message>& messages,
                                        std::string_view id) {
  std::optional<size_t> found;
  size_t at = 0;
  each_row_message(rows, messages, [&](const store::Message& m) {
    if (m.id == id) found = at;
    // Counts only rows that yield a message: in heading, message, heading, message, the last one
    // is at position 1. The walk ends at the first match, so an id on two rows gives the earlier.
    ++at;
    return !found;
  });
  return found;
}

std::string date_group(const store::Message& message, const std::tm& today, bool group_reminders,
                       const SnoozeMarks& marks) {
  if (group_reminders) {
    auto it = marks.find(message.id);
    // A mark without a wake time is still snoozed and falls through to its date.
    if (it != marks.end() && it->second.woke) return "Reminders";
  }
  const std::tm tm = local_date(message.received);
  const auto day = ymd_of(tm);
  const auto now = ymd_of(today);
  const auto d = (date::sys_days(now) - date::sys_days(day)).count();
  // Days since this week's Monday, so Sunday (tm_wday 0) becomes 6. On a Wednesday it is 2: a
  // message 2 days old shows "Monday", 3 to 9 days is "Last Week" and 10 to 16 is "Two Weeks Ago".
  const int w = (today.tm_wday + 6) % 7;  // Monday 0
  // Also takes messages dated in the future.
  if (d <= 0) return "Today";
  // Tested before the week, so on a Monday the Sunday before is "Yesterday" and not "Last Week".
  if (d == 1) return "Yesterday";
  if (d <= w) return format_local(tm, "%A");
  if (d <= w + 7) return "Last Week";
  if (d <= w + 14) return "Two Weeks Ago";
  if (day.year() == now.year() && day.month() == now.month()) return "Earlier This Month";
  // Year and month are stepped back together, so in January this is December of the year before.
  const auto last_month = date::year_month(now.year(), now.month()) - date::months{1};
  if (date::year_month(day.year(), day.month()) == last_month) return "Last Month";
  return "Older";
}

void add_date_heading(std::vector<ListRow>& rows, std::string& last_heading,
                      const store::Message& message, const std::tm& today, bool group_reminders,
                      const SnoozeMarks& marks) {
  std::string group = date_group(message, today, group_reminders, marks);
  // Compares with the previous heading only. The caller has to pass the same last_heading for
  // successive messages, and start it empty along with empty rows so that the first message gets
  // its heading.
  if (group == last_heading) return;
  rows.push_back(HeadingRow{group});
  last_heading = std::move(group);
}

std::vector<store::Message> retain_split_tab(const std::vector<store::Message>& messages,
                                             const std::vector<std::string>& keys,
                                             std::string_view selected) {
  std::vector<store::Message> out;
  // Bounded by the shorter list: a message without a key is left out.
  for (size_t i = 0; i < messages.size() && i < keys.size(); ++i) {
    if (keys[i] == selected) out.push_back(messages[i]);
  }
  return out;
}

std::vector<std::pair<std::string, int64_t>> split_tab_unread_counts(
    const std::vector<std::string>& tabs, const std::vector<store::Message>& messages,
    const std::vector<std::string>& keys) {
  std::vector<std::pair<std::string, int64_t>> out;
  const size_t n = std::min(messages.size(), keys.size());
  // A tab with nothing unread stays in the result with 0, and a message whose key matches no tab
  // is counted nowhere.
  for (const auto& tab : tabs) {
    int64_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!messages[i].is_read && keys[i] == tab) ++count;
    }
    out.emplace_back(tab, count);
  }
  return out;
}

DeletePartition partition_for_delete(const std::vector<std::string>& ids, bool permanent,
                                     const std::optional<std::string>& deleted_items,
                                     const std::vector<store::Message>& messages) {
  DeletePartition out;
  for (const auto& id : ids) {
    // Without a Deleted Items folder there is nowhere to move to, so the ids are deleted for good.
    bool for_good = permanent || !deleted_items;
    if (!for_good) {
      for (const auto& m : messages) {
        if (m.id == id) {
          // Already in Deleted Items, so deleting again removes it. An id not among the messages
          // never gets here and is moved, the choice that can be undone.
          for_good = m.folder_id == *deleted_items;
          break;
        }
      }
    }
    (for_good ? out.delete_for_good : out.to_deleted_items).push_back(id);
  }
  return out;
}

std::vector<std::string> settings_family_labels(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (const auto& k : keys) {
    if (k == "tags") {
      out.emplace_back("Tags");
    } else if (k == "rules") {
      out.emplace_back("Rules");
    } else if (k == "views") {
      out.emplace_back("Saved views");
    } else if (k == "auto_labels") {
      out.emplace_back("Auto labels");
    } else if (k == "smart_folders") {
      out.emplace_back("Smart folders");
    } else {
      // Unknown keys still give a label, so the result matches the keys position by position, and
      // "Settings" can appear more than once.
      out.emplace_back("Settings");
    }
  }
  return out;
}

}  // namespace ui::mod
