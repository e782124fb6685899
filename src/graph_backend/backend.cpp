/*
 * Connects the engine's account interface to the free functions that do the Graph work. Each
 * method passes the shared client and its arguments to the function of the same name in namespace
 * graph and returns that result, so the backend itself holds no mail, calendar or rule state.
 * Parameters left unnamed are ones the interface carries but Graph calls don't need here.
 * make_graph_parts creates the client first, then one backend around it, and gives that backend to
 * the engine in both roles.
 */
#include "graph_backend/backend.hpp"

#include "graph_backend/calendar.hpp"
#include "graph_backend/changes.hpp"
#include "graph_backend/mail_sync.hpp"
#include "graph_backend/reads.hpp"
#include "graph_backend/structure.hpp"

namespace graph {

// The graph:: prefix is needed in these methods: inside the class the bare name finds the member
// itself, whose parameters don't fit, and the call wouldn't compile.
util::Result<engine::SignedInUser> GraphAccountBackend::signed_in_user() {
  return graph::signed_in_user(*client_);
}
util::Result<engine::UserProfile> GraphAccountBackend::my_profile() {
  return graph::my_profile(*client_);
}
util::Result<std::string> GraphAccountBackend::resolve_shared_mailbox(const std::string& address) {
  return graph::resolve_shared_mailbox(*client_, address);
}
// The store isn't passed on, so this method leaves saving the fetched body to its caller.
util::Result<store::MessageBody> GraphAccountBackend::fetch_body(const store::Mailbox& mailbox,
                                                                 const std::string& message_id,
                                                                 store::Store&) {
  return graph::fetch_body(*client_, mailbox, message_id);
}
// Only the attachment's id goes on; its other fields play no part in the download.
util::Result<engine::Bytes> GraphAccountBackend::fetch_attachment(
    const store::Mailbox& mailbox, const std::string& message_id,
    const model::Attachment& attachment) {
  return graph::fetch_attachment(*client_, mailbox, message_id, attachment.id);
}
// A list of pairs and not a map, so a header that occurs several times, such as "Received", can
// keep each occurrence and its place.
util::Result<std::vector<std::pair<std::string, std::string>>> GraphAccountBackend::raw_headers(
    const store::Mailbox& mailbox, const std::string& message_id, store::Store&) {
  return graph::raw_headers(*client_, mailbox, message_id);
}
util::Result<engine::UnsubscribeHeaders> GraphAccountBackend::unsubscribe_headers(
    const store::Mailbox& mailbox, const std::string& message_id) {
  return graph::unsubscribe_headers(*client_, mailbox, message_id);
}

util::Result<std::vector<store::Folder>> GraphAccountBackend::list_folders(
    const store::Mailbox& mailbox, store::Store&) {
  return graph::list_folders(*client_, mailbox);
}
// Unlike most methods here this one passes the store on, along with the page callback. The unnamed
// number is the caller's current time, which isn't used.
util::Result<std::optional<std::string>> GraphAccountBackend::sync_folder(
    const store::Mailbox& mailbox, const store::Folder& folder, std::optional<int64_t> since,
    int64_t, store::Store& store, const engine::PageFn& on_page) {
  return graph::sync_folder(*client_, mailbox, folder, since, store, on_page);
}
// Besides sync_folder, the one method that hands the store to its worker function.
util::Result<std::optional<engine::IdRenames>> GraphAccountBackend::apply_op(
    const store::Mailbox& mailbox, const model::Op& op, store::Store& store) {
  return graph::apply_op(*client_, mailbox, op, store);
}
util::Result<std::optional<std::vector<model::CalEvent>>> GraphAccountBackend::list_events(
    const store::Mailbox& mailbox, int64_t from, int64_t to) {
  // The worker gives a plain list while the interface wants an optional one. Wrapping it means a
  // successful read has a value even when there are no events, so an empty calendar isn't taken
  // for a missing answer.
  TV_ASSIGN(auto events, graph::list_events(*client_, mailbox, from, to));
  return std::optional(std::move(events));
}
util::Result<std::optional<std::vector<model::Contact>>> GraphAccountBackend::list_contacts(
    const store::Mailbox& mailbox, store::Store&) {
  // Wrapped for the same reason as the events: no contacts is an empty list, not an empty
  // optional.
  TV_ASSIGN(auto contacts, graph::list_contacts(*client_, mailbox));
  return std::optional(std::move(contacts));
}
util::Result<std::optional<std::vector<model::Task>>> GraphAccountBackend::list_tasks(
    const store::Mailbox& mailbox, store::Store&) {
  // Passed on without wrapping, so graph::list_tasks settles whether the optional holds a list.
  return graph::list_tasks(*client_, mailbox);
}
util::Result<std::vector<engine::ServerRuleJson>> GraphAccountBackend::list_server_rules(
    const store::Mailbox& mailbox, store::Store&) {
  return graph::list_server_rules(*client_, mailbox);
}
util::Result<std::string> GraphAccountBackend::save_server_rule(
    const store::Mailbox& mailbox, const std::optional<std::string>& existing_id,
    const engine::ServerRuleJson& rule, store::Store&) {
  // `existing_id` goes on as an optional, so the choice between a new rule and an existing one is
  // made in graph::save_server_rule.
  return graph::save_server_rule(*client_, mailbox, existing_id, rule);
}
util::Status GraphAccountBackend::delete_server_rule(const store::Mailbox& mailbox,
                                                     const std::string& rule_id, store::Store&) {
  return graph::delete_server_rule(*client_, mailbox, rule_id);
}
util::Status GraphAccountBackend::create_folder(const store::Mailbox& mailbox,
                                                const std::optional<std::string>& parent_id,
                                                const std::string& name, store::Store&) {
  // An absent parent is passed on as absent; no default folder is put in here.
  return graph::create_folder(*client_, mailbox, parent_id, name);
}
util::Status GraphAccountBackend::rename_folder(const store::Mailbox& mailbox,
                                                const std::string& folder_id,
                                                const std::string& name, store::Store&) {
  return graph::rename_folder(*client_, mailbox, folder_id, name);
}
util::Status GraphAccountBackend::delete_folder(const store::Mailbox& mailbox,
                                                const std::string& folder_id, store::Store&) {
  return graph::delete_folder(*client_, mailbox, folder_id);
}
util::Result<std::optional<std::vector<engine::MasterCategory>>>
GraphAccountBackend::list_categories(const store::Mailbox& mailbox, store::Store&) {
  // As with tasks, an empty optional from the worker reaches the engine unchanged.
  return graph::list_categories(*client_, mailbox);
}
util::Result<std::string> GraphAccountBackend::create_category(const store::Mailbox& mailbox,
                                                               const std::string& name,
                                                               const std::string& color,
                                                               store::Store&) {
  return graph::create_category(*client_, mailbox, name, color);
}
util::Status GraphAccountBackend::update_category(const store::Mailbox& mailbox,
                                                  const std::string& category_id,
                                                  const std::string& color, store::Store&) {
  return graph::update_category(*client_, mailbox, category_id, color);
}
util::Status GraphAccountBackend::delete_category(const store::Mailbox& mailbox,
                                                  const std::string& category_id, store::Store&) {
  return graph::delete_category(*client_, mailbox, category_id);
}

util::Result<engine::GraphParts> make_graph_parts(const std::string& client_id,
                                                  const std::string& tenant,
                                                  const std::filesystem::path& tokens,
                                                  GraphOptions options) {
  // `options` is moved from here and must not be read afterwards.
  auto client = GraphBackend::create(client_id, tenant, tokens, std::move(options));
  // Has to come before `*client` is used, since a failed result holds no client. The error goes
  // back as it is and no backend is made.
  if (!client.ok()) return std::move(client).error();
  auto backend = std::make_shared<GraphAccountBackend>(std::move(*client));
  // Both members point to the same object, each through one of its base classes, and share its
  // ownership. It lives until the last of them is released, and a sign-out through one is seen
  // through the other.
  return engine::GraphParts{backend, backend};
}

}  // namespace graph
