#include <algorithm>

#include "agenda/agenda.hpp"
#include "model/order.hpp"
#include "store/bodies.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "util/unicode.hpp"

namespace agenda {

namespace {

std::vector<store::Message> unified(const store::Store& store, const char* well_known,
                                    int64_t limit) {
  auto list = store::list_messages(store, model::ListSource{model::ListSource::Unified{well_known}},
                                   false, limit);
  return list.ok() ? std::move(list).value() : std::vector<store::Message>{};
}

// Everything read_message reads, in one value: two messages with the same
// are read the same.
uint64_t inputs_of(const store::Message& m, std::string_view text) {
  std::string key;
  key.reserve(text.size() + m.subject.size() + 256);
  auto add = [&](std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  };
  add(m.id);
  add(m.conversation_id);
  add(m.subject);
  add(m.from_name);
  add(m.from_addr);
  for (const auto& r : m.to) add(r.address);
  key += '|';
  for (const auto& c : m.categories) add(c);
  key += m.is_draft ? 'd' : '-';
  key += std::to_string(m.received);
  key += '|';
  add(text);
  return std::hash<std::string>{}(key);
}

}  // namespace

const Reading& ScanMemo::read(const store::Message& message, std::string_view text,
                              const std::vector<std::string>& own_addresses, util::Zone zone) {
  if (own_addresses != own_ || zone != zone_) {
    readings_.clear();
    own_ = own_addresses;
    zone_ = zone;
  }
  const uint64_t inputs = inputs_of(message, text);
  auto [it, added] = readings_.try_emplace(message.id);
  Kept& kept = it->second;
  if (added || kept.inputs != inputs) {
    kept.inputs = inputs;
    kept.reading = read_message(message, text, own_addresses, zone);
  }
  kept.read = true;
  return kept.reading;
}

void ScanMemo::drop_unread() {
  std::erase_if(readings_, [](const auto& entry) { return !entry.second.read; });
  for (auto& [id, kept] : readings_) kept.read = false;
}

std::vector<AgendaItem> scan_recent_mail(const store::Store& store, int64_t now, util::Zone zone,
                                         const ScanLimits& limits, ScanMemo* memo) {
  std::vector<std::string> own;
  if (auto mailboxes = store::list_mailboxes(store); mailboxes.ok())
    for (const auto& mailbox : *mailboxes) own.push_back(util::to_lower(mailbox.address));

  auto messages = unified(store, "inbox", limits.inbox_messages);
  auto sent = unified(store, "sentitems", limits.sent_messages);
  messages.insert(messages.end(), std::make_move_iterator(sent.begin()),
                  std::make_move_iterator(sent.end()));
  std::erase_if(messages,
                [&](const store::Message& m) { return m.received < now - limits.max_age_secs; });
  model::sort_items_latest_first(messages);

  std::vector<AgendaItem> items;
  for (const auto& message : messages) {
    std::string text;
    if (auto body = store::get_body(store, message.id);
        body.ok() && *body && !util::trim_white_space((*body)->text).empty())
      text = std::move((*body)->text);
    else
      text = message.preview;
    auto found = memo ? items_at(memo->read(message, text, own, zone), now)
                      : find_events(message, text, now, own, zone);
    items.insert(items.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }
  if (memo) memo->drop_unread();
  return items;
}

}  // namespace agenda
