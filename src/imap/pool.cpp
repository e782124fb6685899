/*
 * Resolves mailboxes to account settings and keeps signed-in IMAP sessions for reuse, the two tied
 * together by a generation number. account_context() gives an entry a new generation when its
 * settings or password differ from the cached ones, open_session() stamps that number on the
 * session it makes, and give_back() compares the two before pooling. take_idle() moves a session
 * out of the pool, so a borrowed session is in one place only until it is given back.
 */
#include "imap/pool.hpp"

namespace imap {

using util::Error;

SessionPool::SessionPool(std::string data_dir, ConnectOptions connect, size_t max_idle)
    : data_dir_(std::move(data_dir)), connect_(std::move(connect)), max_idle_(max_idle) {}

Result<AccountContext> SessionPool::account_context(const store::Mailbox& mailbox,
                                                    const store::Store* store) {
  // Without a store, only an entry cached by an earlier call that had one can answer.
  if (!store) {
    std::lock_guard lock(accounts_mutex_);
    auto it = accounts_.find(mailbox.id);
    if (it == accounts_.end()) return Error("Open the message again and retry");
    return it->second;
  }
  auto account = account_for(*store, mailbox.address);
  if (!account)
    return Error("No server settings for " + mailbox.address +
                 ". Remove the account and add it again.");
  // A shared mailbox has no password of its own: add_shared_mailbox() puts the owner's key in
  // `shared_of`, and the secret is looked up under that.
  std::string key = account->shared_of.empty() ? mailbox.address : account->shared_of;
  auto password = account_password_checked(data_dir_, key);
  if (!password.ok()) return std::move(password).error();
  if (!*password)
    return Error("The password for " + mailbox.address +
                 " is missing. Remove the account and add it again.");

  AccountContext fresh;
  fresh.account = *account;
  fresh.password = **password;
  fresh.bridge_key = bridge_key(data_dir_, mailbox.address);

  std::lock_guard lock(accounts_mutex_);
  auto it = accounts_.find(mailbox.id);
  // The bridge key isn't compared, only refreshed. A key remembered by the first connection thus
  // reaches the cache without a new generation, and the idle sessions stay usable.
  if (it != accounts_.end() && it->second.account == fresh.account &&
      it->second.password == fresh.password) {
    it->second.bridge_key = fresh.bridge_key;
    return it->second;
  }
  // Erasing the idle sessions can't reach one on loan; the number does. If a password change moves
  // the entry from 3 to 4, a borrowed session stamped 3 is refused by give_back().
  fresh.generation = next_generation_++;
  if (it != accounts_.end()) {
    // Changed settings or password: idle sessions signed in the old way go.
    std::lock_guard sessions_lock(sessions_mutex_);
    sessions_.erase(mailbox.id);
  }
  accounts_[mailbox.id] = fresh;
  return fresh;
}

Status SessionPool::run(const store::Mailbox& mailbox, const store::Store* store,
                        const std::function<Status(ImapSession&)>& operation) {
  auto done = with_session<bool>(mailbox, store, [&](ImapSession& s) -> Result<bool> {
    TV_TRY(operation(s));
    return true;
  });
  if (!done.ok()) return std::move(done).error();
  return {};
}

std::optional<ImapSession> SessionPool::take_idle(int64_t mailbox_id,
                                                   const std::string* selected) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(mailbox_id);
  if (it == sessions_.end() || it->second.empty()) return std::nullopt;
  auto& idle = it->second;
  auto chosen = std::prev(idle.end());
  if (selected)
    for (auto s = idle.rbegin(); s != idle.rend(); ++s)
      if (s->selection_untouched(*selected)) {
        // base() points one past the element the reverse iterator names: for a match at index 1 it
        // is index 2, so one step back is needed.
        chosen = std::prev(s.base());
        break;
      }
  ImapSession s = std::move(*chosen);
  idle.erase(chosen);
  return s;
}

Result<ImapSession> SessionPool::open_session(const store::Mailbox& mailbox,
                                              const AccountContext& context) {
  ConnectOptions options = connect_;
  options.pinned_sha256 = context.bridge_key;
  TV_ASSIGN(ImapSession session, connect(imap_params(context.account), context.password, options));
  session.generation = context.generation;
  if (!session.accepted_certificate.empty() && context.bridge_key.empty())
    (void)remember_bridge_key(data_dir_, mailbox.address, session.accepted_certificate);
  return session;
}

void SessionPool::give_back(int64_t mailbox_id, ImapSession session) {
  if (session.client.broken()) return;
  // Held until the session is stored, so account_context() can't change the generation between
  // this check and the push.
  std::lock_guard accounts_lock(accounts_mutex_);
  auto current = accounts_.find(mailbox_id);
  if (current == accounts_.end() || current->second.generation != session.generation) return;
  std::lock_guard lock(sessions_mutex_);
  auto& idle = sessions_[mailbox_id];
  // With `max_idle_` sessions already waiting, this one is simply destroyed on return.
  if (idle.size() < max_idle_) idle.push_back(std::move(session));
}

size_t SessionPool::idle_sessions(int64_t mailbox_id) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(mailbox_id);
  return it == sessions_.end() ? 0 : it->second.size();
}

std::optional<EwsClient> ews_client_for(SessionPool& pool, EwsService& ews,
                                        const store::Mailbox& mailbox, const store::Store* store) {
  auto context = pool.account_context(mailbox, store);
  if (!context.ok()) return std::nullopt;
  const Account& a = context->account;
  if (a.provider != "vintrelay" || a.ews_url.empty()) return std::nullopt;
  auto client = ews.client_for_mailbox(a.ews_url, a.username, context->password);
  if (!client.ok()) return std::nullopt;
  return *client;
}

}  // namespace imap
