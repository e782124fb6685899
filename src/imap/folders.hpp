// The folder list of an IMAP mailbox: one LIST, then one STATUS per listed
// folder. Names that can't be opened or only mirror other folders are left
// out; the well-known roles come from special-use attributes first, then from
// common names; each folder hangs under its nearest listed ancestor.
#pragma once

#include <cstdint>
#include <vector>

#include "imap/session.hpp"
#include "store/records.hpp"

namespace imap {

Result<std::vector<store::Folder>> list_mailboxes(int64_t mailbox_id, ImapSession& session);

}  // namespace imap
