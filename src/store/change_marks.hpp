// What is known durably about a queued change that must reach the server at
// most once (a Send, or a change that makes an event, task or contact
// there), so that a try after a lost answer or a stop can tell whether an
// earlier one got through: an id the queue row was given (the same on every
// try, and never given to another change, here or elsewhere), and whether
// the transfer started or the server accepted it. One row per such queued
// change, gone with its queue row (store::delete_pending_op). The table
// keeps the name send_marks it had when only sends were marked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/store.hpp"

namespace store {

enum class ChangeMark {
  Queued,      // has its id; no transfer started
  InTransfer,  // the transfer started; the server may have it already
  Accepted,    // the server accepted it; it must not go again
};

// The id of the queued change `queue_id`, given on the first call and the
// same on every later one: a Send's Message-ID (without angle brackets), or
// the value a record made on the server is tagged with.
Result<std::string> queued_change_id(const Store& store, int64_t queue_id, int64_t now);

// The mark of the change with this id; none for a change not queued here (or
// queued before marks were kept).
Result<std::optional<ChangeMark>> change_mark(const Store& store, const std::string& id);
// Moves a known change to `mark`; an id without a row is left alone.
Status set_change_mark(const Store& store, const std::string& id, ChangeMark mark);
// Marks it InTransfer as a try starts at `now` (Unix seconds).
Status start_transfer(const Store& store, const std::string& id, int64_t now);
// When its last try started; 0 when unknown (no row, or marked before the
// time was kept).
Result<int64_t> transfer_started(const Store& store, const std::string& id);

// A send that may have gone out shows up in Sent a while after the server
// took it, sometimes minutes: until this long after its try, its Sent copy
// is looked for on each pass instead of sending it again.
inline constexpr int64_t kSentCopyWait = 600;
// Whether a try started at `tried_at` may still be filed at `now`; a clock
// set back doesn't stretch the wait past the bound either.
bool sent_copy_may_come(int64_t tried_at, int64_t now);

// The failure of a change that can't go yet and mustn't be counted or
// dropped (a send whose Sent copy may still come, or a look that couldn't
// tell): it stays queued and is tried again on a later pass.
util::Error not_yet(util::Error error);
bool is_not_yet(const util::Error& error);

}  // namespace store
