// The read-only mail tools: status, mailboxes, folders, message lists and
// searches, one message with its body, and a conversation.
#include "mcp/tools.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/smart_folders.hpp"
#include "ui/doc/html.hpp"
#include "ui/doc/quick_copy.hpp"
#include "ui/doc/text.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

// Primary has no case of its own: it and any kind added later come out as "primary" until given
// one.
std::string kind_name(store::MailboxKind k) {
  switch (k) {
    case store::MailboxKind::Shared:
      return "shared";
    case store::MailboxKind::Delegate:
      return "delegate";
    case store::MailboxKind::Imap:
      return "imap";
    default:
      return "primary";
  }
}

// Null keeps an absent value apart from a text that is present but empty.
Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json mailbox_status(const store::Mailbox& mb) {
  Json o = Json::object();
  o["address"] = mb.address;
  o["enabled"] = mb.enabled;
  o["error"] = optional_text(mb.last_error);
  o["id"] = mb.id;
  o["kind"] = kind_name(mb.kind);
  o["last_sync"] = mb.last_sync ? Json(local_rfc3339(*mb.last_sync)) : Json(nullptr);
  o["name"] = mb.display_name;
  return o;
}

// The inbox fields are extras: if a lookup fails or finds nothing, they stay null and the mailbox
// is still listed. Setting them to null first means the keys are present either way.
Json mailbox_entry(const McpServer& server, const store::Mailbox& mb) {
  Json o = Json::object();
  o["address"] = mb.address;
  o["id"] = mb.id;
  o["kind"] = kind_name(mb.kind);
  o["name"] = mb.display_name;
  o["inbox_folder_id"] = nullptr;
  o["inbox_unread"] = nullptr;
  auto inbox = store::folder_by_well_known(server.store, mb.id, "inbox");
  // Two layers to check: ok() says the lookup worked, the inner optional whether an inbox exists.
  // The same holds for the folder below.
  if (inbox.ok() && *inbox) {
    auto folder = store::get_folder(server.store, **inbox);
    if (folder.ok() && *folder) {
      o["inbox_folder_id"] = (*folder)->id;
      o["inbox_unread"] = (*folder)->unread;
    }
  }
  return o;
}

// The first max_chars characters (Unicode scalar values) of text, and
// whether anything was cut.
bool cut_to_chars(std::string& text, int64_t max_chars) {
  size_t pos = 0;
  int64_t count = 0;
  while (pos < text.size() && count < max_chars) {
    util::next_code_point(text, pos);
    ++count;
  }
  // The end was reached, so nothing is cut, even when the text has exactly max_chars characters.
  if (pos >= text.size()) return false;
  text.resize(pos);
  return true;
}

// If building the document throws, the body's plain text is used instead, so a message whose
// markup can't be processed can still be read.
ui::doc::Document body_document(const store::MessageBody& body) {
  try {
    return body.is_html ? ui::doc::from_html(body.content) : ui::doc::from_text(body.content);
  } catch (...) {
    return ui::doc::from_text(body.text);
  }
}

// Asks the window, else the background service, to fetch the full body;
// whether one of them took the request.
bool request_body(const McpServer& server, const std::string& id) {
  // The first endpoint that accepts ends the loop, so the two don't both get the request. A failed
  // path or delivery moves on to the next. True means the request was handed over, not that the
  // body has arrived.
  for (const char* endpoint : {kAppEndpoint, kServiceEndpoint}) {
    auto path = endpoint_path(server.data_dir.string(), endpoint);
    if (path.ok() && deliver(*path, control::FetchBody{id}).ok()) return true;
  }
  return false;
}

// Turns "not stored" into an error, so callers deal with a message or a failure and no empty
// optional in between.
Result<store::Message> find_message(const McpServer& server, const std::string& id) {
  TV_ASSIGN(auto found, store::get_message(server.store, id));
  if (!found) return Error("no message " + excerpt(id));
  return *found;
}

}  // namespace

