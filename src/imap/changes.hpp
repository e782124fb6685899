// Queued changes of an IMAP mailbox carried out on its server: read state,
// follow-up flags, tags, moves and deletes as IMAP commands on one pooled
// connection; a send through the SMTP (or Vintrelay) road; calendar, task and
// contact changes through the Vintrelay service when the account has one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "imap/commands.hpp"
#include "imap/ews_api.hpp"
#include "imap/pool.hpp"
#include "model/op.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace imap {

struct SendOptions;

// UIDs by folder name, in the order of the ids; ids that don't read as IMAP
// message ids are left out.
FolderGroups group_by_folder(const std::vector<std::string>& ids);

// "Gmail", "Zoho Mail", ... for the account filed under `address`; "IMAP"
// when there is none.
std::string account_kind_label(const std::string& address, const store::Store& store);

Result<std::optional<engine::IdRenames>> apply_change(SessionPool& sessions, EwsService& ews,
                                                      const store::Mailbox& mailbox,
                                                      const model::Op& op, store::Store& store,
                                                      const SendOptions& send);

}  // namespace imap
