#include "imap/backend.hpp"

#include <ctime>

#include "imap/changes.hpp"
#include "imap/fetch.hpp"
#include "imap/folder_changes.hpp"
#include "imap/folders.hpp"
#include "imap/ids.hpp"
#include "imap/send.hpp"
#include "imap/sync.hpp"
#include "imap/vnr.hpp"

namespace imap {

using util::Error;

namespace {

Error no_tags() { return Error("This account doesn't support tags"); }

}  // namespace

std::shared_ptr<ImapBackend> ImapBackend::create(std::string data_dir, BackendOptions options) {
  return std::make_shared<ImapBackend>(std::move(data_dir), std::move(options));
}

std::shared_ptr<engine::AccountBackend> make_backend(const std::filesystem::path& data_dir,
                                                     std::shared_ptr<EwsService> ews) {
  BackendOptions options;
  options.ews = std::move(ews);
  return ImapBackend::create(data_dir.string(), std::move(options));
}

ImapBackend::ImapBackend(std::string data_dir, BackendOptions options)
    : data_dir_(std::move(data_dir)), options_(std::move(options)) {}

Result<AccountContext> ImapBackend::account_context(const store::Mailbox& mailbox,
                                                    const store::Store* store) {
  if (!store) {
    std::lock_guard lock(accounts_mutex_);
    auto it = accounts_.find(mailbox.id);
    if (it == accounts_.end()) return Error("Open the message again and retry");
    return it->second;
  }
  auto account = account_for(*store, mailbox.address);
  if (!account)
    return Error("No server settings for " + mailbox.address +
                 ". Remove the account and add it again.");
  std::string key = account->shared_of.empty() ? mailbox.address : account->shared_of;
  auto password = account_password_checked(data_dir_, key);
  if (!password.ok()) return std::move(password).error();
  if (!*password)
    return Error("The password for " + mailbox.address +
                 " is missing. Remove the account and add it again.");

  AccountContext fresh;
  fresh.account = *account;
  fresh.password = **password;
  fresh.bridge_key = bridge_key(data_dir_, mailbox.address);

  std::lock_guard lock(accounts_mutex_);
  auto it = accounts_.find(mailbox.id);
  if (it != accounts_.end() && it->second.account == fresh.account &&
      it->second.password == fresh.password) {
    it->second.bridge_key = fresh.bridge_key;
    return it->second;
  }
  fresh.generation = next_generation_++;
  if (it != accounts_.end()) {
    // Changed settings or password: idle sessions signed in the old way go.
    std::lock_guard sessions_lock(sessions_mutex_);
    sessions_.erase(mailbox.id);
  }
  accounts_[mailbox.id] = fresh;
  return fresh;
}

std::optional<EwsClient> ImapBackend::ews_for_mailbox(const store::Mailbox& mailbox,
                                                      const store::Store* store) {
  auto context = account_context(mailbox, store);
  if (!context.ok()) return std::nullopt;
  const Account& a = context->account;
  if (a.provider != "vintrelay" || a.ews_url.empty()) return std::nullopt;
  auto client = ews().client_for_mailbox(a.ews_url, a.username, context->password);
  if (!client.ok()) return std::nullopt;
  return *client;
}

std::optional<ImapSession> ImapBackend::take_idle(int64_t mailbox_id) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(mailbox_id);
  if (it == sessions_.end() || it->second.empty()) return std::nullopt;
  ImapSession s = std::move(it->second.back());
  it->second.pop_back();
  return s;
}

Result<ImapSession> ImapBackend::open_session(const store::Mailbox& mailbox,
                                              const AccountContext& context) {
  ConnectOptions options = options_.connect;
  options.pinned_sha256 = context.bridge_key;
  TV_ASSIGN(ImapSession session, connect(imap_params(context.account), context.password, options));
  session.generation = context.generation;
  if (!session.accepted_certificate.empty() && context.bridge_key.empty())
    (void)remember_bridge_key(data_dir_, mailbox.address, session.accepted_certificate);
  return session;
}

void ImapBackend::give_back(int64_t mailbox_id, ImapSession session) {
  if (session.client.broken()) return;
  std::lock_guard accounts_lock(accounts_mutex_);
  auto current = accounts_.find(mailbox_id);
  if (current == accounts_.end() || current->second.generation != session.generation) return;
  std::lock_guard lock(sessions_mutex_);
  auto& idle = sessions_[mailbox_id];
  if (idle.size() < options_.max_idle) idle.push_back(std::move(session));
}

size_t ImapBackend::idle_sessions(int64_t mailbox_id) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(mailbox_id);
  return it == sessions_.end() ? 0 : it->second.size();
}

Result<engine::SignedInUser> ImapBackend::signed_in_user() {
  return Error("not used for IMAP accounts");
}
Result<engine::UserProfile> ImapBackend::my_profile() { return engine::UserProfile{}; }
Result<std::string> ImapBackend::resolve_shared_mailbox(const std::string&) {
  return Error("Shared mailboxes are a Microsoft 365 feature");
}

Result<std::vector<store::Folder>> ImapBackend::list_folders(const store::Mailbox& mailbox,
                                                             store::Store& store) {
  return with_session<std::vector<store::Folder>>(
      mailbox, &store, [&mailbox](ImapSession& s) { return list_mailboxes(mailbox.id, s); });
}

