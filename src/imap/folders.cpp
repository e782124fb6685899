/*
 * Builds a mailbox's folder list from one LIST of the whole account and then one STATUS per
 * visible folder. Roles such as inbox, sent or archive are settled in stages over a shared vector
 * of entries: server attributes first, then the all-mail folder, then common English names, and
 * last the removal of duplicates. The stages depend on that order, because each one fills only
 * what earlier ones left open. Only then are parents, display names and counts worked out.
 */
#include "imap/folders.hpp"

#include <optional>
#include <string>
#include <unordered_set>

#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "util/unicode.hpp"

namespace imap {

namespace {

// One LIST line while its role is being settled; it becomes a store::Folder only if neither
// `noselect` nor `hidden` is set.
struct Entry {
  // Kept as the server sent it, still encoded, because ids, parent lookup and STATUS need that
  // exact form; it is decoded only for display and for matching names.
  std::string name;
  std::optional<std::string> delimiter;
  std::optional<std::string> well_known;
  bool noselect = false;
  // Set for flagged, important and nonexistent folders, and for an all-mail folder when another
  // one is the archive.
  bool hidden = false;
  bool all_mail = false;
};

// Case is ignored and unknown attributes change nothing. Flags add up over several calls, while a
// later role attribute replaces an earlier one.
void apply_attribute(Entry& e, const std::string& attribute) {
  if (util::ascii_iequals(attribute, "\\Noselect"))
    e.noselect = true;
  else if (util::ascii_iequals(attribute, "\\All"))
    e.all_mail = true;
  else if (util::ascii_iequals(attribute, "\\Archive"))
    e.well_known = "archive";
  else if (util::ascii_iequals(attribute, "\\Drafts"))
    e.well_known = "drafts";
  else if (util::ascii_iequals(attribute, "\\Flagged"))
    e.hidden = true;
  else if (util::ascii_iequals(attribute, "\\Junk"))
    e.well_known = "junkemail";
  else if (util::ascii_iequals(attribute, "\\Sent"))
    e.well_known = "sentitems";
  else if (util::ascii_iequals(attribute, "\\Trash"))
    e.well_known = "deleteditems";
  else if (util::ascii_iequals(attribute, "\\NonExistent") ||
           util::ascii_iequals(attribute, "\\Important"))
    e.hidden = true;
}

// Expects a decoded, lowercased name and matches it whole, so "sent 2023" gets no role. "outbox"
// can be reached only this way, as no attribute gives it.
std::optional<std::string> well_known_by_name(const std::string& lowered) {
  static const std::pair<const char*, const char*> kNames[] = {{"sent", "sentitems"},
                                                               {"sent mail", "sentitems"},
                                                               {"sent items", "sentitems"},
                                                               {"sent messages", "sentitems"},
                                                               {"trash", "deleteditems"},
                                                               {"bin", "deleteditems"},
                                                               {"deleted items", "deleteditems"},
                                                               {"deleted messages", "deleteditems"},
                                                               {"junk", "junkemail"},
                                                               {"spam", "junkemail"},
                                                               {"bulk mail", "junkemail"},
                                                               {"junk email", "junkemail"},
                                                               {"junk e-mail", "junkemail"},
                                                               {"drafts", "drafts"},
                                                               {"outbox", "outbox"},
                                                               {"archive", "archive"},
                                                               {"archives", "archive"}};
  for (const auto& [name, role] : kNames)
    if (lowered == name) return std::string(role);
  return std::nullopt;
}

// With delimiter "/", "Work/2024" gives "2024". The result is still encoded, so callers decode it.
std::string last_component(const Entry& e) {
  if (!e.delimiter || e.delimiter->empty()) return e.name;
  size_t at = e.name.rfind(*e.delimiter);
  return at == std::string::npos ? e.name : e.name.substr(at + e.delimiter->size());
}

}  // namespace

// Only a failed LIST fails the whole call. `entries` must not grow after step 1, since `all_mail`
// and `claims` hold pointers into it.
Result<std::vector<store::Folder>> list_mailboxes(int64_t mailbox_id, ImapSession& session) {
  TV_ASSIGN(auto listed, session.client.command("LIST \"\" \"*\""));

  // 1. One entry per LIST line, attributes applied in their order.
  std::vector<Entry> entries;
  for (const auto& r : listed.untagged) {
    auto line = list_entry(r);
    if (!line) continue;
    Entry e;
    e.name = line->name;
    e.delimiter = line->delimiter;
    for (const auto& a : line->attributes) apply_attribute(e, a);
    // IMAP treats INBOX as case-insensitive. Running after the attributes, this overrides any role
    // they gave.
    if (e.name.size() == 5 && util::ascii_iequals(e.name, "INBOX")) e.well_known = "inbox";
    entries.push_back(std::move(e));
  }

  // 2. The last all-mail folder is the archive, unless one is marked already.
  Entry* all_mail = nullptr;
  for (auto& e : entries)
    if (e.all_mail) all_mail = &e;
  if (all_mail) {
    bool has_archive = false;
    for (const auto& e : entries)
      if (e.well_known == "archive") has_archive = true;
    // Only attributes count at this point. With an all-mail folder and a plain folder called
    // "Archive", all-mail takes the role, and "Archive" stays listed without one.
    if (has_archive)
      all_mail->hidden = true;
    else
      all_mail->well_known = "archive";
  }

  // 3, 4. Common names for roles no attribute gave out; the first claimant wins.
  std::unordered_set<std::string> given;
  for (const auto& e : entries)
    if (e.well_known) given.insert(*e.well_known);
  std::vector<std::pair<Entry*, std::string>> claims;
  for (auto& e : entries) {
    if (e.well_known || e.hidden || e.noselect) continue;
    // Matching the last component finds roles below a prefix: "INBOX.Sent" with delimiter "."
    // becomes "sent" and claims "sentitems".
    auto role = well_known_by_name(util::to_lower(decode_mailbox_name(last_component(e))));
    if (!role || given.count(*role)) continue;
    bool taken = false;
    for (const auto& c : claims)
      if (c.second == *role) taken = true;
    if (!taken) claims.emplace_back(&e, *role);
  }
  for (auto& [e, role] : claims) e->well_known = role;

  // 5. Each role ends on the earliest entry that holds it.
  std::unordered_set<std::string> held;
  // Two folders can both carry \Sent, for example. The later one loses the role but is still
  // listed under its own name.
  for (auto& e : entries) {
    if (!e.well_known) continue;
    if (!held.insert(*e.well_known).second) e.well_known.reset();
  }

  // 6, 7. The listed folders, with parents, display names and counts.
  std::unordered_set<std::string> listed_names;
  // Gathered before the main loop, so a child finds its parent even when the server lists the
  // child first.
  for (const auto& e : entries)
    if (!e.noselect && !e.hidden) listed_names.insert(e.name);

  std::vector<store::Folder> folders;
  for (const auto& e : entries) {
    if (e.noselect || e.hidden) continue;
    store::Folder f;
    f.id = folder_id(mailbox_id, e.name);
    f.mailbox_id = mailbox_id;
    // An empty delimiter must not reach the loop: rfind would match at the end, leave the name
    // uncut, and make the folder its own parent.
    if (e.delimiter && !e.delimiter->empty()) {
      std::string rest = e.name;
      // Climbs to the nearest listed ancestor. For "a/b/c" it tries "a/b", then "a"; if neither is
      // listed, as under a \Noselect container, the folder has no parent and appears at the top
      // level.
      for (size_t at = rest.rfind(*e.delimiter); at != std::string::npos;
           at = rest.rfind(*e.delimiter)) {
        rest.resize(at);
        if (listed_names.count(rest)) {
          f.parent_id = folder_id(mailbox_id, rest);
          break;
        }
      }
    }
    f.name = e.well_known == "inbox" ? "Inbox" : decode_mailbox_name(last_component(e));
    f.well_known = e.well_known;
    auto status = named_command(session, "STATUS", e.name, "(MESSAGES UNSEEN)");
    // A failed STATUS costs only the counts; the folder is still returned.
    if (status.ok()) {
      for (const auto& r : status->untagged) {
        auto info = status_info(r);
        // An answer may carry STATUS lines for other folders, so only the one with this exact name
        // is used. An item missing from it counts as 0.
        if (!info || info->name != e.name) continue;
        f.total = int64_t(info->items.count("MESSAGES") ? info->items["MESSAGES"] : 0);
        f.unread = int64_t(info->items.count("UNSEEN") ? info->items["UNSEEN"] : 0);
      }
    }
    folders.push_back(std::move(f));
  }
  return folders;
}

}  // namespace imap
