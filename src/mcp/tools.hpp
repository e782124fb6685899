// What the MCP server's tools share: the catalogue, the dispatch, argument
// readers, the change path (apply, audit, hand-off) and the JSON forms of
// messages, events and tasks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "control/channel.hpp"
#include "mcp/server.hpp"
#include "model/event.hpp"
#include "model/message.hpp"
#include "model/op.hpp"
#include "model/task.hpp"
#include "store/records.hpp"
#include "ui/doc/document.hpp"
#include "ui/doc/quick_copy.hpp"
#include "util/result.hpp"
#include "util/time.hpp"

namespace mcp {

using util::Error;
using util::Result;
using util::Status;

// --- items of the tools' answers ----------------------------------------------

// The first `count` contacts in their own JSON form.
std::vector<Json> contacts_json(const std::vector<model::Contact>& contacts, size_t count);
// One {"kind", "text"} object per item found in a message.
std::vector<Json> quick_copy_json(const std::vector<ui::doc::QuickCopy>& items);

// --- catalogue and dispatch ----------------------------------------------------

std::vector<Json> tool_list();
Json input_schema(std::string_view name, std::string_view title, std::string_view description,
                  Json properties, const std::vector<std::string>& required, bool read_only,
                  bool destructive);
Result<Json> call_tool(McpServer& server, std::string_view name, const Json& args);

// --- argument readers: a member of another JSON type counts as absent ------------

std::optional<std::string> string_arg(const Json& args, std::string_view name);
std::optional<bool> bool_arg(const Json& args, std::string_view name);
// A JSON integer from 0 up; negative numbers, fractions and other types are absent.
std::optional<uint64_t> count_arg(const Json& args, std::string_view name);
// A JSON integer that fits a signed 64-bit value.
std::optional<int64_t> int_arg(const Json& args, std::string_view name);
// count_arg with a default, brought into [lo, hi].
int64_t clamped_count(const Json& args, std::string_view name, int64_t fallback, int64_t lo,
                      int64_t hi);

// True only when the setting holds exactly "1"; read afresh on every call.
bool agents_may_send(const McpServer& server);

// A text as a JSON string literal: quoted, with quotes, backslashes and
// control characters escaped.
std::string quote_text(std::string_view text);

// Outside input as an error text shows it: cut after 100 characters with
// "…", so that a huge argument never comes back whole.
std::string excerpt(std::string_view input);

// Fails with "<what> \"<excerpt>\" is too long: at most <n> characters"
// when the text has more than max_chars characters (Unicode scalar values).
Status check_length(std::string_view text, std::string_view what, size_t max_chars);

// Names the user keeps (tags, smart folders, rules) have at most 255
// characters; what says which name it is.
inline constexpr size_t kMaxNameChars = 255;
Status check_name_length(std::string_view name, std::string_view what);

// Other free text an agent hands in (titles, notes, subjects, bodies,
// recipients, comments) and queries have bounds of their own, generous for
// any real use, so that one call can't queue or audit megabytes.
inline constexpr size_t kMaxTextChars = 65536;
inline constexpr size_t kMaxQueryChars = 4096;
// check_length of the argument of that name, when it is a string.
Status check_text_arg(const Json& args, std::string_view name, size_t max_chars);

// Lists an agent hands in are bounded as well: the tags of one call (by
// count and by their bytes together, as each message keeps the whole list),
// the recipients of one field, the mailboxes of one rule.
inline constexpr size_t kMaxTags = 50;
inline constexpr size_t kMaxTagBytes = 8192;
inline constexpr size_t kMaxRecipients = 500;
inline constexpr size_t kMaxRuleMailboxes = 100;
// Fails with "<what>: at most 500 recipients" over kMaxRecipients.
Status check_recipient_count(const std::vector<model::Recipient>& recipients,
                             std::string_view what);

// Message ids of the `ids` argument grouped by mailbox, groups in order of
// first appearance; fails when any id is unknown, before anything changes.
struct IdGroup {
  int64_t mailbox_id = 0;
  std::vector<std::string> ids;
};
Result<std::vector<IdGroup>> parse_ids(McpServer& server, const Json& args);

// --- answers ---------------------------------------------------------------------

// The most a successful tool result takes as written, its text copy and its
// structured copy together.
inline constexpr size_t kMaxAnswerBytes = 1000000;
// The structured content as the text copy shows it: indented JSON, or empty
// when it can't be written.
std::string answer_text(const Json& structured);
// Bytes of the tool result holding that text and its structured content
// (never less than it takes).
size_t answer_bytes(std::string_view text);
// Cuts the structured content to fit in max_bytes and returns its text copy:
// unchanged when it fits, else with texts and then lists cut, each cut text
// ending "…[truncated]" and each object that lost something, and the whole,
// holding "truncated": true.
std::string fit_answer(Json& structured, size_t max_bytes);

// --- changes, audit, hand-off ------------------------------------------------------

Status apply_op(McpServer& server, int64_t mailbox_id, model::Op op);
Json change_result(const std::filesystem::path& data_dir, int64_t changed);
void audit(const McpServer& server, std::string_view tool, std::string_view details);
// The audit line for a time and local zone, without writing it (for tests).
std::string audit_line(int64_t unix_seconds, std::string_view tool, std::string_view details);
Result<std::string> deliver_or_launch(const McpServer& server, const ControlMessage& message);

// --- messages as agents see them -------------------------------------------------------

using FolderNames = std::map<std::string, std::string>;
using MailboxNames = std::map<int64_t, std::string>;

// The computer's zone: the one TZ names when set, else the system's.
util::Zone agent_zone();

// RFC 3339 in the local zone with its offset and whole seconds; empty when
// the time lies outside the years 1 to 9999.
std::string local_rfc3339(int64_t unix_seconds);

Json recipient_json(const model::Recipient& r);
Json message_summary(const store::Message& m, const FolderNames& folders,
                     const MailboxNames& mailboxes);
std::string join_markdown_lines(const std::vector<ui::doc::Span>& spans);
std::string message_markdown(const std::vector<ui::doc::Block>& blocks);

FolderNames folder_names(const store::Store& store);
// Empty when the mailbox list can't be read.
MailboxNames mailbox_names(const store::Store& store);
Json message_page(const McpServer& server, const std::vector<store::Message>& rows, int64_t offset,
                  int64_t limit);

// --- recipients, as the compose fields hold them --------------------------------------

Result<std::vector<model::Recipient>> parse_recipients(std::string_view text);
std::string join_recipients(const std::vector<model::Recipient>& recipients);

// --- calendar and tasks --------------------------------------------------------------------

// Absent (nullopt inside the Result) when not given or the local time is
// skipped or repeated; an error for a text in no accepted form.
Result<std::optional<int64_t>> parse_time_arg(const std::optional<std::string>& text,
                                              bool end_of_day);
Json event_json(const model::CalEvent& e, const MailboxNames& mailboxes);
Json task_json(const model::Task& t);
std::optional<model::Task> find_task_by_id(const std::vector<model::Task>& tasks,
                                           std::string_view id);

std::vector<std::string> query_help();

// --- the tools, by family ------------------------------------------------------------------

Result<Json> tool_get_status(McpServer& s, const Json& args);
Result<Json> tool_list_mailboxes(McpServer& s, const Json& args);
Result<Json> tool_list_folders(McpServer& s, const Json& args);
Result<Json> tool_list_messages(McpServer& s, const Json& args);
Result<Json> tool_search_messages(McpServer& s, const Json& args);
Result<Json> tool_get_message(McpServer& s, const Json& args);
Result<Json> tool_get_thread(McpServer& s, const Json& args);
Result<Json> tool_mark_read(McpServer& s, const Json& args);
Result<Json> tool_flag_messages(McpServer& s, const Json& args);
Result<Json> tool_categorize_messages(McpServer& s, const Json& args);
Result<Json> tool_move_messages(McpServer& s, const Json& args);
Result<Json> tool_archive_messages(McpServer& s, const Json& args);
Result<Json> tool_delete_messages(McpServer& s, const Json& args);
Result<Json> tool_draft_email(McpServer& s, const Json& args);
Result<Json> tool_send_email(McpServer& s, const Json& args);
Result<Json> tool_open_in_app(McpServer& s, const Json& args);
Result<Json> tool_list_events(McpServer& s, const Json& args);
Result<Json> tool_respond_to_event(McpServer& s, const Json& args);
Result<Json> tool_search_contacts(McpServer& s, const Json& args);
Result<Json> tool_list_tasks(McpServer& s, const Json& args);
Result<Json> tool_create_task(McpServer& s, const Json& args);
Result<Json> tool_complete_task(McpServer& s, const Json& args);
Result<Json> tool_list_smart_folders(McpServer& s, const Json& args);
Result<Json> tool_create_smart_folder(McpServer& s, const Json& args);
Result<Json> tool_list_rules(McpServer& s, const Json& args);
Result<Json> tool_create_rule(McpServer& s, const Json& args);

}  // namespace mcp
