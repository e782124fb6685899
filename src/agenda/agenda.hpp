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
#include <unordered_map>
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

// find_events in two steps: what a message proposes whatever the time (each
// date that could make an item, in the text's order), then which of those
// still lie ahead at `now`. The first is the costly one, and the same for a
// message whose text and fields are unchanged, so the scan keeps it.
struct Reading {
  struct Date {
    size_t date_start = 0, date_end = 0;  // the mention, in `combined`
    int64_t start = 0, end = 0;
    int32_t score = 0;
    AgendaKind kind = AgendaKind::Event;
    bool all_day = false;  // a deadline
  };
  std::vector<Date> dates;
  // What every item of the message shows (its message, title, sender and
  // link), the date's fields left to fill.
  AgendaItem item;
  std::string combined;  // the subject and the text read, for snippets
};
Reading read_message(const store::Message& message, std::string_view text,
                     const std::vector<std::string>& own_addresses,
                     util::Zone zone = util::current_zone());
std::vector<AgendaItem> items_at(const Reading& reading, int64_t now);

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
// The readings of one scan's messages, for the next scan: a message whose
// fields and text are as they were is not read again. Readings of messages
// the next scan doesn't meet are dropped, and all of them when the user's
// addresses or the time zone change.
class ScanMemo {
 public:
  const Reading& read(const store::Message& message, std::string_view text,
                      const std::vector<std::string>& own_addresses, util::Zone zone);
  // Forgets the readings not read since the last call.
  void drop_unread();
  size_t size() const { return readings_.size(); }

 private:
  struct Kept {
    uint64_t inputs = 0;
    bool read = false;
    Reading reading;
  };
  std::unordered_map<std::string, Kept> readings_;
  std::vector<std::string> own_;
  util::Zone zone_ = nullptr;
};

std::vector<AgendaItem> scan_recent_mail(const store::Store& store, int64_t now,
                                         util::Zone zone = util::current_zone(),
                                         const ScanLimits& limits = {}, ScanMemo* memo = nullptr);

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
