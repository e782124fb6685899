// Creating, renaming and deleting folders on an IMAP server. New names are
// joined to their parent with the parent's own hierarchy delimiter and sent
// in modified UTF-7. A deleted folder's mail first goes to the mailbox's
// deleted-items folder (not on Gmail, where removing a label loses no mail).
// A folder is left with UNSELECT where the server offers it, since CLOSE
// would also expunge mail other clients marked deleted there.
#pragma once

#include <optional>
#include <string>

#include "imap/pool.hpp"
#include "imap/session.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace imap {

// The delimiter the server lists for `full_name`; "/" when it lists none.
std::string folder_delimiter(ImapSession& session, const std::string& full_name);

Status create_mailbox(const std::optional<std::string>& parent_id, const std::string& name,
                      ImapSession& session);
Status rename_mailbox(const std::string& old_full_name, const std::string& new_name,
                      ImapSession& session);
Status delete_mailbox(const std::optional<std::string>& deleted_items, const std::string& full_name,
                      const std::string& provider, ImapSession& session);

Status create_folder(SessionPool& sessions, const store::Mailbox& mailbox,
                     const std::optional<std::string>& parent_id, const std::string& name,
                     store::Store& store);
Status rename_folder(SessionPool& sessions, const store::Mailbox& mailbox,
                     const std::string& folder_id, const std::string& name, store::Store& store);
Status delete_folder(SessionPool& sessions, const store::Mailbox& mailbox,
                     const std::string& folder_id, store::Store& store);

}  // namespace imap