Result<std::optional<std::string>> ImapBackend::sync_folder(const store::Mailbox& mailbox,
                                                            const store::Folder& folder,
                                                            std::optional<int64_t> since,
                                                            store::Store& store,
                                                            const engine::PageFn& on_page) {
  auto name = parse_folder_id(folder.id);
  if (!name) return Error("not an IMAP folder");
  auto token = with_session<std::string>(mailbox, &store, [&](ImapSession& session) {
    return sync_headers(session, *name, folder, store, since, on_page, mailbox,
                        int64_t(std::time(nullptr)));
  });
  if (!token.ok()) return std::move(token).error();
  return std::optional(std::move(*token));
}
Result<store::MessageBody> ImapBackend::fetch_body(const store::Mailbox& mailbox,
                                                   const std::string& message_id,
                                                   store::Store& store) {
  return imap::fetch_body(*this, mailbox, message_id, store);
}
Result<engine::Bytes> ImapBackend::fetch_attachment(const store::Mailbox& mailbox,
                                                    const std::string& message_id,
                                                    const std::string& attachment_id) {
  return imap::fetch_attachment(*this, mailbox, message_id, attachment_id);
}
Result<std::optional<engine::IdRenames>> ImapBackend::apply_op(const store::Mailbox& mailbox,
                                                               const model::Op& op,
                                                               store::Store& store) {
  SendOptions send;
  send.smtp = options_.connect;
  send.ews_client = [this](const std::string& url, const std::string& user,
                           const std::string& password) {
    return ews().client_for_mailbox(url, user, password);
  };
  send.ews_send_mime = [this](const EwsClient& client, const std::string& mime) {
    return ews().send_mime(client, mime);
  };
  return apply_change(*this, mailbox, op, store, send);
}

Result<std::optional<std::vector<model::CalEvent>>> ImapBackend::list_events(
    const store::Mailbox& mailbox, int64_t from, int64_t to) {
  auto client = ews_for_mailbox(mailbox, nullptr);
  if (!client) return std::optional<std::vector<model::CalEvent>>{};
  TV_ASSIGN(auto events, ews().find_events(*client, mailbox.id, from, to));
  return std::optional(std::move(events));
}

Result<std::optional<std::vector<model::Contact>>> ImapBackend::list_contacts(
    const store::Mailbox& mailbox, store::Store& store) {
  auto client = ews_for_mailbox(mailbox, &store);
  if (!client) return std::optional<std::vector<model::Contact>>{};
  TV_ASSIGN(auto contacts, ews().find_contacts(*client, mailbox.id));
  return std::optional(std::move(contacts));
}

Result<std::optional<std::vector<model::Task>>> ImapBackend::list_tasks(
    const store::Mailbox& mailbox, store::Store& store) {
  auto client = ews_for_mailbox(mailbox, &store);
  if (!client) return std::optional<std::vector<model::Task>>{};
  TV_ASSIGN(auto tasks, ews().find_tasks(*client, mailbox.id));
  return std::optional(std::move(tasks));
}

Result<std::optional<std::vector<model::Contact>>> ImapBackend::list_directory(
    const store::Mailbox& mailbox, store::Store& store) {
  auto account = account_for(store, mailbox.address);
  if (!account || account->provider != "vintrelay" || !account->shared_of.empty() ||
      account->ews_url.empty())
    return std::optional<std::vector<model::Contact>>{};
  TV_ASSIGN(auto context, account_context(mailbox, &store));
  TV_ASSIGN(auto book, ews().fetch_address_book(context.account.ews_url, context.account.username,
                                                context.password, mailbox.id, mailbox.address));
  return std::optional(std::move(book));
}

Result<std::vector<engine::ServerRuleJson>> ImapBackend::list_server_rules(
    const store::Mailbox& mailbox, store::Store& store) {
  return list_vnr_rules(*this, mailbox, store);
}
Result<std::string> ImapBackend::save_server_rule(const store::Mailbox& mailbox,
                                                  const std::optional<std::string>& existing_id,
                                                  const engine::ServerRuleJson& rule,
                                                  store::Store& store) {
  return save_vnr_rule(*this, mailbox, store, existing_id, rule);
}
Status ImapBackend::delete_server_rule(const store::Mailbox& mailbox, const std::string& rule_id,
                                       store::Store& store) {
  return delete_vnr_rule(*this, mailbox, store, rule_id);
}
Result<std::vector<std::pair<std::string, std::string>>> ImapBackend::raw_headers(
    const store::Mailbox& mailbox, const std::string& message_id, store::Store& store) {
  return imap::raw_headers(*this, mailbox, message_id, store);
}
Result<engine::UnsubscribeHeaders> ImapBackend::unsubscribe_headers(const store::Mailbox&,
                                                                    const std::string&) {
  return engine::UnsubscribeHeaders{};
}
Status ImapBackend::create_folder(const store::Mailbox& mailbox,
                                  const std::optional<std::string>& parent_id,
                                  const std::string& name, store::Store& store) {
  return imap::create_folder(*this, mailbox, parent_id, name, store);
}
Status ImapBackend::rename_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                  const std::string& name, store::Store& store) {
  return imap::rename_folder(*this, mailbox, folder_id, name, store);
}
Status ImapBackend::delete_folder(const store::Mailbox& mailbox, const std::string& folder_id,
                                  store::Store& store) {
  return imap::delete_folder(*this, mailbox, folder_id, store);
}
Result<std::optional<std::vector<engine::MasterCategory>>> ImapBackend::list_categories(
    const store::Mailbox&, store::Store&) {
  return std::optional<std::vector<engine::MasterCategory>>{};
}
Result<std::string> ImapBackend::create_category(const store::Mailbox&, const std::string&,
                                                 const std::string&, store::Store&) {
  return no_tags();
}
Status ImapBackend::update_category(const store::Mailbox&, const std::string&, const std::string&,
                                    store::Store&) {
  return no_tags();
}
Status ImapBackend::delete_category(const store::Mailbox&, const std::string&, store::Store&) {
  return no_tags();
}

}  // namespace imap
