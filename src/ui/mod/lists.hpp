// The small list steps the window's frame, its event drain, the message
// list and the mail actions share: toast lifetimes, list rows and their
// date headings, split-inbox keys, and the delete partition. Each walks its
// list once and keeps the input order.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/toast.hpp"

namespace ui::mod {

using Clock = std::chrono::steady_clock;

// The toasts whose lifetime has not yet run out at `now`.
std::vector<Toast> expire_toasts(const std::vector<Toast>& toasts, Clock::time_point now);
// How long from `now` until the first of the toasts expires; none without
// toasts.
std::optional<Clock::duration> until_first_toast_expires(const std::vector<Toast>& toasts,
                                                         Clock::time_point now);

// One line of the message list.
struct HeadingRow {
  std::string text;
  bool operator==(const HeadingRow&) const = default;
};
struct MessageRow {
  size_t index = 0;  // into the loaded messages
  bool child = false;
  bool operator==(const MessageRow&) const = default;
};
struct ConversationRow {
  std::string conversation_id;
  size_t count = 0;
  bool expanded = false;
  size_t newest = 0;  // index of its newest message
  bool operator==(const ConversationRow&) const = default;
};
using ListRow = std::variant<HeadingRow, MessageRow, ConversationRow>;

// The ids the rows show, in row order; a conversation stands for its newest
// message and headings give nothing.
std::vector<std::string> list_row_ids(const std::vector<ListRow>& rows,
                                      const std::vector<store::Message>& messages);
// Where `id` stands among list_row_ids(rows, messages), without making them.
std::optional<size_t> list_row_position(const std::vector<ListRow>& rows,
                                        const std::vector<store::Message>& messages,
                                        std::string_view id);

// Snooze and reminder state of a listed message: the snooze time, and when
// it came back (a reminder) if it has.
struct SnoozeMark {
  int64_t due = 0;
  std::optional<int64_t> woke;
  bool operator==(const SnoozeMark&) const = default;
};
using SnoozeMarks = std::map<std::string, SnoozeMark, std::less<>>;

// The date group a message falls under on `today` ("Today", "Yesterday", a
// weekday, "Last Week", ... "Older"), or "Reminders" for a woken reminder
// where the list groups them.
std::string date_group(const store::Message& message, const std::tm& today, bool group_reminders,
                       const SnoozeMarks& marks);
// Appends a heading row when the message's group differs from the last one.
void add_date_heading(std::vector<ListRow>& rows, std::string& last_heading,
                      const store::Message& message, const std::tm& today, bool group_reminders,
                      const SnoozeMarks& marks);

// The messages whose split key (one per message, same order) is `selected`.
std::vector<store::Message> retain_split_tab(const std::vector<store::Message>& messages,
                                             const std::vector<std::string>& keys,
                                             std::string_view selected);
// Each tab key with the number of unread messages that carry it.
std::vector<std::pair<std::string, int64_t>> split_tab_unread_counts(
    const std::vector<std::string>& tabs, const std::vector<store::Message>& messages,
    const std::vector<std::string>& keys);

// Selected ids of one mailbox split into (delete for good, move to Deleted
// Items).
struct DeletePartition {
  std::vector<std::string> delete_for_good;
  std::vector<std::string> to_deleted_items;
};
DeletePartition partition_for_delete(const std::vector<std::string>& ids, bool permanent,
                                     const std::optional<std::string>& deleted_items,
                                     const std::vector<store::Message>& messages);

// Snooze requests waiting for a mailbox's Snoozed folder, split into those
// of `mailbox` and all others (which stay waiting).
template <class Request>
std::pair<std::vector<Request>, std::vector<Request>> take_pending_snoozes(
    std::vector<Request> waiting, int64_t mailbox) {
  std::pair<std::vector<Request>, std::vector<Request>> out;
  for (auto& r : waiting) (r.mailbox == mailbox ? out.first : out.second).push_back(std::move(r));
  return out;
}

// Display labels of settings families ("views" is "Saved views").
std::vector<std::string> settings_family_labels(const std::vector<std::string>& keys);

}  // namespace ui::mod
