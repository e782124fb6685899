// The event editor's form as plain data, and the fresh draft every opener
// starts from (the ribbon, Ctrl+N, the time grid, People, the Upcoming pane,
// an event made from a message). The Calendar view holds at most one draft;
// an opener puts its own in place through open_event_draft (view.hpp), which
// asks first when the user changed the open one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "util/time.hpp"

namespace ui::calendar {

struct EventDraft {
  int64_t mailbox_id = 0;  // 0 when there is no mailbox
  std::string subject;
  std::string location;
  std::string date_text;  // "%Y-%m-%d" as typed
  std::string time_text;  // "%H:%M" as typed
  int64_t duration_min = 30;
  bool all_day = false;
  bool online = false;
  bool is_meeting = false;
  std::string show_as = "busy";
  std::string attendees;  // a recipient list as typed
  std::string body;
  std::optional<std::string> error;
  bool operator==(const EventDraft&) const = default;
};

// A draft at start, else at the next half-hour boundary after now, in the
// first shown primary mailbox (else the first primary, else the first).
EventDraft new_event_draft(const std::vector<store::Mailbox>& mailboxes,
                           const std::set<int64_t>& hidden, std::optional<int64_t> start,
                           int64_t now, util::Zone zone = util::current_zone());

}  // namespace ui::calendar
