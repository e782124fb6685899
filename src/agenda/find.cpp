// Reading one message for likely events. The work is bounded per message:
// the body is cut at 6,000 characters and every word test looks only at a
// few dozen bytes around a date, so a long or hostile body costs no more
// than a short one of the same size. Word lists are matched as plain
// substrings of an ASCII-lower-cased copy, which keeps every byte offset
// equal to the combined text's.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "agenda/agenda.hpp"
#include "regex/regex.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace agenda {

namespace {

using regex::Regex;
using std::string_view;
constexpr size_t npos = string_view::npos;

constexpr int64_t kDay = 86'400;
// Measured from `now` in items_at, not from the day the message arrived, and applied to timed
// dates and deadlines alike.
constexpr int64_t kAhead = 5'184'000;  // 60 days
constexpr int64_t kStartedGrace = 3'600;
constexpr size_t kBodyChars = 6'000;

// Every list here is searched for in lower-cased text, so an entry with a capital letter would
// never match; kSkippedCategories is the exception, compared exactly as written. The phrases add
// one point to the message's score, however many of them occur.
constexpr std::array<string_view, 14> kProposalPhrases = {
    "does that work", "work for you", "works for me", "are you available",
    "are you free",   "can you do",   "how about",    "let's",
    "lets ",          "confirmed",    "see you",      "scheduled for",
    "booked",         "invite"};
// Looked for in the sender's address, not in the text. A hit takes one point, which is enough to
// drop a deadline from a message that earns no other points.
constexpr std::array<string_view, 6> kBulkSenderWords = {"noreply",    "no-reply",  "donotreply",
                                                         "newsletter", "marketing", "mailer"};
constexpr std::array<string_view, 9> kTravelWords = {"flight",   "reservation", "departure",
                                                     "departs",  "boarding",    "hotel",
                                                     "check in", "itinerary",   "pickup"};
constexpr std::array<string_view, 8> kMaintenanceWords = {
    "maintenance", "outage",  "downtime",          "cutover",
    "go-live",     "go live", "deployment window", "change window"};
constexpr std::array<string_view, 14> kDeadlineWords = {
    "due",        "deadline",  "no later than",     "expires",      "expiring",
    "expiration", "renew",     "submit by",         "respond by",   "reply by",
    "rsvp by",    "needed by", "must be completed", "by end of day"};
constexpr std::array<string_view, 34> kMeetingWords = {
    "meeting",    "meet ",        "call",     "sync",        "standup",   "stand-up",
    "demo",       "interview",    "webinar",  "appointment", "lunch",     "dinner",
    "coffee",     "catch up",     "catch-up", "session",     "training",  "workshop",
    "conference", "review",       "onsite",   "on-site",     "visit",     "walkthrough",
    "kickoff",    "kick-off",     "1:1",      "one-on-one",  "town hall", "office hours",
    "briefing",   "presentation", "huddle",   "check-in"};
constexpr std::array<string_view, 4> kSkippedCategories = {"News", "Social", "Marketing",
                                                           "Cold pitch"};
// Compared with the start of a date's line once quote marks and blanks are skipped, so the date in
// a copied mail header isn't taken for an event.
constexpr std::array<string_view, 6> kHeaderLineStarts = {
    "sent:", "date:", "received:", "from:", "to:", "cc:"};
constexpr std::array<string_view, 7> kTitlePrefixes = {
    "re:", "fw:", "fwd:", "invitation:", "updated invitation:", "accepted:", "tentative:"};

// Online-meeting services: host and the path their meeting links take.
constexpr std::array<string_view, 9> kMeetingLinkForms = {
    R"(teams\.microsoft\.com/l/meetup-join)",  // Teams meeting joins
    R"(teams\.live\.com/meet)",                // Teams meetings on its second host
    R"(zoom\.us/[jw]/)",
    R"(meet\.google\.com/)",
    R"(webex\.com/)",
    R"(gotomeeting\.com/)",
    R"(whereby\.com/)",
    R"(bluejeans\.com/)",
    R"(chime\.aws/)"};

// The run before the host lets any subdomain through. It excludes white space, quotes, angle
// brackets and closing brackets, so a link written inside <...> or (...) ends before the bracket.
std::string meeting_link_pattern() {
  const std::string run = R"([^\s<>"')\]]*)";
  std::string forms;
  for (auto form : kMeetingLinkForms) {
    if (!forms.empty()) forms += '|';
    forms += form;
  }
  return "(?i)https?://" + run + "(?:" + forms + ")" + run;
}

// Put into the date pattern twice, once for each order of day and month. The optional endings are
// non-capturing, and month_of reads just the first three letters, so every spelling has to begin
// with its three-letter key.
constexpr const char* kMonths =
    "jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|"
    "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?";
constexpr const char* kWeekdays =
    "monday|tuesday|wednesday|thursday|friday|saturday|sunday|mon|tues|tue|wed|thurs|thur|thu|fri|"
    "sat|sun";

// Six forms, one per alternative: a relative word, month and day, day and month, year-month-day,
// slashes with the month first, and a weekday. The slash form takes in one neighbouring character
// on each side, so its match can be wider than the date; that is how "$3/4" and "3/4%" are
// refused. White space in the pattern itself is ignored under the x flag, hence \s throughout.
std::string date_pattern() {
  const std::string months = kMonths, weekdays = kWeekdays;
  return R"((?ix)\b(?P<rel>today|tonight|tomorrow)\b)"
         R"(|\b(?P<mon>)" +
         months +
         R"()\.?\s+(?P<mday>\d{1,2})(?:st|nd|rd|th)?\b(?:,?\s+(?P<myear>20\d{2}))?)"
         R"(|\b(?P<dday>\d{1,2})(?:st|nd|rd|th)?\s+(?:of\s+)?(?P<dmon>)" +
         months +
         R"()\b\.?(?:,?\s+(?P<dyear>20\d{2}))?)"
         R"(|\b(?P<iy>20\d{2})-(?P<im>\d{2})-(?P<id>\d{2})\b)"
         R"(|(?:^|[^\d/.$])(?P<sm>\d{1,2})/(?P<sd>\d{1,2})(?:/(?P<sy>\d{4}|\d{2}))?(?:[^\d/%]|$))"
         R"(|\b(?:(?P<next>next)\s+)?(?P<wd>)" +
         weekdays + R"()\b)";
}

// Ranges stand before single times, so "10:00-11:30" is one match with an end and not two separate
// times. In the first form the second time must carry am or pm; a bare "2-3" is no time at all.
constexpr const char* kTimePattern =
    R"((?ix)\b(?P<h1>\d{1,2})(?::(?P<m1>\d{2}))?\s*(?P<ap1>a\.?m\.?|p\.?m\.?)?\s*(?:-|–|—|to|until)\s*(?P<h2>\d{1,2})(?::(?P<m2>\d{2}))?\s*(?P<ap2>a\.?m\.?|p\.?m\.?)(?:\b|$|\s))"
    R"(|\b(?P<r1>\d{1,2}):(?P<rm1>\d{2})\s*(?:-|–|—|to|until)\s*(?P<r2>\d{1,2}):(?P<rm2>\d{2})\b)"
    R"(|\b(?P<h>\d{1,2})(?::(?P<m>\d{2}))?\s*(?P<ap>a\.?m\.?|p\.?m\.?)(?:\b|$|\s))"
    R"(|\b(?P<h24>\d{1,2}):(?P<m24>\d{2})\b)"
    R"(|\b(?P<noon>noon|midday)\b)";

// Each marker has to begin a line. A "From:" line counts only when a "Sent:" or "Date:" line
// follows directly, so a sentence that happens to start with "From:" doesn't cut the body.
constexpr const char* kQuotedHistoryPattern =
    R"((?m)^(?:-{2,}\s*Original Message\s*-{2,}|-{5,}\s*Forwarded message.*|_{10,}\s*|On\s.{4,200}\swrote:\s*|From:\s.+(?:\r?\n)(?:Sent|Date):\s.+))";

// A pattern with the positions of its named groups looked up once.
template <size_t N>
struct Named {
  const Regex re;
  // at[i] is the pattern's group number for names[i], so callers index it by the enumerators below
  // and do no lookup by name for each match.
  std::array<size_t, N> at{};
  Named(const std::string& pattern, const std::array<const char*, N>& names)
      : re(pattern.c_str(), regex::Classes::Ascii) {
    for (size_t i = 0; i < N; ++i) at[i] = re.group_index(names[i]);
  }
};

// The enumerators are positions in the name lists handed to Named in Patterns. Both must keep the
// same order and length: swapping two names there would silently make one group's text be read as
// another's.
enum DateGroup { Rel, Mon, Mday, Myear, Dday, Dmon, Dyear, Iy, Im, Id, Sm, Sd, Sy, Next, Wd };
enum TimeGroup { H1, M1, Ap1, H2, M2, Ap2, R1, Rm1, R2, Rm2, H, M, Ap, H24, M24, Noon };

struct Patterns {
  Regex quoted{kQuotedHistoryPattern, regex::Classes::Ascii};
  Regex link{meeting_link_pattern().c_str(), regex::Classes::Ascii};
  Named<15> date{date_pattern(),
                 {"rel", "mon", "mday", "myear", "dday", "dmon", "dyear", "iy", "im", "id", "sm",
                  "sd", "sy", "next", "wd"}};
  Named<16> time{kTimePattern,
                 {"h1", "m1", "ap1", "h2", "m2", "ap2", "r1", "rm1", "r2", "rm2", "h", "m", "ap",
                  "h24", "m24", "noon"}};
};

// Never destroyed: a detached worker may still be scanning while the
// process exits.
const Patterns& patterns() {
  // Initialising a function's static runs once even when several threads get here together, and
  // afterwards the patterns are only read.
  static const Patterns& p = *new Patterns;
  return p;
}

// A named group's text, or none when it took no part in the match.
std::optional<string_view> group(string_view text, const Regex::Match& m, size_t index) {
  // The match holds byte offsets, so `text` must be the same text the pattern was run on.
  if (index >= m.groups.size() || m.groups[index].first == npos) return std::nullopt;
  return text.substr(m.groups[index].first, m.groups[index].second - m.groups[index].first);
}

// An absent group gives none, as does a number too large for int. Callers turn that into a default
// with value_or(0) or give the match up.
std::optional<int> ascii_number(std::optional<string_view> digits) {
  if (!digits || digits->empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (ec != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
  return value;
}

// A word also matches inside a longer one, as "call" does in "called"; entries that end in a
// blank, such as "meet ", are narrower.
bool contains_any(string_view haystack, const auto& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](string_view w) { return haystack.find(w) != npos; });
}

// Bytes of the form 10xxxxxx continue a UTF-8 character. The two functions below move a cut off
// such bytes, outwards, so a slice never begins or ends inside a character: with "é" stored as C3
// A9, a cut between the two moves left to C3 or right past A9.
bool is_continuation(string_view text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}
size_t widen_left(string_view text, size_t at) {
  while (at > 0 && is_continuation(text, at)) --at;
  return at;
}
size_t widen_right(string_view text, size_t at) {
  while (at < text.size() && is_continuation(text, at)) ++at;
  return at;
}

// The offsets are bytes in the combined text, comparable with those of the date matches.
// end_minutes is set only when it is later than `minutes`, so a range never runs backwards.
struct TimeMatch {
  size_t start = 0, end = 0;
  int minutes = 0;  // of the day
  std::optional<int> end_minutes;
};

bool is_pm(string_view ap) { return !ap.empty() && (ap[0] == 'p' || ap[0] == 'P'); }

// 12 pm stays 12, 12 am becomes 0 and 3 pm becomes 15. Hours above 12 come back unchanged, so the
// callers check the range.
int apply_meridiem(int hour, string_view ap) {
  if (is_pm(ap)) return hour < 12 ? hour + 12 : hour;
  return hour == 12 ? 0 : hour;
}

// Hours 1 to 7 written as one digit are read as afternoon hours.
std::optional<int> twenty_four_hour(string_view hour_text, std::optional<int> minutes) {
  auto hour = ascii_number(hour_text);
  if (!hour || !minutes || *hour > 23 || *minutes > 59) return std::nullopt;
  int h = *hour;
  // A leading zero switches this off: "3:30" gives 930 minutes (15:30), "03:30" gives 210.
  if (hour_text.size() == 1 && h >= 1 && h <= 7) h += 12;
  return h * 60 + *minutes;
}

// Just one alternative of the time pattern takes part in a match, so the group that is present
// tells which form was written. Numbers out of range give none, and read_message then leaves that
// time out.
std::optional<TimeMatch> convert_time(string_view text, const Regex::Match& m,
                                      const std::array<size_t, 16>& at) {
  auto g = [&](TimeGroup name) { return group(text, m, at[name]); };
  TimeMatch t{m.start, m.end, 0, std::nullopt};
  if (g(Noon)) {
    t.minutes = 12 * 60;
  } else if (auto h2_text = g(H2)) {
    auto h1 = ascii_number(g(H1)), h2 = ascii_number(h2_text);
    int m1 = ascii_number(g(M1)).value_or(0), m2 = ascii_number(g(M2)).value_or(0);
    if (!h1 || !h2) return std::nullopt;
    // am or pm is mandatory in this alternative, so the group is set whenever h2 is.
    const string_view ap2 = *g(Ap2);
    const int end_hour = apply_meridiem(*h2, ap2);
    int start_hour;
    if (auto ap1 = g(Ap1)) {
      start_hour = apply_meridiem(*h1, *ap1);
    } else {
      // A start without am or pm takes the end's pm only if that keeps it from falling after the
      // end. "2-3 pm" starts at 14:00 since 3 >= 2; "11-1 pm" starts at 11:00 since 1 < 11; "10-12
      // pm" starts at 10:00 because 12 counts as 0 here; "12-1 pm" starts at noon by the first
      // test.
      const bool pm = is_pm(ap2) && (*h1 == 12 || *h2 % 12 >= *h1);
      start_hour = apply_meridiem(*h1, pm ? "pm" : "am");
    }
    if (m1 > 59 || start_hour > 23 || end_hour > 23 || m2 > 59) return std::nullopt;
    t.minutes = start_hour * 60 + m1;
    // "10 pm - 1 am" gives 1320 and 60 minutes, so no end is kept and read_message falls back on
    // its default length.
    if (end_hour * 60 + m2 > t.minutes) t.end_minutes = end_hour * 60 + m2;
  } else if (auto h_text = g(H)) {
    auto hour = ascii_number(h_text);
    int minutes = ascii_number(g(M)).value_or(0);
    if (!hour || *hour < 1 || *hour > 12 || minutes > 59) return std::nullopt;
    t.minutes = apply_meridiem(*hour, *g(Ap)) * 60 + minutes;
  } else if (auto r1 = g(R1)) {
    auto start = twenty_four_hour(*r1, ascii_number(g(Rm1)));
    // Each side is converted by itself, so "9:00-5:00" becomes 540 to 1020 minutes, nine to
    // seventeen o'clock.
    auto end = twenty_four_hour(*g(R2), ascii_number(g(Rm2)));
    if (!start || !end) return std::nullopt;
    t.minutes = *start;
    if (*end > *start) t.end_minutes = *end;
  } else if (auto h24 = g(H24)) {
    auto start = twenty_four_hour(*h24, ascii_number(g(M24)));
    if (!start) return std::nullopt;
    t.minutes = *start;
  } else {
    return std::nullopt;
  }
  return t;
}

std::optional<unsigned> month_of(string_view word) {
  static constexpr string_view kNames = "janfebmaraprmayjunjulaugsepoctnovdec";
  if (word.size() < 3) return std::nullopt;
  const std::string key = util::ascii_lower(word.substr(0, 3));
  const size_t at = kNames.find(key);
  // Only an offset divisible by three is the start of a name; others straddle two. "sep" lies at
  // 24, which gives 24 / 3 + 1 = 9.
  if (at == npos || at % 3 != 0) return std::nullopt;
  return static_cast<unsigned>(at / 3 + 1);
}

// A month and day without a year: the year of the reference day, or the next
// when that date lies more than 60 days before it.
date::year_month_day nearest_year(date::year_month_day reference, unsigned month, unsigned day) {
  const date::year_month_day same{reference.year(), date::month{month}, date::day{day}};
  // A day that doesn't exist, such as 30 February, is returned as it is: converting it to sys_days
  // would yield some other day, and resolve_date refuses it at its end.
  if (!same.ok()) return same;
  // For mail that arrived on 20 December, "Jan 5" lies more than 60 days back and moves to the
  // next year. For mail of 10 March, "Feb 20" is 18 days or so back and stays in the past, where
  // items_at will drop it.
  if (date::sys_days(same) < date::sys_days(reference) - date::days{60})
    return {reference.year() + date::years{1}, date::month{month}, date::day{day}};
  return same;
}

// Turns a date match into a day that exists, counting relative words and weekdays from
// `reference`, the day the message arrived. As with times, the first group found present decides
// the form.
std::optional<date::year_month_day> resolve_date(string_view text, const Regex::Match& m,
                                                 const std::array<size_t, 15>& at,
                                                 date::year_month_day reference) {
  auto g = [&](DateGroup name) { return group(text, m, at[name]); };
  std::optional<date::year_month_day> d;
  auto dated = [&](std::optional<string_view> month_word, std::optional<string_view> day_text,
                   std::optional<string_view> year_text) -> std::optional<date::year_month_day> {
    auto month = month_of(*month_word);
    auto day = ascii_number(day_text);
    if (!month || !day || *day < 0) return std::nullopt;
    // A written year is taken as it stands, even one long past; only a missing year is guessed.
    if (auto year = ascii_number(year_text))
      return date::year_month_day{date::year{*year}, date::month{*month},
                                  date::day{static_cast<unsigned>(*day)}};
    return nearest_year(reference, *month, static_cast<unsigned>(*day));
  };
  if (auto rel = g(Rel)) {
    const bool tomorrow = util::ascii_iequals(*rel, "tomorrow");
    d = date::year_month_day{date::sys_days(reference) + date::days{tomorrow ? 1 : 0}};
  } else if (auto mon = g(Mon)) {
    d = dated(mon, g(Mday), g(Myear));
  } else if (auto dmon = g(Dmon)) {
    d = dated(dmon, g(Dday), g(Dyear));
  } else if (auto iy = g(Iy)) {
    auto y = ascii_number(iy), mo = ascii_number(g(Im)), da = ascii_number(g(Id));
    if (y && mo && da && *mo >= 0 && *da >= 0)
      d = date::year_month_day{date::year{*y}, date::month{static_cast<unsigned>(*mo)},
                               date::day{static_cast<unsigned>(*da)}};
  } else if (auto sm = g(Sm)) {
    auto mo = ascii_number(sm), da = ascii_number(g(Sd));
    if (mo && da) {
      const auto month = static_cast<unsigned>(*mo), day = static_cast<unsigned>(*da);
      if (auto year = ascii_number(g(Sy))) {
        // Two-digit years belong to this century: "3/4/25" is 4 March 2025.
        d = date::year_month_day{date::year{*year < 100 ? 2000 + *year : *year}, date::month{month},
                                 date::day{day}};
      } else {
        d = nearest_year(reference, month, day);
      }
    }
  } else if (auto wd = g(Wd)) {
    static constexpr string_view kDays = "montuewedthufrisatsun";
    const size_t at_day = kDays.find(util::ascii_lower(wd->substr(0, 3)));
    if (at_day != npos && at_day % 3 == 0) {
      const unsigned target = static_cast<unsigned>(at_day / 3);
      const unsigned from = date::weekday(date::sys_days(reference)).iso_encoding() - 1;
      // Days from the reference weekday to the named one, 0 to 6; adding 7 first keeps the
      // unsigned subtraction from wrapping.
      const unsigned k = (target + 7 - from) % 7;
      unsigned ahead;
      // Seen from a Wednesday, "Friday" has k = 2 and is 2 days ahead, while "next Friday" is 9.
      // "next Monday" has k = 5 and stays at 5, being in the following week already. The reference
      // weekday itself means a week later, with or without "next".
      if (g(Next))
        ahead = k > 3 ? k : k + 7;
      else
        ahead = k == 0 ? 7 : k;
      d = date::year_month_day{date::sys_days(reference) + date::days{ahead}};
    }
  }
  // The single check for all forms: 31 April or 2/30 ends here, before anything converts it to an
  // instant.
  if (!d || !d->ok()) return std::nullopt;
  return d;
}

std::optional<int64_t> local_moment(util::Zone zone, date::year_month_day day, int minutes) {
  // The minutes are added to the local clock time before the conversion, not to the instant of
  // midnight, so 15:00 remains 15:00 on a day when the clocks change.
  return when::local_instant(zone, date::local_days(day) + std::chrono::minutes(minutes));
}

std::string clean_title(string_view subject) {
  string_view rest = util::trim_white_space(subject);
  // Repeats until no prefix is left, so stacked ones all go: "Re: Fwd: Invitation: Lunch" becomes
  // "Lunch".
  for (bool removed = true; removed;) {
    removed = false;
    for (auto prefix : kTitlePrefixes) {
      if (rest.size() >= prefix.size() &&
          util::ascii_iequals(rest.substr(0, prefix.size()), prefix)) {
        rest = util::trim_white_space(rest.substr(prefix.size()));
        removed = true;
        break;
      }
    }
  }
  return rest.empty() ? "(No subject)" : std::string(rest);
}

std::string make_snippet(string_view text, size_t start, size_t end) {
  static constexpr string_view kStops = "\n.!?";
  // At offset 0 there is nothing before the date, and start - 1 would wrap round. The search for
  // the closing stop begins at `end`, so dots inside the mention don't cut it.
  const size_t before = start == 0 ? npos : text.find_last_of(kStops, start - 1);
  const size_t from = before == npos ? 0 : before + 1;
  const size_t after = text.find_first_of(kStops, end);
  const string_view sentence = text.substr(from, (after == npos ? text.size() : after) - from);
  std::string out;
  bool blank = false;
  for (size_t pos = 0; pos < sentence.size();) {
    const size_t at = pos;
    const char32_t c = util::next_code_point(sentence, pos);
    // Runs of white space become one blank, written only when another character follows, so the
    // snippet neither starts nor ends with one.
    if (util::is_white_space(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out.append(sentence.substr(at, pos - at));
  }
  if (util::char_count(out) > 160) return std::string(util::first_chars(out, 160)) + "\u2026";
  return out;
}

}  // namespace

size_t date_mentions(string_view text) { return patterns().date.re.find_all(text).size(); }

// Scores the message as a whole, collects its times once, then judges each date by the words and
// times around it. A result without dates means the message proposes nothing; the time of reading
// plays no part, which is why the result can be kept.
Reading read_message(const store::Message& message, string_view text,
                     const std::vector<std::string>& own_addresses, util::Zone zone) {
  Reading reading;
  if (message.is_draft) return reading;
  for (const auto& category : message.categories)
    if (std::find(kSkippedCategories.begin(), kSkippedCategories.end(), category) !=
        kSkippedCategories.end())
      return reading;
  const Patterns& p = patterns();
  const date::year_month_day reference = util::local_day_of(zone, message.received);

  // What the sender wrote, without the history quoted below it.
  string_view body = text;
  // When nothing but blanks precedes the quoted part, as in a bare forward, the whole text is read
  // instead.
  if (Regex::Match quoted; p.quoted.find(text, 0, quoted)) {
    const string_view head = text.substr(0, quoted.start);
    if (!util::trim_white_space(head).empty()) body = head;
  }
  body = util::first_chars(body, kBodyChars);
  // The subject gets a line of its own, so the word windows of a date in the subject don't reach
  // into the body, nor the other way round.
  std::string combined = message.subject + "\n" + std::string(body);
  const std::string lower = util::ascii_lower(combined);
  const std::string lower_subject = util::ascii_lower(message.subject);

  int32_t message_score = 0;
  if (Regex::Match m; p.link.find(combined, 0, m)) {
    std::string& link = reading.item.link;
    link = combined.substr(m.start, m.end - m.start);
    while (!link.empty() && (link.back() == '.' || link.back() == ',' || link.back() == ';'))
      link.pop_back();
    // Three points let a timed date through whatever surrounds it: even from a bulk sender it
    // reaches 1 + 3 - 1 = 3, the least that passes.
    message_score = 3;
  }
  if (contains_any(lower, kProposalPhrases)) ++message_score;
  // own_addresses are lower-cased, so both the sender and the recipients must be before they are
  // compared.
  const std::string from = util::to_lower(message.from_addr);
  if (contains_any(from, kBulkSenderWords)) --message_score;
  auto is_own = [&](const std::string& address) {
    return std::find(own_addresses.begin(), own_addresses.end(), address) != own_addresses.end();
  };
  // One point if the user sent the message or is named among its To recipients; being both earns
  // no more.
  bool own = is_own(from);
  for (size_t i = 0; !own && i < message.to.size(); ++i)
    own = is_own(util::to_lower(message.to[i].address));
  if (own) ++message_score;

  std::vector<TimeMatch> times;
  for (const auto& m : p.time.re.find_all(combined))
    if (auto t = convert_time(combined, m, p.time.at)) times.push_back(*t);

  for (const auto& m : p.date.re.find_all(combined)) {
    const auto day = resolve_date(combined, m, p.date.at, reference);
    if (!day) continue;

    const size_t line_break = m.start == 0 ? npos : combined.rfind('\n', m.start - 1);
    const size_t line_start = line_break == npos ? 0 : line_break + 1;
    const size_t line_end = std::min(combined.find('\n', m.end), combined.size());
    const size_t first_text = lower.find_first_not_of(">\t *", line_start);
    if (first_text != npos && first_text < line_end) {
      const string_view line = string_view(lower).substr(first_text, line_end - first_text);
      if (std::any_of(kHeaderLineStarts.begin(), kHeaderLineStarts.end(),
                      [&](string_view s) { return line.substr(0, s.size()) == s; }))
        continue;
    }
    // Lower-cased text around the date, never beyond its line. The start is tested by adding to
    // line_start because subtracting from a small m.start would wrap round.
    auto window = [&](size_t before, size_t after) {
      const size_t from =
          widen_left(lower, m.start > line_start + before ? m.start - before : line_start);
      const size_t to = widen_right(lower, std::min(m.end + after, line_end));
      return string_view(lower).substr(from, to - from);
    };
    // The wide window decides the kind of event. The narrow one, for deadlines, looks mostly
    // backwards, since such words tend to come first, as in "due by Friday".
    const string_view wide = window(90, 90), narrow = window(40, 12);
    const bool travel = contains_any(wide, kTravelWords);
    const bool maintenance = contains_any(wide, kMaintenanceWords);
    int32_t kind_bonus = 1;
    if (travel || maintenance)
      kind_bonus = 3;
    else if (contains_any(wide, kMeetingWords) || contains_any(lower_subject, kMeetingWords))
      kind_bonus = 3;
    const bool deadline = contains_any(narrow, kDeadlineWords);

    const TimeMatch* nearest = nullptr;
    size_t nearest_distance = 0;
    // A time counts up to 28 bytes after the date or 14 before it; one that overlaps the date is
    // passed over.
    const size_t after_limit = widen_right(combined, m.end + 28);
    const size_t before_limit = widen_left(combined, m.start > 14 ? m.start - 14 : 0);
    for (const auto& t : times) {
      size_t distance;
      if (t.start >= m.end && t.start <= after_limit) {
        // Without a further line break find returns npos, larger than any offset, so the time is
        // kept.
        if (combined.find('\n', m.end) < t.start) continue;
        distance = t.start - m.end;
      } else if (t.end <= m.start && t.end >= before_limit) {
        // The 6 favours times that follow. One blank before the date makes 7, so a later time wins
        // if it starts within 6 bytes; at 7 the two tie and the earlier in the text stays.
        distance = m.start - t.end + 6;
      } else {
        continue;
      }
      if (!nearest || distance < nearest_distance) {
        nearest = &t;
        nearest_distance = distance;
      }
    }

    // A deadline word overrides any time nearby: "due Friday 5pm" becomes an all-day Due item.
    if (nearest && !deadline) {
      const auto start = local_moment(zone, *day, nearest->minutes);
      const int32_t score = kind_bonus + message_score;
      // A meeting, travel or maintenance word gives 3 and suffices in a neutral message. A plain
      // date gives 1 and needs two more points, say a proposal phrase and the user's own address.
      if (!start || score < 3) continue;
      // Half an hour when the text gives no usable end.
      int64_t end = *start + 1'800;
      if (nearest->end_minutes)
        if (auto e = local_moment(zone, *day, *nearest->end_minutes)) end = *e;
      const AgendaKind kind = travel        ? AgendaKind::Travel
                              : maintenance ? AgendaKind::Maintenance
                                            : AgendaKind::Event;
      reading.dates.push_back(Reading::Date{m.start, m.end, *start, end, score, kind, false});
    } else if (deadline) {
      const auto start = local_moment(zone, *day, 0);
      if (!start || message_score < 0) continue;
      reading.dates.push_back(Reading::Date{m.start, m.end, *start, *start + kDay,
                                            message_score + 2, AgendaKind::Due, true});
    }
  }
  // The link may already be filled in here, so callers must go by `dates`, not by the item, to
  // tell whether there is anything.
  if (reading.dates.empty()) return reading;
  reading.item.message_id = message.id;
  reading.item.conversation_id = message.conversation_id;
  reading.item.title = clean_title(message.subject);
  reading.item.who = message.from_name.empty() ? message.from_addr : message.from_name;
  reading.combined = std::move(combined);
  return reading;
}

std::vector<AgendaItem> items_at(const Reading& reading, int64_t now) {
  // The best-scored timed date still ahead (the first of equals), and the
  // earliest deadline not yet past.
  const Reading::Date* timed = nullptr;
  const Reading::Date* all_day = nullptr;
  for (const auto& d : reading.dates) {
    if (!d.all_day) {
      if (d.start < now - kStartedGrace || d.start > now + kAhead) continue;
      if (timed && d.score <= timed->score) continue;
      timed = &d;
    } else {
      // A deadline starts at midnight, so it is measured by the end of its day and is still
      // proposed while that day lasts.
      if (d.start > now + kAhead || d.start + kDay < now) continue;
      if (all_day && d.start >= all_day->start) continue;
      all_day = &d;
    }
  }
  std::vector<AgendaItem> out;
  for (const Reading::Date* d : {timed, all_day}) {
    if (!d) continue;
    // Copied, not moved: the reading may be held in a ScanMemo and asked again at a later `now`.
    AgendaItem item = reading.item;
    // Snippets are cut only for the chosen dates, at most two for a message, which is why the
    // reading carries the combined text and offsets instead.
    item.snippet = make_snippet(reading.combined, d->date_start, d->date_end);
    item.start = d->start;
    item.end = d->end;
    item.score = d->score;
    item.all_day = d->all_day;
    item.kind = d->kind;
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<AgendaItem> find_events(const store::Message& message, string_view text, int64_t now,
                                    const std::vector<std::string>& own_addresses,
                                    util::Zone zone) {
  return items_at(read_message(message, text, own_addresses, zone), now);
}

}  // namespace agenda
