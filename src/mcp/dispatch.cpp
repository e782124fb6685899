// Finding a tool by its exact name, and the lenient argument readers every
// tool shares: a member of another JSON type than expected counts as absent.
#include <algorithm>
#include <limits>

#include "mcp/tools.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

// The pointer goes into `args` and lasts no longer than it does. Arguments that aren't an object
// give null like a missing name, so the readers below need no check of their own for that.
const Json* member(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

using Tool = Result<Json> (*)(McpServer&, const Json&);

struct Entry {
  std::string_view name;
  Tool run;
};

constexpr Entry kTools[] = {
    {"get_status", tool_get_status},
    {"list_mailboxes", tool_list_mailboxes},
    {"list_folders", tool_list_folders},
    {"list_messages", tool_list_messages},
    {"search_messages", tool_search_messages},
    {"get_message", tool_get_message},
    {"get_thread", tool_get_thread},
    {"mark_read", tool_mark_read},
    {"flag_messages", tool_flag_messages},
    {"categorize_messages", tool_categorize_messages},
    {"move_messages", tool_move_messages},
    {"archive_messages", tool_archive_messages},
    {"delete_messages", tool_delete_messages},
    {"draft_email", tool_draft_email},
    {"send_email", tool_send_email},
    {"list_events", tool_list_events},
    {"respond_to_event", tool_respond_to_event},
    {"search_contacts", tool_search_contacts},
    {"list_tasks", tool_list_tasks},
    {"create_task", tool_create_task},
    {"complete_task", tool_complete_task},
    {"list_smart_folders", tool_list_smart_folders},
    {"create_smart_folder", tool_create_smart_folder},
    {"list_rules", tool_list_rules},
    {"create_rule", tool_create_rule},
    {"open_in_app", tool_open_in_app},
};

}  // namespace

Result<Json> call_tool(McpServer& server, std::string_view name, const Json& args) {
  for (const auto& entry : kTools) {
    if (entry.name != name) continue;
    if (server.cache_error) return *server.cache_error;
    return entry.run(server, args);
  }
  return Error("unknown tool " + excerpt(name));
}

std::optional<std::string> string_arg(const Json& args, std::string_view name) {
  const Json* m = member(args, name);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<bool> bool_arg(const Json& args, std::string_view name) {
  const Json* m = member(args, name);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

// nlohmann counts a number as unsigned or signed by how it was parsed or built, so a signed value
// of 0 or more is taken too. Negative numbers and floats (5.0 as well) count as absent.
std::optional<uint64_t> count_arg(const Json& args, std::string_view name) {
  const Json* m = member(args, name);
  if (!m) return std::nullopt;
  if (m->is_number_unsigned()) return m->get<uint64_t>();
  if (m->is_number_integer()) {
    int64_t v = m->get<int64_t>();
    if (v >= 0) return static_cast<uint64_t>(v);
  }
  return std::nullopt;
}

std::optional<int64_t> int_arg(const Json& args, std::string_view name) {
  const Json* m = member(args, name);
  if (!m) return std::nullopt;
  // This test has to come first: `is_number_integer` is also true for unsigned numbers, and
  // reading 9223372036854775808 as int64_t would wrap it to a negative value.
  if (m->is_number_unsigned()) {
    uint64_t v = m->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (m->is_number_integer()) return m->get<int64_t>();
  return std::nullopt;
}

// With lo 1 and hi 50, 0 gives 1 and 200 gives 50, while -3 gives `fallback`, because `count_arg`
// treats it as absent. `fallback` itself isn't clamped, and `hi` must not be negative.
int64_t clamped_count(const Json& args, std::string_view name, int64_t fallback, int64_t lo,
                      int64_t hi) {
  auto v = count_arg(args, name);
  if (!v) return fallback;
  // Compared as unsigned before the cast below, so a count beyond int64_t's range ends at `hi`
  // instead of turning negative and coming out as `lo`.
  if (*v > static_cast<uint64_t>(hi)) return hi;
  return std::max(static_cast<int64_t>(*v), lo);
}

// Sending is off unless the setting reads exactly "1"; a value that is missing counts as no.
bool agents_may_send(const McpServer& server) {
  auto v = store::get_setting(server.store, "mcp_allow_send");
  return v && *v == "1";
}

// The quotes and escapes keep line breaks in the text from splitting a message. Ill-formed UTF-8
// is replaced, where nlohmann's default would throw.
std::string quote_text(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string excerpt(std::string_view input) { return util::shortened(input, 100); }

// Counts characters, not bytes: if the first `max_chars` of them are as many bytes as the whole
// text, nothing was cut off, so a text of exactly `max_chars` passes. The error quotes only an
// excerpt, so it doesn't grow with the input.
Status check_length(std::string_view text, std::string_view what, size_t max_chars) {
  if (util::first_chars(text, max_chars).size() == text.size()) return {};
  return Error(std::string(what) + " " + quote_text(excerpt(text)) + " is too long: at most " +
               std::to_string(max_chars) + " characters");
}

Status check_name_length(std::string_view name, std::string_view what) {
  return check_length(name, what, kMaxNameChars);
}

Status check_recipient_count(const std::vector<model::Recipient>& recipients,
                             std::string_view what) {
  if (recipients.size() <= kMaxRecipients) return {};
  return Error(std::string(what) + ": at most " + std::to_string(kMaxRecipients) + " recipients");
}

Status check_text_arg(const Json& args, std::string_view name, size_t max_chars) {
  const Json* m = member(args, name);
  // A member that isn't a string passes, as `string_arg` reads it as absent too.
  if (!m || !m->is_string()) return {};
  return check_length(m->get_ref<const std::string&>(), name, max_chars);
}

}  // namespace mcp
