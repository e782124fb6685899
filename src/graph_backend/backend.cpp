#include "graph_backend/backend.hpp"

#include "graph_backend/reads.hpp"

namespace graph {

namespace {
util::Error not_yet() { return util::Error(std::string(kNotYet)); }
}  // namespace

util::Result<engine::SignedInUser> GraphAccountBackend::signed_in_user() {
  return graph::signed_in_user(*client_);
}
util::Result<engine::UserProfile> GraphAccountBackend::my_profile() {
  return graph::my_profile(*client_);
}
util::Result<std::string> GraphAccountBackend::resolve_shared_mailbox(const std::string& address) {
  return graph::resolve_shared_mailbox(*client_, address);
}
util::Result<store::MessageBody> GraphAccountBackend::fetch_body(const store::Mailbox& mailbox,
                                                                 const std::string& message_id,
                                                                 store::Store&) {
  return graph::fetch_body(*client_, mailbox, message_id);
}
util::Result<engine::Bytes> GraphAccountBackend::fetch_attachment(
    const store::Mailbox& mailbox, const std::string& message_id,
    const model::Attachment& attachment) {
  return graph::fetch_attachment(*client_, mailbox, message_id, attachment.id);
}
util::Result<std::vector<std::pair<std::string, std::string>>> GraphAccountBackend::raw_headers(
    const store::Mailbox& mailbox, const std::string& message_id, store::Store&) {
  return graph::raw_headers(*client_, mailbox, message_id);
}
util::Result<engine::UnsubscribeHeaders> GraphAccountBackend::unsubscribe_headers(
    const store::Mailbox& mailbox, const std::string& message_id) {
  return graph::unsubscribe_headers(*client_, mailbox, message_id);
}

util::Result<std::vector<store::Folder>> GraphAccountBackend::list_folders(const store::Mailbox&,
                                                                           store::Store&) {
  return not_yet();
}
util::Result<std::optional<std::string>> GraphAccountBackend::sync_folder(const store::Mailbox&,
                                                                          const store::Folder&,
                                                                          std::optional<int64_t>,
                                                                          int64_t, store::Store&,
                                                                          const engine::PageFn&) {
  return not_yet();
}
util::Result<std::optional<engine::IdRenames>> GraphAccountBackend::apply_op(const store::Mailbox&,
                                                                             const model::Op&,
                                                                             store::Store&) {
  return not_yet();
}
util::Result<std::vector<engine::ServerRuleJson>> GraphAccountBackend::list_server_rules(
    const store::Mailbox&, store::Store&) {
  return not_yet();
}
util::Result<std::string> GraphAccountBackend::save_server_rule(const store::Mailbox&,
                                                                const std::optional<std::string>&,
                                                                const engine::ServerRuleJson&,
                                                                store::Store&) {
  return not_yet();
}
util::Status GraphAccountBackend::delete_server_rule(const store::Mailbox&, const std::string&,
                                                     store::Store&) {
  return not_yet();
}
util::Status GraphAccountBackend::create_folder(const store::Mailbox&,
                                                const std::optional<std::string>&,
                                                const std::string&, store::Store&) {
  return not_yet();
}
util::Status GraphAccountBackend::rename_folder(const store::Mailbox&, const std::string&,
                                                const std::string&, store::Store&) {
  return not_yet();
}
util::Status GraphAccountBackend::delete_folder(const store::Mailbox&, const std::string&,
                                                store::Store&) {
  return not_yet();
}

util::Result<engine::GraphParts> make_graph_parts(const std::string& client_id,
                                                  const std::string& tenant,
                                                  const std::filesystem::path& tokens,
                                                  GraphOptions options) {
  auto client = GraphBackend::create(client_id, tenant, tokens, std::move(options));
  if (!client.ok()) return std::move(client).error();
  auto backend = std::make_shared<GraphAccountBackend>(std::move(*client));
  return engine::GraphParts{backend, backend};
}

}  // namespace graph
