/*
 * Carries out the engine's account operations for an IMAP mailbox by handing each one to a free
 * helper, together with the session pool, the hosted-service client or both. Mail and folder work
 * borrows a pooled session; calendar, contact, task and directory lists go to the hosted service,
 * and an account without it gets a not_offered answer. Folder listing is the one operation that
 * starts a thread of its own, and the session it leaves selected can serve the Inbox's sync that
 * follows. Between calls the object holds just its options and the pool.
 */
#include "imap/backend.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "imap/changes.hpp"
#include "imap/commands.hpp"
#include "imap/fetch.hpp"
#include "imap/folder_changes.hpp"
#include "imap/folders.hpp"
#include "imap/ids.hpp"
#include "imap/send.hpp"
#include "imap/sync.hpp"
#include "imap/vnr.hpp"
#include "store/folders.hpp"

namespace imap {

using util::Error;

std::shared_ptr<ImapBackend> ImapBackend::create(std::string data_dir, BackendOptions options) {
  return std::make_shared<ImapBackend>(std::move(data_dir), std::move(options));
}

std::shared_ptr<engine::AccountBackend> make_backend(const std::filesystem::path& data_dir,
                                                     std::shared_ptr<EwsService> ews) {
  // A null `ews` is passed on as it is: ImapBackend::ews() tests the pointer at each use and falls
  // back to unavailable_ews().
  BackendOptions options;
  options.ews = std::move(ews);
  return ImapBackend::create(data_dir.string(), std::move(options));
}

// The initialisers read options_, not the parameter, which has been moved from by then. This
// relies on options_ being declared before sessions_ in the class, as members are built in
// declaration order; swapped, the pool would be made from options that don't exist yet.
ImapBackend::ImapBackend(std::string data_dir, BackendOptions options)
    : options_(std::move(options)),
      sessions_(std::move(data_dir), options_.connect, options_.max_idle) {}

Result<engine::SignedInUser> ImapBackend::signed_in_user() {
  return Error("not used for IMAP accounts");
}
// Succeeds with a default-made profile, where signed_in_user() fails: the caller gets nothing
// filled in, but no error either.
Result<engine::UserProfile> ImapBackend::my_profile() { return engine::UserProfile{}; }
Result<std::string> ImapBackend::resolve_shared_mailbox(const std::string&) {
  return Error("Shared mailboxes are a Microsoft 365 feature");
}

namespace {

// The server name of the mailbox's Inbox where its last listing counted at
// least `at_least` messages.
std::optional<std::string> large_inbox(const store::Store& store, int64_t mailbox_id,
                                       int64_t at_least) {
  // Zero turns the early SELECT off. Without this test an `at_least` of 0 would match even an
  // Inbox listed with no messages.
  if (at_least <= 0) return std::nullopt;
  auto folders = store::folders_of_mailbox(store, mailbox_id);
  // An unreadable cache counts as no large Inbox: the folders are then listed without the head
  // start, and the error isn't reported from here.
  if (!folders.ok()) return std::nullopt;
  // The bound is inclusive: with the default of 20'000, a total of 20'000 qualifies and 19'999
  // doesn't. An Inbox id that doesn't parse gives no name either, so no second session is used.
  for (const auto& f : *folders)
    if (f.well_known == "inbox" && f.total >= at_least) return parse_folder_id(f.id);
  return std::nullopt;
}

}  // namespace

// A pass lists the folders, then selects each: the server opens a large
// Inbox for the listing's STATUS and again for the SELECT, and the opening
// is most of what an unchanged Inbox costs it. The SELECT goes out on
// another session while the listing runs, both connecting at once where
// none is idle, and the Inbox's sync takes that session (see
// current_selection for how its figures are kept current). The selected
// session goes back only once the listing holds its own, so the listing
// never takes it.
Result<std::vector<store::Folder>> ImapBackend::list_folders(const store::Mailbox& mailbox,
                                                             store::Store& store) {
  auto inbox = large_inbox(store, mailbox.id, options_.preselect_inbox);
  // A one-way latch between the two threads. `open` never goes back to false, so letting through
  // twice does no harm and a waiter arriving late passes straight on.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void let_through() {
      {
        // The flag changes under the waiter's mutex; otherwise the change could fall between its
        // check and its sleep, and the wake-up be lost. The inner block drops the lock before
        // notifying, so the woken thread needn't wait for it.
        std::lock_guard lock(mutex);
        open = true;
      }
      opened.notify_all();
    }
  } listing_has_session;
  // Stays without a thread when no large Inbox is known or the account can't be read, which is
  // what joinable() tells further down.
  std::thread preselect;
  // The account is read here, so the other thread needn't touch the cache.
  if (inbox && sessions_.account_context(mailbox, &store).ok())
    preselect = std::thread([this, &mailbox, &inbox, &listing_has_session] {
      (void)sessions_.run(mailbox, nullptr, [&](ImapSession& other) -> Status {
        // Selected again even where it still is: what changed before the
        // listing is then in the answer, not left for the sync's NOOP.
        TV_ASSIGN(SelectInfo info, select_folder(other, *inbox));
        (void)info;
        // Waiting inside the work given to run() is what keeps this session out of the pool. After
        // a failed SELECT this point isn't reached: the work ends at once and its result is
        // dropped, as the listing doesn't depend on it.
        std::unique_lock lock(listing_has_session.mutex);
        listing_has_session.opened.wait(lock, [&] { return listing_has_session.open; });
        return {};
      });
    });
  auto listed = sessions_.with_session<std::vector<store::Folder>>(
      mailbox, &store, [&](ImapSession& s) {
        listing_has_session.let_through();
        return list_mailboxes(mailbox.id, s);
      });
  // Opened again for the case where no session could be had and the work above never ran; the
  // other thread would otherwise wait for ever, and the join with it.
  listing_has_session.let_through();
  // The thread uses this call's locals and arguments by reference, so it must end before they do.
  // The listing therefore returns no earlier than the Inbox's SELECT has finished or failed.
  if (preselect.joinable()) preselect.join();
  return listed;
}

