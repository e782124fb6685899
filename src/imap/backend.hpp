// The IMAP implementation of engine::AccountBackend, shared by every thread
// that holds the routing backend. It resolves each mailbox to its account
// settings and password (cached per mailbox id), keeps up to three idle
// signed-in sessions per mailbox, and runs every server operation on a
// borrowed session, reconnecting once when a pooled one turns out broken.
//
// Locks: `accounts_mutex_` before `sessions_mutex_`, never the other way;
// neither is held during network traffic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "imap/ews_api.hpp"
#include "imap/registry.hpp"
#include "imap/session.hpp"

namespace imap {

struct BackendOptions {
  ConnectOptions connect;           // time-outs and the test-only CA
  std::shared_ptr<EwsService> ews;  // unavailable_ews() when null
  size_t max_idle = 3;
};

// A mailbox's account and password as last resolved.
struct AccountContext {
  Account account;
  std::string password;
  uint64_t generation = 0;  // changes whenever the account or password does
  std::string bridge_key;   // loopback bridges: the pinned public key
};

class ImapBackend final : public engine::AccountBackend {
 public:
  static std::shared_ptr<ImapBackend> create(std::string data_dir, BackendOptions options = {});
  ImapBackend(std::string data_dir, BackendOptions options);

  // With a store: resolved afresh and cached. Without: the cached entry.
  Result<AccountContext> account_context(const store::Mailbox& mailbox, const store::Store* store);
  std::optional<EwsClient> ews_for_mailbox(const store::Mailbox& mailbox,
                                           const store::Store* store);

  // Runs `operation` on a borrowed session; see the .cpp for the discipline.
  // The operation may run twice, so it must be repeatable.
  template <class T>
  Result<T> with_session(const store::Mailbox& mailbox, const store::Store* store,
                         const std::function<Result<T>(ImapSession&)>& operation);

  size_t idle_sessions(int64_t mailbox_id);
  const std::string& data_dir() const { return data_dir_; }
  EwsService& ews() const { return options_.ews ? *options_.ews : *unavailable_ews(); }
  const ConnectOptions& connect_options() const { return options_.connect; }

  // engine::AccountBackend
  std::string kind_name() const override { return "IMAP"; }
  Result<engine::SignedInUser> signed_in_user() override;
  Result<engine::UserProfile> my_profile() override;
  Result<std::string> resolve_shared_mailbox(const std::string& address) override;
  Result<std::vector<store::Folder>> list_folders(const store::Mailbox& mailbox,
                                                  store::Store& store) override;
  Result<std::optional<std::string>> sync_folder(const store::Mailbox& mailbox,
                                                 const store::Folder& folder,
                                                 std::optional<int64_t> since, store::Store& store,
                                                 const engine::PageFn& on_page) override;
  Result<store::MessageBody> fetch_body(const store::Mailbox& mailbox,
                                        const std::string& message_id,
                                        store::Store& store) override;
  Result<engine::Bytes> fetch_attachment(const store::Mailbox& mailbox,
                                         const std::string& message_id,
                                         const std::string& attachment_id) override;
  Result<std::optional<engine::IdRenames>> apply_op(const store::Mailbox& mailbox,
                                                    const model::Op& op,
                                                    store::Store& store) override;
  Result<std::optional<std::vector<model::CalEvent>>> list_events(const store::Mailbox& mailbox,
                                                                  int64_t from,
                                                                  int64_t to) override;
  Result<std::optional<std::vector<model::Contact>>> list_contacts(const store::Mailbox& mailbox,
                                                                   store::Store& store) override;
  Result<std::optional<std::vector<model::Task>>> list_tasks(const store::Mailbox& mailbox,
                                                             store::Store& store) override;
  Result<std::optional<std::vector<model::Contact>>> list_directory(const store::Mailbox& mailbox,
                                                                    store::Store& store) override;
  Result<std::vector<engine::ServerRuleJson>> list_server_rules(const store::Mailbox& mailbox,
                                                                store::Store& store) override;
  Result<std::string> save_server_rule(const store::Mailbox& mailbox,
                                       const std::optional<std::string>& existing_id,
                                       const engine::ServerRuleJson& rule,
                                       store::Store& store) override;
  Status delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                            store::Store& store) override;
  Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
      const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) override;
  Result<engine::UnsubscribeHeaders> unsubscribe_headers(const store::Mailbox& mailbox,
                                                         const std::string& message_id) override;
  Status create_folder(const store::Mailbox& mailbox, const std::optional<std::string>& parent_id,
                       const std::string& name, store::Store& store) override;
  Status rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                       const std::string& name, store::Store& store) override;
  Status delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                       store::Store& store) override;
  Result<std::optional<std::vector<engine::MasterCategory>>> list_categories(
      const store::Mailbox& mailbox, store::Store& store) override;
  Result<std::string> create_category(const store::Mailbox& mailbox, const std::string& name,
                                      const std::string& color, store::Store& store) override;
  Status update_category(const store::Mailbox& mailbox, const std::string& category_id,
                         const std::string& color, store::Store& store) override;
  Status delete_category(const store::Mailbox& mailbox, const std::string& category_id,
                         store::Store& store) override;

 private:
  std::optional<ImapSession> take_idle(int64_t mailbox_id);
  Result<ImapSession> open_session(const store::Mailbox& mailbox, const AccountContext& context);
  void give_back(int64_t mailbox_id, ImapSession session);

  std::string data_dir_;
  BackendOptions options_;
  std::mutex sessions_mutex_;
  std::map<int64_t, std::vector<ImapSession>> sessions_;
  std::mutex accounts_mutex_;
  std::map<int64_t, AccountContext> accounts_;
  uint64_t next_generation_ = 1;
};

// What start-up builds: the backend over the data folder, with the hosted
// service client when the program has one.
std::shared_ptr<engine::AccountBackend> make_backend(const std::filesystem::path& data_dir,
                                                     std::shared_ptr<EwsService> ews = nullptr);

// The discipline:
// 1. resolve the account context (its error is returned as it is);
// 2. take the most recently returned idle session, or connect;
// 3. run the operation; when a pooled session failed with a dropped
//    connection, connect anew and run it once more (a fresh session that
//    breaks is never retried);
// 4. a dropped connection is dropped; anything else goes back to the pool,
//    if it was made with the account's current settings and password.
template <class T>
Result<T> ImapBackend::with_session(const store::Mailbox& mailbox, const store::Store* store,
                                    const std::function<Result<T>(ImapSession&)>& operation) {
  TV_ASSIGN(AccountContext context, account_context(mailbox, store));
  std::optional<ImapSession> session = take_idle(mailbox.id);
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
