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

}  // namespace store
