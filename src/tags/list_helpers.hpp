// Small list filters and splitters other views call while they build their
// lists. Plain functions over lists the caller owns; none keeps state.
//
//   keep_unlisted_ids       ribbon customisation: ids not in a list
//   filter_contacts         People view: all, own contacts, directory entries
//   side_by_side_mailboxes  enabled mailboxes that aren't primary
//   rule_capable_mailboxes  mailboxes that can hold server rules
//   other_recipients        reply recipients minus the given addresses
//   numeric_columns         which table columns hold numbers
//   split_addresses         "a; b, ,c" -> a, b, c
//   events_in_day_range     calendar rows shown and overlapping a range
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/event.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace tags {

std::vector<std::string> keep_unlisted_ids(
    const std::vector<std::pair<std::string, std::string>>& pairs,
    const std::vector<std::string>& listed);

enum class ContactMode { All = 0, Own = 1, Directory = 2 };
std::vector<model::Contact> filter_contacts(const std::vector<model::Contact>& contacts,
                                            ContactMode mode);

std::vector<store::Mailbox> side_by_side_mailboxes(const std::vector<store::Mailbox>& mailboxes);

// Primary mailboxes, and IMAP mailboxes whose stored account is a Vintrelay
// account of its own (not a shared mailbox) that files its own sent copies.
std::vector<store::Mailbox> rule_capable_mailboxes(const store::Store& store,
                                                   const std::vector<store::Mailbox>& mailboxes);

// Pairs of (name, address) whose lower-cased address is none of the list.
std::vector<std::pair<std::string, std::string>> other_recipients(
    const std::vector<std::pair<std::string, std::string>>& recipients,
    const std::vector<std::string>& addresses);

// One flag per column in [first, last): at least 60 % of the column's
// non-blank cells look like numbers.
std::vector<bool> numeric_columns(const std::vector<std::vector<std::string>>& rows, size_t first,
                                  size_t last);

// The pieces between any of the separators, trimmed, empty ones left out.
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

}  // namespace tags
