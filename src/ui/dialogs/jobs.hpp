// Background jobs of the window's dialogs. Like the form's jobs, each runs on
// a detached thread, opens its own store, sends one answer and asks for a
// repaint; a closed channel is ignored.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imap/registry.hpp"
#include "ui/mod/menus_state.hpp"
#include "util/channel.hpp"

namespace ui::dialogs {

// The Add Shared Mailbox dialog's answer: the mailboxes the owner may open,
// as (address, name), or an error text.
using SharedMailboxesAnswer = mod::SharedMailboxListing;

// Lists the shared mailboxes a Vintrelay account's owner may add.
void list_shared_mailboxes_job(util::Sender<SharedMailboxesAnswer> answers, std::string cache_path,
                               std::string data_dir, std::string owner_address,
                               std::function<void()> repaint, imap::RegistryContext context = {});

}  // namespace ui::dialogs
