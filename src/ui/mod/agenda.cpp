/*
 * Keeps the agenda pane's events and scanned items current and carries out what its controls
 * collected. refresh_step reads the events, drains the worker's answers, asks for scans and leaves
 * the time of its next timer in refresh_at; refresh_upcoming runs it from a frame and
 * settle_upcoming between frames. The worker thread is reached through a pair of channels, so the
 * pane's own state stays with the calling thread. The shown list is derived: it has to be rebuilt
 * with refresh_shown_items after the events, items or dismissals change.
 */
#include "ui/mod/agenda.hpp"

#include <algorithm>
#include <utility>

#include "settings/sign_in.hpp"
#include "store/events.hpp"
#include "ui/calendar/event_draft.hpp"
#include "ui/calendar/view.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/workspace.hpp"
#include "util/json.hpp"
#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace ui::agenda_ui {

std::optional<settings::Dock> parse_dock_side(std::string_view text) {
  using settings::Dock;
  static constexpr std::pair<std::string_view, Dock> kSides[] = {
      {"top", Dock::Top}, {"left", Dock::Left}, {"right", Dock::Right}, {"bottom", Dock::Bottom}};
  for (const auto& [name, side] : kSides)
    if (util::ascii_iequals(text, name)) return side;
  return std::nullopt;
}

namespace {

using std::chrono::milliseconds;

// Answers whether the events read differ from those shown.
bool load_events(mod::App& app, const std::set<int64_t>& hidden, const UpcomingOptions& options,
                 int64_t wall) {
  std::vector<int64_t> mailboxes;
  for (const auto& m : app.mailboxes)
    if (!hidden.count(m.id)) mailboxes.push_back(m.id);
  // Stays empty without a store or when the read fails, and is then compared and kept like any
  // other result.
  std::vector<model::CalEvent> events;
  if (app.store)
    if (auto read = store::events_in_range(*app.store, wall - options.events_behind_secs,
                                           wall + options.events_ahead_secs, mailboxes);
        read.ok())
      events = std::move(read).value();
  // Declined events go before the comparison, so a change to one that stays declined counts as no
  // change, while an accepted event that becomes declined does count.
  std::erase_if(events, [](const model::CalEvent& e) {
    return e.response == model::EventResponse::Declined;
  });
  if (events == app.agenda.events) return false;
  app.agenda.events = std::move(events);
  return true;
}

// Channels first, then the thread; when it can't start, both are dropped
// and the next due request tries again.
void start_worker(mod::App& app, const UpcomingOptions& options) {
  auto [requests, request_rx] = util::make_channel<util::Wake>();
  auto [result_tx, results] = util::make_channel<ItemList>();
  // The worker gets the cache's path rather than app.store, since it opens the cache itself on its
  // own thread.
  std::string path = (app.data_dir / settings::cache_file_name(app.config)).string();
  // An answer may change nothing shown: the window looks before drawing.
  auto wake = app.quiet_wake ? app.quiet_wake : app.repaint;
  // The thread takes its ends of the channels by move and the options by copy, with no reference
  // to app among the captures. The lambda is mutable because it moves those captures on into
  // upcoming_worker.
  auto started = util::spawn_named(
      "tamsivane-upcoming", [rx = std::move(request_rx), tx = std::move(result_tx),
                             path = std::move(path), repaint = std::move(wake), options]() mutable {
        upcoming_worker(std::move(rx), std::move(tx), std::move(path), std::move(repaint),
                        std::move(options));
      });
  if (!started.ok()) return;
  app.agenda.requests = std::move(requests);
  app.agenda.results = std::move(results);
}

}  // namespace

