/*
 * Applies one change to the server. apply_change() picks the route by the kind of change: flags,
 * tags, moves and deletions have their message ids grouped by folder and run on one pooled
 * session, a send goes to send_message(), and whatever remains goes to the hosted service. The
 * answer is an error, an empty optional when there are no id changes to report, or a set of old
 * and new ids. Moves and marked item changes also write to the store before the server is asked,
 * so that an interrupted try can be picked up later.
 */
#include "imap/changes.hpp"

#include <ctime>
#include <type_traits>

#include "imap/ids.hpp"
#include "imap/registry.hpp"
#include "imap/send.hpp"
#include "store/change_marks.hpp"
#include "store/moved_mail.hpp"

namespace imap {

namespace {

using Answer = Result<std::optional<engine::IdRenames>>;

// Success with an unset optional, which differs from the engaged but empty renames that move()
// returns when no id parses.
Answer nothing() { return std::optional<engine::IdRenames>{}; }

// One group operation for the whole change on one connection.
Answer on_groups(SessionPool& sessions, const store::Mailbox& mailbox, store::Store& store,
                 const FolderGroups& groups,
                 const std::function<Status(const FolderGroups&, ImapSession&)>& operation) {
  // With no usable id the change counts as done, and no connection is taken for it.
  if (groups.empty()) return nothing();
  // The bool carries no meaning: with_session() is used here with a value type, so success needs
  // some value to return.
  auto done =
      sessions.with_session<bool>(mailbox, &store, [&](ImapSession& session) -> Result<bool> {
        TV_TRY(operation(groups, session));
        return true;
      });
  if (!done.ok()) return std::move(done).error();
  return nothing();
}

Answer move(SessionPool& sessions, const store::Mailbox& mailbox, store::Store& store,
            const model::Op::Move& change, const SendOptions& options) {
  auto destination = parse_folder_id(change.dest);
  // A destination that doesn't parse as an IMAP folder id is taken to belong to another kind of
  // account.
  if (!destination) return util::Error("Can't move between different accounts");
  FolderGroups groups = group_by_folder(change.ids);
  if (groups.empty()) return std::optional(engine::IdRenames{});
  // The Message-IDs are kept until the new ids are: a stop in between must
  // not leave later changes naming ids the server no longer has.
  MoveMemory memory;
  // A failed write comes back as an error, with the context added, for move_messages() to act on.
  memory.remember = [&](const std::vector<store::MovedMessage>& moved) {
    return store::remember_moved_messages(store, moved, static_cast<int64_t>(std::time(nullptr)))
        .context("Couldn't keep the messages' ids before moving them");
  };
  // A store that can't be read gives the same answer as an id that was never kept.
  memory.recall = [&](const std::string& id) {
    auto kept = store::moved_message_id(store, id);
    return kept.ok() ? *kept : std::nullopt;
  };
  if (options.reached) memory.moved = [&] { options.reached("moved"); };
  auto moved = sessions.with_session<engine::IdRenames>(
      mailbox, &store, [&](ImapSession& session) -> Result<engine::IdRenames> {
        // Declared inside the work, so each run of it starts from an empty list.
        std::vector<IdChange> changes;
        TV_TRY(move_messages(groups, *destination, mailbox.id, changes, session, &memory));
        return engine::IdRenames(changes.begin(), changes.end());
      });
  if (!moved.ok()) return std::move(moved).error();
  return std::optional(std::move(*moved));
}

Answer item_change(SessionPool& sessions, EwsService& ews, const store::Mailbox& mailbox,
                   store::Store& store, const model::Op& op) {
  auto client = ews_client_for(sessions, ews, mailbox, &store);
  if (!client)
    return util::Error(account_kind_label(mailbox.address, store) +
                       " accounts don't have calendars, contacts or tasks in Tamsivane yet");
  // As a send: marked in transfer just before it goes, so that any later
  // try (after a lost answer or a restart) looks for what it made first.
  bool may_have_gone = false;
  if (!op.create_mark.empty()) {
    // The old mark must be read before the new one is set; the other way round, even a first try
    // would look like a repeat. A first try reads no InTransfer, passes false and leaves
    // InTransfer behind; if its answer is lost, the next try reads InTransfer and passes true. A
    // mark that can't be read or written ends the change before any request goes out.
    TV_ASSIGN(auto mark, store::change_mark(store, op.create_mark));
    may_have_gone = mark == store::ChangeMark::InTransfer;
    TV_TRY(store::set_change_mark(store, op.create_mark, store::ChangeMark::InTransfer));
  }
  TV_ASSIGN(auto answer, ews.apply_item_op(*client, op, may_have_gone));
  if (!answer) return nothing();
  return std::optional(engine::IdRenames(answer->begin(), answer->end()));
}

}  // namespace

// Ids that don't parse are dropped without an error. Uids keep the order of `ids`, repeats
// included: uid 5 in A, 9 in B and 7 in A give A: 5, 7 and B: 9.
FolderGroups group_by_folder(const std::vector<std::string>& ids) {
  FolderGroups groups;
  for (const auto& id : ids)
    if (auto ref = parse_message_id(id)) groups[ref->folder].push_back(ref->uid);
  return groups;
}

std::string account_kind_label(const std::string& address, const store::Store& store) {
  auto account = account_for(store, address);
  return account ? provider_display_name(*account) : "IMAP";
}

Answer apply_change(SessionPool& sessions, EwsService& ews, const store::Mailbox& mailbox,
                    const model::Op& op, store::Store& store, const SendOptions& send) {
  return std::visit(
      [&](const auto& change) -> Answer {
        using T = std::decay_t<decltype(change)>;
        // The branches must be `if constexpr`, since each uses fields that only its own type of
        // change has.
        if constexpr (std::is_same_v<T, model::Op::MarkRead>) {
          // .SILENT asks the server not to send the updated flags back for each message.
          const std::string flag =
              change.read ? "+FLAGS.SILENT (\\Seen)" : "-FLAGS.SILENT (\\Seen)";
          return on_groups(
              sessions, mailbox, store, group_by_folder(change.ids),
              [&](const FolderGroups& g, ImapSession& s) { return store_flags(g, flag, s); });
        } else if constexpr (std::is_same_v<T, model::Op::Flag>) {
          return on_groups(sessions, mailbox, store, group_by_folder(change.ids),
                           [&](const FolderGroups& g, ImapSession& s) {
                             return set_flag_status(g, change.status, s);
                           });
        } else if constexpr (std::is_same_v<T, model::Op::Categorize>) {
          // Converted once, before a session is taken. An empty category list still goes through,
          // as an empty keyword list.
          std::vector<std::string> keywords;
          for (const auto& name : change.categories) keywords.push_back(tag_to_keyword(name));
          return on_groups(sessions, mailbox, store, group_by_folder(change.ids),
                           [&](const FolderGroups& g, ImapSession& s) {
                             return set_tag_keywords(g, keywords, s);
                           });
        } else if constexpr (std::is_same_v<T, model::Op::Move>) {
          return move(sessions, mailbox, store, change, send);
        } else if constexpr (std::is_same_v<T, model::Op::Delete>) {
          return on_groups(
              sessions, mailbox, store, group_by_folder(change.ids),
              [](const FolderGroups& g, ImapSession& s) { return delete_messages(g, s); });
        } else if constexpr (std::is_same_v<T, model::Op::Send>) {
          TV_TRY(send_message(sessions, change, store, send));
          return nothing();
        } else {
          // Takes the whole op, as create_mark lies outside the variant. Any alternative without a
          // branch above ends up here, including one added later.
          return item_change(sessions, ews, mailbox, store, op);
        }
      },
      op.value);
}

}  // namespace imap
