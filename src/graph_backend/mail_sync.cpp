/*
 * Lists the folders of a Microsoft 365 mailbox and brings one folder's messages up to date through
 * Graph's delta query. The folder walk reads the tree page by page, tags the well-known folders by
 * id and drops the hidden ones. The delta pass starts from the folder's stored link or from a
 * fresh address, turns entries into rows and hands them to the caller's callback page by page.
 * Rows are built either new with defaults or by laying an entry over the cached row. The link
 * returned at the end is the start of the next pass.
 */
#include "graph_backend/mail_sync.hpp"

#include <cstdio>
#include <unordered_set>

#include "graph/address.hpp"
#include "graph/mappers.hpp"
#include "graph/time.hpp"
#include "graph_backend/reads.hpp"
#include "store/messages.hpp"

namespace graph {

namespace {

using util::json::Kind;

// Holds no leading question mark, so callers add it and may append further parameters.
// childFolderCount has to stay selected: list_folders reads it to decide whether to ask for
// children.
constexpr std::string_view kFolderQuery =
    "$select=id,displayName,parentFolderId,unreadItemCount,totalItemCount,childFolderCount&$top="
    "250";

// Present and not null.
const Value* present(const Value& v, std::string_view name) {
  const Value* m = json_member(v, name);
  return m && !m->is_null() ? m : nullptr;
}

// An empty array gives an empty list, so an entry that carries one clears the row's recipients,
// while an absent or null member never gets here and keeps them.
std::vector<model::Recipient> recipients_of(const Value& v) {
  std::vector<model::Recipient> out;
  if (v.kind != Kind::Array) return out;
  for (const auto& item : v.items) out.push_back(parse_email_address(item));
  return out;
}

store::Folder folder_from_json(const Value& f, int64_t mailbox_id) {
  store::Folder folder;
  folder.id = json_str(f, "id");
  folder.mailbox_id = mailbox_id;
  // parent_id stays unset rather than becoming an empty string when the server names no parent.
  if (std::string parent = json_str(f, "parentFolderId"); !parent.empty())
    folder.parent_id = std::move(parent);
  folder.name = json_str(f, "displayName");
  folder.unread = json_int(f, "unreadItemCount").value_or(0);
  folder.total = json_int(f, "totalItemCount").value_or(0);
  return folder;
}

// The cached messages of the folder in the pass's range that a pass from the
// start didn't list, added to the removed ids.
util::Status add_unlisted(store::Store& store, const store::Folder& folder,
                          std::optional<int64_t> since,
                          const std::unordered_set<std::string>& listed,
                          std::vector<std::string>& removed) {
  TV_ASSIGN(auto cached, store::message_ids_in_folder(store, folder.id));
  // Ids the page already reported as removed, so that none is reported twice.
  std::unordered_set<std::string> already(removed.begin(), removed.end());
  for (auto& id : cached) {
    if (listed.count(id) || already.count(id)) continue;
    // The query only asked for messages received at or after since, so an older one missing from
    // the answer proves nothing. With since 1000, an unlisted row received at 900 stays, and one
    // received at 1000 is reported.
    if (since) {
      TV_ASSIGN(auto row, store::get_message(store, id));
      if (!row || row->received < *since) continue;
    }
    removed.push_back(std::move(id));
  }
  return {};
}

}  // namespace

// Members are tested one by one because delta entries can be partial. Booleans, importance and
// categories are also tested by kind, so a null or a value of another type leaves the row as it
// was.
void parse_message_header(store::Message& m, const Value& j) {
  if (present(j, "id")) m.id = json_str(j, "id");
  // Overrides the folder id that message_from_json filled in from the folder being read.
  if (const Value* v = json_member(j, "parentFolderId"); v && v->kind == Kind::String)
    m.folder_id = v->text;
  if (present(j, "conversationId")) m.conversation_id = json_str(j, "conversationId");
  if (present(j, "subject")) m.subject = json_str(j, "subject");
  if (const Value* v = present(j, "from")) {
    auto from = parse_email_address(*v);
    m.from_name = std::move(from.name);
    m.from_addr = std::move(from.address);
  }
  if (const Value* v = present(j, "toRecipients")) m.to = recipients_of(*v);
  if (const Value* v = present(j, "ccRecipients")) m.cc = recipients_of(*v);
  if (present(j, "receivedDateTime"))
    m.received = parse_graph_time(json_str(j, "receivedDateTime"));
  if (present(j, "bodyPreview")) m.preview = json_str(j, "bodyPreview");
  if (const Value* v = json_member(j, "isRead"); v && v->kind == Kind::Bool) m.is_read = v->boolean;
  // A flag object sets the state even when its status is unknown or missing: both end as None.
  if (const Value* v = present(j, "flag")) {
    std::string status = json_str(*v, "flagStatus");
    m.flag = status == "complete"  ? model::FlagStatus::Complete
             : status == "flagged" ? model::FlagStatus::Flagged
                                   : model::FlagStatus::None;
  }
  if (const Value* v = json_member(j, "importance"); v && v->kind == Kind::String)
    m.importance = v->text == "high"  ? model::Importance::High
                   : v->text == "low" ? model::Importance::Low
                                      : model::Importance::Normal;
  if (const Value* v = json_member(j, "hasAttachments"); v && v->kind == Kind::Bool)
    m.has_attachments = v->boolean;
  // The list is replaced, not merged: an entry with Red over a row with Blue and Work leaves only
  // Red, and an empty array clears them.
  if (const Value* v = json_member(j, "categories"); v && v->kind == Kind::Array) {
    m.categories.clear();
    for (const auto& c : v->items)
      if (c.kind == Kind::String) m.categories.push_back(c.text);
  }
  if (const Value* v = json_member(j, "isDraft"); v && v->kind == Kind::Bool)
    m.is_draft = v->boolean;
}

store::Message message_from_json(const Value& message, int64_t mailbox_id,
                                 const std::string& folder_id) {
  store::Message m;
  m.mailbox_id = mailbox_id;
  m.folder_id = folder_id;
  // Defaults go in before the JSON is applied, so the entry can override them. Set afterwards,
  // they would wipe out what it said.
  m.is_read = true;
  m.flag = model::FlagStatus::None;
  m.importance = model::Importance::Normal;
  parse_message_header(m, message);
  return m;
}

std::string delta_url(std::string_view base, const store::Folder& folder,
                      std::optional<int64_t> since) {
  std::string url = std::string(kGraphRoot) + std::string(base) + "/mailFolders/" +
                    path_segment(folder.id) +
                    "/messages/delta?$select=" + std::string(kHeaderFields);
  // The plus signs stand for spaces in the query string, and the Z marks the time as UTC. The
  // bound is inclusive, which add_unlisted matches by skipping only rows strictly older than
  // since.
  if (since) url += "&$filter=receivedDateTime+ge+" + format_graph_time(*since) + "Z";
  return url;
}

bool usable_delta_token(const std::optional<std::string>& token) {
  // An unset, empty or relative token fails here, and sync_folder then lists the folder from the
  // start.
  return token && token->size() >= 4 && token->compare(0, 4, "http") == 0 &&
         is_graph_address(*token);
}

void drop_hidden_folders(std::vector<store::Folder>& folders) {
  // Matches the exact, case-sensitive English display names, so a folder shown under a translated
  // name isn't removed.
  std::erase_if(folders, [](const store::Folder& f) {
    return f.name == "RSS Feeds" || f.name == "Sync Issues" || f.name == "RSS Subscriptions" ||
           f.name == "Conversation History";
  });
}

util::Result<std::vector<store::Folder>> list_folders(GraphBackend& g,
                                                      const store::Mailbox& mailbox) {
  const std::string base = mailbox_base(mailbox);
  // The whole tree is one walk, so its bounds hold for the tree, not per folder.
  PageWalk walk(g);
  // A failed page, here or among the children below, fails the whole call, so a caller doesn't
  // take a partial tree for the full one.
  TV_ASSIGN(auto top, get_all_pages(g, walk,
                                    base + "/mailFolders?" + std::string(kFolderQuery) +
                                        "&includeHiddenFolders=false"));
  // An explicit stack: the depth of the tree is the server's to choose.
  std::vector<Value> stack = std::move(top);
  std::vector<store::Folder> folders;
  // A folder given twice (a tree that loops back on itself) is listed once.
  std::unordered_set<std::string> seen;
  // The last entry is taken first. With A and B at the top and C under B, the result is B, C, A: a
  // parent comes before the children found through it.
  while (!stack.empty()) {
    Value f = std::move(stack.back());
    stack.pop_back();
    const std::string id = json_str(f, "id");
    if (!seen.insert(id).second) continue;
    // Leaf folders skip the children request, which saves a round trip for each of them.
    if (json_int(f, "childFolderCount").value_or(0) > 0) {
      TV_ASSIGN(auto children,
                get_all_pages(g, walk,
                              base + "/mailFolders/" + path_segment(id) + "/childFolders?" +
                                  std::string(kFolderQuery)));
      for (auto& child : children) stack.push_back(std::move(child));
    }
    folders.push_back(folder_from_json(f, mailbox.id));
  }

  static const std::vector<std::string> kWellKnown{
      "inbox", "drafts", "sentitems", "deleteditems", "archive", "junkemail", "outbox"};
  // Without the names the list is still worth having.
  if (auto answers = batch(g, well_known_folder_requests(base, kWellKnown)); answers.ok()) {
    // Answers are matched to names by position, so the requests must keep the order of kWellKnown.
    // A name the mailbox has no folder for doesn't answer 200 and is passed over.
    for (size_t i = 0; i < answers->size() && i < kWellKnown.size(); ++i) {
      const auto& answer = (*answers)[i];
      if (answer.status != 200) continue;
      const std::string id = json_str(answer.body, "id");
      for (auto& folder : folders) {
        if (folder.id != id) continue;
        folder.well_known = kWellKnown[i];
        break;
      }
    }
  }
  // Comes after the walk, so subfolders of a dropped folder were already collected. Their
  // parent_id then names a folder that isn't in the result.
  drop_hidden_folders(folders);
  return folders;
}

util::Result<std::optional<std::string>> sync_folder(GraphBackend& g, const store::Mailbox& mailbox,
                                                     const store::Folder& folder,
                                                     std::optional<int64_t> since,
                                                     store::Store& store,
                                                     const engine::PageFn& on_page) {
  const std::string base = mailbox_base(mailbox);
  const std::vector<std::string> prefer{"odata.maxpagesize=200"};
  // Also decides whether missing messages count as deleted: a pass from a stored link lists only
  // changes, so absence means nothing there.
  bool from_start = !usable_delta_token(folder.delta);
  std::string url = from_start ? delta_url(base, folder, since) : *folder.delta;
  bool reset = false;
  // What the pass listed since it last started from the beginning.
  std::unordered_set<std::string> listed;
  PageWalk walk(g);

  while (true) {
    TV_TRY(walk.next(url));
    auto page = request(g, http::Method::Get, url, std::nullopt, prefer);
    if (!page.ok()) {
      const GraphError& e = *page.error;
      // A lost sync state is answered by one restart from the beginning. If it happens again,
      // reset is already set and the error goes to the caller.
      if (!reset && (e.status == 410 || e.body.find("SyncState") != std::string::npos)) {
        reset = true;
        from_start = true;
        // Ids from before the restart must not count: a message deleted since then would pass for
        // listed and stay in the cache. Pages already delivered aren't taken back, so on_page can
        // get the same message again.
        listed.clear();
        walk.restart();
        url = delta_url(base, folder, since);
        continue;
      }
      return graph_failure(e);
    }

    std::vector<store::Message> messages;
    std::vector<std::string> removed;
    for (const auto& item : json_items(page.json, "value")) {
      if (json_has(item, "@removed")) {
        removed.push_back(json_str(item, "id"));
        continue;
      }
      // An entry without a received time is taken as partial. Building a new row from it would put
      // defaults over the known subject, sender and the rest, so it is laid over the cached row,
      // or the whole message is fetched when none is cached.
      if (present(item, "receivedDateTime")) {
        messages.push_back(message_from_json(item, mailbox.id, folder.id));
        continue;
      }
      // A page may ask for a fetch per entry: the walk's time counts them.
      TV_TRY(walk.in_time());
      const std::string id = json_str(item, "id");
      TV_ASSIGN(auto cached, store::get_message(store, id));
      if (cached) {
        parse_message_header(*cached, item);
        messages.push_back(std::move(*cached));
        continue;
      }
      auto whole = request(
          g, http::Method::Get,
          base + "/messages/" + path_segment(id) + "?$select=" + std::string(kHeaderFields));
      // A failed fetch skips only this message. It had no cached row, so the pass has nothing
      // stale to correct.
      if (!whole.ok()) {
        std::fprintf(stderr, "delta: couldn't fetch %s: %s\n", id.c_str(),
                     error_text(*whole.error).c_str());
        continue;
      }
      messages.push_back(message_from_json(whole.json, mailbox.id, folder.id));
    }

    const Value* next = json_member(page.json, "@odata.nextLink");
    const bool last = !(next && next->kind == Kind::String);
    // Must run before on_page, which takes the messages by move.
    if (from_start) {
      for (const auto& m : messages)
        if (listed.insert(m.id).second) TV_TRY(walk.keep(m.id.size() + sizeof(std::string) * 2));
      // Only the last page completes the listing. Run earlier, this would report messages that a
      // later page still lists.
      if (last) TV_TRY(add_unlisted(store, folder, since, listed, removed));
    }
    // A failure here ends the pass without returning a link, so the caller gets no new starting
    // point beyond a page it couldn't handle.
    TV_TRY(on_page(std::move(messages), removed, {}));
    if (!last) {
      url = next->text;
      continue;
    }
    const Value* delta = json_member(page.json, "@odata.deltaLink");
    if (delta && delta->kind == Kind::String) return std::optional<std::string>(delta->text);
    // Without a link there is nothing to resume from.
    return std::optional<std::string>();
  }
}

}  // namespace graph
