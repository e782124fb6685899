// What the sender card shows about one person, read from the cache file when
// the card opens and again when mail, contacts or events change, not every
// frame; and the choice of the meetings to mention. The reads take over
// 100 ms at 100,000 messages, so the window has them done by a worker with
// its own Store and shows the last record meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/event.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/brand/card_rows.hpp"
#include "util/channel.hpp"

namespace ui::brand {

struct SenderCardData {
  Sender person;  // whom it was gathered for
  uint64_t generation = 0;
  std::optional<model::Contact> contact;
  int64_t received = 0, sent = 0;
  std::vector<store::Message> recent;  // newest first, at most 6
  // The events of 90 days either side that the person takes part in, in
  // the store's order; the meetings are chosen from them each frame.
  std::vector<model::CalEvent> meetings;
};

inline constexpr int64_t kMeetingWindowSeconds = 7'776'000;
inline constexpr int64_t kRecentCount = 6;

// The card's queries, the address written so it stays one value.
std::string received_query(std::string_view key);
std::string sent_query(std::string_view key);

// The first contact whose e-mail list holds the key address (ASCII case
// folded, no trimming).
std::optional<model::Contact> match_contact(const std::vector<model::Contact>& contacts,
                                            std::string_view key);

// Every read fails quietly: counts 0, lists empty, no contact.
SenderCardData gather_card_data(const store::Store& store, const Sender& person,
                                const std::vector<int64_t>& mailbox_ids, int64_t now);

// One gathering to do: for whom, at which change count of the window's
// mail, contacts and events, over which mailboxes' events, around when.
struct CardRequest {
  Sender person;
  uint64_t generation = 0;
  std::vector<int64_t> mailbox_ids;
  int64_t now = 0;
};

// The card's gathering thread, "sender-card", with its own connection to the
// cache file. Requests queue without blocking; when several wait, only the
// newest is gathered, since each one replaces what the card would show.
// Dropping it ends the thread after the gathering under way.
class CardGatherer {
 public:
  // None when the thread can't be made. `repaint` (may be empty) is called
  // from the thread after each record, to wake the window.
  static std::unique_ptr<CardGatherer> start(const std::string& cache_path,
                                             std::function<void()> repaint);
  ~CardGatherer();
  CardGatherer(const CardGatherer&) = delete;
  CardGatherer& operator=(const CardGatherer&) = delete;

  void ask(CardRequest request);
  // Whether the last request was for this lower-cased address at this count;
  // forget_asked() makes the next opening of the card ask again.
  bool asked_for(std::string_view key, uint64_t generation) const;
  void forget_asked() { asked_.reset(); }
  // A finished record, oldest first, without blocking.
  std::optional<SenderCardData> take();

 private:
  CardGatherer() = default;
  util::Sender<CardRequest> jobs_;
  util::Receiver<SenderCardData> done_;
  std::thread thread_;
  std::optional<std::pair<std::string, uint64_t>> asked_;
};

struct MeetingChoice {
  const model::CalEvent* next = nullptr;  // earliest start at or after now
  const model::CalEvent* last = nullptr;  // latest start among those ended before now
};
// Over events in store order that the key address takes part in; on equal
// starts the first next and the last last win.
MeetingChoice choose_meetings(const std::vector<model::CalEvent>& events, std::string_view key,
                              int64_t now);

}  // namespace ui::brand
