// The one interface through which the program reaches a mail server. Every
// account kind (Microsoft 365, IMAP with its SMTP and hosted services, the
// offline demo) implements AccountBackend; the rest of the program holds a
// RoutingBackend that picks the implementation by the mailbox's kind, so a
// worker never needs to know which server it talks to.
//
// All operations block and run on worker threads. Failures are util::Error
// values whose outermost sentence is what the user sees; transport layers mark
// failures of the connection or the sign-in with ErrorKind::Connection, which
// the queue replay relies on. An operation a kind doesn't offer answers
// "nothing" (std::nullopt, distinct from an empty list) or one fixed failure
// text, and never touches the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/event.hpp"
#include "model/op.hpp"
#include "model/task.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace engine {

using util::Result;
using util::Status;

// One entry of a mailbox's master category list (the server side of tags).
struct MasterCategory {
  std::string id;
  std::string name;
  std::string color;  // a preset text such as "preset3", or "none"
};

struct SignedInUser {
  std::string address;
  std::string display_name;
};

// Profile fields of the signed-in user, by field name.
using UserProfile = std::map<std::string, std::string>;

// (old id, new id) pairs a server hands back when it re-identified records.
using IdRenames = std::vector<std::pair<std::string, std::string>>;

// The List-Unsubscribe and List-Unsubscribe-Post values of one message, each
// empty when absent.
struct UnsubscribeHeaders {
  std::string list_unsubscribe;
  std::string list_unsubscribe_post;
};

using Bytes = std::vector<uint8_t>;

// Server rules travel in the server's own form as compact JSON text: each
// backend has its own rule shape, and only the server-rules code above the
// engine reads it.
using ServerRuleJson = std::string;

// What a page's headers are: rows to store whole (new mail, or what the
// server says of a message now), or the read, flag, tag and draft fields of
// messages cached before, which change those rows only where they still
// are: a message deleted or moved away since it was read stays so.
enum class PageKind { Headers, FlagsOnly };

// Called once per page of headers during a folder sync, in server order:
// new or changed headers, the ids the server reports removed from the
// folder, and the bodies (text made) of page messages fetched along with
// their headers, to be stored with them. A failure stops the sync with that
// failure. A callback that takes no PageKind stores every page alike.
class PageFn;

template <class F>
concept StoresPagesByKind =
    !std::is_same_v<std::remove_cvref_t<F>, PageFn> &&
    std::is_invocable_r_v<Status, F&, std::vector<store::Message>, const std::vector<std::string>&,
                          std::vector<store::MessageBody>, PageKind>;
template <class F>
concept StoresPagesAlike =
    !std::is_same_v<std::remove_cvref_t<F>, PageFn> && !StoresPagesByKind<F> &&
    std::is_invocable_r_v<Status, F&, std::vector<store::Message>, const std::vector<std::string>&,
                          std::vector<store::MessageBody>>;

class PageFn {
 public:
  PageFn() = default;
  template <StoresPagesByKind F>
  PageFn(F f) : fn_(std::move(f)) {}
  template <StoresPagesAlike F>
  PageFn(F f)
      : fn_([f = std::move(f)](std::vector<store::Message> page,
                               const std::vector<std::string>& removed,
                               std::vector<store::MessageBody> bodies, PageKind) mutable {
          return Status(f(std::move(page), removed, std::move(bodies)));
        }) {}

  Status operator()(std::vector<store::Message> page, const std::vector<std::string>& removed,
                    std::vector<store::MessageBody> bodies,
                    PageKind kind = PageKind::Headers) const {
    return fn_(std::move(page), removed, std::move(bodies), kind);
  }

 private:
  std::function<Status(std::vector<store::Message>, const std::vector<std::string>&,
                       std::vector<store::MessageBody>, PageKind)>
      fn_;
};

