// The fixed list of tools an agent is offered, with argument schemas and
// behaviour hints. It depends on nothing: every tool is listed on every call,
// whatever the send permission says; the tools themselves refuse.
#include "mcp/tools.hpp"

namespace mcp {

namespace {

Json prop(std::string_view type) {
  Json p = Json::object();
  p["type"] = type;
  return p;
}

Json described(std::string_view type, std::string_view description) {
  Json p = prop(type);
  p["description"] = description;
  return p;
}

Json array_of(std::string_view item_type) {
  Json p = prop("array");
  Json items = Json::object();
  items["type"] = item_type;
  p["items"] = std::move(items);
  return p;
}

Json one_of(std::initializer_list<const char*> values) {
  Json p = prop("string");
  p["enum"] = Json::array();
  for (const char* v : values) p["enum"].push_back(v);
  return p;
}

// A limit that isn't given is left out rather than written as null: bounded(0, std::nullopt) gives
// {"type":"integer","minimum":0}. Nothing here enforces the range on a call; it is only stated in
// the schema.
Json bounded(std::optional<int64_t> minimum, std::optional<int64_t> maximum) {
  Json p = prop("integer");
  if (minimum) p["minimum"] = *minimum;
  if (maximum) p["maximum"] = *maximum;
  return p;
}

// Shared by the tools that change messages by id. Neither a minimum length nor uniqueness is set,
// so an empty list and repeated ids satisfy the schema.
Json ids_schema() {
  Json p = array_of("string");
  p["description"] = "Message ids from list/search results";
  return p;
}

// The one argument set of draft_email and send_email, so the same members work for both and a
// change here reaches both. The defaults are told in the descriptions alone, as no "default"
// member is set. Both tools list nothing as required, since a reply may leave out its recipients
// and subject; a new mail without a recipient therefore also passes the schema.
Json mail_arguments() {
  Json p = Json::object();
  Json to = array_of("string");
  to["description"] =
      "Recipients: \"Name <someone@example.com>\" or bare addresses. For replies, defaults to the "
      "original sender (and everyone, for reply_all).";
  p["to"] = std::move(to);
  p["cc"] = array_of("string");
  p["bcc"] = array_of("string");
  p["subject"] = described("string", "Defaults to RE:/FW: + original subject for replies");
  p["body"] = described("string", "Plain-text body");
  p["from_mailbox_id"] = described("integer",
                                   "Send as this mailbox (e.g. a shared mailbox). Defaults to the "
                                   "original message's mailbox for "
                                   "replies, else the user's own.");
  p["reply_to_message_id"] = prop("string");
  p["reply_kind"] = one_of({"reply", "reply_all", "forward"});
  p["importance"] = one_of({"normal", "high"});
  return p;
}

constexpr const char* kDateHelp = "YYYY-MM-DD or RFC 3339";

}  // namespace

// Builds one entry of the tool list: name, title and description, the argument schema and the
// behaviour hints. properties maps argument names to their schemas, and required must name members
// of it; the names aren't compared here, so a misspelt one would ask callers for an argument that
// additionalProperties then forbids.
Json input_schema(std::string_view name, std::string_view title, std::string_view description,
                  Json properties, const std::vector<std::string>& required, bool read_only,
                  bool destructive) {
  Json entry = Json::object();
  entry["name"] = name;
  entry["title"] = title;
  entry["description"] = description;
  Json schema = Json::object();
  schema["type"] = "object";
  // Anything but an object, null included, gives an empty one, so a tool without arguments still
  // has a "properties" member.
  schema["properties"] = properties.is_object() ? std::move(properties) : Json::object();
  schema["required"] = Json::array();
  for (const auto& r : required) schema["required"].push_back(r);
  // Makes a misspelt argument invalid under the schema rather than an extra that validation lets
  // through.
  schema["additionalProperties"] = false;
  entry["inputSchema"] = std::move(schema);
  Json hints = Json::object();
  hints["title"] = title;
  hints["readOnlyHint"] = read_only;
  hints["destructiveHint"] = destructive;
  // This hint and openWorldHint follow from read_only alone: get_status, passed as true, is marked
  // idempotent and not open-world, while mark_read, passed as false, gets the opposite of both.
  hints["idempotentHint"] = read_only;
  hints["openWorldHint"] = !read_only;
  entry["annotations"] = std::move(hints);
  return entry;
}

// Builds the list anew on every call, in the order of the add calls, and keeps nothing between
// calls, so a new tool needs just one more add here.
std::vector<Json> tool_list() {
  // This and ids are const, so each use below copies them and one tool's schema can't change
  // another's.
  const Json none = Json::object();
  const Json ids = ids_schema();
  std::vector<Json> tools;
  // destructive defaults to false, so read-only tools and plain changes leave it out, and a tool
  // that needs the hint must pass true as the last argument, after read_only's false.
  auto add = [&](std::string_view name, std::string_view title, std::string_view description,
                 Json properties, std::vector<std::string> required, bool read_only,
                 bool destructive = false) {
    tools.push_back(input_schema(name, title, description, std::move(properties), required,
                                 read_only, destructive));
  };

  add("get_status", "Client status",
      "Whether the app/background service are running, sync health per mailbox, queued changes, "
      "and "
      "whether agents may send mail.",
      none, {}, true);
  add("list_mailboxes", "List mailboxes",
      "The user's own mailbox and every shared/delegate mailbox, with inbox ids and unread counts.",
      none, {}, true);
  // A braced list whose items are all pairs starting with a string becomes a JSON object, here
  // argument name to schema; with one item of another shape it would become an array, which
  // input_schema replaces with an empty object.
  add("list_folders", "List folders",
      "Folders (with ids, unread and total counts) for one or all mailboxes.",
      Json{{"mailbox_id", prop("integer")}}, {}, true);
  // No argument is required because the folder can be named in several ways; how they go together
  // is told in the description, not in the schema.
  add("list_messages", "List messages",
      "Newest-first messages in a folder. Pass folder_id, or folder (well-known: inbox, sentitems, "
      "drafts, deleteditems, archive, junkemail) with an optional mailbox_id; without mailbox_id "
      "the "
      "well-known folder is combined across all mailboxes.",
      Json{{"folder_id", prop("string")},
           {"smart_folder_id", prop("string")},
           {"folder", prop("string")},
           {"mailbox_id", prop("integer")},
           {"unread_only", prop("boolean")},
           {"flagged", described("boolean", "Only flagged mail, all mailboxes")},
           {"limit", bounded(1, 200)},
           {"offset", bounded(0, std::nullopt)}},
      {}, true);
  // The query syntax is spelled out again in create_smart_folder, and create_rule refers to it, so
  // a change to the language has to be carried through these texts.
  add("search_messages", "Search mail",
      "Full-text search of the local cache across every mailbox (instant). Same query language as "
      "smart folders: from:, to:, cc:, subject:, body:, has:attachment, is:unread|read|flagged|"
      "important, category:, newer_than:7d, older_than:, after:/before:, mailbox:, folder:, OR, "
      "-term, ( ) and quoted phrases; words match by prefix.",
      Json{{"query", prop("string")},
           {"mailbox_id", prop("integer")},
           {"folder_id", prop("string")},
           {"limit", bounded(1, 200)}},
      {"query"}, true);
  add("get_message", "Read a message",
      "Full message: headers, body as Markdown (tables kept as Markdown tables), detected "
      "codes/references/phone numbers/IPs, and attachment names. Quoted reply history is omitted "
      "unless include_quoted is true.",
      Json{{"id", prop("string")},
           {"include_quoted", prop("boolean")},
           {"max_chars", bounded(500, std::nullopt)}},
      {"id"}, true);
  add("get_thread", "Read a conversation",
      "Every cached message in the same conversation as message_id, newest first.",
      Json{{"message_id", prop("string")}}, {"message_id"}, true);
  // Only ids is required: leaving read out means marking as read. In flag_messages the status has
  // no such default and must be given.
  add("mark_read", "Mark read/unread", "Mark messages read (default) or unread.",
      Json{{"ids", ids}, {"read", prop("boolean")}}, {"ids"}, false);
  add("flag_messages", "Flag messages", "Set follow-up flag: flagged, complete, or none.",
      Json{{"ids", ids}, {"status", one_of({"flagged", "complete", "none"})}}, {"ids", "status"},
      false);
  add("categorize_messages", "Categorize",
      "Replace the categories on messages (empty list clears them). Outlook colour categories are "
      "named like \"Red category\".",
      Json{{"ids", ids}, {"categories", array_of("string")}}, {"ids", "categories"}, false);
  add("move_messages", "Move messages",
      "Move messages to a folder in the same mailbox (folder ids from list_folders).",
      Json{{"ids", ids}, {"folder_id", prop("string")}}, {"ids", "folder_id"}, false);
  add("archive_messages", "Archive", "Move messages to each mailbox's Archive folder.",
      Json{{"ids", ids}}, {"ids"}, false);
  // Marked destructive even though the mail can be recovered, so a host that asks before such
  // tools can ask here too.
  add("delete_messages", "Delete",
      "Move messages to Deleted Items (recoverable). Never permanently deletes.",
      Json{{"ids", ids}}, {"ids"}, false, true);
  add("draft_email", "Draft an email",
      "Open a pre-filled compose window in Tamsivane for the user to review and send (launches the "
      "app if needed). Use this for new mail, replies (reply_to_message_id) and forwards.",
      mail_arguments(), {}, false);
  // Takes the same arguments as draft_email and differs in the hint: this one is destructive,
  // since the user doesn't look at the mail before it goes.
  add("send_email", "Send an email",
      "Send immediately without user review. Only works if the user enabled \"Let AI agents send "
      "mail\"; otherwise use draft_email.",
      mail_arguments(), {}, false, true);
  add("list_events", "List calendar events",
      "Events across every mailbox's calendar (shared calendars included). Defaults to the next 7 "
      "days from today.",
      Json{{"start", described("string", kDateHelp)},
           {"end", prop("string")},
           {"mailbox_id", prop("integer")}},
      {}, true);
  add("respond_to_event", "Respond to a meeting",
      "Accept, tentatively accept or decline. Sends a response to the organizer, so it requires "
      "the "
      "user's send permission.",
      Json{{"id", prop("string")},
           {"response", one_of({"accept", "tentative", "decline"})},
           {"comment", prop("string")}},
      {"id", "response"}, false, true);
  add("search_contacts", "Search contacts",
      "Find people by name or address in contacts and recent correspondents.",
      Json{{"query", prop("string")}, {"limit", prop("integer")}}, {"query"}, true);
  add("list_tasks", "List tasks", "To Do tasks (open ones unless include_completed).",
      Json{{"include_completed", prop("boolean")}}, {}, true);
  add("create_task", "Create a task", "Add a To Do task.",
      Json{{"title", prop("string")},
           {"due", described("string", kDateHelp)},
           {"notes", prop("string")},
           {"importance", one_of({"normal", "high"})}},
      {"title"}, false);
  add("complete_task", "Complete a task", "Mark a task complete (or not, with completed=false).",
      Json{{"id", prop("string")}, {"completed", prop("boolean")}}, {"id"}, false);
  add("list_smart_folders", "List smart folders",
      "Saved searches (smart folders) with unread/total counts, plus the query syntax they use.",
      none, {}, true);
  add("create_smart_folder", "Create a smart folder",
      "Save a query as a smart folder visible in the app. Query syntax: from:, to:, cc:, subject:, "
      "body:, has:attachment, is:unread|read|flagged|important, category:, newer_than:7d, "
      "older_than:, after:/before:YYYY-MM-DD, mailbox:, folder:, OR, -term, ( ).",
      Json{{"name", prop("string")}, {"query", prop("string")}}, {"name", "query"}, false);
  add("list_rules", "List rules", "Mail rules: conditions (query), actions, hit counts.", none, {},
      true);
  // The limit of one among move_to_folder_id, archive and delete stands in the text alone; a call
  // with two of them still fits the schema. mailbox_ids takes integers, while folder ids are
  // strings.
  add("create_rule", "Create a rule",
      "Add a rule that acts on new Inbox mail matching `query` (same syntax as smart folders). "
      "Choose at most one of move_to_folder_id / archive / delete. Forwarding rules require the "
      "user's send permission.",
      Json{{"name", prop("string")},
           {"query", prop("string")},
           {"mailbox_ids", array_of("integer")},
           {"move_to_folder_id", prop("string")},
           {"archive", prop("boolean")},
           {"delete", prop("boolean")},
           {"mark_read", prop("boolean")},
           {"flag", prop("boolean")},
           {"category", prop("string")},
           {"forward_to", prop("string")},
           {"mute", described("boolean", "No new-mail notification")},
           {"stop_processing", prop("boolean")}},
      {"query"}, false);
  // Not read-only, as it changes what the app shows; a call with neither id still fits the schema.
  add("open_in_app", "Show in Tamsivane",
      "Bring Tamsivane to the front showing a message (as a tab) or a folder. Launches the app if "
      "needed.",
      Json{{"message_id", prop("string")}, {"folder_id", prop("string")}}, {}, false);
  return tools;
}

}  // namespace mcp
