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
// are read the same. Each part's hash is mixed in with its length, so parts
// can't run into each other.
uint64_t inputs_of(const store::Message& m, std::string_view text) {
  uint64_t h = 0;
  auto add = [&](std::string_view part) {
    for (uint64_t v : {uint64_t{part.size()}, uint64_t{std::hash<std::string_view>{}(part)}})
      h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  add(m.id);
  add(m.conversation_id);
  add(m.subject);
  add(m.from_name);
  add(m.from_addr);
  add(std::to_string(m.to.size()));
  for (const auto& r : m.to) add(r.address);
  add(std::to_string(m.categories.size()));
  for (const auto& c : m.categories) add(c);
  add(m.is_draft ? "d" : "-");
  add(std::to_string(m.received));
  add(text);
  return h;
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
