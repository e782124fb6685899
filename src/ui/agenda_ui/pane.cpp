/*
 * Fills the Upcoming pane's state from saved settings, filters the list it shows, and runs the
 * background scan that supplies likely events. The worker turns wake-ups into item lists; once a
 * list sits in `items`, refresh_shown_items derives `shown` from it, so it must run again after
 * `items`, `events` or `dismissed` changes. The layout fields make a round trip through
 * load_agenda_state and saved_layout, which must list the same four.
 */
#include "ui/agenda_ui/pane.hpp"

#include <ctime>

#include "util/json.hpp"

namespace ui::agenda_ui {

AgendaPane load_agenda_state(const store::Store& store) {
  AgendaPane pane;
  const settings::Saved saved =
      settings::agenda_from_setting(store::get_setting(store, settings::kAgendaKey));
  pane.show = saved.show;
  pane.dock = saved.dock;
  pane.collapsed = saved.collapsed;
  pane.days = saved.days;
  if (auto text = store::get_setting(store, kDismissedKey))
    if (auto keys = util::json::from_json<std::vector<std::string>>(*text); keys.ok())
      pane.dismissed = std::move(keys).value();
  return pane;
}

settings::Saved saved_layout(const AgendaPane& pane) {
  return settings::Saved{pane.show, pane.dock, pane.collapsed, pane.days};
}

void refresh_shown_items(AgendaPane& pane, util::Zone zone) {
  ItemList items;
  for (const auto& item : pane.items) {
    const std::string key = agenda::dismiss_key(item);
    if (std::find(pane.dismissed.begin(), pane.dismissed.end(), key) == pane.dismissed.end())
      items.push_back(item);
  }
  pane.shown = agenda::finalise_items(std::move(items), pane.events, zone);
}

void note_engine_event(AgendaPane& pane, const engine::EngineEvent::Variant& event) {
  using E = engine::EngineEvent;
  if (std::holds_alternative<E::FoldersChanged>(event) ||
      std::holds_alternative<E::MessagesChanged>(event))
    pane.scan_soon = true;
  if (std::holds_alternative<E::EventsChanged>(event)) pane.last_scan_at.reset();
}

void upcoming_worker(util::Receiver<util::Wake> requests, util::Sender<ItemList> results,
                     std::string cache_path, std::function<void()> repaint,
                     UpcomingOptions options) {
  auto store = store::open(cache_path);
  if (!store.ok()) return;
  // Every sync pass asks for a scan; most messages read as they did.
  agenda::ScanMemo memo;
  // recv blocks until a wake-up comes. With three queued, it takes one, the inner loop drops the
  // other two, and a single scan follows.
  while (requests.recv()) {
    // One scan answers every request that waited for it.
    while (requests.try_recv().has_value()) {
    }
    const int64_t now = options.wall_now ? options.wall_now() : std::time(nullptr);
    if (!results.send(
            agenda::scan_recent_mail(*store, now, util::current_zone(), options.limits, &memo)))
      return;
    // Comes after the send, so the frame it asks for can already find the new list.
    if (repaint) repaint();
  }
}

}  // namespace ui::agenda_ui
