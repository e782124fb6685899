#include "imap/commands.hpp"

#include <algorithm>

#include "imap/ids.hpp"

namespace imap {

namespace {

constexpr size_t kMaxSetLength = 900;
constexpr size_t kMaxGroupForNewIds = 50;

Result<CommandResult> uid_command(ImapSession& session, const std::string& verb,
                                  const std::string& set, const std::string& tail) {
  return session.client.command("UID " + verb + " " + set + " " + tail);
}

// The Message-ID of a header block, without angle brackets.
std::string message_id_of(const std::string& header_block) {
  size_t i = 0;
  std::string value;
  bool in_field = false;
  while (i < header_block.size()) {
    size_t end = header_block.find('\n', i);
    if (end == std::string::npos) end = header_block.size();
    std::string line = header_block.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    i = end + 1;
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      if (in_field) value += line;
      continue;
    }
    in_field = false;
    size_t colon = line.find(':');
    if (colon != std::string::npos && iequals(line.substr(0, colon), "Message-ID")) {
      value = line.substr(colon + 1);
      in_field = true;
    }
  }
  size_t open = value.find('<');
  size_t close = value.find('>', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos)
    return value.substr(open + 1, close - open - 1);
  // No brackets: the trimmed text.
  size_t a = value.find_first_not_of(" \t");
  size_t b = value.find_last_not_of(" \t");
  return a == std::string::npos ? "" : value.substr(a, b - a + 1);
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

Status expunge_set(ImapSession& session, const std::string& set) {
  if (session.uidplus) {
    auto r = session.client.command("UID EXPUNGE " + set);
    if (!r.ok()) return std::move(r).error();
  } else {
    auto r = session.client.command("EXPUNGE");
    if (!r.ok()) return std::move(r).error();
  }
  return {};
}

}  // namespace

Result<CommandResult> named_command(ImapSession& session, const std::string& verb,
                                    const std::string& name, const std::string& tail) {
  TV_ASSIGN(std::string quoted, quote(name));
  return session.client.command(verb + " " + quoted + (tail.empty() ? "" : " " + tail));
}

Result<SelectInfo> select_folder(ImapSession& session, const std::string& folder) {
  auto r = named_command(session, "SELECT", folder);
  if (!r.ok()) {
    session.selected.reset();
    const util::Error& e = r.error();
    return util::Error("Couldn't open folder " + decode_mailbox_name(folder) + ": " + e.message(),
                       e.kind());
  }
  session.selected = folder;
  return select_info(*r);
}

Status ensure_selected(ImapSession& session, const std::string& folder) {
  if (session.selected && *session.selected == folder) return {};
  auto r = select_folder(session, folder);
  if (!r.ok()) return std::move(r).error();
  return {};
}

std::vector<std::string> uid_sets(std::vector<uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::vector<std::string> chunks;
  std::string chunk;
  for (size_t i = 0; i < uids.size();) {
    size_t j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
    std::string piece =
        i == j ? std::to_string(uids[i]) : std::to_string(uids[i]) + ":" + std::to_string(uids[j]);
    if (chunk.empty()) {
      chunk = piece;
    } else if (chunk.size() + piece.size() <= kMaxSetLength) {
      chunk += "," + piece;
    } else {
      chunks.push_back(std::move(chunk));
      chunk = piece;
    }
    i = j + 1;
  }
  if (!chunk.empty()) chunks.push_back(std::move(chunk));
  return chunks;
}

Status store_flags(const FolderGroups& groups, const std::string& change, ImapSession& session) {
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    for (const auto& set : uid_sets(uids)) {
      auto r = uid_command(session, "STORE", set, change);
      if (!r.ok()) return std::move(r).error();
    }
  }
  return {};
}

Status set_flag_status(const FolderGroups& groups, model::FlagStatus status, ImapSession& session) {
  const char* first = status == model::FlagStatus::Flagged ? "+FLAGS.SILENT (\\Flagged)"
                                                           : "-FLAGS.SILENT (\\Flagged)";
  const char* second = status == model::FlagStatus::Complete ? "+FLAGS.SILENT ($Completed)"
                                                             : "-FLAGS.SILENT ($Completed)";
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    for (const auto& set : uid_sets(uids)) {
      auto r = uid_command(session, "STORE", set, first);
      if (!r.ok()) return std::move(r).error();
      (void)uid_command(session, "STORE", set, second);  // servers without keywords refuse it
    }
  }
  return {};
}

