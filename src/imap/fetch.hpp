// Reads of single messages: the body with its attachment list, one
// attachment's bytes, and the header fields. Each read fetches afresh with
// BODY.PEEK, so reading never marks a message read on the server, and
// checks the folder's UIDVALIDITY first: an id made before the folder was
// reset names nothing any more. Attachment ids are "part:N", N the part's
// index in ParsedMessage's numbering, which depends only on the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/backend.hpp"
#include "imap/pool.hpp"
#include "imap/session.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace imap {

// The whole message, or its header section, on a borrowed session.
Result<std::string> fetch_message_bytes(ImapSession& session, const std::string& folder,
                                        uint32_t uidvalidity, uint32_t uid);
Result<std::string> fetch_header_bytes(ImapSession& session, const std::string& folder,
                                       uint32_t uidvalidity, uint32_t uid);

// fetch_message_bytes on a session of the mailbox. Without a store the
// account comes from the pool's cache ("Open the message again and retry"
// when it has none yet).
Result<std::string> fetch_raw_message(SessionPool& sessions, const store::Mailbox& mailbox,
                                      const store::Store* store, uint32_t uidvalidity, uint32_t uid,
                                      const std::string& folder);

// The index of "part:N" ("+N" accepted); none for any other text.
std::optional<size_t> parse_attachment_id(std::string_view id);

Result<store::MessageBody> fetch_body(SessionPool& sessions, const store::Mailbox& mailbox,
                                      const std::string& message_id, store::Store& store);
// Bodies of several messages on one session: each folder selected once and
// its messages read with UID FETCH commands sent together, a few dozen
// bodies each. A message that can't be read fails alone; a lost connection
// fails the whole batch.
Result<std::vector<engine::FetchedBody>> fetch_bodies(SessionPool& sessions,
                                                      const store::Mailbox& mailbox,
                                                      const std::vector<std::string>& ids,
                                                      store::Store& store);
// The same, each body handed to `arrived` as soon as its answer is parsed
// (those that can't be had at the end of their folder, or of the batch);
// each id once, even where a dropped connection is tried again. `arrived`
// runs on the calling thread while the later answers are read and parsed on
// a thread of their own, which never uses `store`.
Status fetch_bodies_as_read(SessionPool& sessions, const store::Mailbox& mailbox,
                            const std::vector<std::string>& ids, store::Store& store,
                            const engine::AccountBackend::BodiesFn& arrived);
Result<engine::Bytes> fetch_attachment(SessionPool& sessions, const store::Mailbox& mailbox,
                                       const std::string& message_id,
                                       const std::string& attachment_id);
Result<std::vector<std::pair<std::string, std::string>>> raw_headers(SessionPool& sessions,
                                                                     const store::Mailbox& mailbox,
                                                                     const std::string& message_id,
                                                                     store::Store& store);
// The message's List-Unsubscribe and List-Unsubscribe-Post values, read from
// the server with the account's settings as the last session had them.
Result<engine::UnsubscribeHeaders> unsubscribe_headers(SessionPool& sessions,
                                                      const store::Mailbox& mailbox,
                                                      const std::string& message_id);

}  // namespace imap
