// Turns lists of the program's records into the JSON items Microsoft Graph
// takes, and Graph's contact objects into records. None fails: a missing or
// mistyped member reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/event.hpp"
#include "model/message.hpp"
#include "model/task.hpp"
#include "util/json.hpp"

namespace graph {

using util::json::Value;

// One chunk of "$batch" requests numbered "0", "1", ... by position; a
// request with a "body" member (of any value) gets the JSON Content-Type
// header, replacing any it had.
std::vector<Value> batch_request_items(const std::vector<Value>& chunk);
// One PATCH of `body` per message id, under the mailbox path base.
std::vector<Value> patch_requests_json(std::string_view base, const std::vector<std::string>& ids,
                                       const Value& body);
// One GET of each well-known folder's id.
std::vector<Value> well_known_folder_requests(std::string_view base,
                                              const std::vector<std::string>& names);
std::vector<Value> file_attachments_json(const std::vector<model::OutAttachment>& attachments);
std::vector<Value> contact_addresses_json(const std::vector<std::string>& addresses,
                                          std::string_view display_name);

// The "address" texts of a contact's "emailAddresses" items, in order;
// items without a non-empty one are skipped.
std::vector<std::string> contact_email_addresses(const std::vector<Value>& items);
model::Contact contact_from_json(const Value& contact, int64_t mailbox_id);
std::vector<model::Contact> parse_contacts(const std::vector<Value>& contacts, int64_t mailbox_id);

// The "emailAddress" "name" and "address" of a Graph recipient, organizer
// or attendee.
model::Recipient parse_email_address(const Value& v);
// A calendar view item; times are read as UTC, as the view is asked for.
model::CalEvent event_from_json(const Value& event, int64_t mailbox_id);
model::Task task_from_json(const Value& task, int64_t mailbox_id, std::string_view list_id);

// The texts Graph uses for the program's values.
std::string_view flag_status_text(model::FlagStatus status);
std::string_view importance_text(model::Importance importance);

}  // namespace graph
