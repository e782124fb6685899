// What folder syncs keep beside the cache to stay right across the replay
// and across restarts.
//
// Replayed messages. The replay notes every message a change it carried to
// a server names, under a mark that only grows, before the change leaves
// the queue (and before a move's new id replaces the old one in the queue).
// A folder sync notes the last mark when it begins: what it fetched of a
// message marked after that may be older than the change (read from the
// server before it took the change, stored after the change left the
// queue), so its pages leave such messages as the cache has them. Marks go
// after a day; no pass runs that long.
//
// Interim states. A folder whose first sync hasn't finished has no token,
// so each start of the program would compare the flags of every message the
// unfinished starts stored. The backend keeps, per folder, a text of its
// own saying from where the rows cached so far are known to be current; the
// store doesn't read it. It goes with its folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/store.hpp"

namespace store {

// Notes the messages, in one transaction; nothing to do for none.
Status mark_replayed(const Store& store, const std::vector<std::string>& message_ids, int64_t now);
// The last mark given; 0 before any.
Result<int64_t> last_replay_mark(const Store& store);
// The messages marked after `mark`.
Result<std::unordered_set<std::string>> replayed_after(const Store& store, int64_t mark);

Result<std::optional<std::string>> interim_state(const Store& store, std::string_view folder_id);
Status set_interim_state(const Store& store, std::string_view folder_id, std::string_view state);
Status clear_interim_state(const Store& store, std::string_view folder_id);

}  // namespace store
