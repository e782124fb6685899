// What the calendar and contact readers take from each item of a reply,
// shared by the readers over a parsed document and the one-pass readers
// over the reply's text, so both make the same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Adds the event of the item to `out`; nothing for an item without a
// readable start, end or id. Takes the categories.
void add_event(EventTexts& texts, int64_t mailbox_id, std::vector<model::CalEvent>& out);
// add_event in two steps, for a reader that keeps its records elsewhere:
// the item's start and end when it makes an event, then the event filled
// in from them.
std::optional<std::pair<int64_t, int64_t>> event_times(const EventTexts& texts);
void fill_event(EventTexts& texts, int64_t mailbox_id, std::pair<int64_t, int64_t> times,
                model::CalEvent& e);

// By start, items of the same start in reply order.
void sort_by_start(std::vector<model::CalEvent>& events);

// The contact of an item whose fields give text(name) (the trimmed first
// text of the first element of that name), id() and list(name) (the
// trimmed, non-empty texts of that element's child elements); nothing
// without an id.
template <class Fields>
std::optional<model::Contact> contact_of(Fields& f, int64_t mailbox_id) {
  model::Contact c;
  c.id = f.id();
  if (c.id.empty()) return std::nullopt;
  c.mailbox_id = mailbox_id;
  c.emails = f.list("EmailAddresses");
  c.display_name = f.text("DisplayName");
  if (c.display_name.empty()) {
    auto given = f.text("GivenName");
    auto surname = f.text("Surname");
    c.display_name = given;
    if (!given.empty() && !surname.empty()) c.display_name += " ";
    c.display_name += surname;
  }
  if (c.display_name.empty() && !c.emails.empty()) c.display_name = c.emails.front();
  c.company = f.text("CompanyName");
  c.job_title = f.text("JobTitle");
  c.phones = f.list("PhoneNumbers");
  c.notes = f.text("Body");
  return c;
}

// The records of a FindItem reply read in one pass as its pieces arrive
// (contacts made as each closes, events once the reply ends, in order of
// start, without moving a record): the same records the full reader gives
// over the parsed reply. It declines what the one-pass reading doesn't
// follow (see quick_read_events) and any answer but a 2xx; every byte taken
// is kept, for the full parse then.
//
// With `own_thread_from`, an answer that announces at least that many
// bytes, or no length, is read on a thread of its own while the transfer
// goes on. By default every answer is read on the receiving thread: on a
// link fast enough for the reading to matter, receiving keeps its own core
// busy, and handing the pieces over cost more than reading them beside it
// saved (bench_ews).
inline constexpr size_t kNoOwnThread = SIZE_MAX;
inline constexpr size_t kOwnThreadFrom = kNoOwnThread;

template <class Record>
class OnePass {
 public:
  explicit OnePass(int64_t mailbox_id, size_t own_thread_from = kOwnThreadFrom);
  ~OnePass();
  OnePass(const OnePass&) = delete;
  OnePass& operator=(const OnePass&) = delete;

  // The answer's status and announced length, before its first piece.
  void head(long status, std::optional<size_t> length);
  void take(std::string_view piece);
  // After the last piece: the records, or nothing when declined. What the
  // reading thread threw is thrown here.
  std::optional<std::vector<Record>> finish();
  // Every byte taken; after finish.
  std::string take_text();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The events of a successful FindItem reply read in one pass over its text,
// the same records read_events gives over the parsed reply. Nothing when
// the reply holds anything this reading doesn't follow (comments, CDATA, a
// doctype, character references, carriage returns, nested items, a failed
// code or a fault, text that isn't well formed): the caller then parses it.
std::optional<std::vector<model::CalEvent>> quick_read_events(std::string_view reply,
                                                              int64_t mailbox_id);
// The same for the contacts of a reply, as read_contacts.
std::optional<std::vector<model::Contact>> quick_read_contacts(std::string_view reply,
                                                               int64_t mailbox_id);

}  // namespace ews
