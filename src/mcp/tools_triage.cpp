// The triage tools: mark, flag, categorise, move, archive and delete cached
// messages. Each groups the ids by mailbox and applies and queues one change
// per group, all groups in one transaction: either every message named is
// changed and the call writes its one audit line, or nothing is. Deleting is
// a move to Deleted Items: nothing here removes a message for good.
#include <algorithm>

#include "mcp/tools.hpp"
#include "store/folders.hpp"
#include "store/messages.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

// The error text in parse_ids spells this number out, so change both together.
constexpr size_t kMaxIds = 500;
// How much of the list of unknown ids an error shows.
constexpr size_t kMaxUnknownIdsChars = 1000;

// Needs args to contain "ids", which holds once parse_ids has succeeded; otherwise the iterator
// must not be dereferenced. Invalid UTF-8 is replaced because dump would throw by default, and
// this runs after the changes are committed.
std::string ids_text(const Json& args) {
  auto it = args.find("ids");
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The count and the list can differ: a move counts the messages it moves, while the list shows
// every id as passed in.
std::string details(int64_t count, const Json& args) {
  return std::to_string(count) + " message(s) " + ids_text(args);
}

// Ids whose messages are not in the folder yet; unreadable ones are dropped.
std::vector<std::string> not_in_folder(const McpServer& s, const std::vector<std::string>& ids,
                                       const std::string& folder_id) {
  std::vector<std::string> kept;
  for (const auto& id : ids) {
    auto m = store::get_message(s.store, id);
    if (m.ok() && *m && (*m)->folder_id != folder_id) kept.push_back(id);
  }
  return kept;
}

// Applies and queues every (mailbox, op) in one transaction, then audits.
Result<Json> apply_all(McpServer& s, std::string_view tool, const Json& args,
                       std::vector<std::pair<int64_t, model::Op>> changes, int64_t count) {
  TV_ASSIGN(auto tx, store::sql::Transaction::begin(s.store.db()));
  // A failing op returns before the commit, so the groups applied ahead of it don't stand either.
  for (auto& [mailbox_id, op] : changes) TV_TRY(apply_op(s, mailbox_id, std::move(op)));
  TV_TRY(tx.commit());
  // Comes after the commit, so the audit line speaks of changes that are in the store.
  audit(s, tool, details(count, args));
  return change_result(s.data_dir, count);
}

// make is called once per group, so it must leave whatever it captured fit for the next call.
template <class MakeOp>
Result<Json> change_each_group(McpServer& s, std::string_view tool, const Json& args, MakeOp make) {
  TV_ASSIGN(auto groups, parse_ids(s, args));
  int64_t count = 0;
  std::vector<std::pair<int64_t, model::Op>> changes;
  for (auto& g : groups) {
    // Must come before the ids are moved into the op on the next line, or the count would be taken
    // from an emptied list.
    count += static_cast<int64_t>(g.ids.size());
    changes.emplace_back(g.mailbox_id, make(std::move(g.ids)));
  }
  return apply_all(s, tool, args, std::move(changes), count);
}

// Moves every group to the folder dest_of gives for its mailbox. Every
// destination is found before anything moves.
template <class DestOf>
Result<Json> move_each_group(McpServer& s, std::string_view tool, const Json& args,
                             DestOf dest_of) {
  TV_ASSIGN(auto groups, parse_ids(s, args));
  int64_t count = 0;
  std::vector<std::pair<int64_t, model::Op>> changes;
  for (const auto& g : groups) {
    // An error from dest_of ends the call while changes is still a plain list, before any
    // transaction is opened.
    TV_ASSIGN(std::string dest, dest_of(g.mailbox_id));
    auto kept = not_in_folder(s, g.ids, dest);
    // Keeps an op with no messages out of the queue. Of three ids with one already in the
    // destination, two are counted and moved.
    if (kept.empty()) continue;
    count += static_cast<int64_t>(kept.size());
    changes.emplace_back(g.mailbox_id, model::Op{model::Op::Move{std::move(kept), dest}});
  }
  return apply_all(s, tool, args, std::move(changes), count);
}

}  // namespace

Result<std::vector<IdGroup>> parse_ids(McpServer& s, const Json& args) {
  const Json* value = nullptr;
  if (args.is_object())
    if (auto it = args.find("ids"); it != args.end()) value = &*it;
  // A single string is accepted as well as an array, for a caller that names just one message.
  if (!value || !(value->is_array() || value->is_string()))
    return Error("ids (array of message ids) is required");
  std::vector<std::string> ids;
  if (value->is_string()) {
    ids.push_back(value->get<std::string>());
  } else {
    // Items that aren't strings are skipped. An array holding nothing else therefore ends in the
    // "ids is empty" error, and the limit counts strings alone.
    for (const auto& item : *value)
      if (item.is_string()) ids.push_back(item.get<std::string>());
    if (ids.empty()) return Error("ids is empty");
    if (ids.size() > kMaxIds) return Error("at most 500 messages per call");
  }
  std::vector<IdGroup> groups;
  std::string unknown;
  // Goes through the whole list even after an unknown id, so one error can name several. A store
  // failure, in contrast, returns at once.
  for (const auto& id : ids) {
    TV_ASSIGN(auto m, store::get_message(s.store, id));
    if (!m) {
      if (!unknown.empty()) unknown += ", ";
      unknown += excerpt(id);
      continue;
    }
    // Groups come in the order their mailboxes first appear: a and c from mailbox 1 with b from
    // mailbox 2 between them give [a, c] and [b].
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const IdGroup& x) { return x.mailbox_id == m->mailbox_id; });
    if (g == groups.end()) {
      groups.push_back({m->mailbox_id, {}});
      // push_back may have moved the vector's storage, so the iterator is taken anew.
      g = groups.end() - 1;
    }
    g->ids.push_back(id);
  }
  // One unknown id refuses the call, including the ids that were found.
  if (!unknown.empty())
    return Error("unknown message id(s): " + util::shortened(unknown, kMaxUnknownIdsChars));
  return groups;
}