// The shared answers of operations a kind doesn't offer.
namespace backend {
template <class T>
Result<std::optional<T>> not_offered() {
  return std::optional<T>{};
}
inline Result<UnsubscribeHeaders> no_unsubscribe_headers() { return UnsubscribeHeaders{}; }
inline util::Error no_tags() { return util::Error("This account doesn't support tags"); }
}  // namespace backend

// One message of a batch body read: its body, or why this one message
// couldn't be had.
struct FetchedBody {
  std::string message_id;
  Result<store::MessageBody> body;
};

// Each operation blocks until the server answered. "Fails" means a
// util::Error: a connection or sign-in failure is ErrorKind::Connection,
// which says nothing about the request itself; any other kind is about it.
// Operations with a body here are the shared "not offered" answer: a kind
// that offers one overrides it.
class AccountBackend {
 public:
  virtual ~AccountBackend() = default;

  // The fixed display name of the kind: "Microsoft 365", "IMAP" or "Demo
  // (offline)"; never fails and never touches the network.
  virtual std::string kind_name() const = 0;
  // The signed-in user's address and display name; fails where the kind has
  // no single signed-in user.
  virtual Result<SignedInUser> signed_in_user() = 0;
  // The signed-in user's profile fields, by name; an empty map when the kind
  // keeps none.
  virtual Result<UserProfile> my_profile() = 0;
  // The display name of another mailbox the user may open; fails with a
  // sentence the add-mailbox dialog shows when the user may not.
  virtual Result<std::string> resolve_shared_mailbox(const std::string& address) = 0;

