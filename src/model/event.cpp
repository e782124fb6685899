/*
 * Compares participant addresses and ties the calendar records to JSON. One table per record type
 * pairs each JSON name with a member pointer, and the codec's write, its read and visit_field all
 * work from that same table, so the three agree on names and order. Contact::to_json_value goes
 * through text: the record is written out, then parsed into a nlohmann value.
 */
#include "model/event.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace model {
namespace {

// Leaves bytes outside A to Z alone, including those of UTF-8 sequences, and does not depend on
// the locale: 'C' is 2 past 'A' and becomes 'c', while "É" stays as it is.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  // Folding never changes the byte count, so unequal sizes cannot match; this also keeps b[i] in
  // range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

bool CalEvent::has_participant(std::string_view address) const {
  if (equal_ascii_nocase(organizer.address, address)) return true;
  for (const auto& a : attendees)
    if (equal_ascii_nocase(a.address, address)) return true;
  return false;
}

nlohmann::json Contact::to_json_value() const {
  // Going through our writer repairs invalid UTF-8, which nlohmann would
  // refuse when the document is printed; its default object type (a
  // std::map) then orders the members by name.
  return nlohmann::json::parse(util::json::to_json(*this));
}

}  // namespace model

namespace util::json {

namespace {
// Entries must stay in the declaration order of CalEvent, because visit_field promises that
// position and has only this table to take it from: "id" comes first, "mailbox_id" second.
const auto& event_members() {
  using model::CalEvent;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const auto table = std::make_tuple(
      member("id", &CalEvent::id), member("mailbox_id", &CalEvent::mailbox_id),
      member("subject", &CalEvent::subject), member("location", &CalEvent::location),
      member("start", &CalEvent::start), member("end", &CalEvent::end),
      member("all_day", &CalEvent::all_day), member("organizer", &CalEvent::organizer),
      member("attendees", &CalEvent::attendees), member("body", &CalEvent::body),
      member("response", &CalEvent::response), member("show_as", &CalEvent::show_as),
      member("is_online", &CalEvent::is_online), member("join_url", &CalEvent::join_url),
      member("recurring", &CalEvent::recurring), member("categories", &CalEvent::categories));
  return table;
}

const auto& contact_members() {
  using model::Contact;
  static const auto table = std::make_tuple(
      member("id", &Contact::id), member("mailbox_id", &Contact::mailbox_id),
      member("display_name", &Contact::display_name), member("emails", &Contact::emails),
      member("company", &Contact::company), member("job_title", &Contact::job_title),
      member("phones", &Contact::phones), member("notes", &Contact::notes));
  return table;
}
}  // namespace

void Codec<model::CalEvent>::write(Writer& w, const model::CalEvent& v) {
  write_record(w, v, event_members());
}

Result<model::CalEvent> Codec<model::CalEvent>::read(const Value& v) {
  return read_record<model::CalEvent>(v, "struct CalEvent", event_members());
}

void Codec<model::Contact>::write(Writer& w, const model::Contact& v) {
  write_record(w, v, contact_members());
}

Result<model::Contact> Codec<model::Contact>::read(const Value& v) {
  return read_record<model::Contact>(v, "struct Contact", contact_members());
}

}  // namespace util::json

namespace model {

// Defined down here because the table functions return auto, which must be deduced from their
// bodies before they can be called.
std::optional<size_t> CalEvent::visit_field(std::string_view name) {
  return util::json::member_number(util::json::event_members(), name);
}

std::optional<size_t> Contact::visit_field(std::string_view name) {
  return util::json::member_number(util::json::contact_members(), name);
}

}  // namespace model
