// Small helpers of the composer and the reading pane that need no language
// model: the user's free times as a short reply, the first date and time a
// message's text names, the other people marked as answering a message, and
// durations in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <date/date.h>

#include "model/event.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/time.hpp"

namespace ui::assist {

// The user's first name: the first word of the first primary mailbox's
// display name (else the first mailbox's); "Someone" when there is none.
std::string user_first_name(const std::vector<store::Mailbox>& mailboxes);

// Whether an event makes the user busy: not all-day, not shown as "free",
// not declined.
bool is_busy_event(const model::CalEvent& event);

// "9 AM", "4:30 PM".
std::string time_label(date::local_seconds local);
// "4:30 PM – 5 PM"; nothing when a bound can't be placed in local time.
std::optional<std::string> slot_label(std::pair<int64_t, int64_t> slot,
                                      util::Zone zone = util::current_zone());

// Free times of the next working days (09:00 to 17:00, Monday to Friday) of
// the given mailboxes' calendars, as plain text with Markdown bold dates.
std::string availability_text(const store::Store& store, const std::vector<int64_t>& mailboxes,
                              int64_t now, util::Zone zone = util::current_zone());

// The first date and time phrase of a text: at each word that names a day or
// a month, the longest phrase of up to four words from there that reads.
std::optional<date::local_seconds> find_time_in_text(std::string_view text, int64_t now,
                                                     util::Zone zone = util::current_zone());

// Names after "Replying: " in the categories, leaving out the user's own
// mark, in category order.
std::vector<std::string> other_replying_names(const std::vector<std::string>& categories,
                                              std::string_view own_first_name);
std::vector<std::string> replying_label(const std::vector<store::Mailbox>& mailboxes,
                                        const store::Message& message);

// "45 minutes", "1 hour", "1.5 hours", "2 hours".
std::string minutes_text(int64_t minutes);

}  // namespace ui::assist
