// Cached message headers, their full-text rows and the address book that
// every header upsert feeds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

// The header columns, in Message field order. Every statement that returns
// whole headers selects exactly these.
inline constexpr const char* MESSAGE_COLUMNS =
    "id, mailbox_id, folder_id, conversation_id, subject, from_name, from_addr, to_json, cc_json, "
    "received, "
    "preview, is_read, flag, importance, has_attachments, categories, is_draft, list_unsubscribe, "
    "one_click_unsubscribe, more_recipients";
// The same list with "m." before each name.
const std::string& qualified_columns();

// What a header keeps of what its server sent. A message can name 60,000
// recipients or carry a subject of megabytes, and every view lays out what
// the cache holds, every frame: past these limits a header is cut when
// stored, and again when read (older caches stored such headers whole).
// Texts are cut at a character boundary; the recipients left out are
// counted in more_recipients; empty category names are dropped.
inline constexpr size_t kMostSubjectBytes = 4096;
inline constexpr size_t kMostNameBytes = 512;         // the sender's and each recipient's
inline constexpr size_t kMostRecipientsEach = 500;    // of To, and of Cc
inline constexpr size_t kMostCategories = 50;
// 255 characters of any script: what the tag tools take.
inline constexpr size_t kMostCategoryBytes = 1020;

// The longest start of the text within `most` bytes that ends at a
// character boundary of valid UTF-8.
std::string_view utf8_prefix(std::string_view text, size_t most);
// Whether the header is within the limits.
bool header_fits(const Message& m);
// Cuts it to them. Cutting again changes nothing.
void fit_header(Message& m);
// A category column's text of the names as the cache keeps them.
std::string join_kept_categories(const std::vector<std::string>& categories);

// Reads a row whose first 20 columns are MESSAGE_COLUMNS.
Result<Message> read_message_row(const sql::Statement& row);

// One page of headers from a sync, in one transaction, with index rows and
// address-book entries.
Status upsert_messages(const Store& store, const std::vector<Message>& messages);
// The read, flag, tag and draft fields of the rows still cached under their
// id in the folder; a row deleted or moved away meanwhile stays so. Inside a
// caller's transaction it writes into that one.
Status update_message_flags(const Store& store, std::string_view folder_id,
                            const std::vector<Message>& rows);
Result<std::optional<Message>> get_message(const Store& store, std::string_view id);
// Best full-text matches of any of the words; the newest mail when none match.
Result<std::vector<Message>> relevant_messages(const Store& store,
                                               const std::vector<std::string>& words,
                                               int64_t limit);
Result<std::vector<Message>> conversation_messages(const Store& store,
                                                   std::string_view conversation_id, int64_t limit);
Result<std::vector<Message>> recent_sent_messages(const Store& store, int64_t limit);
Result<std::vector<Message>> messages_to_autolabel(const Store& store, int64_t since,
                                                   int64_t limit);
Result<std::vector<std::string>> message_ids_in_folder(const Store& store,
                                                       std::string_view folder_id);
// Those of them flagged for follow-up, which pruning keeps whatever their age.
Result<std::vector<std::string>> flagged_ids_in_folder(const Store& store,
                                                       std::string_view folder_id);
// Deletes those of the ids still in the folder. Inside a caller's
// transaction it writes into that one, and a failure is the caller's to
// roll back.
Status delete_messages_in_folder(const Store& store, const std::vector<std::string>& ids,
                                 std::string_view folder_id);
Result<std::vector<std::string>> messages_missing_body(const Store& store, int64_t mailbox_id,
                                                       int64_t limit);
// How many cached messages have no body, from two counts (every body
// belongs to one cached message).
Result<int64_t> count_missing_bodies(const Store& store);
// Whether the message is cached without its body.
Result<bool> lacks_body(const Store& store, std::string_view message_id);
Status rename_message_id(const Store& store, std::string_view old_id, std::string_view new_id);

// Where a cached message stays while servers rename it: its row keeps
// through rename_message_id and goes only with the message. The received
// time tells it from a later message that took over the freed row.
struct MessageRow {
  int64_t row = 0;
  int64_t received = 0;
  bool operator==(const MessageRow&) const = default;
};
// None when the message isn't cached.
Result<std::optional<MessageRow>> message_row(const Store& store, std::string_view id);
// The id the message of that row has now; none when it left the cache.
Result<std::optional<std::string>> message_id_in_row(const Store& store, const MessageRow& row);
// (name, address) pairs, most used first.
Result<std::vector<std::pair<std::string, std::string>>> complete_address(const Store& store,
                                                                          std::string_view typed,
                                                                          int64_t limit);

// Reads every row of a statement that returns whole headers.
Result<std::vector<Message>> collect_messages(sql::Statement& stmt);

}  // namespace store
