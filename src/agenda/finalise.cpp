#include <set>
#include <tuple>

#include "agenda/agenda.hpp"
#include "model/order.hpp"
#include "util/unicode.hpp"

namespace agenda {

std::string normalised_text(std::string_view text) {
  const std::string lower = util::to_lower(text);
  std::string out;
  for (size_t pos = 0; pos < lower.size();) {
    const size_t at = pos;
    const char32_t c = util::next_code_point(lower, pos);
    if (util::is_alphabetic(c) || util::is_numeric(c)) out.append(lower, at, pos - at);
  }
  return out;
}

std::string dismiss_key(const AgendaItem& item) {
  return item.message_id + "|" + std::to_string(item.start);
}

namespace {

constexpr int64_t kSlotSecs = 900;

int64_t slot_of(const AgendaItem& item) {
  return item.all_day ? item.start : item.start / kSlotSecs;
}

// Whether the calendar already holds what the item proposes: a timed event
// within 15 minutes, or, on the same local day, an event whose subject and
// the item's title contain one another (titles of more than five bytes
// only, so "Lunch" never matches by name).
bool in_calendar(const AgendaItem& item, const std::string& title, const model::CalEvent& event,
                 const std::string& subject, util::Zone zone) {
  if (!item.all_day && !event.all_day) {
    const int64_t apart =
        item.start > event.start ? item.start - event.start : event.start - item.start;
    if (apart <= kSlotSecs) return true;
  }
  if (event.start >= std::max(item.start + 86'400, item.end)) return false;
  if (event.end <= item.start - 43'200) return false;
  if (util::local_day_of(zone, event.start) != util::local_day_of(zone, item.start)) return false;
  if (title.size() > 5 && subject.find(title) != std::string::npos) return true;
  return title.size() > 5 && subject.size() > 5 && title.find(subject) != std::string::npos;
}

}  // namespace

std::vector<AgendaItem> finalise_items(std::vector<AgendaItem> items,
                                       const std::vector<model::CalEvent>& events,
                                       util::Zone zone) {
  std::vector<std::string> subjects;
  subjects.reserve(events.size());
  for (const auto& e : events) subjects.push_back(normalised_text(e.subject));

  std::set<std::tuple<std::string, bool, int64_t>> first_keys, second_keys;
  std::vector<AgendaItem> kept;
  for (auto& item : items) {
    const std::string title = normalised_text(item.title);
    bool known = false;
    for (size_t i = 0; !known && i < events.size(); ++i)
      known = in_calendar(item, title, events[i], subjects[i], zone);
    if (known) continue;
    const int64_t slot = slot_of(item);
    const std::string& thread =
        item.conversation_id.empty() ? item.message_id : item.conversation_id;
    if (!first_keys.emplace(thread, item.all_day, slot).second) continue;
    if (!second_keys.emplace(normalised_text(item.snippet), item.all_day, slot).second) continue;
    kept.push_back(std::move(item));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const AgendaItem& a, const AgendaItem& b) {
    return model::upcoming_less(a.start, a.score, b.start, b.score);
  });
  return kept;
}

}  // namespace agenda