  // The mailbox's whole folder tree, without sync tokens (the store keeps its
  // own); fails when the server can't be read.
  virtual Result<std::vector<store::Folder>> list_folders(const store::Mailbox& mailbox,
                                                          store::Store& store) = 0;
  // Hands the folder's changes since folder.delta to on_page, page by page
  // in order (on_page may queue a page and store it while the next is
  // fetched), then answers the folder's next token (nothing: no token);
  // `since` is the oldest received time worth fetching and `now` the
  // engine's clock. Fails with the first failure of the server or of
  // on_page; pages already handed over stay handed over.
  virtual Result<std::optional<std::string>> sync_folder(const store::Mailbox& mailbox,
                                                         const store::Folder& folder,
                                                         std::optional<int64_t> since, int64_t now,
                                                         store::Store& store,
                                                         const PageFn& on_page) = 0;
  // One message's body with its attachment list, in one round trip; fails
  // when the message can't be read or is gone.
  virtual Result<store::MessageBody> fetch_body(const store::Mailbox& mailbox,
                                                const std::string& message_id,
                                                store::Store& store) = 0;
  // The bodies of several messages, in the order of the ids, each with its
  // own outcome; fails as a whole only when nothing more can be read (the
  // connection or the sign-in). By default one fetch_body per id.
  virtual Result<std::vector<FetchedBody>> fetch_bodies(const store::Mailbox& mailbox,
                                                        const std::vector<std::string>& ids,
                                                        store::Store& store);
  // The same bodies handed to `arrived` on this thread a group at a time, as
  // they are read, so the caller stores one group while the next is on its
  // way: each id once, in no set order, one that can't be had with its
  // failure. Fails as fetch_bodies does; groups handed over before stay
  // handed over. By default fetch_bodies, in one group.
  using BodiesFn = std::function<void(std::vector<FetchedBody> group)>;
  virtual Status fetch_bodies_as_read(const store::Mailbox& mailbox,
                                      const std::vector<std::string>& ids, store::Store& store,
                                      const BodiesFn& arrived);
  // The attachment's exact bytes (read by its id; the rest of the record is
  // what the cache says of it); fails when the message or the attachment is
  // gone.
  virtual Result<Bytes> fetch_attachment(const store::Mailbox& mailbox,
                                         const std::string& message_id,
                                         const model::Attachment& attachment) = 0;
  // Carries out one queued change, sending included, and answers the new ids
  // the server gave (events, tasks and contacts for CreateEvent, UpsertTask
  // and UpsertContact, message ids otherwise) or nothing; a refusal fails
  // with the server's reason.
  virtual Result<std::optional<IdRenames>> apply_op(const store::Mailbox& mailbox,
                                                    const model::Op& op, store::Store& store) = 0;
  // The calendar events overlapping [from, to), or nothing when the account
  // has no calendar (the cache then stays as it is).
  virtual Result<std::optional<std::vector<model::CalEvent>>> list_events(
      const store::Mailbox& mailbox, int64_t from, int64_t to);
  // The mailbox's own contacts, or nothing when the account keeps none.
  virtual Result<std::optional<std::vector<model::Contact>>> list_contacts(
      const store::Mailbox& mailbox, store::Store& store);
  // The mailbox's tasks, or nothing when the account keeps none.
  virtual Result<std::optional<std::vector<model::Task>>> list_tasks(const store::Mailbox& mailbox,
                                                                     store::Store& store);
  // The organisation's address book as contacts with ids beginning "gal:",
  // or nothing when the account has none.
  virtual Result<std::optional<std::vector<model::Contact>>> list_directory(
      const store::Mailbox& mailbox, store::Store& store);
  // The server's rules in its own JSON form; fails for a mailbox that can't
  // run rules on the server.
  virtual Result<std::vector<ServerRuleJson>> list_server_rules(const store::Mailbox& mailbox,
                                                                store::Store& store) = 0;
  // Replaces the rule `existing_id` (creates one when absent or gone) and
  // answers its id; fails as list_server_rules does, or with the refusal.
  virtual Result<std::string> save_server_rule(const store::Mailbox& mailbox,
                                               const std::optional<std::string>& existing_id,
                                               const ServerRuleJson& rule, store::Store& store) = 0;
  // Deletes one rule; fails as list_server_rules does, or with the refusal.
  virtual Status delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                                    store::Store& store) = 0;
  // The message's internet headers as (name, value) pairs in order; fails
  // when the message is gone.
  virtual Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
      const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) = 0;
  // The message's List-Unsubscribe and List-Unsubscribe-Post values, both
  // empty when the kind doesn't read them.
  virtual Result<UnsubscribeHeaders> unsubscribe_headers(const store::Mailbox& mailbox,
                                                         const std::string& message_id);
  // Creates a folder under `parent_id` (nothing: the top level); fails with
  // the server's refusal.
  virtual Status create_folder(const store::Mailbox& mailbox,
                               const std::optional<std::string>& parent_id, const std::string& name,
                               store::Store& store) = 0;
  // Renames a folder in place; fails with the server's refusal.
  virtual Status rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                               const std::string& name, store::Store& store) = 0;
  // Deletes a folder, its mail going to Deleted Items where the kind keeps
  // it; fails with the server's refusal.
  virtual Status delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                               store::Store& store) = 0;
  // The mailbox's master category list, or nothing when it keeps none (the
  // local tags then stay as they are).
  virtual Result<std::optional<std::vector<MasterCategory>>> list_categories(
      const store::Mailbox& mailbox, store::Store& store);
  // Adds a category and answers its id; fails with "This account doesn't
  // support tags" where the kind keeps none.
  virtual Result<std::string> create_category(const store::Mailbox& mailbox,
                                              const std::string& name, const std::string& color,
                                              store::Store& store);
  // Sets a category's colour; fails as create_category does.
  virtual Status update_category(const store::Mailbox& mailbox, const std::string& category_id,
                                 const std::string& color, store::Store& store);
  // Removes a category; fails as create_category does.
  virtual Status delete_category(const store::Mailbox& mailbox, const std::string& category_id,
                                 store::Store& store);
};

// What the engine needs of the Microsoft 365 client beyond AccountBackend.
// The Graph backend implements both; the engine can't name it, since backends
// sit above the engine.
class GraphClient {
 public:
  virtual ~GraphClient() = default;
  // True while the client holds sign-in tokens.
  virtual bool is_signed_in() const = 0;
  // The signed-in user's ID token, renewed first when it is about to expire:
  // the team service's bearer. Never logged.
  virtual Result<std::string> id_token() { return util::Error("Not signed in"); }
  // Drops the tokens held and deletes their file.
  virtual void sign_out() {}
};

