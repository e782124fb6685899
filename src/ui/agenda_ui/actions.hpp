// What the Upcoming pane's controls ask for while it is drawn. Controls only
// append these; `apply_agenda_actions` (src/ui/mod/agenda.hpp) carries them
// out after the whole panel is drawn, in the order they were collected, so
// no control changes a list the drawing is still walking.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <date/date.h>

#include "agenda/agenda.hpp"
#include "settings/layout.hpp"

namespace ui::agenda_ui {

struct AgendaAction {
  struct ToggleDetails {
    std::string event_id;
  };
  struct OpenLink {
    std::string address;
  };
  struct OpenInCalendar {
    std::string event_id;
    date::year_month_day date;  // the local date of its start
  };
  struct OpenMessage {
    std::string message_id;
  };
  struct AddToCalendar {
    agenda::AgendaItem item;
  };
  struct Dismiss {
    std::string key;  // agenda::dismiss_key
  };
  struct NewEvent {};
  struct SetCollapsed {
    bool collapsed = false;
  };
  struct SetDock {
    settings::Dock side = settings::Dock::Right;
  };
  struct Hide {};
  struct SetDays {
    int64_t days = 7;
  };
  struct Rescan {};
  std::variant<ToggleDetails, OpenLink, OpenInCalendar, OpenMessage, AddToCalendar, Dismiss,
               NewEvent, SetCollapsed, SetDock, Hide, SetDays, Rescan>
      value;
};

// The most dismissed keys kept; older ones leave as newer ones come.
inline constexpr size_t kMostDismissed = 400;

}  // namespace ui::agenda_ui