Status set_tag_keywords(const FolderGroups& groups, const std::vector<std::string>& keywords,
                        ImapSession& session) {
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    for (const auto& set : uid_sets(uids)) {
      auto fetched = uid_command(session, "FETCH", set, "(UID FLAGS)");
      if (!fetched.ok()) break;  // skip the rest of this group
      std::vector<std::string> stale;
      for (const auto& rec : fetch_records(*fetched))
        for (const auto& flag : rec.flags())
          if (flag.size() >= 5 && flag.compare(0, 5, "$Tag_") == 0 &&
              std::find(keywords.begin(), keywords.end(), flag) == keywords.end() &&
              std::find(stale.begin(), stale.end(), flag) == stale.end())
            stale.push_back(flag);
      if (!stale.empty())
        (void)uid_command(session, "STORE", set, "-FLAGS.SILENT (" + join(stale) + ")");
      if (!keywords.empty())
        (void)uid_command(session, "STORE", set, "+FLAGS.SILENT (" + join(keywords) + ")");
    }
  }
  return {};
}

Status delete_messages(const FolderGroups& groups, ImapSession& session) {
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    for (const auto& set : uid_sets(uids)) {
      auto r = uid_command(session, "STORE", set, "+FLAGS.SILENT (\\Deleted)");
      if (!r.ok()) return std::move(r).error();
      TV_TRY(expunge_set(session, set));
    }
  }
  return {};
}

Status move_messages(const FolderGroups& groups, const std::string& destination, int64_t mailbox_id,
                     std::vector<IdChange>& changes, ImapSession& session) {
  TV_ASSIGN(std::string quoted_destination, quote(destination));
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    if (folder == destination) continue;
    auto sets = uid_sets(uids);

    std::vector<std::pair<uint32_t, std::string>> known;
    if (uids.size() <= kMaxGroupForNewIds) {
      for (const auto& set : sets) {
        auto fetched =
            uid_command(session, "FETCH", set, "(UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])");
        if (!fetched.ok()) continue;
        for (const auto& rec : fetch_records(*fetched)) {
          auto uid = rec.uid();
          auto header = rec.section("BODY[");
          if (!uid || !header) continue;
          std::string id = message_id_of(*header);
          if (!id.empty()) known.emplace_back(*uid, id);
        }
      }
    }

    for (const auto& set : sets) {
      if (session.has_move) {
        auto r = uid_command(session, "MOVE", set, quoted_destination);
        if (!r.ok()) return std::move(r).error();
      } else {
        auto copied = uid_command(session, "COPY", set, quoted_destination);
        if (!copied.ok()) return std::move(copied).error();
        auto marked = uid_command(session, "STORE", set, "+FLAGS.SILENT (\\Deleted)");
        if (!marked.ok()) return std::move(marked).error();
        TV_TRY(expunge_set(session, set));
      }
    }

    if (known.empty()) continue;
    auto source = select_folder(session, folder);
    uint32_t source_validity = source.ok() ? source->uidvalidity.value_or(0) : 0;
    // The source is selected now (or nothing is), so this always selects.
    auto dest = select_folder(session, destination);
    if (!dest.ok()) continue;
    uint32_t dest_validity = dest->uidvalidity.value_or(0);
    for (const auto& [old_uid, header_id] : known) {
      std::string id = header_id;
      id.erase(std::remove(id.begin(), id.end(), '"'), id.end());
      auto q = quote("<" + id + ">");
      if (!q.ok()) continue;
      auto found = session.client.command("UID SEARCH HEADER Message-ID " + *q);
      if (!found.ok()) continue;
      auto hits = search_uids(*found);
      if (hits.empty()) continue;
      uint32_t new_uid = *std::max_element(hits.begin(), hits.end());
      changes.emplace_back(message_id(mailbox_id, source_validity, old_uid, folder),
                           message_id(mailbox_id, dest_validity, new_uid, destination));
    }
  }
  return {};
}

}  // namespace imap
