/*
 * Gathers one person's contact, mail counts, recent messages and events from the store, and picks
 * the meetings to mention from those events. gather_card_data lower-cases the address once and
 * makes each read on its own, so a failed one leaves its field at the default and the rest still
 * run. choose_meetings works on the gathered events alone, without the store.
 */
#include "ui/brand/card_data.hpp"

#include "query/quote.hpp"
#include "store/events.hpp"
#include "store/lists.hpp"
#include "util/unicode.hpp"

namespace ui::brand {

std::string received_query(std::string_view key) {
  return "from:" + query::write_value(key, false);
}

std::string sent_query(std::string_view key) {
  return "to:" + query::write_value(key, false) + " in:sent";
}

std::optional<model::Contact> match_contact(const std::vector<model::Contact>& contacts,
                                            std::string_view key) {
  // A contact counts only when one of its addresses equals the key in full, so a search hit on
  // other text is passed over.
  for (const auto& c : contacts)
    for (const auto& e : c.emails)
      if (util::ascii_iequals(e, key)) return c;
  return std::nullopt;
}

SenderCardData gather_card_data(const store::Store& store, const Sender& person,
                                const std::vector<int64_t>& mailbox_ids, int64_t now) {
  SenderCardData d;
  d.person = person;
  const std::string key = util::to_lower(person.address);
  if (auto found = store::search_contacts(store, key); found.ok())
    d.contact = match_contact(found.value(), key);
  if (auto n = store::count_messages(store, received_query(key), false); n.ok())
    d.received = n.value();
  if (auto n = store::count_messages(store, sent_query(key), false); n.ok()) d.sent = n.value();
  model::ListSource source;
  source.value = model::ListSource::Query{received_query(key)};
  if (auto list = store::list_messages(store, source, false, kRecentCount); list.ok())
    d.recent = std::move(list).value();
  if (auto events = store::events_in_range(store, now - kMeetingWindowSeconds,
                                           now + kMeetingWindowSeconds, mailbox_ids);
      events.ok())
    for (auto& e : events.value())
      if (e.has_participant(key)) d.meetings.push_back(std::move(e));
  return d;
}

MeetingChoice choose_meetings(const std::vector<model::CalEvent>& events, std::string_view key,
                              int64_t now) {
  MeetingChoice c;
  for (const auto& e : events) {
    if (!e.has_participant(key)) continue;
    // An event under way is neither: with now 1000, one from 900 to 1100 fails both tests, as does
    // one ending at exactly 1000. The pointers lead into the caller's vector, which must outlive
    // the choice unchanged.
    if (e.start >= now) {
      if (!c.next || e.start < c.next->start) c.next = &e;
    } else if (e.end < now) {
      if (!c.last || e.start >= c.last->start) c.last = &e;
    }
  }
  return c;
}

}  // namespace ui::brand
