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

}  // namespace

std::vector<AgendaItem> scan_recent_mail(const store::Store& store, int64_t now, util::Zone zone,
                                         const ScanLimits& limits) {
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
    auto found = find_events(message, text, now, own, zone);
    items.insert(items.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }
  return items;
}

}  // namespace agenda
