// The commands the client sends over a signed-in session: folder selection
// that skips SELECT when the folder is already selected, UID sets cut to
// about 900 characters, and the operations on groups of messages that queued
// changes are made of. Folder names go out exactly as the server listed them,
// as quoted strings; text holding CR, LF or NUL is refused before sending.
#pragma once

#include <cstdint>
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
Status move_messages(const FolderGroups& groups, const std::string& destination, int64_t mailbox_id,
                     std::vector<IdChange>& changes, ImapSession& session);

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