namespace {

// The refresh's work, which draws nothing itself: the events read again
// when due, the worker's newest list, a scan asked for when due, and the
// time of the next of these kept. Answers whether what the pane shows
// changed.
bool refresh_step(mod::App& app, const std::set<int64_t>& hidden_calendars,
                  const UpcomingOptions& options) {
  AgendaPane& pane = app.agenda;
  // Intervals are measured on now(), while the range of events is taken from wall_now(), so
  // setting the computer's clock moves which events are read but not how often.
  const Instant now = app.host->now();
  const util::Zone zone = util::current_zone();
  bool changed = false;

  if (!pane.events_loaded_at || now - *pane.events_loaded_at > options.events_every ||
      pane.events_hidden != hidden_calendars) {
    // load_events comes first so that it runs whatever the second test says. On the first load an
    // empty calendar equals the empty list already held and answers false; the second test still
    // builds the shown list then.
    if (load_events(app, hidden_calendars, options, app.host->wall_now()) ||
        !pane.events_loaded_at) {
      refresh_shown_items(pane, zone);
      changed = true;
    }
    // Noted even when nothing changed, so that the next read waits a whole interval again.
    pane.events_loaded_at = now;
    pane.events_hidden = hidden_calendars;
  }

  if (pane.results) {
    // Several lists may be waiting, and a later one replaces those before it. After the loop, got
    // holds the receive that brought nothing, which the closed() test below needs.
    std::optional<ItemList> newest;
    auto got = pane.results->try_recv();
    for (; got.has_value(); got = pane.results->try_recv()) newest = std::move(got.value);
    if (newest) {
      // An answer equal to the old list also ends the scan; otherwise no further one would be
      // asked for.
      pane.scanning = false;
      if (*newest != pane.items) {
        pane.items = std::move(*newest);
        // Comparing the shown list before and after keeps a change in items that the day list
        // leaves out from counting as a change to draw.
        const ItemList before = pane.shown;
        refresh_shown_items(pane, zone);
        changed = changed || pane.shown != before;
      }
    }
    // The worker ended (its cache would not open): the next due request
    // starts another rather than waiting for an answer that never comes.
    if (got.closed()) {
      pane.scanning = false;
      pane.requests.reset();
      pane.results.reset();
    }
  }

  // A lambda, not a value: scan_soon may be cleared below, and the timer must then be set by the
  // ordinary interval.
  auto interval = [&] { return pane.scan_soon ? options.scan_soon_every : options.scan_every; };
  if (!pane.scanning && !(pane.last_scan_at && now - *pane.last_scan_at <= interval())) {
    if (!pane.requests) start_worker(app, options);
    // When the worker can't start or the send fails, scanning stays false but the time is still
    // noted, so the next try waits an interval instead of coming with every frame.
    pane.scanning = pane.requests && pane.requests->send(util::Wake{});
    pane.last_scan_at = now;
    pane.scan_soon = false;
  }

  // "More than" the interval: the moment just after it.
  auto next = *pane.events_loaded_at + options.events_every + milliseconds(1);
  // While a scan is out, its answer does the waking and just the events' timer counts. Without
  // one, last_scan_at is set here: the block above either found it recent or wrote it. Events read
  // at 100 s with a 20 s interval make the timer 120.001 s.
  if (!pane.scanning) next = std::min(next, *pane.last_scan_at + interval() + milliseconds(1));
  pane.refresh_at = next;
  return changed;
}

}  // namespace

void refresh_upcoming(mod::App& app, const std::set<int64_t>& hidden_calendars,
                      const UpcomingOptions& options) {
  // The answer is dropped because the frame that calls this draws the pane anyway.
  refresh_step(app, hidden_calendars, options);
}

bool settle_upcoming(mod::App& app, const UpcomingOptions& options) {
  // Only while shown, and once a frame has drawn it.
  if (!app.agenda.show || !app.agenda.refresh_at) return false;
  // Must be the same set the frame passes to refresh_upcoming: if the two differed, each switch
  // between them would look like a changed calendar choice and read the events again.
  return refresh_step(app, app.actions.calendar.hidden, options);
}

std::optional<std::chrono::steady_clock::duration> upcoming_refresh_in(const mod::App& app) {
  if (!app.agenda.show || !app.agenda.refresh_at) return std::nullopt;
  // An overdue timer gives zero, not a negative wait.
  return std::max(*app.agenda.refresh_at - app.host->now(),
                  std::chrono::steady_clock::duration::zero());
}

UpcomingView build_upcoming_view(const mod::App& app) {
  return build_upcoming_view(app.agenda, app.mailboxes, app.host->wall_now());
}

// The newest keys sit at the end, so the excess is cut from the front. A key already present is
// added once more, not moved.
void add_dismissed(std::vector<std::string>& dismissed, std::string key) {
  dismissed.push_back(std::move(key));
  if (dismissed.size() > kMostDismissed)
    dismissed.erase(dismissed.begin(), dismissed.begin() + static_cast<std::ptrdiff_t>(
                                                               dismissed.size() - kMostDismissed));
}

