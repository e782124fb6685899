// Sending one message of an IMAP-backed mailbox: built once, handed to the
// account's SMTP server (or, for a Vintrelay account with a web services
// address, to that service), then filed in Sent over IMAP and the replied
// message marked answered.
//
// A Send of the queue carries the Message-ID its row was given. Its row is
// marked durably (store/change_marks.hpp) just before the transfer and
// accepted as the data's end goes out: the server may answer 250 and the
// process stop before that answer is read, and where the account's server
// files no copy of its own nothing on the server would show that it went.
// The mark is taken back when the server answers the data with anything but
// 2xx. A try of a row marked accepted sends nothing: it files the Sent copy
// (when the account needs one and Sent doesn't hold it yet, rebuilt under
// the same Message-ID and date) and marks the replied message, as the
// stopped try would have. One of a row whose transfer started but was never
// marked accepted first looks for the Message-ID in the Sent folder (where
// servers that keep their own copy file it, sometimes a while after their
// 250, so it keeps looking for a while) and sends only when it isn't there.
// What is left is a stop in the moment between the mark and the server
// taking the data's end: that message counts as sent without having gone;
// its Sent copy shows what it was.
//
// SMTP failures keep their kind: no connection, TLS, a time-out, a refused
// sign-in or a 4xx "try again later" are connection errors, which the queue
// replay retries without counting; a 5xx refusal of a recipient or of the
// message is not. libcurl's debug output is never switched on: AUTH carries
// the password.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// What a transfer tells its caller as it goes, each at most once and from
// inside the transfer.
struct SmtpSteps {
  // Just before the last of the data goes out, so the server can't have
  // taken it yet. A false answer ends the transfer there: the data never
  // ends, so the server keeps nothing.
  std::function<bool()> data_ending;
  // As soon as the server's 2xx to the data arrives, before anything else
  // is said to the server.
  std::function<void()> accepted;
  // The server answered the data with anything but 2xx.
  std::function<void()> data_refused;
};

// Hands the bytes to the server of the transport: MAIL FROM the sender, RCPT
// TO every recipient, DATA the bytes. The error text is the server's last
// reply where it gave one, else libcurl's own.
util::Status smtp_send(const SmtpTransport& transport, const Envelope& envelope,
                       std::string_view bytes, const SmtpSteps& steps = {});

struct SendOptions {
  ConnectOptions smtp;  // the test-only CA and the loopback pin
  // The service that sends the MIME text of a Vintrelay account and keeps
  // its own copy. Unset: the Vintrelay road fails with "Vintrelay isn't
  // available in this build.".
  EwsService* ews = nullptr;
  // Tests: called at each step of a send the queue must survive a stop at:
  // "in transfer" (marked, nothing sent), "data ending" (marked as taken,
  // the data's end not yet sent), "handed over" (the server's 250 read),
  // "accepted" (the session not yet closed) and "looked in sent" (a search
  // for an earlier try's copy found none); and "moved" when a queued move's
  // messages are moved, before their new ids are known.
  std::function<void(std::string_view step)> reached;
  // A send found in transfer on an account whose server files the Sent
  // copy: how long Sent is searched for that copy before the message goes
  // again, and how long between searches.
  std::chrono::milliseconds sent_copy_wait{10'000};
  std::chrono::milliseconds sent_copy_every{1'000};
  // Unix seconds, for when a try started; the system clock when empty.
  std::function<int64_t()> now;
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
