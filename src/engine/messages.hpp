// The whole vocabulary between the engine's workers and their owner (the
// window, the background service or the self-test): requests to the sync
// worker, requests to the fast worker, and the notices every worker sends
// back. Each is a small struct; the owner never shares state with a worker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/backend.hpp"
#include "model/message.hpp"
#include "store/records.hpp"

namespace engine {

// Requests to "tamsivane-sync".
struct SyncCommand {
  struct SyncAll {};
  struct SyncMailbox {
    int64_t mailbox_id = 0;
  };
  struct SyncFolder {
    std::string folder_id;  // the folder's server id
  };
  // Drops the mailbox's cached mail and fetches it again.
  struct RebuildMailbox {
    int64_t mailbox_id = 0;
  };
  // Another Microsoft 365 mailbox the user may open.
  struct AddMailbox {
    std::string address;
    int32_t cache_months = 0;
    store::MailboxKind kind = store::MailboxKind::Shared;
  };
  // A shared mailbox reached through an IMAP-kind (e.g. Vintrelay) account.
  struct AddImapSharedMailbox {
    std::string owner;
    std::string address;
    std::string display_name;  // may be empty
    int32_t cache_months = 0;
  };
  struct SignIn {
    bool device_code = false;
    bool consent = false;
  };
  struct CancelSignIn {};
  struct Stop {};

  using Variant = std::variant<SyncAll, SyncMailbox, SyncFolder, RebuildMailbox, AddMailbox,
                               AddImapSharedMailbox, SignIn, CancelSignIn, Stop>;
  Variant value;
};

// A folder change the user asked for on the server.
struct FolderChange {
  struct Create {
    std::string name;
    std::optional<std::string> parent_id;  // none: top level
    int64_t mailbox_id = 0;
  };
  struct Rename {
    std::string folder_id;
    std::string name;
  };
  struct Delete {
    std::string folder_id;
  };
  using Variant = std::variant<Create, Rename, Delete>;
  Variant value;
};

// What a tag change asks of the server before tags are reconciled.
struct CategoryChange {
  struct Refresh {};
  struct SetColor {
    std::string id;  // the category id (the tag's id)
    int32_t color = -1;
  };
  struct Delete {
    std::string id;
  };
  using Variant = std::variant<Refresh, SetColor, Delete>;
  Variant value;
};

// Requests to "tamsivane-fast".
struct FastCommand {
  struct FetchBody {
    std::string message_id;
  };
  // Downloads the bodies not yet cached, giving way to any other request.
  struct PrefetchBodies {
    std::vector<std::string> message_ids;
  };
  struct ReplayQueue {};
  struct SaveAttachment {
    std::string message_id;
    model::Attachment attachment;
    bool open = false;
  };
  struct LoadAttachment {
    std::string message_id;
    model::Attachment attachment;
    std::string key;  // "cid:" + message id + ":" + attachment id
  };
  struct RefreshServerRules {};
  // Empty: every local rule marked for the server.
  struct PushRules {
    std::vector<std::string> rule_ids;
  };
  struct DeleteServerRule {
    std::string rule_id;  // the server's id
    int64_t mailbox_id = 0;
  };
  struct FolderAction {
    FolderChange change;
  };
  struct SyncCategories {
    CategoryChange change;
  };
  struct Unsubscribe {
    std::string message_id;
    std::optional<std::string> body_link;  // an unsubscribe link found in the body
  };
  struct EnsureSnoozedFolder {
    int64_t mailbox_id = 0;
  };
  // An edited server rule, already in the server's form.
  struct SaveServerRule {
    std::string rule_id;
    ServerRuleJson rule;
    int64_t mailbox_id = 0;
  };
  struct Stop {};

  using Variant =
      std::variant<FetchBody, PrefetchBodies, ReplayQueue, SaveAttachment, LoadAttachment,
                   RefreshServerRules, PushRules, DeleteServerRule, FolderAction, SyncCategories,
                   Unsubscribe, EnsureSnoozedFolder, SaveServerRule, Stop>;
  Variant value;
};

// How an unsubscribe request ended; the code is what the window switches on.
struct UnsubscribeOutcome {
  enum class Kind : int8_t { Failed = -1, Accepted = 0, RequestSent = 1, WebPage = 2 };
  Kind kind = Kind::Failed;
  // Failed: the error; Accepted: the host; RequestSent: the mailto address;
  // WebPage: the address to open.
  std::string text;
};

// Notices from the workers to their owner.
struct EngineEvent {
  struct Status {
    std::string text;
  };
  struct MailboxBusy {
    int64_t mailbox_id = 0;
    bool busy = false;
  };
  struct FoldersChanged {};
  struct MessagesChanged {
    // Only bodies were stored, leaving every row as it showed: what a search
    // of their text finds may differ, a folder's list doesn't.
    bool bodies_only = false;
  };
  struct BodyReady {
    std::string message_id;
  };
  struct BodyFailed {
    std::string message_id;
    std::string error;
  };
  struct EventsChanged {};
  struct ContactsChanged {};
  struct TasksChanged {};
  struct PendingChanged {};
  struct OpFailed {
    std::string text;
  };
  struct NewMessages {
    std::string mailbox;  // display name
    std::string subject;
    std::string sender;
    size_t count = 0;
  };
  struct DeviceCode {
    std::string user_code;
    std::string verification_uri;
  };
  struct SignedIn {};
  struct SignInFailed {
    std::string error;
  };
  struct SignInBrowserOpened {
    std::string url;
  };
  struct AdminConsentNeeded {
    std::string consent_url;
    std::string error;
  };
  struct MailboxAdded {
    int64_t mailbox_id = 0;
  };
  struct MailboxAddFailed {
    std::string error;
  };
  struct AttachmentSaved {
    std::string path;
  };
  struct AttachmentLoaded {
    std::string key;
    std::shared_ptr<const Bytes> data;  // null when the fetch failed
  };
  // Exactly one of rules and error is meaningful: error set means failure.
  struct ServerRules {
    int64_t mailbox_id = 0;
    std::vector<ServerRuleJson> rules;
    std::optional<std::string> error;
  };
  struct Notice {
    bool error = false;
    std::string text;
  };
  struct TagsChanged {};
  struct SettingsSynced {
    std::vector<std::string> families;
  };
  struct UnsubscribeResult {
    UnsubscribeOutcome outcome;
  };
  struct RemindersDue {
    std::string subject;
    std::string sender;
    size_t count = 0;
  };
  struct ScheduledSent {
    std::string subject;
  };
  // folder_id on success, error otherwise.
  struct SnoozedFolderReady {
    int64_t mailbox_id = 0;
    std::optional<std::string> folder_id;
    std::optional<std::string> error;
  };
  struct ServerRuleFailed {
    std::string error;
  };
  struct Error {
    std::string text;
  };

  using Variant = std::variant<
      Status, MailboxBusy, FoldersChanged, MessagesChanged, BodyReady, BodyFailed, EventsChanged,
      ContactsChanged, TasksChanged, PendingChanged, OpFailed, NewMessages, DeviceCode, SignedIn,
      SignInFailed, SignInBrowserOpened, AdminConsentNeeded, MailboxAdded, MailboxAddFailed,
      AttachmentSaved, AttachmentLoaded, ServerRules, Notice, TagsChanged, SettingsSynced,
      UnsubscribeResult, RemindersDue, ScheduledSent, SnoozedFolderReady, ServerRuleFailed, Error>;
  Variant value;
};

}  // namespace engine
