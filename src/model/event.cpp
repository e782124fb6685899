#include "model/event.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace model {
namespace {

constexpr std::array<std::string_view, 16> kCalEventFields{
    "id",        "mailbox_id", "subject",   "location",  "start",    "end",
    "all_day",   "organizer",  "attendees", "body",      "response", "show_as",
    "is_online", "join_url",   "recurring", "categories"};

constexpr std::array<std::string_view, 8> kContactFields{
    "id", "mailbox_id", "display_name", "emails", "company", "job_title", "phones", "notes"};

template <size_t N>
std::optional<size_t> position_of(std::string_view name,
                                  const std::array<std::string_view, N>& fields) {
  for (size_t i = 0; i < N; ++i)
    if (fields[i] == name) return i;
  return std::nullopt;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

std::optional<size_t> CalEvent::visit_field(std::string_view name) {
  return position_of(name, kCalEventFields);
}

bool CalEvent::has_participant(std::string_view address) const {
  if (equal_ascii_nocase(organizer.address, address)) return true;
  for (const auto& a : attendees)
    if (equal_ascii_nocase(a.address, address)) return true;
  return false;
}

std::optional<size_t> Contact::visit_field(std::string_view name) {
  return position_of(name, kContactFields);
}

nlohmann::json Contact::to_json_value() const {
  // Going through our writer repairs invalid UTF-8, which nlohmann would
  // refuse when the document is printed; its default object type (a
  // std::map) then orders the members by name.
  return nlohmann::json::parse(util::json::to_json(*this));
}

}  // namespace model

namespace util::json {

void Codec<model::CalEvent>::write(Writer& w, const model::CalEvent& v) {
  w.begin_object()
      .field("id", v.id)
      .field("mailbox_id", v.mailbox_id)
      .field("subject", v.subject)
      .field("location", v.location)
      .field("start", v.start)
      .field("end", v.end)
      .field("all_day", v.all_day)
      .field("organizer", v.organizer)
      .field("attendees", v.attendees)
      .field("body", v.body)
      .field("response", v.response)
      .field("show_as", v.show_as)
      .field("is_online", v.is_online)
      .field("join_url", v.join_url)
      .field("recurring", v.recurring)
      .field("categories", v.categories)
      .end_object();
}

Result<model::CalEvent> Codec<model::CalEvent>::read(const Value& v) {
  RecordReader r(v, "struct CalEvent",
                 {{"id"},
                  {"mailbox_id"},
                  {"subject"},
                  {"location"},
                  {"start"},
                  {"end"},
                  {"all_day"},
                  {"organizer"},
                  {"attendees"},
                  {"body"},
                  {"response"},
                  {"show_as"},
                  {"is_online"},
                  {"join_url"},
                  {"recurring"},
                  {"categories"}});
  TV_TRY(r.status());
  model::CalEvent out;
  TV_TRY(r.get("id", out.id));
  TV_TRY(r.get("mailbox_id", out.mailbox_id));
  TV_TRY(r.get("subject", out.subject));
  TV_TRY(r.get("location", out.location));
  TV_TRY(r.get("start", out.start));
  TV_TRY(r.get("end", out.end));
  TV_TRY(r.get("all_day", out.all_day));
  TV_TRY(r.get("organizer", out.organizer));
  TV_TRY(r.get("attendees", out.attendees));
  TV_TRY(r.get("body", out.body));
  TV_TRY(r.get("response", out.response));
  TV_TRY(r.get("show_as", out.show_as));
  TV_TRY(r.get("is_online", out.is_online));
  TV_TRY(r.get("join_url", out.join_url));
  TV_TRY(r.get("recurring", out.recurring));
  TV_TRY(r.get("categories", out.categories));
  return out;
}

void Codec<model::Contact>::write(Writer& w, const model::Contact& v) {
  w.begin_object()
      .field("id", v.id)
      .field("mailbox_id", v.mailbox_id)
      .field("display_name", v.display_name)
      .field("emails", v.emails)
      .field("company", v.company)
      .field("job_title", v.job_title)
      .field("phones", v.phones)
      .field("notes", v.notes)
      .end_object();
}

Result<model::Contact> Codec<model::Contact>::read(const Value& v) {
  RecordReader r(v, "struct Contact",
                 {{"id"},
                  {"mailbox_id"},
                  {"display_name"},
                  {"emails"},
                  {"company"},
                  {"job_title"},
                  {"phones"},
                  {"notes"}});
  TV_TRY(r.status());
  model::Contact out;
  TV_TRY(r.get("id", out.id));
  TV_TRY(r.get("mailbox_id", out.mailbox_id));
  TV_TRY(r.get("display_name", out.display_name));
  TV_TRY(r.get("emails", out.emails));
  TV_TRY(r.get("company", out.company));
  TV_TRY(r.get("job_title", out.job_title));
  TV_TRY(r.get("phones", out.phones));
  TV_TRY(r.get("notes", out.notes));
  return out;
}

}  // namespace util::json
