/*
 * Turns the form's typed text into an event. Small cursor helpers each consume part of a string
 * and move a shared position, and the date and time parsers chain them, refusing at the first
 * mismatch. validate_and_build then checks date, time, local instant, attendees and title in that
 * order, so the first problem met is the one reported, and it fills the event only after all of
 * them pass.
 */
#include "ui/calendar/event_save.hpp"

#include <cctype>

#include "model/recipients.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::calendar {

namespace {

// Reads 1 to `most` digits at `at`; nothing when there are none.
std::optional<int> digits(std::string_view s, size_t& at, size_t most) {
  // The cap keeps the int from overflowing and leaves surplus digits unread: "20261-" read with 4
  // stops before the 1, so the caller's test for "-" fails.
  size_t n = 0;
  int v = 0;
  while (at < s.size() && n < most && std::isdigit(static_cast<unsigned char>(s[at]))) {
    v = v * 10 + (s[at] - '0');
    ++at;
    ++n;
  }
  return n ? std::optional<int>(v) : std::nullopt;
}

// Moves past `c` only when it is the next character; otherwise `at` stays where it was.
bool eat(std::string_view s, size_t& at, char c) {
  if (at < s.size() && s[at] == c) return ++at, true;
  return false;
}

void skip_blanks(std::string_view s, size_t& at) {
  while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
}

}  // namespace

std::optional<date::year_month_day> parse_draft_date(std::string_view text) {
  const std::string_view s = util::trim_white_space(text);
  size_t at = 0;
  const auto y = digits(s, at, 4);
  if (!y || !eat(s, at, '-')) return std::nullopt;
  const auto m = digits(s, at, 2);
  if (!m || !eat(s, at, '-')) return std::nullopt;
  const auto d = digits(s, at, 2);
  // Anything left after the day, such as a third digit, refuses the whole text.
  if (!d || at != s.size()) return std::nullopt;
  const date::year_month_day day{date::year{*y}, date::month{static_cast<unsigned>(*m)},
                                 date::day{static_cast<unsigned>(*d)}};
  // ok() turns down days like February 30; year 0 passes it and needs its own test.
  if (!day.ok() || *y < 1) return std::nullopt;
  return day;
}

std::optional<int> parse_draft_time(std::string_view text) {
  const std::string_view s = util::trim_white_space(text);
  size_t at = 0;
  const auto h = digits(s, at, 2);
  if (!h || !eat(s, at, ':')) return std::nullopt;
  const auto m = digits(s, at, 2);
  if (!m || *m > 59) return std::nullopt;
  if (at == s.size()) {
    if (*h > 23) return std::nullopt;
    return *h * 60 + *m;
  }
  // The 12-hour form, read upper-cased.
  skip_blanks(s, at);
  std::string rest(s.substr(at));
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if ((rest != "AM" && rest != "PM") || *h < 1 || *h > 12) return std::nullopt;
  // The remainder makes 12 count as 0 before the PM half is added: 12:30 AM is 30, 12:30 PM is
  // 750, 2:30 PM is 870.
  return (*h % 12 + (rest == "PM" ? 12 : 0)) * 60 + *m;
}

util::Result<model::CalEvent> validate_and_build(const EventDraft& draft, int64_t now,
                                                 util::Zone zone, const model::IdTaken& taken) {
  const auto day = parse_draft_date(draft.date_text);
  if (!day) return util::Error("Date must look like 2026-11-14");
  const auto minutes = parse_draft_time(draft.time_text);
  if (!minutes) return util::Error("Time must look like 14:30 or 2:30 PM");

  int64_t start = 0, end = 0;
  if (draft.all_day) {
    // A midnight the zone skips starts the day at its first instant.
    start = util::start_of_local_day(zone, *day);
    end = start + 86'400;
  } else {
    const auto local = date::local_days(*day) + std::chrono::minutes(*minutes);
    const auto at = when::local_instant(zone, date::local_seconds(local));
    // The zone has no instant for this local time, for example inside an hour the clocks skip.
    if (!at) return util::Error("Invalid local time");
    start = *at;
    end = start + draft.duration_min * 60;
  }

  auto attendees = model::parse_recipients(draft.attendees);
  if (!attendees.ok()) return std::move(attendees).error();

  const std::string subject(util::trim_white_space(draft.subject));
  if (subject.empty()) return util::Error("Add a title");

  model::CalEvent e;
  e.id = model::new_local_event_id(start, now, taken);
  e.mailbox_id = draft.mailbox_id;
  e.subject = subject;
  // Only a wholly empty location is replaced; typed text stays even for an online event.
  e.location = draft.online && draft.location.empty() ? "Microsoft Teams Meeting" : draft.location;
  e.start = start;
  e.end = end;
  e.all_day = draft.all_day;
  e.attendees = std::move(attendees).value();
  e.body = draft.body;
  e.response = model::EventResponse::Organizer;
  e.show_as = draft.show_as;
  e.is_online = draft.online;
  return e;
}

}  // namespace ui::calendar
