// The sessions of the IMAP backend: each mailbox resolved to its account
// settings and password (cached per mailbox id), up to a few idle signed-in
// sessions per mailbox, and every server operation run on a borrowed
// session, reconnecting once when a pooled one turns out broken. It is the
// part of the backend the IMAP helpers need, so they take it instead of the
// whole backend.
//
// Locks: `accounts_mutex_` before `sessions_mutex_`, never the other way;
// neither is held during network traffic.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imap/ews_api.hpp"
#include "imap/registry.hpp"
#include "imap/session.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace imap {

// A mailbox's account and password as last resolved.
struct AccountContext {
  Account account;
  std::string password;
  uint64_t generation = 0;  // changes whenever the account or password does
  std::string bridge_key;   // loopback bridges: the pinned public key
};

class SessionPool {
 public:
  SessionPool(std::string data_dir, ConnectOptions connect, size_t max_idle);

  // With a store: resolved afresh and cached. Without: the cached entry.
  Result<AccountContext> account_context(const store::Mailbox& mailbox, const store::Store* store);

  // Runs `operation` on a borrowed session; see below for the discipline.
  // The operation may run twice, so it must be repeatable. `selected`: an
  // idle session still on that folder as its SELECT left it is taken first.
  template <class T>
  Result<T> with_session(const store::Mailbox& mailbox, const store::Store* store,
                         const std::function<Result<T>(ImapSession&)>& operation,
                         const std::string* selected = nullptr);
  // The same for an operation that answers only success or failure.
  Status run(const store::Mailbox& mailbox, const store::Store* store,
             const std::function<Status(ImapSession&)>& operation);

  size_t idle_sessions(int64_t mailbox_id);
  const std::string& data_dir() const { return data_dir_; }
  const ConnectOptions& connect_options() const { return connect_; }

 private:
  std::optional<ImapSession> take_idle(int64_t mailbox_id, const std::string* selected);
  Result<ImapSession> open_session(const store::Mailbox& mailbox, const AccountContext& context);
  void give_back(int64_t mailbox_id, ImapSession session);

  std::string data_dir_;
  ConnectOptions connect_;
  size_t max_idle_;
  std::mutex sessions_mutex_;
  std::map<int64_t, std::vector<ImapSession>> sessions_;
  std::mutex accounts_mutex_;
  std::map<int64_t, AccountContext> accounts_;
  uint64_t next_generation_ = 1;
};

// The hosted-service client of a Vintrelay mailbox with a web services
// address; none for every other mailbox, or when its account can't be read.
std::optional<EwsClient> ews_client_for(SessionPool& pool, EwsService& ews,
                                        const store::Mailbox& mailbox, const store::Store* store);

// The discipline:
// 1. resolve the account context (its error is returned as it is);
// 2. take the most recently returned idle session (one still on the folder
//    asked for first), or connect;
// 3. run the operation; when a pooled session failed with a dropped
//    connection, connect anew and run it once more (a fresh session that
//    breaks is never retried);
// 4. a dropped connection is dropped; anything else goes back to the pool,
//    if it was made with the account's current settings and password.
template <class T>
Result<T> SessionPool::with_session(const store::Mailbox& mailbox, const store::Store* store,
                                    const std::function<Result<T>(ImapSession&)>& operation,
                                    const std::string* selected) {
  TV_ASSIGN(AccountContext context, account_context(mailbox, store));
  std::optional<ImapSession> session = take_idle(mailbox.id, selected);
  const bool pooled = session.has_value();
  if (!session) {
    TV_ASSIGN(ImapSession fresh, open_session(mailbox, context));
    session.emplace(std::move(fresh));
  }
  Result<T> result = operation(*session);
  if (pooled && !result.ok() && is_connection_dropped(result.error())) {
    auto fresh = open_session(mailbox, context);
    if (!fresh.ok()) return std::move(fresh).error();
    session.emplace(std::move(*fresh));
    result = operation(*session);
  }
  if (!result.ok() && is_connection_dropped(result.error())) return result;
  give_back(mailbox.id, std::move(*session));
  return result;
}

}  // namespace imap
