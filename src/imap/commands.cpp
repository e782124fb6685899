/*
 * Turns changes to groups of messages into IMAP commands on one session, folder by folder: select
 * the folder, cut its UIDs into sets, then send one or more UID commands for each set. The
 * session's selected folder and its SELECT answer are shared state, since UIDs, permanent flags
 * and UIDVALIDITY mean something only for the folder now selected. A failed change leaves in place
 * what earlier folders or sets already got. A move also works out new message ids, from COPYUID
 * first and by Message-ID searches for the rest.
 */
#include "imap/commands.hpp"

#include <algorithm>
#include <set>

#include "imap/ids.hpp"

namespace imap {

namespace {

// Counts the characters of the set alone, not the verb or the tail. One piece is 21 characters at
// most, two ten-digit UIDs and a colon, so it fits an empty chunk.
constexpr size_t kMaxSetLength = 900;
// UIDs one set names at most: each answers with a response the client holds
// until the command ends.
constexpr size_t kMaxSetUids = 100'000;
// Finding a new id by Message-ID costs a search for each message, so larger groups go without it,
// except for messages a MoveMemory recalls.
constexpr size_t kMaxGroupForNewIds = 50;

// Sends `set` and `tail` as they are, so a name in the tail must come already quoted. The UIDs are
// read against the selected folder, which callers settle first with ensure_selected.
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
    // Without a final newline `end` is the block's size, so this steps past it and the loop ends.
    i = end + 1;
    if (line.empty()) break;
    // A line that starts with a blank continues the field above it: "Message-ID:" followed by a
    // line " <a@b>" still gives a@b.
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

// Removes the messages of `uids`, already marked \Deleted, from the selected
// folder. Without UIDPLUS only a plain EXPUNGE can do it, which also removes
// whatever else carries \Deleted there, perhaps marked by another client
// that still means to undo it: then ours stay marked (sync keeps them out of
// the cache) until a later expunge is safe.
Status expunge_marked(ImapSession& session, const std::vector<uint32_t>& uids) {
  if (session.uidplus) {
    for (const auto& set : uid_sets(uids)) {
      auto r = session.client.command("UID EXPUNGE " + set);
      if (!r.ok()) return std::move(r).error();
    }
    return {};
  }
  auto marked = session.client.command("UID SEARCH DELETED");
  if (!marked.ok()) return std::move(marked).error();
  // With 4 and 5 ours, an answer of 4, 5 and 9 returns success here and leaves all three marked;
  // an answer of 4 and 5 goes on to the EXPUNGE.
  for (uint32_t uid : search_uids(*marked))
    if (std::find(uids.begin(), uids.end(), uid) == uids.end()) return {};
  auto r = session.client.command("EXPUNGE");
  if (!r.ok()) return std::move(r).error();
  return {};
}

// Whether the selected folder keeps `keyword` on its messages for good.
bool keeps_keyword(const ImapSession& session, const std::string& keyword) {
  // Reads the SELECT answer kept in the session, so the folder must be selected first. A keyword
  // listed by name among the permanent flags counts too, compared in its exact case.
  if (keyword_permission(session.selected_info)) return true;
  const auto& permanent = session.selected_info.permanent_flags;
  return std::find(permanent.begin(), permanent.end(), keyword) != permanent.end();
}

// The UIDs of a sequence set such as "4,7:9" in the order written; none when
// it doesn't read or would be unreasonably long.
std::optional<std::vector<uint32_t>> expand_set(std::string_view set) {
  constexpr size_t kMaxExpanded = 1'000'000;
  std::vector<uint32_t> out;
  while (!set.empty()) {
    size_t comma = set.find(',');
    std::string_view piece = set.substr(0, comma);
    set = comma == std::string_view::npos ? std::string_view() : set.substr(comma + 1);
    size_t colon = piece.find(':');
    auto a = parse_u32(piece.substr(0, colon));
    auto b = colon == std::string_view::npos ? a : parse_u32(piece.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    // IMAP lets a range be written either way round, so 9:7 gives 7, 8, 9.
    uint32_t lo = std::min(*a, *b), hi = std::max(*a, *b);
    // Up to a million UIDs in all are taken. The check comes before the range is written out, so a
    // short text such as 1:4294967295 is turned down before it costs memory.
    if (hi - lo >= kMaxExpanded || out.size() + (hi - lo) >= kMaxExpanded) return std::nullopt;
    // The counter is 64 bits wide because `hi` may be 4294967295, where a 32-bit one would wrap to
    // 0 and the loop would not end.
    for (uint64_t u = lo; u <= hi; ++u) out.push_back(uint32_t(u));
  }
  return out;
}

}  // namespace

std::optional<CopyUid> copy_uids(const CommandResult& result) {
  // The tagged answer is looked at first, then the untagged ones. The pairs of each readable code
  // are merged, and the UIDVALIDITY of the last one stands.
  std::vector<const Response*> candidates{&result.done};
  for (const auto& r : result.untagged) candidates.push_back(&r);
  std::optional<CopyUid> found;
  for (const Response* r : candidates) {
    if (r->code != "COPYUID") continue;
    auto values = parse_values(r->code_args);
    if (!values.ok() || values->size() != 3) continue;
    auto validity = (*values)[0].number();
    auto from = expand_set((*values)[1].str());
    auto to = expand_set((*values)[2].str());
    // The two sets pair up by position, so sets of different lengths say nothing usable. The
    // arguments 77 4,7:8 21:23 give 4 to 21, 7 to 22 and 8 to 23 under UIDVALIDITY 77.
    if (!validity || *validity > UINT32_MAX || !from || !to || from->size() != to->size()) continue;
    if (!found) found.emplace();
    found->validity = uint32_t(*validity);
    for (size_t i = 0; i < from->size(); ++i) found->uids[(*from)[i]] = (*to)[i];
  }
  return found;
}

Result<CommandResult> named_command(ImapSession& session, const std::string& verb,
                                    const std::string& name, const std::string& tail) {
  // A name that can't be quoted returns its error here, before anything is sent.
  TV_ASSIGN(std::string quoted, quote(name));
  return session.client.command(verb + " " + quoted + (tail.empty() ? "" : " " + tail));
}

Result<SelectInfo> select_folder(ImapSession& session, const std::string& folder) {
  auto r = named_command(session, "SELECT", folder);
  if (!r.ok()) {
    // A failed SELECT leaves no folder selected on the server. Forgetting the old one makes the
    // next ensure_selected send a SELECT instead of trusting a stale name.
    session.selected.reset();
    const util::Error& e = r.error();
    return util::Error("Couldn't open folder " + decode_mailbox_name(folder) + ": " + e.message(),
                       e.kind());
  }
  // Kept exactly as it was asked for, not decoded, because ensure_selected compares the raw names.
  session.selected = folder;
  session.selected_info = select_info(*r);
  session.selected_tag = session.client.next_tag();
  return session.selected_info;
}

Status ensure_selected(ImapSession& session, const std::string& folder) {
  // When the folder is already selected, `selected_info` stays as the earlier SELECT gave it; a
  // caller that needs a fresh answer uses select_folder.
  if (session.selected && *session.selected == folder) return {};
  auto r = select_folder(session, folder);
  if (!r.ok()) return std::move(r).error();
  return {};
}

// Sorting and dropping duplicates lets neighbours join into ranges: 9, 4, 5, 6, 4 becomes "4:6,9".
// An empty list gives no sets, so callers then send no command for it.
std::vector<std::string> uid_sets(std::vector<uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::vector<std::string> chunks;
  std::string chunk;
  size_t in_chunk = 0;  // UIDs the chunk names
  auto flush = [&]() {
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
    chunk.clear();
    in_chunk = 0;
  };
  for (size_t i = 0; i < uids.size();) {
    // A full chunk goes out first, so the run below has room for at least one UID and the
    // subtraction in its condition stays above zero.
    if (in_chunk == kMaxSetUids) flush();
    // A run of consecutive UIDs, no longer than the chunk has room for.
    size_t j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1 && j + 1 - i < kMaxSetUids - in_chunk)
      ++j;
    std::string piece =
        i == j ? std::to_string(uids[i]) : std::to_string(uids[i]) + ":" + std::to_string(uids[j]);
    // The 1 is the comma. A chunk of 895 characters and the piece "70:75" would make 901, so the
    // piece opens a new chunk. A run cut short for want of room goes on as the next piece.
    if (!chunk.empty() && chunk.size() + 1 + piece.size() > kMaxSetLength) flush();
    chunk += chunk.empty() ? piece : "," + piece;
    in_chunk += j - i + 1;
    i = j + 1;
  }
  flush();
  return chunks;
}

// Stops at the first refusal, with the earlier sets already changed. Adding or removing the same
// flags again has no further effect, so the whole change can be repeated.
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

// Flagged sets \Flagged and takes away $Completed, Complete does the reverse, and any other status
// takes away both.
Status set_flag_status(const FolderGroups& groups, model::FlagStatus status, ImapSession& session) {
  const bool complete = status == model::FlagStatus::Complete;
  const char* flagged = status == model::FlagStatus::Flagged ? "+FLAGS.SILENT (\\Flagged)"
                                                             : "-FLAGS.SILENT (\\Flagged)";
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    // A completed mark the server can't keep must not cost the message its
    // flag: the change fails before anything is stored, like a tag would.
    if (complete && !keeps_keyword(session, "$Completed"))
      return util::refusal("The server can't keep the completed mark in " +
                           decode_mailbox_name(folder) + ".");
    for (const auto& set : uid_sets(uids)) {
      if (complete) {
        // The mark goes on before the flag comes off, so a failure between the two leaves a
        // message with both rather than with neither.
        auto r = uid_command(session, "STORE", set, "+FLAGS.SILENT ($Completed)");
        if (!r.ok()) return std::move(r).error();
        r = uid_command(session, "STORE", set, flagged);
        if (!r.ok()) return std::move(r).error();
      } else {
        auto r = uid_command(session, "STORE", set, flagged);
        if (!r.ok()) return std::move(r).error();
        // Servers without keywords refuse this; their messages carry none.
        (void)uid_command(session, "STORE", set, "-FLAGS.SILENT ($Completed)");
      }
    }
  }
  return {};
}

