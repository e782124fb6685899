// What the calendar reader takes from each CalendarItem of a reply, shared
// by the reader over a parsed document and the one-pass reader over the
// reply's text, so both make the same records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/event.hpp"

namespace ews {

// The first text of the first element of each name below the item, as
// found (untrimmed); the item id is its ItemId's Id attribute.
struct EventTexts {
  std::string_view id, start, end, subject, location;
  // The Organizer's first Mailbox had both a Name and an EmailAddress.
  bool organizer = false;
  std::string_view organizer_name, organizer_address;
  std::string_view all_day, response, show_as, type, recurring;
  std::vector<std::string> categories;  // trimmed, non-empty
};

// Nothing for an item without a readable start, end or id. Takes the
// categories.
std::optional<model::CalEvent> event_of(EventTexts& texts, int64_t mailbox_id);

// By start, items of the same start in reply order.
void sort_by_start(std::vector<model::CalEvent>& events);

// The events of a successful FindItem reply read in one pass over its text,
// the same records read_events gives over the parsed reply. Nothing when
// the reply holds anything this reading doesn't follow (comments, CDATA, a
// doctype, character references, carriage returns, nested items, a failed
// code or a fault, text that isn't well formed): the caller then parses it.
std::optional<std::vector<model::CalEvent>> quick_read_events(std::string_view reply,
                                                              int64_t mailbox_id);

}  // namespace ews
