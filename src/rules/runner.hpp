// The rule runner: applies the local rules to a batch of cached messages.
//
//   run_rules            evaluate, act (cache + pending queue), count, log
//   matching_messages    which messages a rule's query and scope match
//   build_folder_index   the mailbox and folder lookup tables of one run
//   parse_recipients     a typed "a@x; Name <b@y>" list to recipients
//   run_rules_on_inboxes "Run rules on Inboxes now" over cached mail only
//   run_now_summary      the toast text of such a run
//
// A rule whose forward came from the other computer and waits to be saved
// here runs every action but the forward.
//
// Runs on the caller's thread with the caller's own Store; it never talks to
// a server: forwards and moves reach the servers when the queue is replayed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/message.hpp"
#include "settings/rules.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace rules {

struct FolderIndex {
  struct MailboxEntry {
    std::string display_name;
    std::string address;
  };
  struct FolderEntry {
    std::string name;
    std::optional<std::string> well_known;
    int64_t mailbox_id = 0;
  };
  std::unordered_map<int64_t, MailboxEntry> mailboxes;
  std::unordered_map<std::string, FolderEntry> folders;
};

// Every mailbox and each one's folders; a table that can't be read is left
// empty (the folders of that one mailbox only, when only they fail).
FolderIndex build_folder_index(const store::Store& store);

// The plain text of a message's body, or none.
using BodyProvider = std::function<std::optional<std::string>(const store::Message&)>;
// The signature HTML for forwards from a mailbox, or none.
using SignatureProvider = std::function<std::optional<std::string>(int64_t mailbox_id)>;

struct RunOptions {
  // Unix seconds; empty: the system clock.
  std::function<int64_t()> clock;
  // Empty: forwards carry no signature.
  SignatureProvider signature;
  // Where a forward held for the user's approval (rules/held.hpp) is said,
  // once per rule; empty: standard error.
  std::function<void(std::string_view)> log;
};

struct RuleRunResult {
  // Messages that must raise no new-mail notice: moved away, marked read or
  // muted by a rule.
  std::set<std::string> handled;
  // Messages at least one rule matched.
  uint64_t matched = 0;
  // Set when the stored rule list exists but can't be read: then no rule ran
  // and nothing was written.
  std::optional<util::Error> error;
};

RuleRunResult run_rules(const store::Store& store, const std::vector<store::Message>& messages,
                        const BodyProvider& bodies, const RunOptions& options = {});

// Ids of the messages in the rule's mailboxes that its query matches, in the
// given order; an empty query matches every one, an unreadable one none.
// Text terms see the cached body only.
std::vector<std::string> matching_messages(const store::Store& store, const settings::Rule& rule,
                                           const std::vector<store::Message>& messages);

// Splits at every ";" and ","; each trimmed piece is "Name <address>" or a bare
// address. An address without "@" or holding a blank fails with
// "\"{}\" isn't a valid email address" naming it.
util::Result<std::vector<model::Recipient>> parse_recipients(std::string_view text);

// Each Inbox holds at most this many of its newest messages for a run now.
inline constexpr int64_t kRunNowLimit = 5000;

// Runs the rules over the Inbox mail of the mailboxes, in the given order
// (newest kRunNowLimit of each Inbox, read and unread), with the cached body
// text only. A mailbox without an Inbox, or whose listing fails, adds nothing.
RuleRunResult run_rules_on_inboxes(const store::Store& store,
                                   const std::vector<int64_t>& mailbox_ids,
                                   const RunOptions& options = {});

// "Rules acted on 2 messages", "Rules acted on 1 message" or
// "Rules ran: no Inbox messages matched".
std::string run_now_summary(uint64_t matched);

}  // namespace rules
