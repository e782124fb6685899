/*
 * Turns one shared-mailbox lookup into one message: a store that won't open and a listing that
 * fails both end as an error text in the same answer.
 */
#include "ui/dialogs/jobs.hpp"

#include "store/store.hpp"

namespace ui::dialogs {

void list_shared_mailboxes_job(util::Sender<SharedMailboxesAnswer> answers, std::string cache_path,
                               std::string data_dir, std::string owner_address,
                               std::function<void()> repaint, imap::RegistryContext context) {
  SharedMailboxesAnswer a;
  if (auto store = store::open(cache_path); !store) {
    a.error = store.error().message();
  } else if (auto offers =
                 imap::list_vintrelay_shared_mailboxes(*store, data_dir, owner_address, context);
             !offers) {
    a.error = offers.error().message();
  } else {
    for (auto& o : *offers)
      a.mailboxes.emplace_back(std::move(o.address), std::move(o.display_name));
  }
  // Success and failure both arrive here. Sending comes before the repaint, so the frame it causes
  // can already find the answer.
  answers.send(std::move(a));
  if (repaint) repaint();
}

}  // namespace ui::dialogs
