// Per-item steps that decide which items of a list pass, or look items up.
// Each keeps the order of its input. Steps that need the local store take
// the store's lookup as a function, so this module never depends on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <date/date.h>

#include "model/event.hpp"
#include "model/message.hpp"
#include "model/text.hpp"
#include "util/result.hpp"
#include "util/time.hpp"

namespace model {

// The Outgoing of a scheduled send row, or nothing when its JSON text does
// not read (the row is then left out of the listing without a report).
std::optional<Outgoing> read_scheduled_outgoing(std::string_view outgoing_json);

// A scheduled send (any record with `id`, `mailbox_id`, `due` and
// `outgoing`) from one row of the table, or nothing when its text does not
// read.
template <class ScheduledSend>
std::optional<ScheduledSend> scheduled_send_from_row(int64_t id, int64_t mailbox_id, int64_t due,
                                                     std::string_view outgoing_json) {
  std::optional<Outgoing> outgoing = read_scheduled_outgoing(outgoing_json);
  if (!outgoing) return std::nullopt;
  ScheduledSend s{};
  s.id = id;
  s.mailbox_id = mailbox_id;
  s.due = due;
  s.outgoing = std::move(*outgoing);
  return s;
}

// The organisation domain of each mailbox (anything with `address`) that has
// one; the caller sorts and removes repeats.
template <class Mailbox>
std::vector<std::string> org_domains(const std::vector<Mailbox>& mailboxes) {
  std::vector<std::string> out;
  for (const auto& m : mailboxes) {
    std::string domain = address_domain(m.address);
    if (is_org_domain(domain)) out.push_back(std::move(domain));
  }
  return out;
}

// (sender, subject) for each message: the sender is `from_name`, or
// `from_addr` when the name is empty.
template <class Message>
std::vector<std::pair<std::string, std::string>> collect_label_pairs(
    const std::vector<Message>& messages) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(messages.size());
  for (const auto& m : messages)
    out.emplace_back(m.from_name.empty() ? m.from_addr : m.from_name, m.subject);
  return out;
}

// The positions [begin, end) around the selected message at `selected` of a
// list of `count` whose bodies are worth fetching ahead: three before it and
// seven after it, fewer at the ends.
std::pair<size_t, size_t> prefetch_stretch(size_t selected, size_t count);

// The ids of the stretch's messages except the selected one and those whose
// bodies are known (any set of ids with `count`).
template <class Message, class IdSet>
std::vector<std::string> prefetch_ids(const std::vector<Message>& stretch,
                                      std::string_view selected_id, const IdSet& known_bodies) {
  std::vector<std::string> out;
  for (const auto& m : stretch) {
    if (m.id == selected_id || known_bodies.count(m.id) > 0) continue;
    out.push_back(m.id);
  }
  return out;
}

// For each smart folder (`id`, `query`), the unread messages its query finds;
// count_unread(query) -> Result<int64_t> is the store's count with its
// unread-only switch on. A query that cannot be counted counts 0.
template <class SmartFolder, class CountUnread>
std::map<std::string, int64_t> smart_folder_unread_counts(const std::vector<SmartFolder>& folders,
                                                          CountUnread count_unread) {
  std::map<std::string, int64_t> out;
  for (const auto& f : folders) {
    util::Result<int64_t> n = count_unread(f.query);
    out[f.id] = n.ok() ? *n : 0;
  }
  return out;
}

// For each day, copies of the all-day events (`all_day`, `start`, `end`)
// that overlap the day's span from local midnight to the next local
// midnight in `zone`, in event order.
template <class Event>
std::vector<std::vector<Event>> all_day_events_by_day(const std::vector<date::year_month_day>& days,
                                                      const std::vector<Event>& events,
                                                      util::Zone zone = util::local_zone()) {
  std::vector<std::vector<Event>> out;
  out.reserve(days.size());
  for (const auto& day : days) {
    int64_t begin = util::start_of_local_day(zone, day);
    int64_t end =
        util::start_of_local_day(zone, date::year_month_day(date::sys_days(day) + date::days(1)));
    std::vector<Event>& list = out.emplace_back();
    for (const auto& e : events)
      if (e.all_day && e.start < end && e.end > begin) list.push_back(e);
  }
  return out;
}

// The program files named `program` in `folder`: each candidate that exists
// and is an executable file (a folder of that name is not taken).
std::vector<std::filesystem::path> find_program_file(const std::filesystem::path& folder,
                                                     std::string_view program);

// The ids whose messages still have to move to `destination`, looked up
// with lookup(id) -> Result<std::optional<Message>> (the store's
// get_message). Unknown ids and failed lookups are dropped.
template <class Lookup>
std::vector<std::string> ids_to_move(const std::vector<std::string>& ids,
                                     std::string_view destination, Lookup lookup) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    auto found = lookup(id);
    if (!found.ok() || !*found) continue;
    if ((*found)->folder_id == destination) continue;
    out.push_back(id);
  }
  return out;
}

// The ids that still have to move, judged by the loaded message list only:
// an id whose loaded message is already in `destination` is dropped, every
// other id (unknown ones included) kept.
template <class Message>
std::vector<std::string> ids_not_in_folder(const std::vector<std::string>& ids,
                                           const std::vector<Message>& loaded,
                                           std::string_view destination) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    auto it =
        std::find_if(loaded.begin(), loaded.end(), [&](const Message& m) { return m.id == id; });
    if (it != loaded.end() && it->folder_id == destination) continue;
    out.push_back(id);
  }
  return out;
}

// The message with this id: from the loaded list when it is there, else
// from lookup(id) -> Result<std::optional<Message>>; nothing for an unknown
// id or a failed lookup.
template <class Message, class Lookup>
std::optional<Message> message_by_id(std::string_view id, const std::vector<Message>& loaded,
                                     Lookup lookup) {
  auto it =
      std::find_if(loaded.begin(), loaded.end(), [&](const Message& m) { return m.id == id; });
  if (it != loaded.end()) return *it;
  auto found = lookup(std::string(id));
  if (!found.ok() || !*found) return std::nullopt;
  return std::optional<Message>(std::move(**found));
}

// Copies of the tags (anything with `name`) whose name differs, byte for
// byte, from `name`.
template <class Tag>
std::vector<Tag> tags_without(const std::vector<Tag>& tags, std::string_view name) {
  std::vector<Tag> out;
  for (const auto& t : tags)
    if (t.name != name) out.push_back(t);
  return out;
}

}  // namespace model