// The AccountBackend handed to the rest of the program. Calls for a mailbox of
// kind Imap go to the IMAP backend, every other call to `inner` (the Graph or
// demo backend); a Send goes by the mailbox that sends it. Holds no state and
// takes no lock: the implementations guard their own.
class RoutingBackend final : public AccountBackend {
 public:
  RoutingBackend(std::shared_ptr<AccountBackend> inner,
                 std::shared_ptr<AccountBackend> imap_backend)
      : inner_(std::move(inner)), imap_(std::move(imap_backend)) {}

  std::string kind_name() const override;
  Result<SignedInUser> signed_in_user() override;
  Result<UserProfile> my_profile() override;
  Result<std::string> resolve_shared_mailbox(const std::string& address) override;
  Result<std::vector<store::Folder>> list_folders(const store::Mailbox& mailbox,
                                                  store::Store& store) override;
  Result<std::optional<std::string>> sync_folder(const store::Mailbox& mailbox,
                                                 const store::Folder& folder,
                                                 std::optional<int64_t> since, int64_t now,
                                                 store::Store& store,
                                                 const PageFn& on_page) override;
  Result<store::MessageBody> fetch_body(const store::Mailbox& mailbox,
                                        const std::string& message_id,
                                        store::Store& store) override;
  Result<std::vector<FetchedBody>> fetch_bodies(const store::Mailbox& mailbox,
                                                const std::vector<std::string>& ids,
                                                store::Store& store) override;
  Status fetch_bodies_as_read(const store::Mailbox& mailbox, const std::vector<std::string>& ids,
                              store::Store& store, const BodiesFn& arrived) override;
  Result<Bytes> fetch_attachment(const store::Mailbox& mailbox, const std::string& message_id,
                                 const model::Attachment& attachment) override;
  Result<std::optional<IdRenames>> apply_op(const store::Mailbox& mailbox, const model::Op& op,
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
  Result<std::vector<ServerRuleJson>> list_server_rules(const store::Mailbox& mailbox,
                                                        store::Store& store) override;
  Result<std::string> save_server_rule(const store::Mailbox& mailbox,
                                       const std::optional<std::string>& existing_id,
                                       const ServerRuleJson& rule, store::Store& store) override;
  Status delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                            store::Store& store) override;
  Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
      const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) override;
  Result<UnsubscribeHeaders> unsubscribe_headers(const store::Mailbox& mailbox,
                                                 const std::string& message_id) override;
  Status create_folder(const store::Mailbox& mailbox, const std::optional<std::string>& parent_id,
                       const std::string& name, store::Store& store) override;
  Status rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                       const std::string& name, store::Store& store) override;
  Status delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                       store::Store& store) override;
  Result<std::optional<std::vector<MasterCategory>>> list_categories(const store::Mailbox& mailbox,
                                                                     store::Store& store) override;
  Result<std::string> create_category(const store::Mailbox& mailbox, const std::string& name,
                                      const std::string& color, store::Store& store) override;
  Status update_category(const store::Mailbox& mailbox, const std::string& category_id,
                         const std::string& color, store::Store& store) override;
  Status delete_category(const store::Mailbox& mailbox, const std::string& category_id,
                         store::Store& store) override;

 private:
  AccountBackend& route(const store::Mailbox& mailbox) const;

  std::shared_ptr<AccountBackend> inner_;
  std::shared_ptr<AccountBackend> imap_;
};

// What start-up builds and hands to engine::start_workers.
struct BackendSet {
  std::shared_ptr<AccountBackend> backend;  // the RoutingBackend
  std::shared_ptr<GraphClient> graph;       // Microsoft 365 mode only
  std::chrono::milliseconds interval{20'000};
};

}  // namespace engine
