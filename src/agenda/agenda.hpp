// Likely events in mail: what one message proposes (at most the best timed
// event and the earliest deadline), the scan of recent mail that the
// Upcoming pane's worker runs, and the filtering of the scan's items against
// the calendar. Pure functions over their arguments, except the scan, which
// reads the store it is given; the compiled patterns are shared read-only by
// every thread.
//
// Dates are read relative to the local day the message arrived, so
// "tomorrow" in last Monday's mail means last Tuesday; only what still lies
// ahead (or began less than an hour ago) is proposed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/event.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/time.hpp"

namespace agenda {

enum class AgendaKind { Event = 0, Due = 1, Travel = 2, Maintenance = 3 };

struct AgendaItem {
  std::string message_id;
  std::string conversation_id;  // may be empty
  std::string title;            // the subject without reply and invitation prefixes
  std::string who;              // sender's name, else address
  std::string link;             // first online-meeting link, or empty
  std::string snippet;          // the sentence holding the date, at most 160 characters and "…"
  int64_t start = 0;            // an all-day item: the local midnight of its day
  int64_t end = 0;
  int32_t score = 0;
  bool all_day = false;  // always a Due item
  AgendaKind kind = AgendaKind::Event;
  bool operator==(const AgendaItem&) const = default;
};

// The timed candidate first, then the all-day one; either may be missing.
// `text` is the body's plain text or the preview; `own_addresses` are the
// lower-cased addresses of the user's mailboxes; dates are local in `zone`.
std::vector<AgendaItem> find_events(const store::Message& message, std::string_view text,
                                    int64_t now, const std::vector<std::string>& own_addresses,
                                    util::Zone zone = util::current_zone());

// The number of date mentions in the text: the one pass every read of a
// message makes, as the floor the benchmark sets find_events against.
size_t date_mentions(std::string_view text);

// How far back the scan reads, and how many messages of each folder.
struct ScanLimits {
  int64_t max_age_secs = 21 * 86'400;
  int64_t inbox_messages = 400;
  int64_t sent_messages = 150;
};

// find_events over the recent unified Inbox and Sent Items, newest message
// first. Unreadable lists or bodies count as empty (a message without a
// readable, non-blank body is read through its preview).
std::vector<AgendaItem> scan_recent_mail(const store::Store& store, int64_t now,
                                         util::Zone zone = util::current_zone(),
                                         const ScanLimits& limits = {});

// Lower-cased letters and digits of any script, nothing else: how titles,
// subjects and snippets are compared.
std::string normalised_text(std::string_view text);

// "{message_id}|{start}": what a dismissal keeps.
std::string dismiss_key(const AgendaItem& item);

// Leaves out the items the calendar already holds (a timed event within 15
// minutes, or a matching title on the same local day) and the repeats of one
// event (same conversation, or same sentence, in the same 15-minute slot),
// then orders by start, the higher score first at the same start.
std::vector<AgendaItem> finalise_items(std::vector<AgendaItem> items,
                                       const std::vector<model::CalEvent>& events,
                                       util::Zone zone = util::current_zone());

}  // namespace agenda
