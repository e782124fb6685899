// Folder sync: brings one cached IMAP folder in step with the server and
// answers the folder's next token, the folder's UIDVALIDITY, UIDNEXT,
// HIGHESTMODSEQ and EXISTS as compact JSON. A CONDSTORE server whose folder
// reports the same four figures costs one SELECT, or one NOOP on a session
// still on the folder as its SELECT left it. Otherwise the cached mail
// the server no longer has is reported removed, new headers arrive newest
// first in pages of 100 (small recent bodies fetched along the way, the next
// pages already asked for while one is stored), and then the read, draft,
// follow-up and tag fields that changed on the server, as a page of flags
// only. A folder whose first sync was cut short starts again from what is
// cached, and compares only what changed since its first start.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "imap/session.hpp"
#include "model/sync_state.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace imap {

struct SyncLimits {
  size_t page_size = 100;
  int64_t prefetch_window = 2'592'000;  // seconds back from the start of the pages
  int64_t prefetch_max_size = 163'840;  // RFC822.SIZE
};

std::string state_token(const model::State& state);
// The folder's stored token; all zeros when absent or not a whole State.
model::State stored_state(const std::optional<std::string>& delta);
// "ALL", or "SINCE 05-Mar-2026" for the day `since` falls on (UTC).
std::string search_criterion(std::optional<int64_t> since);

// UID -> cached message id, for the folder's current UIDVALIDITY.
using LocalIndex = std::map<uint32_t, std::string>;

// One item of a flags fetch; appends the cached row to `changed` when its
// read, follow-up, tag or draft fields differ. Rows named in `keep_tags`
// (a tag change of theirs is still queued) keep their cached tags.
void apply_flag_fetch(const FetchRecord& item, const LocalIndex& index, const store::Store& store,
                      bool keyword_permission, const std::set<std::string>& keep_tags,
                      std::vector<store::Message>& changed);

// The sync proper on one borrowed session. `now` is the engine's clock (Unix
// seconds), which dates the prefetch window and rows without any date.
Result<std::string> sync_headers(ImapSession& session, const std::string& folder_name,
                                 const store::Folder& folder, store::Store& store,
                                 std::optional<int64_t> since, const engine::PageFn& on_page,
                                 const store::Mailbox& mailbox, int64_t now,
                                 const SyncLimits& limits = {});

}  // namespace imap
