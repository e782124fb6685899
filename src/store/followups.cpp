/*
 * Tracks sent messages that await a reply and brings them back to the inbox when none came in
 * time. An entry holds no message id, so it is matched to its sent copy by normalized subject and
 * by a send time less than 600 seconds away. run_due_followups takes the due entries one by one
 * and keeps, drops or returns each. Subject keys have to be in the form normalize_subject gives,
 * or no match is found.
 */
#include "store/followups.hpp"

#include <algorithm>

#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/snooze.hpp"
#include "util/unicode.hpp"

namespace followup {

// Strips reply and forward prefixes until none is left, then lowercases the rest: "Re: FWD: Lunch"
// loses "Re:", then "FWD:", and ends as "lunch". A subject made only of prefixes becomes empty.
std::string normalize_subject(std::string_view subject) {
  std::string_view s = util::trim_white_space(subject);
  static constexpr std::string_view kPrefixes[] = {
      "re:", "fw:", "fwd:", "aw:", "wg:", "sv:", "tr:"};
  while (s.size() >= 3) {
    // Four bytes are enough to hold the longest prefix, "fwd:", so only the head is lowercased on
    // each round.
    const std::string head = util::ascii_lower(s.substr(0, 4));
    bool cut = false;
    for (std::string_view p : kPrefixes) {
      if (std::string_view(head).substr(0, p.size()) == p) {
        s = util::trim_white_space(s.substr(p.size()));
        cut = true;
        break;
      }
    }
    if (!cut) break;
  }
  return util::to_lower(s);
}

}  // namespace followup

namespace store {
namespace {

constexpr int64_t kGiveUpAfter = 14 * 86400;  // an entry whose sent message never shows up

struct DueEntry {
  int64_t id;
  int64_t mailbox_id;
  std::string key;
  int64_t sent_at;
};

// Reads the due entries into memory before any is handled, so run_due_followups can delete rows
// without a read of the same table still open.
Result<std::vector<DueEntry>> due_entries(const Store& store, int64_t now) {
  TV_ASSIGN(
      auto stmt,
      store.db().prepare("SELECT id, mailbox_id, subject, sent_at FROM followups WHERE due <= ?"));
  TV_TRY(stmt.bind(1, now));
  std::vector<DueEntry> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    DueEntry e;
    TV_ASSIGN(e.id, stmt.int64(0));
    TV_ASSIGN(e.mailbox_id, stmt.int64(1));
    TV_ASSIGN(e.key, stmt.text(2));
    TV_ASSIGN(e.sent_at, stmt.int64(3));
    out.push_back(std::move(e));
  }
}

// The sent copy of an entry's message in Sent Items: the nearest in time
// whose subject has the entry's key.
Result<std::optional<Message>> sent_message(const Store& store, const DueEntry& e) {
  TV_ASSIGN(auto sent, folder_by_well_known(store, e.mailbox_id, "sentitems"));
  // A mailbox without a known Sent Items folder looks the same to the caller as a message that
  // hasn't been synced yet.
  if (!sent) return std::optional<Message>{};
  TV_ASSIGN(auto stmt, store.db().prepare("SELECT id, subject FROM messages WHERE folder_id=? AND "
                                          "ABS(received-?) < 600 ORDER BY ABS(received-?)"));
  TV_TRY(stmt.bind_all(*sent, e.sent_at, e.sent_at));
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return std::optional<Message>{};
    TV_ASSIGN(std::string subject, stmt.text(1));
    // Normalizing happens in code, so SQL narrows by time only and the rows come nearest first.
    // For sent_at 1000, a message received at 1003 is tried before one at 990, and one at 1600 is
    // outside the window.
    if (followup::normalize_subject(subject) != e.key) continue;
    TV_ASSIGN(std::string id, stmt.text(0));
    return get_message(store, id);
  }
}

// Whether anyone but the user wrote in the conversation after the send.
Result<bool> answered(const Store& store, const DueEntry& e, const Message& sent,
                      const std::vector<std::string>& own_addresses) {
  // A message without a conversation id can't be linked to replies, so it counts as unanswered.
  // Drafts are left out, and the folder doesn't matter, so a reply that was filed away still
  // counts.
  TV_ASSIGN(
      auto stmt,
      store.db().prepare("SELECT from_addr FROM messages WHERE mailbox_id=? AND conversation_id=? "
                         "AND conversation_id<>'' AND received > ? AND is_draft=0"));
  // The extra second together with the strict comparison means that for a send at 1000 only
  // messages from 1002 on count.
  TV_TRY(stmt.bind_all(e.mailbox_id, sent.conversation_id, e.sent_at + 1));
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return false;
    TV_ASSIGN(std::string from, stmt.text(0));
    const std::string address = util::to_lower(from);
    // The sender is lowercased before this exact comparison, so `own_addresses` must be lowercase
    // as well.
    if (std::find(own_addresses.begin(), own_addresses.end(), address) == own_addresses.end())
      return true;
  }
}