Result<Json> tool_get_status(McpServer& s, const Json&) {
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(s.store));
  Json list = Json::array();
  for (const auto& mb : mailboxes) list.push_back(mailbox_status(mb));
  Json o = Json::object();
  o["agents_may_send"] = agents_may_send(s);
  o["app_running"] = send_to_app(s.data_dir.string());
  o["mailboxes"] = std::move(list);
  o["queued_changes"] = store::count_pending_ops(s.store);
  o["service_running"] = send_to_service(s.data_dir.string());
  return o;
}

Result<Json> tool_list_mailboxes(McpServer& s, const Json&) {
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(s.store));
  Json list = Json::array();
  for (const auto& mb : mailboxes) list.push_back(mailbox_entry(s, mb));
  Json o = Json::object();
  o["mailboxes"] = std::move(list);
  return o;
}

Result<Json> tool_list_folders(McpServer& s, const Json& args) {
  auto only = int_arg(args, "mailbox_id");
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(s.store));
  Json list = Json::array();
  for (const auto& mb : mailboxes) {
    // An id that matches no mailbox gives an empty list, not an error.
    if (only && mb.id != *only) continue;
    // Unlike the inbox lookup in mailbox_entry, a failure here ends the call, so a partial folder
    // list isn't passed off as complete.
    TV_ASSIGN(auto folders, store::folders_of_mailbox(s.store, mb.id));
    for (const auto& f : folders) {
      Json o = Json::object();
      o["id"] = f.id;
      o["mailbox"] = mb.display_name;
      o["mailbox_id"] = mb.id;
      o["name"] = f.name;
      // The list is flat; the depth is what tells the caller how folders nest.
      o["path_depth"] = f.nest_level;
      o["total"] = f.total;
      o["unread"] = f.unread;
      o["well_known"] = optional_text(f.well_known);
      list.push_back(std::move(o));
    }
  }
  Json o = Json::object();
  o["folders"] = std::move(list);
  return o;
}

Result<Json> tool_list_messages(McpServer& s, const Json& args) {
  int64_t limit = clamped_count(args, "limit", 25, 1, 200);
  int64_t offset = clamped_count(args, "offset", 0, 0, 10000);
  bool unread_only = bool_arg(args, "unread_only").value_or(false);

  // One source is chosen, in this order: smart folder, folder id, flagged, a named folder in one
  // mailbox, and last a named folder across mailboxes. Arguments further down the order are not
  // read once one has matched.
  model::ListSource source;
  if (auto sf_id = string_arg(args, "smart_folder_id")) {
    auto folders = store::load_smart_folders(s.store);
    // Points into the local folders list, so the query is copied into the source before that list
    // goes away.
    const store::SmartFolder* found = nullptr;
    for (const auto& f : folders)
      if (f.id == *sf_id) {
        found = &f;
        break;
      }
    if (!found) return Error("no smart folder " + excerpt(*sf_id) + "; use list_smart_folders");
    source.value = model::ListSource::Query{found->query};
  } else if (auto folder_id = string_arg(args, "folder_id")) {
    source.value = model::ListSource::Folder{*folder_id};
  } else {
    std::string name = string_arg(args, "folder").value_or("inbox");
    if (bool_arg(args, "flagged").value_or(false)) {
      source.value = model::ListSource::Flagged{};
    } else if (auto mailbox = int_arg(args, "mailbox_id")) {
      // Within one mailbox the name must be turned into a folder id, and a missing folder is an
      // error; the unified source below takes the name itself.
      TV_ASSIGN(auto folder, store::folder_by_well_known(s.store, *mailbox, name));
      if (!folder) return Error("that mailbox has no " + excerpt(name) + " folder");
      source.value = model::ListSource::Folder{*folder};
    } else {
      source.value = model::ListSource::Unified{name};
    }
  }
  // The query has no offset, so it fetches the skipped rows too, and one beyond the page that can
  // show whether more follow. Limit 25 at offset 50 asks for 76 rows. The clamps above keep this
  // to 10201 at most.
  TV_ASSIGN(auto rows, store::list_messages(s.store, source, unread_only, limit + offset + 1));
  return message_page(s, rows, offset, limit);
}

