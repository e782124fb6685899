// The Upcoming pane's state in the App (`App::agenda`), its start from the
// stored settings, the rebuild of the list it shows, and the
// "tamsivane-upcoming" worker that reads recent mail for likely events. The
// per-frame refresh that drives the worker needs the App and lives in
// src/ui/mod/agenda.*; the day list the pane draws is in day_list.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agenda/agenda.hpp"
#include "engine/messages.hpp"
#include "model/event.hpp"
#include "settings/layout.hpp"
#include "store/store.hpp"
#include "util/channel.hpp"
#include "util/time.hpp"

namespace ui::agenda_ui {

using Instant = std::chrono::steady_clock::time_point;
using ItemList = std::vector<agenda::AgendaItem>;

// The setting holding the dismissed items' keys, oldest first.
inline constexpr std::string_view kDismissedKey = "agenda_dismissed";

struct AgendaPane {
  // The worker's channels: absent until the pane is first shown.
  std::optional<util::Sender<util::Wake>> requests;
  std::optional<util::Receiver<ItemList>> results;
  std::vector<model::CalEvent> events;  // recent and coming days, none declined
  ItemList items;                       // the worker's last list
  ItemList shown;                       // items without dismissed or known ones, in order
  std::vector<std::string> dismissed;   // keys (agenda::dismiss_key), at most 400
  std::optional<std::string> expanded;  // id of the event whose details are open
  std::optional<Instant> events_loaded_at;
  // The calendars unticked when `events` were read: a change reads them
  // again at once.
  std::set<int64_t> events_hidden;
  std::optional<Instant> last_scan_at;
  // When the refresh step's next reload or scan is due; kept between frames
  // so the window can run it without drawing (src/ui/mod/agenda.hpp).
  std::optional<Instant> refresh_at;
  int64_t days = 7;
  bool show = true;
  bool collapsed = false;
  bool scan_soon = true;  // ask again after the short interval
  bool scanning = false;  // a request is waiting for its answer
  settings::Dock dock = settings::Dock::Right;
};

// The stored settings "agenda" and "agenda_dismissed" read into a fresh
// pane; what is absent or unreadable gives the defaults.
AgendaPane load_agenda_state(const store::Store& store);

// The layout part of the pane, as it is stored under "agenda".
settings::Saved saved_layout(const AgendaPane& pane);

// `shown` from `items` without the dismissed keys, checked against `events`.
void refresh_shown_items(AgendaPane& pane, util::Zone zone = util::current_zone());

// A changed folder or new mail asks for a scan after the short interval;
// changed calendar events ask for one at the next refresh.
void note_engine_event(AgendaPane& pane, const engine::EngineEvent::Variant& event);

// How often the refresh step reloads and asks, and how the worker scans.
struct UpcomingOptions {
  std::chrono::milliseconds events_every{20'000};
  std::chrono::milliseconds scan_every{300'000};
  std::chrono::milliseconds scan_soon_every{20'000};
  int64_t events_behind_secs = 86'400;
  int64_t events_ahead_secs = 62 * 86'400;
  agenda::ScanLimits limits;
  // The worker's clock for "now" in a scan (Unix seconds).
  std::function<int64_t()> wall_now;
};

// The body of the "tamsivane-upcoming" thread: opens its own cache (ending
// at once when it can't), then answers each request, and every request
// already queued with it, with one scan, and wakes the window. Ends when
// the window drops its request sender or its result receiver.
void upcoming_worker(util::Receiver<util::Wake> requests, util::Sender<ItemList> results,
                     std::string cache_path, std::function<void()> repaint,
                     UpcomingOptions options);

}  // namespace ui::agenda_ui
