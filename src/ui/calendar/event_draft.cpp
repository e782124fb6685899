/*
 * Fills a blank event form from an instant and the mailbox list. The instant becomes zone-local
 * date and time text, the same text the user may then edit, and the mailbox is found by
 * successively looser searches.
 */
#include "ui/calendar/event_draft.hpp"

#include <cstdio>

#include "when/when.hpp"

namespace ui::calendar {

namespace {

void set_date_and_time(EventDraft& d, int64_t at, util::Zone zone) {
  const date::local_seconds local = when::local_time_of(zone, at);
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<std::chrono::seconds> clock(local - day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  d.date_text = buf;
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()));
  d.time_text = buf;
}

}  // namespace

EventDraft new_event_draft(const std::vector<store::Mailbox>& mailboxes,
                           const std::set<int64_t>& hidden, std::optional<int64_t> start,
                           int64_t now, util::Zone zone) {
  EventDraft d;
  // Integer division drops to the half hour at or before `now`, then one step is added: 5000 gives
  // 3600 + 1800 = 5400. A `now` exactly on a boundary moves to the next one.
  const int64_t at = start ? *start : now / 1800 * 1800 + 1800;
  // A start outside the range `when` can label falls back to `now`, unrounded.
  set_date_and_time(d, when::labelled_year_range(at) ? at : now, zone);
  const store::Mailbox* chosen = nullptr;
  for (const auto& m : mailboxes)
    if (m.kind == store::MailboxKind::Primary && !hidden.count(m.id)) {
      chosen = &m;
      break;
    }
  if (!chosen)
    for (const auto& m : mailboxes)
      if (m.kind == store::MailboxKind::Primary) {
        chosen = &m;
        break;
      }
  if (!chosen && !mailboxes.empty()) chosen = &mailboxes.front();
  d.mailbox_id = chosen ? chosen->id : 0;
  return d;
}

}  // namespace ui::calendar
