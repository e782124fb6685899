#include <algorithm>
#include <optional>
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

// The calendar events by start, with their normalised subjects and local
// days worked out only for the events some item comes near.
class Calendar {
 public:
  Calendar(const std::vector<model::CalEvent>& events, util::Zone zone)
      : events_(events), zone_(zone), subjects_(events.size()), days_(events.size()) {
    by_start_.resize(events.size());
    for (size_t i = 0; i < events.size(); ++i) by_start_[i] = i;
    std::stable_sort(by_start_.begin(), by_start_.end(),
                     [&](size_t a, size_t b) { return events[a].start < events[b].start; });
  }

  // Whether the calendar already holds what the item proposes: a timed
  // event within 15 minutes, or, on the same local day, an event whose
  // subject and the item's title contain one another (titles of more than
  // five bytes only, so "Lunch" never matches by name). Either lies less
  // than two days before the item's start.
  bool holds(const AgendaItem& item) {
    const std::string title = normalised_text(item.title);
    const int64_t from = item.start - 2 * 86'400;
    auto it = std::lower_bound(by_start_.begin(), by_start_.end(), from,
                               [&](size_t i, int64_t at) { return events_[i].start < at; });
    const int64_t past = std::max({item.start + 86'400, item.end, item.start + kSlotSecs + 1});
    std::optional<date::year_month_day> item_day;
    for (; it != by_start_.end() && events_[*it].start < past; ++it) {
      const size_t i = *it;
      const auto& event = events_[i];
      if (!item.all_day && !event.all_day) {
        const int64_t apart =
            item.start > event.start ? item.start - event.start : event.start - item.start;
        if (apart <= kSlotSecs) return true;
      }
      if (event.start >= std::max(item.start + 86'400, item.end)) continue;
      if (event.end <= item.start - 43'200) continue;
      if (!item_day) item_day = util::local_day_of(zone_, item.start);
      if (!days_[i]) days_[i] = util::local_day_of(zone_, event.start);
      if (*days_[i] != *item_day) continue;
      if (!subjects_[i]) subjects_[i] = normalised_text(event.subject);
      const std::string& subject = *subjects_[i];
      if (title.size() > 5 && subject.find(title) != std::string::npos) return true;
      if (title.size() > 5 && subject.size() > 5 && title.find(subject) != std::string::npos)
        return true;
    }
    return false;
  }

 private:
  const std::vector<model::CalEvent>& events_;
  util::Zone zone_;
  std::vector<size_t> by_start_;
  std::vector<std::optional<std::string>> subjects_;
  std::vector<std::optional<date::year_month_day>> days_;
};

}  // namespace

std::vector<AgendaItem> finalise_items(std::vector<AgendaItem> items,
                                       const std::vector<model::CalEvent>& events,
                                       util::Zone zone) {
  Calendar calendar(events, zone);
  std::set<std::tuple<std::string, bool, int64_t>> first_keys, second_keys;
  std::vector<AgendaItem> kept;
  for (auto& item : items) {
    if (calendar.holds(item)) continue;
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
