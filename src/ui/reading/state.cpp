/*
 * Maps each engine event to the counters it makes stale; event types it does not name leave both
 * counters alone.
 */
#include "ui/reading/state.hpp"

#include <type_traits>
#include <variant>

namespace ui::reading {

void note_engine_event(ReadingState& state, const engine::EngineEvent::Variant& event) {
  using E = engine::EngineEvent;
  std::visit(
      [&state](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::MessagesChanged> || std::is_same_v<T, E::BodyReady> ||
                      std::is_same_v<T, E::TagsChanged> || std::is_same_v<T, E::NewMessages>)
          ++state.store_generation;
        // A second test rather than an else, because MessagesChanged and NewMessages raise both
        // counters: 4 and 7 become 5 and 8.
        if constexpr (std::is_same_v<T, E::MessagesChanged> || std::is_same_v<T, E::NewMessages> ||
                      std::is_same_v<T, E::ContactsChanged> || std::is_same_v<T, E::EventsChanged>)
          ++state.people_generation;
      },
      event);
}

}  // namespace ui::reading
