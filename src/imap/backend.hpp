// The IMAP implementation of engine::AccountBackend, shared by every thread
// that holds the routing backend. Its sessions and accounts live in a
// SessionPool (see imap/pool.hpp, which also says the lock order); the
// hosted-service client is an EwsService. The helpers behind each operation
// take those two parts, never the backend itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend.hpp"
#include "imap/ews_api.hpp"
#include "imap/pool.hpp"
#include "imap/session.hpp"

namespace imap {

struct BackendOptions {
  ConnectOptions connect;           // time-outs and the test-only CA
  std::shared_ptr<EwsService> ews;  // unavailable_ews() when null
  size_t max_idle = 3;
  // An Inbox of at least this many messages (as last listed) is selected
  // on a second connection while the folders are listed; 0: never.
  int64_t preselect_inbox = 20'000;
  // Tests: handed to every change as SendOptions::reached.
  std::function<void(std::string_view step)> reached;
};

class ImapBackend final : public engine::AccountBackend {
 public:
  static std::shared_ptr<ImapBackend> create(std::string data_dir, BackendOptions options = {});
  ImapBackend(std::string data_dir, BackendOptions options);

  SessionPool& sessions() { return sessions_; }
  EwsService& ews() const { return options_.ews ? *options_.ews : *unavailable_ews(); }

  // engine::AccountBackend
  std::string kind_name() const override { return "IMAP"; }
  Result<engine::SignedInUser> signed_in_user() override;
  Result<engine::UserProfile> my_profile() override;
  Result<std::string> resolve_shared_mailbox(const std::string& address) override;
  Result<std::vector<store::Folder>> list_folders(const store::Mailbox& mailbox,
                                                  store::Store& store) override;
  Result<std::optional<std::string>> sync_folder(const store::Mailbox& mailbox,
                                                 const store::Folder& folder,
                                                 std::optional<int64_t> since, int64_t now,
                                                 store::Store& store,
                                                 const engine::PageFn& on_page) override;
  Result<store::MessageBody> fetch_body(const store::Mailbox& mailbox,
                                        const std::string& message_id,
                                        store::Store& store) override;
  Result<std::vector<engine::FetchedBody>> fetch_bodies(const store::Mailbox& mailbox,
                                                        const std::vector<std::string>& ids,
                                                        store::Store& store) override;
  Status fetch_bodies_as_read(const store::Mailbox& mailbox, const std::vector<std::string>& ids,
                              store::Store& store, const BodiesFn& arrived) override;
  Result<engine::Bytes> fetch_attachment(const store::Mailbox& mailbox,
                                         const std::string& message_id,
                                         const model::Attachment& attachment) override;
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

 private:
  BackendOptions options_;
  SessionPool sessions_;
};

// What start-up builds: the backend over the data folder, with the hosted
// service client when the program has one.
std::shared_ptr<engine::AccountBackend> make_backend(const std::filesystem::path& data_dir,
                                                     std::shared_ptr<EwsService> ews = nullptr);

}  // namespace imap
