// The Microsoft 365 account: the engine's AccountBackend and GraphClient over
// one shared Graph client. Microsoft 365 keeps no directory for the program:
// list_directory answers nothing.
#pragma once

#include <memory>

#include "engine/backend.hpp"
#include "engine/backend_set.hpp"
#include "graph_client/client.hpp"

namespace graph {

// One object serves both interfaces, so sign-in state and mail access can't drift apart: they use
// the same client. The short overrides below ask the client directly, while the longer ones are
// defined in backend.cpp and call free functions with it. The class has no lock of its own, so
// calls from several threads rely on what the client itself allows.
class GraphAccountBackend final : public engine::AccountBackend, public engine::GraphClient {
 public:
  // Takes a share in the client's ownership. The pointer isn't checked here and the methods
  // dereference it directly, so it must not be null.
  explicit GraphAccountBackend(std::shared_ptr<GraphBackend> client) : client_(std::move(client)) {}
  // The reference doesn't keep the client alive; it's good only while this backend or another
  // owner holds it.
  GraphBackend& client() { return *client_; }
  // For callers that must keep the client beyond this backend's life: copying the pointer adds an
  // owner.
  const std::shared_ptr<GraphBackend>& shared_client() const { return client_; }

  // Can be const though the client is shared, because constness covers the pointer and not the
  // object behind it.
  bool is_signed_in() const override { return client_->is_signed_in(); }
  util::Result<std::string> id_token() override { return client_->id_token(); }
  // Acts on the shared client, so everyone else who holds it is affected as well.
  void sign_out() override { client_->sign_out(); }

  std::string kind_name() const override { return "Microsoft 365"; }
  util::Result<engine::SignedInUser> signed_in_user() override;
  util::Result<engine::UserProfile> my_profile() override;
  util::Result<std::string> resolve_shared_mailbox(const std::string& address) override;
  util::Result<std::vector<store::Folder>> list_folders(const store::Mailbox& mailbox,
                                                        store::Store& store) override;
  // `since` may be absent, and is passed on that way. `now` is part of the interface, but the
  // definition ignores it, so its value changes nothing for this account.
  util::Result<std::optional<std::string>> sync_folder(const store::Mailbox& mailbox,
                                                       const store::Folder& folder,
                                                       std::optional<int64_t> since, int64_t now,
                                                       store::Store& store,
                                                       const engine::PageFn& on_page) override;
  util::Result<store::MessageBody> fetch_body(const store::Mailbox& mailbox,
                                              const std::string& message_id,
                                              store::Store& store) override;
  // Takes the whole attachment record because the interface does; for this account its id must be
  // filled in.
  util::Result<engine::Bytes> fetch_attachment(const store::Mailbox& mailbox,
                                               const std::string& message_id,
                                               const model::Attachment& attachment) override;
  // Has three outcomes to tell apart: a failure, success without a value, and success with id
  // renames. Check the result before looking into the optional.
  util::Result<std::optional<engine::IdRenames>> apply_op(const store::Mailbox& mailbox,
                                                          const model::Op& op,
                                                          store::Store& store) override;
  // `from` and `to` go on unchanged and unchecked, so their order and unit are for the caller to
  // get right.
  util::Result<std::optional<std::vector<model::CalEvent>>> list_events(
      const store::Mailbox& mailbox, int64_t from, int64_t to) override;
  util::Result<std::optional<std::vector<model::Contact>>> list_contacts(
      const store::Mailbox& mailbox, store::Store& store) override;
  util::Result<std::optional<std::vector<model::Task>>> list_tasks(const store::Mailbox& mailbox,
                                                                   store::Store& store) override;
  util::Result<std::vector<engine::ServerRuleJson>> list_server_rules(const store::Mailbox& mailbox,
                                                                      store::Store& store) override;
  // Gives back a text on success, unlike delete_server_rule, which reports only success or
  // failure.
  util::Result<std::string> save_server_rule(const store::Mailbox& mailbox,
                                             const std::optional<std::string>& existing_id,
                                             const engine::ServerRuleJson& rule,
                                             store::Store& store) override;
  util::Status delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                                  store::Store& store) override;
  util::Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
      const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) override;
  util::Result<engine::UnsubscribeHeaders> unsubscribe_headers(
      const store::Mailbox& mailbox, const std::string& message_id) override;
  // Reports only success or failure, so the new folder's id has to be learned by other means, such
  // as list_folders.
  util::Status create_folder(const store::Mailbox& mailbox,
                             const std::optional<std::string>& parent_id, const std::string& name,
                             store::Store& store) override;
  util::Status rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                             const std::string& name, store::Store& store) override;
  util::Status delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                             store::Store& store) override;
  util::Result<std::optional<std::vector<engine::MasterCategory>>> list_categories(
      const store::Mailbox& mailbox, store::Store& store) override;
  util::Result<std::string> create_category(const store::Mailbox& mailbox, const std::string& name,
                                            const std::string& color, store::Store& store) override;
  // Takes an id and a color but no name, so a category can't be renamed through this call.
  util::Status update_category(const store::Mailbox& mailbox, const std::string& category_id,
                               const std::string& color, store::Store& store) override;
  util::Status delete_category(const store::Mailbox& mailbox, const std::string& category_id,
                               store::Store& store) override;

 private:
  // The only member. It's set in the constructor and no method here replaces it, so the references
  // that client() returns keep pointing to the same client.
  std::shared_ptr<GraphBackend> client_;
};

// The engine's factory: the client for the configured id and tenant, as both
// of its faces.
util::Result<engine::GraphParts> make_graph_parts(const std::string& client_id,
                                                  const std::string& tenant,
                                                  const std::filesystem::path& tokens,
                                                  GraphOptions options = {});

}  // namespace graph