Result<Json> tool_mark_read(McpServer& s, const Json& args) {
  bool read = bool_arg(args, "read").value_or(true);
  return change_each_group(s, "mark_read", args, [&](std::vector<std::string> ids) {
    return model::Op{model::Op::MarkRead{std::move(ids), read}};
  });
}

Result<Json> tool_flag_messages(McpServer& s, const Json& args) {
  // A missing status flags the messages; any other word than those below is an error, not a
  // default.
  model::FlagStatus status = model::FlagStatus::Flagged;
  if (auto text = string_arg(args, "status")) {
    if (*text == "flagged")
      status = model::FlagStatus::Flagged;
    else if (*text == "complete")
      status = model::FlagStatus::Complete;
    else if (*text == "none" || *text == "clear")
      status = model::FlagStatus::None;
    else
      return Error("status must be flagged, complete or none (got " + excerpt(*text) + ")");
  }
  return change_each_group(s, "flag_messages", args, [&](std::vector<std::string> ids) {
    return model::Op{model::Op::Flag{std::move(ids), status}};
  });
}

Result<Json> tool_categorize_messages(McpServer& s, const Json& args) {
  const Json* list = nullptr;
  if (args.is_object())
    if (auto it = args.find("categories"); it != args.end() && it->is_array()) list = &*it;
  // Each message keeps the whole list, so the list is bounded as well as
  // each name; counted before anything is copied.
  std::vector<std::string> categories;
  if (list) {
    // count_if returns a signed number, hence the cast. Items that aren't strings don't count, as
    // they aren't copied either.
    if (std::count_if(list->begin(), list->end(), [](const Json& c) { return c.is_string(); }) >
        static_cast<std::ptrdiff_t>(kMaxTags))
      return Error("at most " + std::to_string(kMaxTags) + " tags per call");
    for (const auto& c : *list)
      if (c.is_string()) categories.push_back(c.get<std::string>());
  }
  // Many names can each pass their own check and still be too much together, so the total is
  // bounded too, in bytes.
  size_t bytes = 0;
  for (const auto& c : categories) {
    TV_TRY(check_name_length(c, "tag name"));
    bytes += c.size();
  }
  if (bytes > kMaxTagBytes)
    return Error("the tag names are too long together: at most " + std::to_string(kMaxTagBytes) +
                 " bytes");
  return change_each_group(s, "categorize_messages", args, [&](std::vector<std::string> ids) {
    // The categories are copied, not moved: this runs for each mailbox, and a move would leave
    // later groups with an empty list.
    return model::Op{model::Op::Categorize{std::move(ids), categories}};
  });
}

Result<Json> tool_move_messages(McpServer& s, const Json& args) {
  auto folder_id = string_arg(args, "folder_id");
  if (!folder_id) return Error("folder_id is required");
  TV_ASSIGN(auto folder, store::get_folder(s.store, *folder_id));
  if (!folder) return Error("no folder " + excerpt(*folder_id) + "; use list_folders");
  const store::Folder dest = *folder;
  return move_each_group(s, "move_messages", args, [&](int64_t mailbox_id) -> Result<std::string> {
    // Asked once per mailbox, before anything moves. One message from another mailbox therefore
    // stops the whole call.
    if (mailbox_id != dest.mailbox_id)
      return Error("folder " + dest.name +
                   " is in a different mailbox; moves stay within one mailbox");
    return dest.id;
  });
}

namespace {
Result<Json> move_to_well_known(McpServer& s, std::string_view tool, const Json& args,
                                const std::string& well_known) {
  // The folder is looked up per mailbox, so messages from several mailboxes can go in one call,
  // each to its own mailbox's folder. If one mailbox lacks it, none are moved.
  return move_each_group(s, tool, args, [&](int64_t mailbox_id) -> Result<std::string> {
    TV_ASSIGN(auto id, store::folder_by_well_known(s.store, mailbox_id, well_known));
    if (!id) return Error("that mailbox has no " + well_known + " folder");
    return *id;
  });
}
}  // namespace

Result<Json> tool_archive_messages(McpServer& s, const Json& args) {
  return move_to_well_known(s, "archive_messages", args, "archive");
}

Result<Json> tool_delete_messages(McpServer& s, const Json& args) {
  // Messages already in that folder are filtered out by move_each_group, so deleting them again
  // leaves them where they are.
  return move_to_well_known(s, "delete_messages", args, "deleteditems");
}

}  // namespace mcp
