#pragma once

namespace ui::calendar {

// Whether a window shows `CalendarView::editor`. Buttons whose only effect
// is to fill that draft are left undrawn while nothing shows it.
inline constexpr bool kEventEditorShown = true;

}  // namespace ui::calendar
