// Records of the local cache: one struct per kind of row the store hands out.
// Plain values; the column mapping lives next to the statements that read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/message.hpp"

namespace store {

// Stored as text in mailboxes.kind; see mailbox_kind_text / mailbox_kind_from_text.
enum class MailboxKind { Primary, Shared, Delegate, Imap };

struct Mailbox {
  int64_t id = 0;
  std::string address;
  std::string display_name;
  MailboxKind kind = MailboxKind::Primary;
  bool enabled = true;
  int32_t cache_months = 12;  // 0 or less keeps everything
  int32_t sort_order = 0;
  std::optional<int64_t> last_sync;
  std::optional<std::string> last_error;
  bool in_unified = true;
};

struct Folder {
  std::string id;
  int64_t mailbox_id = 0;
  std::optional<std::string> parent_id;
  std::string name;
  std::optional<std::string> well_known;
  int64_t unread = 0;
  int64_t total = 0;
  std::optional<std::string> delta;  // sync token; for IMAP the folder State JSON
  int32_t nest_level = 0;            // only set by folders_of_mailbox
};

// One cached header; fields in the column order of MESSAGE_COLUMNS.
struct Message {
  std::string id;
  int64_t mailbox_id = 0;
  std::string folder_id;
  std::string conversation_id;
  std::string subject;
  std::string from_name;
  std::string from_addr;
  std::vector<model::Recipient> to;
  std::vector<model::Recipient> cc;
  int64_t received = 0;
  std::string preview;
  bool is_read = false;
  model::FlagStatus flag = model::FlagStatus::None;
  model::Importance importance = model::Importance::Normal;
  bool has_attachments = false;
  std::vector<std::string> categories;
  bool is_draft = false;
  // What its List-Unsubscribe header fields offered when it was synced: a
  // usable way to leave the list, and one-click leaving (RFC 8058). The
  // reading pane's mailing-list bar shows from them without the body.
  bool list_unsubscribe = false;
  bool one_click_unsubscribe = false;
  // Recipients of To and Cc together that the cache left out (see
  // fit_header): the views say "and N more" for them.
  int64_t more_recipients = 0;
};

struct MessageBody {
  std::string message_id;
  bool is_html = false;
  std::string content;
  std::string text;  // plain text, indexed for search
  std::vector<model::Attachment> attachments;
  // What the message's row shows of this body, as its backend reads it:
  // storing the body sets them on the row, the preview in the index too.
  // Unset keeps the row's own (a server's preview, a body made locally).
  // Not kept in the bodies table.
  std::optional<std::string> preview;
  std::optional<bool> has_attachments;
};

// Brand-logo verdicts kept in the bimi table. The checker that produces them
// sits above the store, so the record lives here.
enum class LogoTrust { SelfAsserted, Certified };

struct BrandLogo {
  std::string domain;  // where the logo record was found
  std::string svg;
  std::string issuer;  // empty without a mark certificate
  LogoTrust trust = LogoTrust::SelfAsserted;
};

// What the bimi cache knows about a sender domain.
struct CachedBrandLogo {
  enum class State { NotCached, NoLogo, Logo };
  State state = State::NotCached;
  std::optional<BrandLogo> logo;  // set for State::Logo
};

struct AiDraft {
  int64_t state = 0;  // 0 waiting, 1 ready, 2 nothing to write, 3 used or dismissed
  std::string text;
};

// A saved search shown in the folder pane.
struct SmartFolder {
  std::string id;  // "sf" + number
  std::string name;
  std::string query;
};

// A named snapshot of the pane layout.
struct View {
  std::string id;  // "v" + number
  std::string name;
  std::string layout;  // the layout text: a JSON array whose first element is the workspace
};

}  // namespace store
