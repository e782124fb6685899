// Calendar events and contacts of one mailbox. The backends build them from
// what servers return, the store keeps one row per record, and the editors'
// new or changed records travel to the server inside queued operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/enums.hpp"
#include "model/message.hpp"
#include "util/json.hpp"

namespace model {

struct CalEvent {
  // Server id; an event made here and not yet created on the server has
  // "local-{start}-{created}" (see local_id.hpp).
  std::string id;
  int64_t mailbox_id = 0;
  std::string subject;
  std::string location;
  int64_t start = 0;  // Unix seconds; the event covers [start, end)
  int64_t end = 0;
  bool all_day = false;
  Recipient organizer;  // both texts empty when unknown
  std::vector<Recipient> attendees;
  std::string body;  // plain text
  EventResponse response = EventResponse::None;
  std::string show_as;  // "free", "tentative", "busy", "oof", "workingElsewhere" or as sent
  bool is_online = false;
  std::string join_url;
  bool recurring = false;
  std::vector<std::string> categories;

  bool operator==(const CalEvent&) const = default;

  // The member's position in declaration order, or nothing for another name.
  static std::optional<size_t> visit_field(std::string_view name);
  CalEvent clone() const { return *this; }
  // Whether the address is the organiser's or an attendee's. Only ASCII
  // letters are folded; display names are never consulted.
  bool has_participant(std::string_view address) const;
};

// A contact of one mailbox, or (id beginning "gal:") an entry of an
// organisation's address book.
struct Contact {
  std::string id;  // "local-c…" while it exists only here
  int64_t mailbox_id = 0;
  std::string display_name;
  std::vector<std::string> emails;
  std::string company;
  std::string job_title;
  std::vector<std::string> phones;
  std::string notes;

  bool operator==(const Contact&) const = default;

  static std::optional<size_t> visit_field(std::string_view name);
  // The contact as a JSON object value for a larger document; its members
  // print ordered by name.
  nlohmann::json to_json_value() const;
};

}  // namespace model

namespace util::json {

template <>
struct Codec<model::CalEvent> {
  static void write(Writer& w, const model::CalEvent& v);
  static Result<model::CalEvent> read(const Value& v);
};
template <>
struct Codec<model::Contact> {
  static void write(Writer& w, const model::Contact& v);
  static Result<model::Contact> read(const Value& v);
};

}  // namespace util::json