Status set_tag_keywords(const FolderGroups& groups, const std::vector<std::string>& keywords,
                        ImapSession& session) {
  // A keyword the server only keeps for this session would look applied and
  // vanish later, so a folder that can't keep new keywords fails the change.
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    // Checked before this folder is touched; folders earlier in the map may have their new tags by
    // then.
    for (const auto& k : keywords)
      if (!keeps_keyword(session, k))
        return util::refusal("The server can't keep tags in " + decode_mailbox_name(folder) + ".");
    for (const auto& set : uid_sets(uids)) {
      auto fetched = uid_command(session, "FETCH", set, "(UID FLAGS)");
      if (!fetched.ok()) return std::move(fetched).error();
      // Gathers the old tags of the whole set, so one STORE clears them; taking a keyword from a
      // message without it does nothing. With $Tag_a and $Tag_b found and only $Tag_b wanted,
      // $Tag_a is stale. Flags without the $Tag_ prefix are left alone.
      std::vector<std::string> stale;
      for (const auto& rec : fetch_records(*fetched))
        for (const auto& flag : rec.flags())
          if (flag.size() >= 5 && flag.compare(0, 5, "$Tag_") == 0 &&
              std::find(keywords.begin(), keywords.end(), flag) == keywords.end() &&
              std::find(stale.begin(), stale.end(), flag) == stale.end())
            stale.push_back(flag);
      if (!stale.empty()) {
        auto r = uid_command(session, "STORE", set, "-FLAGS.SILENT (" + join(stale) + ")");
        if (!r.ok()) return std::move(r).error();
      }
      // An empty list means no tags at all: the step above has removed them and there is nothing
      // to add.
      if (!keywords.empty()) {
        auto r = uid_command(session, "STORE", set, "+FLAGS.SILENT (" + join(keywords) + ")");
        if (!r.ok()) return std::move(r).error();
      }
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
    }
    // Runs once, after each set of the folder is marked, and gets the folder's full list, against
    // which expunge_marked tells our marks from others'.
    TV_TRY(expunge_marked(session, uids));
  }
  return {};
}