Status delete_entry(const Store& store, int64_t id) {
  TV_ASSIGN(auto stmt, store.db().cached("DELETE FROM followups WHERE id=?"));
  return stmt->execute(id);
}

}  // namespace

// `subject_key` is stored as given and later compared with normalized subjects, so the caller has
// to pass it through normalize_subject first.
Status add_followup(const Store& store, int64_t mailbox_id, std::string_view subject_key,
                    const std::vector<std::string>& recipients, int64_t sent_at, int64_t due) {
  std::string joined;
  for (const auto& r : recipients) {
    if (!joined.empty()) joined += ',';
    joined += r;
  }
  TV_ASSIGN(
      auto stmt,
      store.db().cached(
          "INSERT INTO followups(mailbox_id,subject,recipients,sent_at,due) VALUES(?,?,?,?,?)"));
  return stmt->execute(mailbox_id, subject_key, joined, sent_at, due);
}

// Finds the entry for a sent message by the same key and time window that sent_message uses in the
// other direction, and returns its id and due time. A failure looks the same as no entry.
std::optional<std::pair<int64_t, int64_t>> find_followup(const Store& store,
                                                         const Message& message) {
  auto stmt = store.db().cached(
      "SELECT id, due FROM followups WHERE mailbox_id=? AND subject=? AND ABS(sent_at-?) < 600 "
      "ORDER BY ABS(sent_at-?) LIMIT 1");
  if (!stmt.ok()) return std::nullopt;
  auto& s = **stmt;
  if (!s.bind_all(message.mailbox_id, followup::normalize_subject(message.subject),
                  message.received, message.received)
           .ok())
    return std::nullopt;
  auto row = s.step();
  if (!row.ok() || !*row) return std::nullopt;
  auto id = s.int64(0);
  auto due = s.int64(1);
  if (!id.ok() || !due.ok()) return std::nullopt;
  return std::make_pair(*id, *due);
}

Result<std::vector<Message>> run_due_followups(const Store& store, int64_t now) {
  TV_ASSIGN(auto entries, due_entries(store, now));
  TV_ASSIGN(auto mailboxes, list_mailboxes(store));
  // Holds the addresses of all mailboxes, not only the entry's own, so a message the user sends
  // from another account isn't taken for an answer.
  std::vector<std::string> own;
  for (const auto& m : mailboxes) own.push_back(util::to_lower(m.address));

  std::vector<Message> returned;
  for (const auto& e : entries) {
    TV_ASSIGN(auto sent, sent_message(store, e));
    if (!sent) {
      // Not synced yet; after two weeks it never will be.
      if (now - e.sent_at > kGiveUpAfter) TV_TRY(delete_entry(store, e.id));
      continue;
    }
    TV_ASSIGN(bool replied, answered(store, e, *sent, own));
    if (replied) {
      TV_TRY(delete_entry(store, e.id));
      continue;
    }
    TV_ASSIGN(auto inbox, folder_by_well_known(store, e.mailbox_id, "inbox"));
    // The entry goes only with its message brought back: a failure on the
    // way keeps it for the next pass.
    TV_ASSIGN(auto tx, sql::Transaction::begin(store.db()));
    TV_TRY(delete_entry(store, e.id));
    if (inbox) {
      TV_TRY(bring_back_message(store, *sent, *inbox, e.mailbox_id));
      SnoozedMessage reminder{sent->id, e.mailbox_id,  *inbox,          now,
                              now,      sent->subject, sent->from_addr, sent->received};
      TV_TRY(put_snoozed_row(store, reminder, unix_now()));
    }
    TV_TRY(tx.commit());
    // Runs after the commit, so a message is reported only once its return is stored. The move
    // also has to come after the reminder is built, which reads from `sent`.
    if (inbox) returned.push_back(std::move(*sent));
  }
  return returned;
}

// Takes the id that find_followup returns as the first of its pair.
Status cancel_followup(const Store& store, int64_t id) { return delete_entry(store, id); }

}  // namespace store
