// The routing backend: one forwarding function per operation. It adds no
// failure of its own and holds no state, so it needs no lock.
#include <variant>

#include "engine/backend.hpp"
#include "store/mailboxes.hpp"

namespace engine {

// Sends each operation that names a mailbox to one of two backends, picked by that mailbox's kind:
// Imap goes to imap_, and every other kind, a newly added one included, goes to inner_. Operations
// without a mailbox go to inner_. The choice is made anew at each call from the record passed in,
// and results come back as the backend gave them. Only apply_op may put another mailbox, read from
// the store, in place of the caller's. Both pointers must be set before the first call, as they
// are followed without a test.
AccountBackend& RoutingBackend::route(const store::Mailbox& mailbox) const {
  return mailbox.kind == store::MailboxKind::Imap ? *imap_ : *inner_;
}

// With no mailbox there is no kind to choose by, so this and the two calls after it speak for
// inner_ alone, even when the cache also holds Imap mailboxes.
std::string RoutingBackend::kind_name() const { return inner_->kind_name(); }
Result<SignedInUser> RoutingBackend::signed_in_user() { return inner_->signed_in_user(); }
Result<UserProfile> RoutingBackend::my_profile() { return inner_->my_profile(); }
// Only an address is known at this point, not a stored mailbox with a kind, so the lookup can't be
// routed.
Result<std::string> RoutingBackend::resolve_shared_mailbox(const std::string& address) {
  return inner_->resolve_shared_mailbox(address);
}

Result<std::vector<store::Folder>> RoutingBackend::list_folders(const store::Mailbox& mailbox,
                                                                store::Store& store) {
  return route(mailbox).list_folders(mailbox, store);
}
// The caller's on_page goes straight to the chosen backend, so pages arrive as that backend
// delivers them and nothing is gathered here. The folder plays no part in the choice, so it must
// belong to the mailbox passed with it.
Result<std::optional<std::string>> RoutingBackend::sync_folder(const store::Mailbox& mailbox,
                                                               const store::Folder& folder,
                                                               std::optional<int64_t> since,
                                                               int64_t now, store::Store& store,
                                                               const PageFn& on_page) {
  return route(mailbox).sync_folder(mailbox, folder, since, now, store, on_page);
}
Result<store::MessageBody> RoutingBackend::fetch_body(const store::Mailbox& mailbox,
                                                      const std::string& message_id,
                                                      store::Store& store) {
  return route(mailbox).fetch_body(mailbox, message_id, store);
}
// The whole batch goes to one backend. A caller with messages from several mailboxes must split
// the ids by mailbox first.
Result<std::vector<FetchedBody>> RoutingBackend::fetch_bodies(const store::Mailbox& mailbox,
                                                              const std::vector<std::string>& ids,
                                                              store::Store& store) {
  return route(mailbox).fetch_bodies(mailbox, ids, store);
}
// Forwarded as an operation of its own: built on fetch_bodies, it could call arrived only once the
// whole batch had returned.
Status RoutingBackend::fetch_bodies_as_read(const store::Mailbox& mailbox,
                                            const std::vector<std::string>& ids,
                                            store::Store& store, const BodiesFn& arrived) {
  return route(mailbox).fetch_bodies_as_read(mailbox, ids, store, arrived);
}
Result<Bytes> RoutingBackend::fetch_attachment(const store::Mailbox& mailbox,
                                               const std::string& message_id,
                                               const model::Attachment& attachment) {
  return route(mailbox).fetch_attachment(mailbox, message_id, attachment);
}

// A Send goes out through the account that sends it, which may differ from
// the mailbox the change was queued under. When that mailbox is gone the
// queued mailbox still gets a chance to send it.
Result<std::optional<IdRenames>> RoutingBackend::apply_op(const store::Mailbox& mailbox,
                                                          const model::Op& op,
                                                          store::Store& store) {
  // For example, a Send queued under an Imap mailbox 3 with from_mailbox 7, a mailbox of another
  // kind, goes to inner_ with mailbox 7. Any other change gives a null pointer here and stays with
  // the queued mailbox.
  if (const auto* send = std::get_if<model::Op::Send>(&op.value)) {
    auto sender = store::get_mailbox(store, send->from_mailbox);
    // A failed lookup and a mailbox that isn't there are treated alike: both fall through to the
    // queued mailbox, and the lookup's own error isn't reported.
    if (sender.ok() && sender->has_value()) {
      const store::Mailbox& from = **sender;
      // The sender's mailbox both picks the backend and is handed to it. Passing the queued one
      // would make the backend act for the wrong account.
      return route(from).apply_op(from, op, store);
    }
  }
  return route(mailbox).apply_op(mailbox, op, store);
}

// An empty optional and an empty list are different answers, and both reach the caller as they
// are. The same holds for contacts, tasks, the directory and categories.
Result<std::optional<std::vector<model::CalEvent>>> RoutingBackend::list_events(
    const store::Mailbox& mailbox, int64_t from, int64_t to) {
  return route(mailbox).list_events(mailbox, from, to);
}
Result<std::optional<std::vector<model::Contact>>> RoutingBackend::list_contacts(
    const store::Mailbox& mailbox, store::Store& store) {
  return route(mailbox).list_contacts(mailbox, store);
}
Result<std::optional<std::vector<model::Task>>> RoutingBackend::list_tasks(
    const store::Mailbox& mailbox, store::Store& store) {
  return route(mailbox).list_tasks(mailbox, store);
}
Result<std::optional<std::vector<model::Contact>>> RoutingBackend::list_directory(
    const store::Mailbox& mailbox, store::Store& store) {
  return route(mailbox).list_directory(mailbox, store);
}
Result<std::vector<ServerRuleJson>> RoutingBackend::list_server_rules(const store::Mailbox& mailbox,
                                                                      store::Store& store) {
  return route(mailbox).list_server_rules(mailbox, store);
}
// An existing_id means something only to the backend that issued it, so it must be passed with the
// mailbox it was listed for.
Result<std::string> RoutingBackend::save_server_rule(const store::Mailbox& mailbox,
                                                     const std::optional<std::string>& existing_id,
                                                     const ServerRuleJson& rule,
                                                     store::Store& store) {
  return route(mailbox).save_server_rule(mailbox, existing_id, rule, store);
}
Status RoutingBackend::delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                                          store::Store& store) {
  return route(mailbox).delete_server_rule(mailbox, rule_id, store);
}
Result<std::vector<std::pair<std::string, std::string>>> RoutingBackend::raw_headers(
    const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) {
  return route(mailbox).raw_headers(mailbox, message_id, store);
}
Result<UnsubscribeHeaders> RoutingBackend::unsubscribe_headers(const store::Mailbox& mailbox,
                                                               const std::string& message_id) {
  return route(mailbox).unsubscribe_headers(mailbox, message_id);
}
Status RoutingBackend::create_folder(const store::Mailbox& mailbox,
                                     const std::optional<std::string>& parent_id,
                                     const std::string& name, store::Store& store) {
  return route(mailbox).create_folder(mailbox, parent_id, name, store);
}
Status RoutingBackend::rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                     const std::string& name, store::Store& store) {
  return route(mailbox).rename_folder(mailbox, folder_id, name, store);
}
Status RoutingBackend::delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                     store::Store& store) {
  return route(mailbox).delete_folder(mailbox, folder_id, store);
}
Result<std::optional<std::vector<MasterCategory>>> RoutingBackend::list_categories(
    const store::Mailbox& mailbox, store::Store& store) {
  return route(mailbox).list_categories(mailbox, store);
}
Result<std::string> RoutingBackend::create_category(const store::Mailbox& mailbox,
                                                    const std::string& name,
                                                    const std::string& color, store::Store& store) {
  return route(mailbox).create_category(mailbox, name, color, store);
}
// As with rules, the id isn't checked against the mailbox here; the pair must match before the
// call.
Status RoutingBackend::update_category(const store::Mailbox& mailbox,
                                       const std::string& category_id, const std::string& color,
                                       store::Store& store) {
  return route(mailbox).update_category(mailbox, category_id, color, store);
}
Status RoutingBackend::delete_category(const store::Mailbox& mailbox,
                                       const std::string& category_id, store::Store& store) {
  return route(mailbox).delete_category(mailbox, category_id, store);
}

}  // namespace engine
