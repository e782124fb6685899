/*
 * Turns requests to make, rename or remove a folder into IMAP commands. The entry points taking a
 * SessionPool decode folder ids and look up what needs the store, then run the matching mailbox
 * function on a pooled session. Names inside ids are already in the server's encoded form, so only
 * newly typed names are encoded here. A failed CREATE, RENAME or DELETE is reported with a
 * readable prefix, while subscription changes are best effort.
 */
#include "imap/folder_changes.hpp"

#include "imap/commands.hpp"
#include "imap/ids.hpp"
#include "store/folders.hpp"
#include "util/unicode.hpp"

namespace imap {

namespace {

// Drops the command's answer and keeps the error's kind, so callers can still tell failures apart
// by kind after the text has changed.
Status with_prefix(Result<CommandResult> r, const std::string& prefix) {
  if (r.ok()) return {};
  const util::Error& e = r.error();
  return util::Error(prefix + e.message(), e.kind());
}

// Ends the selection of `session`. UNSELECT leaves the folder as it is;
// CLOSE, the only way without it, also expunges mail marked deleted, so it is
// sent only for the folder this operation is about.
void leave_selected(ImapSession& session, bool ours) {
  if (!session.selected) return;
  if (session.unselect) {
    (void)session.client.command("UNSELECT");
  } else if (ours) {
    (void)session.client.command("CLOSE");
  } else {
    return;  // an unrelated folder stays selected rather than be expunged
  }
  // Cleared whatever the server answered, so the session no longer counts the folder as selected.
  session.selected.reset();
}

}  // namespace

// A name that can't be quoted or a failed LIST also yields "/", so callers get no error from here.
std::string folder_delimiter(ImapSession& session, const std::string& full_name) {
  auto quoted = quote(full_name);
  if (!quoted.ok()) return "/";
  auto listed = session.client.command("LIST \"\" " + *quoted);
  if (!listed.ok()) return "/";
  for (const auto& r : listed->untagged) {
    if (r.keyword != "LIST") continue;
    auto entry = list_entry(r);
    if (!entry) continue;
    return entry->delimiter.value_or("/");
  }
  return "/";
}

Status create_mailbox(const std::optional<std::string>& parent_id, const std::string& name,
                      ImapSession& session) {
  // Only the new part is encoded. Encoding the parent again would damage it: modified UTF-7 writes
  // "&" as "&-", so "Entw&APw-rfe" would become "Entw&-APw-rfe".
  std::string encoded = encode_mailbox_name(util::trim_white_space(name));
  std::string full = encoded;
  if (parent_id)
    if (auto parent = parse_folder_id(*parent_id))
      full = *parent + folder_delimiter(session, *parent) + encoded;
  // Subscribing comes after a successful CREATE, and its result is dropped: the folder exists by
  // then, so a refusal must not look like a failed creation.
  TV_TRY(with_prefix(named_command(session, "CREATE", full), "Couldn't create the folder: "));
  (void)named_command(session, "SUBSCRIBE", full);
  return {};
}

Status rename_mailbox(const std::string& old_full_name, const std::string& new_name,
                      ImapSession& session) {
  std::string delimiter = folder_delimiter(session, old_full_name);
  std::string encoded = encode_mailbox_name(util::trim_white_space(new_name));
  // Renaming keeps the folder under its parent: "Work/Old" renamed to "New" cuts at 4 and gives
  // "Work/New". An empty delimiter must be kept from rfind, which would match at the end of the
  // name and turn "Old" into "OldNew".
  size_t cut = delimiter.empty() ? std::string::npos : old_full_name.rfind(delimiter);
  std::string full =
      cut == std::string::npos ? encoded : old_full_name.substr(0, cut) + delimiter + encoded;
  if (session.selected == old_full_name) leave_selected(session, true);
  auto quoted_old = quote(old_full_name);
  auto quoted_new = quote(full);
  if (!quoted_old.ok() || !quoted_new.ok())
    return util::Error("Couldn't rename the folder: can't send a line break in a folder name");
  TV_TRY(with_prefix(session.client.command("RENAME " + *quoted_old + " " + *quoted_new),
                     "Couldn't rename the folder: "));
  (void)named_command(session, "SUBSCRIBE", full);
  return {};
}

Status delete_mailbox(const std::optional<std::string>& deleted_items, const std::string& full_name,
                      const std::string& provider, ImapSession& session) {
  // Nothing is moved when no deleted-items folder is known, or when that folder is itself the one
  // being deleted.
  if (provider != "gmail" && deleted_items && *deleted_items != full_name) {
    TV_ASSIGN(SelectInfo info, select_folder(session, full_name));
    if (info.exists > 0) {
      TV_ASSIGN(std::string dest, quote(*deleted_items));
      if (session.has_move) {
        TV_TRY(session.client.command("UID MOVE 1:* " + dest));
      } else {
        // Without MOVE the order matters: a failed COPY returns before any message is flagged or
        // expunged.
        TV_TRY(session.client.command("UID COPY 1:* " + dest));
        TV_TRY(session.client.command("UID STORE 1:* +FLAGS.SILENT (\\Deleted)"));
        TV_TRY(session.client.command("EXPUNGE"));
      }
    }
  }
  // The move above leaves this folder selected, so the selection is ended before DELETE. If
  // nothing was moved, the session may still be on another folder, and the comparison keeps CLOSE
  // away from that one.
  leave_selected(session, session.selected == full_name);
  (void)named_command(session, "UNSUBSCRIBE", full_name);
  TV_TRY(with_prefix(named_command(session, "DELETE", full_name), "Couldn't delete the folder: "));
  return {};
}

Status create_folder(SessionPool& sessions, const store::Mailbox& mailbox,
                     const std::optional<std::string>& parent_id, const std::string& name,
                     store::Store& store) {
  return sessions.run(mailbox, &store,
                      [&](ImapSession& s) { return create_mailbox(parent_id, name, s); });
}

Status rename_folder(SessionPool& sessions, const store::Mailbox& mailbox,
                     const std::string& folder_id, const std::string& name, store::Store& store) {
  auto full = parse_folder_id(folder_id);
  if (!full) return util::Error("not an IMAP folder");
  return sessions.run(mailbox, &store,
                      [&](ImapSession& s) { return rename_mailbox(*full, name, s); });
}

Status delete_folder(SessionPool& sessions, const store::Mailbox& mailbox,
                     const std::string& folder_id, store::Store& store) {
  auto full = parse_folder_id(folder_id);
  if (!full) return util::Error("not an IMAP folder");
  // The store knows the deleted-items folder by role, as an id. Without one, `trash` stays empty
  // and delete_mailbox skips the move.
  TV_ASSIGN(auto trash_id, store::folder_by_well_known(store, mailbox.id, "deleteditems"));
  std::optional<std::string> trash;
  if (trash_id) trash = parse_folder_id(*trash_id);
  TV_ASSIGN(AccountContext context, sessions.account_context(mailbox, &store));
  const std::string provider = context.account.provider;
  return sessions.run(mailbox, &store,
                      [&](ImapSession& s) { return delete_mailbox(trash, *full, provider, s); });
}

}  // namespace imap
