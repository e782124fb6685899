// List filters the calendar, People and contact views call while they build
// their rows. Plain functions over lists the caller owns; none keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/event.hpp"

namespace ui::calendar {

// Whether the contact is an entry of the organisation's directory, cached
// from its mailbox's server: an id beginning with "gal:".
bool is_directory_entry(const model::Contact& contact);

// Which contacts the People view shows: every one, the mailbox's own, or only
// directory entries (ids beginning "gal:").
enum class ContactMode { All = 0, Own = 1, Directory = 2 };
std::vector<model::Contact> filter_contacts(const std::vector<model::Contact>& contacts,
                                            ContactMode mode);

// The contact editor's e-mail list: the pieces between separators, trimmed,
// empty ones left out.
std::vector<std::string> split_addresses(std::string_view text, std::string_view separators = ";,");

// Copies of the records (anything with `shown`, `start` and `end`) that are
// shown and overlap [start, end).
template <class Event>
std::vector<Event> events_in_day_range(const std::vector<Event>& events, int64_t start,
                                       int64_t end) {
  std::vector<Event> out;
  for (const auto& e : events) {
    if (e.shown && e.start < end && e.end > start) out.push_back(e);
  }
  return out;
}

}  // namespace ui::calendar