Result<std::optional<std::string>> ImapBackend::sync_folder(const store::Mailbox& mailbox,
                                                            const store::Folder& folder,
                                                            std::optional<int64_t> since,
                                                            int64_t now, store::Store& store,
                                                            const engine::PageFn& on_page) {
  auto name = parse_folder_id(folder.id);
  if (!name) return Error("not an IMAP folder");
  // The folder's name goes to the pool along with the work, so that a session with that folder
  // already selected can be used, such as the one list_folders() left on the Inbox. The pointer
  // refers to the local `name`, which outlives the call.
  auto token = sessions_.with_session<std::string>(
      mailbox, &store,
      [&](ImapSession& session) {
        return sync_headers(session, *name, folder, store, since, on_page, mailbox, now);
      },
      &*name);
  if (!token.ok()) return std::move(token).error();
  // A success here always carries a token; the empty optional the signature allows is never
  // returned.
  return std::optional(std::move(*token));
}
Result<store::MessageBody> ImapBackend::fetch_body(const store::Mailbox& mailbox,
                                                   const std::string& message_id,
                                                   store::Store& store) {
  // The namespace is spelled out because the member of the same name hides the free function; the
  // same holds for the other imap:: calls below.
  return imap::fetch_body(sessions_, mailbox, message_id, store);
}
Result<std::vector<engine::FetchedBody>> ImapBackend::fetch_bodies(
    const store::Mailbox& mailbox, const std::vector<std::string>& ids, store::Store& store) {
  return imap::fetch_bodies(sessions_, mailbox, ids, store);
}
Status ImapBackend::fetch_bodies_as_read(const store::Mailbox& mailbox,
                                         const std::vector<std::string>& ids, store::Store& store,
                                         const BodiesFn& arrived) {
  return imap::fetch_bodies_as_read(sessions_, mailbox, ids, store, arrived);
}
Result<engine::Bytes> ImapBackend::fetch_attachment(const store::Mailbox& mailbox,
                                                    const std::string& message_id,
                                                    const model::Attachment& attachment) {
  return imap::fetch_attachment(sessions_, mailbox, message_id, attachment.id);
}
Result<std::optional<engine::IdRenames>> ImapBackend::apply_op(const store::Mailbox& mailbox,
                                                               const model::Op& op,
                                                               store::Store& store) {
  SendOptions send;
  send.smtp = options_.connect;
  // A plain pointer that owns nothing, to the service that ews() refers to; `send` itself lasts
  // only for this call.
  send.ews = &ews();
  send.reached = options_.reached;
  return apply_change(sessions_, ews(), mailbox, op, store, send);
}

