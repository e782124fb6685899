// Sending one message of an IMAP-backed mailbox: built once, handed to the
// account's SMTP server (or, for a Vintrelay account with a web services
// address, to that service), then filed in Sent over IMAP and the replied
// message marked answered.
//
// A Send of the queue carries the Message-ID its row was given. Its row is
// marked durably (store/send_marks.hpp) just before the transfer and just
// after the server accepted it; a try of a row marked accepted sends
// nothing, and one of a row whose transfer started but was never marked
// accepted first looks for the Message-ID in the Sent folder (where servers
// that keep their own copy file it) and sends only when it isn't there.
//
// SMTP failures keep their kind: no connection, TLS, a time-out, a refused
// sign-in or a 4xx "try again later" are connection errors, which the queue
// replay retries without counting; a 5xx refusal of a recipient or of the
// message is not. libcurl's debug output is never switched on: AUTH carries
// the password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imap/ews_api.hpp"
#include "imap/ids.hpp"
#include "imap/mime.hpp"
#include "imap/pool.hpp"
#include "imap/smtp.hpp"
#include "model/message.hpp"
#include "store/store.hpp"

namespace imap {

// Hands the bytes to the server of the transport: MAIL FROM the sender, RCPT
// TO every recipient, DATA the bytes. The error text is the server's last
// reply where it gave one, else libcurl's own.
util::Status smtp_send(const SmtpTransport& transport, const Envelope& envelope,
                       std::string_view bytes);

struct SendOptions {
  ConnectOptions smtp;  // the test-only CA and the loopback pin
  // The service that sends the MIME text of a Vintrelay account and keeps
  // its own copy. Unset: the Vintrelay road fails with "Vintrelay isn't
  // available in this build.".
  EwsService* ews = nullptr;
  // Tests: called at each step of a send the queue must survive a stop at:
  // "in transfer" (marked, nothing sent), "handed over" (the server took it,
  // not yet marked) and "accepted" (marked as taken); and "moved" when a
  // queued move's messages are moved, before their new ids are known.
  std::function<void(std::string_view step)> reached;
};

util::Status send_message(SessionPool& sessions, const model::Outgoing& outgoing,
                          store::Store& store, const SendOptions& options = {});

// APPEND of the Sent copy, marked \Seen.
util::Status save_sent_copy(SessionPool& sessions, const store::Mailbox& mailbox,
                            store::Store& store, const std::string& folder,
                            const std::string& bytes);
util::Status mark_answered(SessionPool& sessions, const store::Mailbox& mailbox,
                           store::Store& store, const std::string& folder, uint32_t uid);

}  // namespace imap
