// A backend signed in to a private Dovecot as alice, over a scratch cache
// that holds her mailbox and folders, with a transcript of every command
// line the backend's sessions send (LOGIN redacted).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/sync.hpp"
#include "imap/backend.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"

namespace imap::testing {

// Filled by the callback that the DovecotBackend constructor installs. Both that callback and
// take() hold the mutex, so a test can read while a session is still sending.
struct Transcript {
  std::mutex mutex;
  std::vector<std::string> lines;
  // Hands over the lines so far and leaves the list empty, so a second call gives just what was
  // sent in between.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

// One on_page call as the backend made it.
struct PageCall {
  std::vector<store::Message> rows;
  std::vector<std::string> removed;
};

// Check running() first: when the server didn't start, the constructor returns early and store_
// and backend_ stay empty, so store() and backend() must not be called. Setup errors after that
// point throw.
class DovecotBackend {
 public:
  explicit DovecotBackend(const std::string& capability = "", const std::string& provider = "imap",
                          std::shared_ptr<EwsService> ews = nullptr,
                          const std::function<void(Account&)>& adjust = nullptr,
                          const std::function<void(BackendOptions&)>& options = nullptr)
      : server_(capability) {
    if (!server_.running()) return;
    // The default key store is shared by the whole process, so it is replaced before the password
    // is filed and reset in the destructor.
    set_default_key_store(fixed_key_store(std::nullopt));
    auto opened = store::open(dir_.path() + "/cache.db");
    if (!opened.ok()) throw std::runtime_error(opened.error().full());
    store_.emplace(std::move(*opened));
    const std::string address = "alice@example.com";
    Account a = preset_account(provider, address, "", false);
    ServerParams p = server_.tls_params();
    a.imap_host = p.host;
    a.imap_port = p.port;
    a.imap_security = "tls";
    a.username = "alice";
    // Runs after the server's host, port and login are filled in and before the account is saved,
    // so a test can override any of them.
    if (adjust) adjust(a);
    if (!save_account(*store_, address, a).ok() ||
        !set_account_password(dir_.path(), address, "secret").ok())
      throw std::runtime_error("can't file the account");
    auto id = store::add_mailbox(*store_, address, "Alice", store::MailboxKind::Imap, 0);
    if (!id.ok()) throw std::runtime_error(id.error().full());
    mailbox_ = **store::get_mailbox(*store_, *id);
    BackendOptions o;
    o.connect = server_.options();
    // The callback owns a share of the transcript, so a session that still holds it can write a
    // line even after this object is gone.
    o.connect.transcript = [t = transcript_](const std::string& line) {
      std::lock_guard lock(t->mutex);
      t->lines.push_back(line);
    };
    o.ews = std::move(ews);
    // Comes last, so it can replace anything set above, the transcript callback included.
    if (options) options(o);
    backend_ = ImapBackend::create(dir_.path(), o);
  }
  ~DovecotBackend() { set_default_key_store(nullptr); }

  bool running() const { return server_.running(); }
  Dovecot& server() { return server_; }
  ImapBackend& backend() { return *backend_; }
  store::Store& store() { return *store_; }
  const store::Mailbox& mailbox() const { return mailbox_; }
  Transcript& transcript() { return *transcript_; }
  std::string folder_id(const std::string& name) const {
    return imap::folder_id(mailbox_.id, name);
  }

  // The folder list, merged into the cache.
  void list_folders() {
    // A failed ASSERT leaves this function but not the calling test. sync() looks folders up in
    // the cache, so this has to run before it.
    auto listed = backend_->list_folders(mailbox_, *store_);
    ASSERT_TRUE(listed.ok()) << listed.error().full();
    ASSERT_TRUE(store::sync_folders(*store_, mailbox_.id, *listed).ok());
  }

  // One sync of the folder the way the engine runs it: pages stored, the
  // token kept on success.
  Result<std::optional<std::string>> sync(const std::string& name, std::vector<PageCall>* calls,
                                          std::optional<int64_t> since = std::nullopt) {
    const std::string id = folder_id(name);
    auto folder = store::get_folder(*store_, id);
    if (!folder.ok() || !*folder) return util::Error("no such folder in the cache: " + name);
    engine::PageFn on_page = [&](std::vector<store::Message> rows,
                                 const std::vector<std::string>& removed,
                                 std::vector<store::MessageBody> bodies) -> util::Status {
      // The rows are copied here because the next line moves them into the store. The status of
      // store_page() goes back to the backend, so a storage error reaches it.
      if (calls) calls->push_back({rows, removed});
      return engine::store_page(*store_, id, std::move(rows), removed, std::move(bodies));
    };
    auto token =
        backend_->sync_folder(mailbox_, **folder, since, store::unix_now(), *store_, on_page);
    // After a failed sync the stored token stays as it was.
    if (token.ok()) (void)store::set_folder_delta(*store_, id, *token);
    return token;
  }

  // A failed lookup gives the same empty list as an empty folder.
  std::vector<std::string> cached_ids(const std::string& name) {
    auto ids = store::message_ids_in_folder(*store_, folder_id(name));
    return ids.ok() ? *ids : std::vector<std::string>{};
  }

 private:
  // Members are destroyed in reverse order: the backend goes first, then the store, then the
  // server, and the directory holding the cache file last.
  TempDir dir_;
  Dovecot server_;
  std::optional<store::Store> store_;
  store::Mailbox mailbox_;
  std::shared_ptr<Transcript> transcript_ = std::make_shared<Transcript>();
  std::shared_ptr<ImapBackend> backend_;
};

// Appends `bytes` as they are.
inline void append_raw(ImapSession& session, const std::string& folder, const std::string& bytes,
                       const std::string& flags = "") {
  // With flags "\\Seen" the head reads APPEND, the quoted folder, then "(\Seen)". It ends in a
  // blank because the literal comes next.
  std::string head =
      "APPEND " + must_quote(folder) + (flags.empty() ? "" : " (" + flags + ")") + " ";
  // The text pieces enclose the literals, so one literal needs two pieces, the second one empty
  // here.
  auto r = session.client.command_with_literals({head, ""}, {bytes});
  if (!r.ok()) throw std::runtime_error("append: " + r.error().full());
}

}  // namespace imap::testing