namespace {

// A found item as the event editor's draft: its title, link and times, at
// least 15 minutes and at most a day long.
calendar::EventDraft draft_of(mod::App& app, const agenda::AgendaItem& item) {
  auto draft = calendar::new_event_draft(app.mailboxes, app.actions.calendar.hidden, item.start,
                                         app.host->wall_now());
  draft.subject = item.title;
  draft.location = item.link;
  // Seconds become whole minutes before the limits apply: a 10-minute item gives 15, a two-day one
  // 2,880 and so 1,440, and an end before the start gives 15.
  draft.duration_min = std::clamp<int64_t>((item.end - item.start) / 60, 15, 1'440);
  draft.all_day = item.all_day;
  draft.body = item.snippet + "\n\nFrom " + item.who + "\xe2\x80\x99s message \xe2\x80\x9c" +
               item.title + "\xe2\x80\x9d.";
  // Other kinds keep the show_as that new_event_draft chose.
  if (item.kind == agenda::AgendaKind::Due) draft.show_as = "free";
  return draft;
}

}  // namespace

void apply_agenda_actions(mod::App& app, const std::vector<AgendaAction>& actions) {
  using A = AgendaAction;
  AgendaPane& pane = app.agenda;
  calendar::CalendarView& calendar = app.actions.calendar;
  for (const auto& action : actions) {
    const auto& v = action.value;
    if (const auto* a = std::get_if<A::ToggleDetails>(&v)) {
      // One event at most is expanded: its own id closes it, another id takes its place.
      if (pane.expanded == a->event_id)
        pane.expanded.reset();
      else
        pane.expanded = a->event_id;
    } else if (const auto* a = std::get_if<A::OpenLink>(&v)) {
      // The host opens http, https and mailto only; a refusal is a failed
      // open, which the pane ignores.
      (void)app.host->open_address(a->address);
    } else if (const auto* a = std::get_if<A::OpenInCalendar>(&v)) {
      mod::show_surface(app, 1);
      calendar.date = a->date;
      calendar.mode = calendar::CalMode::Day;
      calendar.selected = a->event_id;
      calendar.dirty = true;
    } else if (const auto* a = std::get_if<A::OpenMessage>(&v)) {
      app.panes.pane_events.push_back(mod::pane_event::OpenMessageTab{a->message_id});
    } else if (const auto* a = std::get_if<A::AddToCalendar>(&v)) {
      calendar::open_event_draft(calendar, draft_of(app, a->item));
      mod::push_toast(app, "Check the details, then save it to your calendar.");
    } else if (const auto* a = std::get_if<A::Dismiss>(&v)) {
      add_dismissed(pane.dismissed, a->key);
      // The list is written whole, after the cut in add_dismissed, so the stored setting keeps to
      // the same limit.
      mod::save_setting(app, kDismissedKey, util::json::to_json(pane.dismissed));
      refresh_shown_items(pane);
    } else if (std::holds_alternative<A::NewEvent>(v)) {
      calendar::open_event_draft(
          calendar, calendar::new_event_draft(app.mailboxes, calendar.hidden, std::nullopt,
                                              app.host->wall_now()));
    } else if (const auto* a = std::get_if<A::SetCollapsed>(&v)) {
      pane.collapsed = a->collapsed;
      mod::save_agenda_layout(app);
    } else if (const auto* a = std::get_if<A::SetDock>(&v)) {
      pane.dock = a->side;
      // Choosing a side also brings a hidden pane back.
      pane.show = true;
      mod::save_agenda_layout(app);
    } else if (std::holds_alternative<A::Hide>(v)) {
      pane.show = false;
      mod::save_agenda_layout(app);
      mod::push_toast(
          app, "Upcoming is hidden. Bring it back from View, or Ctrl+K \xe2\x96\xb8 Upcoming.");
    } else if (const auto* a = std::get_if<A::SetDays>(&v)) {
      pane.days = a->days;
      mod::save_agenda_layout(app);
    } else if (std::holds_alternative<A::Rescan>(v)) {
      // Nothing is scanned here: without a last scan time, the next refresh step finds a scan due
      // at once, or, if one is out, as soon as its answer has come.
      pane.scan_soon = true;
      pane.last_scan_at.reset();
    }
  }
}

}  // namespace ui::agenda_ui

namespace ui::mod {

void save_agenda_layout(App& app) {
  save_setting(app, settings::kAgendaKey, util::json::to_json(agenda_ui::saved_layout(app.agenda)));
}

}  // namespace ui::mod
