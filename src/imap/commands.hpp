// The commands the client sends over a signed-in session: folder selection
// that skips SELECT when the folder is already selected, UID sets cut to
// about 900 characters, and the operations on groups of messages that queued
// changes are made of. Folder names go out exactly as the server listed them,
// as quoted strings; text holding CR, LF or NUL is refused before sending.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imap/session.hpp"
#include "imap/wire.hpp"
#include "model/enums.hpp"

namespace imap {

// Server folder name -> UIDs of one queued change.
using FolderGroups = std::map<std::string, std::vector<uint32_t>>;
// (old message id, new message id) after a move.
using IdChange = std::pair<std::string, std::string>;

Result<SelectInfo> select_folder(ImapSession& session, const std::string& folder);
Status ensure_selected(ImapSession& session, const std::string& folder);
std::vector<std::string> uid_sets(std::vector<uint32_t> uids);

// `change` is e.g. "+FLAGS.SILENT (\Seen)".
Status store_flags(const FolderGroups& groups, const std::string& change, ImapSession& session);
Status set_flag_status(const FolderGroups& groups, model::FlagStatus status, ImapSession& session);
// `keywords` is the messages' complete new list of tag keywords.
Status set_tag_keywords(const FolderGroups& groups, const std::vector<std::string>& keywords,
                        ImapSession& session);
Status delete_messages(const FolderGroups& groups, ImapSession& session);
// What a move keeps across a stop of the process. `remember` gets (message
// id, Message-ID) of the messages about to move and must keep them durably
// before the server moves anything; `recall` answers the Message-ID kept for
// a message id whose message the source no longer has (a try that stopped
// after the server's answer already moved it). `moved` is for tests: called
// once a folder's messages are moved, before any new id is known.
struct MoveMemory {
  std::function<Status(const std::vector<std::pair<std::string, std::string>>&)> remember;
  std::function<std::optional<std::string>(const std::string& id)> recall;
  std::function<void()> moved;
};
// Without COPYUID the new ids are found by Message-ID in the destination,
// for at most 50 messages a folder; with `memory` also for every message an
// earlier try already moved.
Status move_messages(const FolderGroups& groups, const std::string& destination, int64_t mailbox_id,
                     std::vector<IdChange>& changes, ImapSession& session,
                     const MoveMemory* memory = nullptr);

// COPYUID (RFC 4315) of a COPY or MOVE answer (MOVE sends it untagged, COPY
// on the tagged OK): the destination's UIDVALIDITY and source UID ->
// destination UID. None when the answer has no readable one.
struct CopyUid {
  uint32_t validity = 0;
  std::map<uint32_t, uint32_t> uids;
};
std::optional<CopyUid> copy_uids(const CommandResult& result);

// One command line with a quoted name after `verb` (and `tail` after it).
Result<CommandResult> named_command(ImapSession& session, const std::string& verb,
                                    const std::string& name, const std::string& tail = "");

}  // namespace imap