Result<std::optional<std::vector<model::CalEvent>>> ImapBackend::list_events(
    const store::Mailbox& mailbox, int64_t from, int64_t to) {
  // This operation is given no store, so the client is looked up with a null one, where the
  // contact and task lists pass theirs.
  auto client = ews_client_for(sessions_, ews(), mailbox, nullptr);
  if (!client) return engine::backend::not_offered<std::vector<model::CalEvent>>();
  TV_ASSIGN(auto events, ews().find_events(*client, mailbox.id, from, to));
  // An engaged optional with an empty list means the service answered and found nothing, unlike
  // the not_offered answer above. A failed query is neither: it comes back as an error.
  return std::optional(std::move(events));
}

Result<std::optional<std::vector<model::Contact>>> ImapBackend::list_contacts(
    const store::Mailbox& mailbox, store::Store& store) {
  auto client = ews_client_for(sessions_, ews(), mailbox, &store);
  if (!client) return engine::backend::not_offered<std::vector<model::Contact>>();
  TV_ASSIGN(auto contacts, ews().find_contacts(*client, mailbox.id));
  return std::optional(std::move(contacts));
}

Result<std::optional<std::vector<model::Task>>> ImapBackend::list_tasks(
    const store::Mailbox& mailbox, store::Store& store) {
  auto client = ews_client_for(sessions_, ews(), mailbox, &store);
  if (!client) return engine::backend::not_offered<std::vector<model::Task>>();
  TV_ASSIGN(auto tasks, ews().find_tasks(*client, mailbox.id));
  return std::optional(std::move(tasks));
}

Result<std::optional<std::vector<model::Contact>>> ImapBackend::list_directory(
    const store::Mailbox& mailbox, store::Store& store) {
  auto account = account_for(store, mailbox.address);
  // A mailbox with no known account, another provider, shared_of set or no service URL is turned
  // away here, before the account context is read or any request made.
  if (!account || account->provider != "vintrelay" || !account->shared_of.empty() ||
      account->ews_url.empty())
    return engine::backend::not_offered<std::vector<model::Contact>>();
  // Unlike the lists above, the address book is fetched with the URL, user name and password of
  // the account context, not through a client from ews_client_for().
  TV_ASSIGN(auto context, sessions_.account_context(mailbox, &store));
  TV_ASSIGN(auto book, ews().fetch_address_book(context.account.ews_url, context.account.username,
                                                context.password, mailbox.id, mailbox.address));
  // The fetch can succeed without a book, which counts as not offered; a failed one has already
  // returned its error.
  if (!book) return engine::backend::not_offered<std::vector<model::Contact>>();
  return std::optional(std::move(*book));
}

Result<std::vector<engine::ServerRuleJson>> ImapBackend::list_server_rules(
    const store::Mailbox& mailbox, store::Store& store) {
  return list_vnr_rules(sessions_, ews(), mailbox, store);
}
Result<std::string> ImapBackend::save_server_rule(const store::Mailbox& mailbox,
                                                  const std::optional<std::string>& existing_id,
                                                  const engine::ServerRuleJson& rule,
                                                  store::Store& store) {
  return save_vnr_rule(sessions_, ews(), mailbox, store, existing_id, rule);
}
Status ImapBackend::delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                                       store::Store& store) {
  return delete_vnr_rule(sessions_, ews(), mailbox, store, rule_id);
}
Result<std::vector<std::pair<std::string, std::string>>> ImapBackend::raw_headers(
    const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) {
  return imap::raw_headers(sessions_, mailbox, message_id, store);
}
Result<engine::UnsubscribeHeaders> ImapBackend::unsubscribe_headers(
    const store::Mailbox& mailbox, const std::string& message_id) {
  // No store is passed, unlike for raw_headers(), so the helper has only the pool to work with.
  return imap::unsubscribe_headers(sessions_, mailbox, message_id);
}
Status ImapBackend::create_folder(const store::Mailbox& mailbox,
                                  const std::optional<std::string>& parent_id,
                                  const std::string& name, store::Store& store) {
  // An unset parent_id is handed on as it is; where the folder then goes is left to the helper.
  return imap::create_folder(sessions_, mailbox, parent_id, name, store);
}
Status ImapBackend::rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                  const std::string& name, store::Store& store) {
  return imap::rename_folder(sessions_, mailbox, folder_id, name, store);
}
Status ImapBackend::delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                  store::Store& store) {
  return imap::delete_folder(sessions_, mailbox, folder_id, store);
}

}  // namespace imap
