/*
 * Checks the store with the seeded mail in fifteen numbered steps: lists, searches, counting, a
 * local rule, address completion, local changes, pruning and clearing. The order matters, because
 * the steps up to 10 just read, while the later ones change the cache for those that follow. The
 * step 1 listing stays in fx.inbox as a snapshot, which later steps use to pick messages and to
 * look up what the store no longer has. The helpers at the top turn a missing folder or message
 * into a failure, so the steps can use the value directly.
 */
#include <algorithm>
#include <cstdio>

#include "demo/content.hpp"
#include "model/list_source.hpp"
#include "selftest/checks.hpp"
#include "selftest/rule_checks.hpp"
#include "selftest/selftest.hpp"
#include "store/bodies.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/unicode.hpp"

namespace selftest {

using model::ListSource;
using util::Error;
using util::Result;
using util::Status;

namespace {

void print_results(size_t n) { std::printf("      \u2192 %zu results\n", n); }

// For folders a step can't do without: absence becomes an error that names the folder.
Result<std::string> required_folder(const store::Store& db, int64_t mailbox, const char* well_known) {
  TV_ASSIGN(auto id, store::folder_by_well_known(db, mailbox, well_known));
  if (!id) return Error(std::string("the ") + well_known + " folder is missing");
  return *id;
}

using SourceKind = decltype(ListSource::value);

// SourceKind is the type of ListSource's value, so callers can pass a Folder, Unified, Flagged,
// Search or Query directly.
Result<std::vector<store::Message>> list(const store::Store& db, SourceKind v, int64_t limit,
                                         bool unread = false) {
  return store::list_messages(db, ListSource{std::move(v)}, unread, limit);
}

// Without a mailbox and a folder the search isn't limited to either.
Result<std::vector<store::Message>> search(const store::Store& db, const std::string& q, int64_t limit,
                                           std::optional<int64_t> mailbox = std::nullopt,
                                           std::optional<std::string> folder = std::nullopt) {
  return list(db, ListSource::Search{q, mailbox, folder}, limit);
}

Result<store::Message> must_get(const store::Store& db, const std::string& id) {
  TV_ASSIGN(auto m, store::get_message(db, id));
  if (!m) return Error("message " + id + " is missing");
  return *m;
}

// Compares bytes and minds case, so callers lower both sides where case should not count.
bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

Result<int64_t> count_all_messages(const store::Store& db) {
  TV_ASSIGN(auto stmt, db.db().prepare("SELECT COUNT(*) FROM messages"));
  // COUNT(*) gives one row even for an empty table, with 0 in it, so having no row is an error and
  // not a count of zero.
  TV_ASSIGN(bool row, stmt.step());
  if (!row) return Error("couldn't count the messages");
  return stmt.int64(0);
}

Status store_checks(store::Store& db, Fixture& fx) {
  const std::string first = demo::PEOPLE[0].first_name();
  const std::string second = demo::PEOPLE[8].first_name();
  // Both spellings are kept: the lower-case one goes into queries, the original is compared with
  // sender names as stored.
  const std::string first_lc = util::to_lower(first), second_lc = util::to_lower(second);

  // 1. The primary Inbox, newest first.
  TV_ASSIGN(const std::string inbox_id, required_folder(db, fx.primary, "inbox"));
  TV_ASSIGN(fx.inbox, timed("list primary inbox (all rows)", [&] { return list(db, ListSource::Folder{inbox_id}, 50000); }));
  if (fx.inbox.size() < 2001) return Error("inbox list " + std::to_string(fx.inbox.size()));
  // Starts at 1 because each message is compared with the one before it. Equal times are allowed;
  // just a later time after an earlier one fails.
  for (size_t i = 1; i < fx.inbox.size(); ++i)
    if (fx.inbox[i].received > fx.inbox[i - 1].received) return Error("sorted newest first");

  // 2-4. Unified, unread and flagged lists.
  TV_ASSIGN(auto unified, timed("list unified inbox (3 mailboxes)", [&] { return list(db, ListSource::Unified{"inbox"}, 50000); }));
  // The unified list must hold at least one message of each shared mailbox, which a list of the
  // primary mailbox alone would not.
  auto has_mailbox = [&](int64_t id) {
    return std::any_of(unified.begin(), unified.end(), [&](const store::Message& m) { return m.mailbox_id == id; });
  };
  if (!has_mailbox(fx.helpdesk) || !has_mailbox(fx.billing)) return Error("unified spans shared");
  TV_ASSIGN(auto unread, timed("list unread only", [&] { return list(db, ListSource::Unified{"inbox"}, 50000, true); }));
  for (const auto& m : unread)
    if (m.is_read) return Error("unread filter");
  TV_ASSIGN(auto flagged, timed("list flagged", [&] { return list(db, ListSource::Flagged{}, 1000); }));
  for (const auto& m : flagged)
    if (m.flag != model::FlagStatus::Flagged) return Error("flag filter");

  // 5. Timed searches, counts only.
  for (const auto& q : {std::string("invoice"), "from:" + first_lc, std::string("subject:ticket vpn"),
                              std::string("has:attachment budget"), std::string("is:unread status")}) {
    TV_ASSIGN(auto found, timed("search \"" + q + "\" (all mailboxes)", [&] { return search(db, q, 5000); }));
    print_results(found.size());
  }

  // 6. Sender search.
  TV_ASSIGN(auto from, search(db, "from:" + first_lc, 5000));
  // A hit may come from the display name or from the address, so either is accepted. The list must
  // not be empty, because all_of is true for an empty one.
  bool senders_ok = !from.empty() && std::all_of(from.begin(), from.end(), [&](const store::Message& m) {
    return contains(util::to_lower(m.from_name), first_lc) || contains(m.from_addr, first_lc);
  });
  if (!senders_ok) return Error("from: search");

  // 7. Attachment search scoped to one mailbox.
  TV_ASSIGN(auto scoped, search(db, "has:attachment", 5000, fx.primary));
  for (const auto& m : scoped)
    if (!m.has_attachments || m.mailbox_id != fx.primary) return Error("scoped attachment search");

  // 8. A word of a cached body finds its message.
  const store::Message* with_body = nullptr;
  for (const auto& m : fx.inbox) {
    if (store::has_body(db, m.id)) {
      // Points into fx.inbox, which must not be changed while with_body is in use.
      with_body = &m;
      break;
    }
  }
  if (!with_body) return Error("no message of the inbox has a cached body");
  TV_ASSIGN(auto body, store::get_body(db, with_body->id));
  if (!body) return Error("the body of " + with_body->id + " is missing");
  // A word made of letters can't be read as query syntax, such as a prefix with a colon or a
  // leading minus. The fixed word steps in when the body has no word that is long enough.
  const std::string word = pick_search_word(body->text).value_or("timeline");
  TV_ASSIGN(auto by_word, search(db, word, 50000));
  // Other messages may contain the word as well, so the check asks whether this one is among the
  // results, not whether it is the only one.
  if (std::none_of(by_word.begin(), by_word.end(), [&](const store::Message& m) { return m.id == with_body->id; }))
    return Error("body full-text search for '" + word + "'");

  // 9. Counting a query agrees with listing it.
  const std::string or_not = "(from:" + first_lc + " OR from:" + second_lc + ") -has:attachment";
  for (const auto& q : {or_not, std::string("is:unread newer_than:30d mailbox:help"),
                              std::string("subject:\"budget variance\"")}) {
    TV_ASSIGN(auto listed, timed("query \"" + q + "\"", [&] { return list(db, ListSource::Query{q}, 50000); }));
    // Counting and listing get the same query and must agree. The count takes no limit while the
    // list stops at 50000, so the comparison holds for results up to that size.
    TV_ASSIGN(int64_t counted, store::count_messages(db, q, false));
    print_results(listed.size());
    if (counted != static_cast<int64_t>(listed.size()))
      return Error("count_query " + std::to_string(counted) + " vs list " + std::to_string(listed.size()));
  }

  // 10. OR and NOT.
  TV_ASSIGN(auto either, list(db, ListSource::Query{or_not}, 50000));
  // The parentheses in the query make the exclusion apply to both senders, so a message from
  // either one with an attachment is a failure.
  bool or_ok = !either.empty() && std::all_of(either.begin(), either.end(), [&](const store::Message& m) {
    return !m.has_attachments && (contains(m.from_name, first) || contains(m.from_name, second));
  });
  if (!or_ok) return Error("OR / NOT semantics");

  // 11. One local rule over new mail.
  TV_TRY(rule_check(db, fx));

  // 12. Address completion.
  const std::string typed = first_lc.substr(0, 3);
  // Types the first three letters of a name, as a user would: for a name like "Maria" that is
  // "mar".
  TV_ASSIGN(auto suggestions, timed("autocomplete \"" + typed + "\"", [&] { return store::complete_address(db, typed, 7); }));
  // rfind with position 0 tests for a prefix, so one of the suggested addresses must begin with
  // the full first name and not just contain it.
  if (std::none_of(suggestions.begin(), suggestions.end(),
                   [&](const auto& s) { return s.second.rfind(first_lc, 0) == 0; }))
    return Error("autocomplete");

  // 13. Local changes keep the folder counters right.
  TV_ASSIGN(auto inbox_before, store::get_folder(db, inbox_id));
  if (!inbox_before) return Error("the inbox folder is missing");
  std::vector<std::string> three;
  for (const auto& m : fx.inbox) {
    // Unread messages are needed, since marking a read one as read would leave the counter as it
    // was.
    if (!m.is_read) three.push_back(m.id);
    if (three.size() == 3) break;
  }
  if (three.size() < 3) return Error("need unread");
  TV_TRY(store::apply_op_locally(db, model::Op{model::op::MarkRead{three, true}}));
  TV_ASSIGN(auto inbox_read, store::get_folder(db, inbox_id));
  // The counter must fall by exactly the number of messages changed, for example from 40 to 37.
  if (!inbox_read || inbox_read->unread != inbox_before->unread - 3)
    return Error("unread count " + std::to_string(inbox_before->unread) + " -> " +
                 std::to_string(inbox_read ? inbox_read->unread : 0));
  TV_ASSIGN(const std::string archive_id, required_folder(db, fx.primary, "archive"));
  TV_TRY(store::apply_op_locally(db, model::Op{model::op::Move{three, archive_id}}));
  TV_ASSIGN(auto moved, must_get(db, three[0]));
  if (moved.folder_id != archive_id) return Error("moved");
  TV_ASSIGN(auto inbox_moved, store::get_folder(db, inbox_id));
  // Compared with the folder as read after the marking, so this difference comes from the move
  // alone.
  if (!inbox_moved || inbox_moved->total != inbox_read->total - 3) return Error("total after move");
  // Asks for the three messages to be deleted from the Inbox, though they are now in the archive.
  // The folder is part of the condition, so they must survive; otherwise a late delete report for
  // the old folder would destroy moved mail.
  TV_TRY(store::delete_messages_in_folder(db, three, inbox_id));
  TV_ASSIGN(auto still, store::get_message(db, three[0]));
  if (!still) return Error("delta delete respects local move");
  TV_TRY(store::apply_op_locally(db, model::Op{model::op::Delete{{three[0]}}}));
  TV_ASSIGN(auto gone, store::get_message(db, three[0]));
  if (gone) return Error("deleted");
  std::string subject;
  // The row is gone from the store by now, so its subject comes from the snapshot taken in step 1.
  for (const auto& m : fx.inbox)
    if (m.id == three[0]) subject = m.subject;
  // The search is limited to the archive, the folder the message was in when it was deleted, so an
  // entry left in the text index would show up here.
  TV_ASSIGN(auto after_delete, search(db, subject, 100, fx.primary, archive_id));
  for (const auto& m : after_delete)
    if (m.id == three[0]) return Error("fts cleaned on delete");

  // 14. Pruning a shared mailbox to one month.
  TV_ASSIGN(auto size_before, store::mailbox_cache_size(db, fx.helpdesk));
  TV_ASSIGN(auto helpdesk, store::get_mailbox(db, fx.helpdesk));
  if (!helpdesk) return Error("the help-desk mailbox is missing");
  // The mailbox was added with 6 months. The shorter limit is saved first, and the same record is
  // then passed to the pruning.
  helpdesk->cache_months = 1;
  TV_TRY(store::update_mailbox_settings(db, *helpdesk));
  TV_TRY(timed("prune shared mailbox to 1 month", [&] { return store::prune_mailbox(db, *helpdesk); }));
  TV_ASSIGN(auto size_after, store::mailbox_cache_size(db, fx.helpdesk));
  // The first value of the pair is the message count: from 600 down to 100 gives 500 removed. Zero
  // fails too, because the demo mail is expected to reach back more than a month.
  const int64_t removed = size_before.first - size_after.first;
  std::printf("      \u2192 pruned %lld (%lld \u2192 %lld)\n", static_cast<long long>(removed),
              static_cast<long long>(size_before.first), static_cast<long long>(size_after.first));
  if (removed <= 0) return Error("prune");

  // 15. Rebuilding one mailbox leaves the others alone.
  TV_TRY(timed("rebuild (clear) one mailbox", [&] { return store::clear_mailbox(db, fx.billing); }));
  TV_ASSIGN(auto billing_folders, store::folders_of_mailbox(db, fx.billing));
  // Clearing takes the folders as well as the mail. The mailbox stays empty from here on, and the
  // engine checks depend on that when they wait for its rebuild.
  if (!billing_folders.empty()) return Error("cleared");
  TV_ASSIGN(auto primary_size, store::mailbox_cache_size(db, fx.primary));
  // This counts the whole mailbox and not just the Inbox, so mail moved to other folders in steps
  // 11 and 13 is still included.
  if (primary_size.first < 2001) return Error("primary untouched by other mailbox rebuild");
  return {};
}

}  // namespace selftest