Result<Json> tool_search_messages(McpServer& s, const Json& args) {
  auto query = string_arg(args, "query");
  if (!query || util::trim_white_space(*query).empty()) return Error("query is required");
  TV_TRY(check_length(*query, "query", kMaxQueryChars));
  int64_t limit = clamped_count(args, "limit", 25, 1, 200);
  model::ListSource::Search search{*query, int_arg(args, "mailbox_id"),
                                   string_arg(args, "folder_id")};
  // Again one row more than the page holds; there is no offset here.
  TV_ASSIGN(auto rows, store::list_messages(s.store, model::ListSource{search}, false, limit + 1));
  return message_page(s, rows, 0, limit);
}

Result<Json> tool_get_message(McpServer& s, const Json& args) {
  auto id = string_arg(args, "id");
  if (!id) return Error("id is required");
  TV_ASSIGN(auto message, find_message(s, *id));
  int64_t max_chars = clamped_count(args, "max_chars", 20000, 500, 200000);
  bool include_quoted = bool_arg(args, "include_quoted").value_or(false);

  Json view = message_summary(message, folder_names(s.store), mailbox_names(s.store));
  auto body = store::get_body(s.store, *id);
  // A failed read and a body not yet cached are treated alike: the preview is returned as a
  // success, with a note. This view lacks the attachments, detected and truncated keys that the
  // full one has.
  if (!body.ok() || !*body) {
    bool asked = request_body(s, *id);
    view["body_markdown"] = message.preview;
    view["note"] =
        asked ? "Only the preview is cached; Tamsivane is downloading the full body now. Ask for "
                "the message again in a moment."
              : "Only the preview is cached and neither the app nor the background service is "
                "running to download the full body.";
    return view;
  }
  // Refers into body, which must stay alive and unchanged until the attachments have been copied
  // out.
  const store::MessageBody& cached = **body;
  ui::doc::Document doc = body_document(cached);
  std::string markdown = message_markdown(doc.blocks);
  // Reported whether or not the history is included, so a caller who left it out learns that there
  // is some to ask for.
  bool has_history = !doc.history.empty();
  if (include_quoted && has_history)
    markdown += "\n\n---\n" + doc.summary + "\n\n" + message_markdown(doc.history);
  // Cuts after the history is joined on, so max_chars bounds both together. The marker is added
  // afterwards and comes on top: a limit of 20000 can return 20013 characters.
  bool truncated = cut_to_chars(markdown, max_chars);
  if (truncated) markdown += "\n\u2026[truncated]";

  // Searches the document rather than the cut markdown, so what lies beyond max_chars can still be
  // detected.
  Json detected = quick_copy_json(ui::doc::find_quick_copies(doc));
  Json attachments = Json::array();
  for (const auto& a : cached.attachments) {
    // Parts shown within the body are left out of the attachment list.
    if (a.inline_) continue;
    Json o = Json::object();
    o["name"] = a.name;
    o["size"] = a.size;
    o["type"] = a.content_type;
    attachments.push_back(std::move(o));
  }
  view["attachments"] = std::move(attachments);
  view["body_markdown"] = std::move(markdown);
  view["detected"] = std::move(detected);
  view["has_quoted_history"] = has_history;
  view["truncated"] = truncated;
  return view;
}

Result<Json> tool_get_thread(McpServer& s, const Json& args) {
  auto id = string_arg(args, "message_id");
  if (!id) return Error("message_id is required");
  TV_ASSIGN(auto message, find_message(s, *id));
  // Without a conversation id there is nothing to group by, so the message is returned as a thread
  // of one, in the same page form.
  if (message.conversation_id.empty()) return message_page(s, {message}, 0, 100);
  TV_ASSIGN(auto rows, store::conversation_messages(s.store, message.conversation_id, 100));
  return message_page(s, rows, 0, 100);
}

}  // namespace mcp