Status move_messages(const FolderGroups& groups, const std::string& destination, int64_t mailbox_id,
                     std::vector<IdChange>& changes, ImapSession& session,
                     const MoveMemory* memory) {
  // Quoted before the loop, so a destination that can't be sent fails the change before any folder
  // is touched.
  TV_ASSIGN(std::string quoted_destination, quote(destination));
  for (const auto& [folder, uids] : groups) {
    TV_TRY(ensure_selected(session, folder));
    // Mail already in the destination stays where it is and gets no entry in `changes`.
    if (folder == destination) continue;
    // Taken now because selecting the destination further down replaces `selected_info`, while
    // old_id still needs the source's value.
    const uint32_t source_validity = session.selected_info.uidvalidity.value_or(0);
    auto sets = uid_sets(uids);
    auto old_id = [&](uint32_t uid) {
      return message_id(mailbox_id, source_validity, uid, folder);
    };

    // Message-IDs, for finding the moved mail again when the server doesn't
    // say where it went (no COPYUID).
    std::vector<std::pair<uint32_t, std::string>> known;
    if (memory || uids.size() <= kMaxGroupForNewIds) {
      for (const auto& set : sets) {
        auto fetched =
            uid_command(session, "FETCH", set, "(UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])");
        // A refused look only costs new ids later, so it doesn't stop the move.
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
    std::set<uint32_t> recalled;
    if (memory) {
      std::vector<std::pair<std::string, std::string>> kept;
      for (const auto& [uid, id] : known) kept.emplace_back(old_id(uid), id);
      // Must succeed before the first MOVE or COPY: if the process stops after the server moved
      // the mail, these pairs are what a later try finds it by.
      TV_TRY(memory->remember(kept));
      // What the source no longer has may be in the destination already.
      for (uint32_t uid : uids) {
        bool here = std::any_of(known.begin(), known.end(),
                                [uid](const auto& k) { return k.first == uid; });
        if (here) continue;
        // A UID that gave no Message-ID above is looked up from an earlier try. What is recalled
        // is also noted in `recalled`, so it is searched for even in a large group.
        if (auto id = memory->recall(old_id(uid))) {
          known.emplace_back(uid, *id);
          recalled.insert(uid);
        }
      }
    }

    std::map<uint32_t, uint32_t> placed;  // source UID -> destination UID, from COPYUID
    std::optional<uint32_t> placed_validity;
    auto take_copyuid = [&](const CommandResult& r) {
      if (auto c = copy_uids(r)) {
        placed_validity = c->validity;
        placed.insert(c->uids.begin(), c->uids.end());
      }
    };
    for (const auto& set : sets) {
      // MOVE does in one command what otherwise takes COPY, the \Deleted mark and an expunge. The
      // mark follows a successful COPY, so a refused copy leaves the source messages unmarked.
      if (session.has_move) {
        auto r = uid_command(session, "MOVE", set, quoted_destination);
        if (!r.ok()) return std::move(r).error();
        take_copyuid(*r);
      } else {
        auto copied = uid_command(session, "COPY", set, quoted_destination);
        if (!copied.ok()) return std::move(copied).error();
        take_copyuid(*copied);
        auto marked = uid_command(session, "STORE", set, "+FLAGS.SILENT (\\Deleted)");
        if (!marked.ok()) return std::move(marked).error();
      }
    }
    if (!session.has_move) TV_TRY(expunge_marked(session, uids));
    if (memory && memory->moved) memory->moved();

    if (placed_validity) {
      for (uint32_t uid : uids) {
        auto it = placed.find(uid);
        // A UID that COPYUID didn't name is left to the search by Message-ID.
        if (it == placed.end()) continue;
        changes.emplace_back(old_id(uid),
                             message_id(mailbox_id, *placed_validity, it->second, destination));
      }
    }

    // The rest by Message-ID, one search each: those an earlier try already
    // moved, and without COPYUID the others of a small group.
    const bool small = uids.size() <= kMaxGroupForNewIds;
    // With 80 messages, no COPYUID and 3 recalled, just those 3 are searched for; with 20
    // messages, each one with a known Message-ID is.
    std::erase_if(known, [&](const auto& k) {
      return placed.count(k.first) > 0 || (!small && !recalled.count(k.first));
    });
    // Going on from here leaves the destination selected, so the next folder's ensure_selected
    // sends a SELECT again.
    if (known.empty()) continue;
    // The source is selected, so this always selects.
    auto dest = select_folder(session, destination);
    // The mail has already moved, so from here on a failure leaves a new id unreported but doesn't
    // fail the change.
    if (!dest.ok()) continue;
    uint32_t dest_validity = dest->uidvalidity.value_or(0);
    for (const auto& [uid, header_id] : known) {
      std::string id = header_id;
      id.erase(std::remove(id.begin(), id.end(), '"'), id.end());
      auto q = quote("<" + id + ">");
      if (!q.ok()) continue;
      auto found = session.client.command("UID SEARCH HEADER Message-ID " + *q);
      if (!found.ok()) continue;
      auto hits = search_uids(*found);
      if (hits.empty()) continue;
      // UIDs grow as mail arrives, so the highest hit is the newest copy: hits 12 and 40 give 40
      // when an older copy was there before the move.
      uint32_t new_uid = *std::max_element(hits.begin(), hits.end());
      changes.emplace_back(old_id(uid),
                           message_id(mailbox_id, dest_validity, new_uid, destination));
    }
  }
  return {};
}

}  // namespace imap
