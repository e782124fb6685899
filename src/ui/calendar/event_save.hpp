// Saving the event editor's form: the typed date, time and attendees read
// into the event the editor queues, or the sentence that says what to fix.
// Also the editor's three drop-down lists as plain data. The window that
// draws the form is src/ui/calendar_view/event_editor.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "model/event.hpp"
#include "model/local_id.hpp"
#include "ui/calendar/event_draft.hpp"
#include "util/result.hpp"
#include "util/time.hpp"

namespace ui::calendar {

// A typed "%Y-%m-%d" date, surrounding blanks ignored.
std::optional<date::year_month_day> parse_draft_date(std::string_view text);
// A typed "%H:%M", else "%I:%M %p" in either case; minutes of the day.
std::optional<int> parse_draft_time(std::string_view text);

// The event a valid draft saves, made at `now`; the first failing check's
// sentence otherwise. `taken` tells ids already in use, so two events with
// one start made in one second keep apart.
util::Result<model::CalEvent> validate_and_build(const EventDraft& draft, int64_t now,
                                                 util::Zone zone = util::current_zone(),
                                                 const model::IdTaken& taken = {});

// The duration list's values in minutes, labelled by assist::minutes_text.
inline constexpr std::array<int64_t, 9> kDurationChoices{15, 30, 45, 60, 90, 120, 180, 240, 480};
// The free/busy words the form offers; another stored value stays as it is.
inline constexpr std::array<std::string_view, 5> kShowAsChoices{"free", "tentative", "busy", "oof",
                                                                "workingElsewhere"};

}  // namespace ui::calendar
