// What is known durably about a queued Send's way to the server, so that a
// process that dies mid-send never delivers the message twice: the
// Message-ID the row was given (the same on every try), and whether the
// transfer started or the server accepted it. Kept beside pending_ops in
// send_marks, one row per queued Send, gone with its queue row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/store.hpp"

namespace store {

enum class SendMark {
  Queued,      // has its Message-ID; no transfer started
  InTransfer,  // the transfer started; the server may have it already
  Accepted,    // the server accepted it; it must not go again
};

// The Message-ID (without angle brackets) of the queued Send `queue_id`,
// given on the first call and the same on every later one.
Result<std::string> queued_send_message_id(const Store& store, int64_t queue_id, int64_t now);

// The mark of the send with this Message-ID; none for a send not queued
// here (or queued before marks were kept).
Result<std::optional<SendMark>> send_mark(const Store& store, const std::string& message_id);
// Moves a known send to `mark`; a Message-ID without a row is left alone.
Status set_send_mark(const Store& store, const std::string& message_id, SendMark mark);

// Removes the queue row and its mark in one transaction: a send that left
// the queue has no mark, and one still queued keeps its own.
Status remove_queued_send(const Store& store, int64_t queue_id);

}  // namespace store
