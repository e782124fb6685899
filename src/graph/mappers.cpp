/*
 * Builds Graph request and record JSON from the program's values, and reads contacts, events and
 * tasks the other way. Outgoing requests take shape in two steps: `request` and its callers set
 * the method, url and body, then batch_request_items adds the ids and headers one chunk at a time.
 * Incoming objects go through the json_read helpers, so a bad member leaves an empty or default
 * field and the rest of the record is still filled. The functions keep no state and return new
 * values.
 */
#include "graph/mappers.hpp"

#include "graph/address.hpp"
#include "graph/json_read.hpp"
#include "graph/time.hpp"
#include "util/json_tree.hpp"

namespace graph {

namespace {

using util::json::Kind;
using util::json::make_object;
using util::json::make_string;
using util::json::set_member;

// The part that the PATCH and GET builders share. It carries no "id", since that depends on the
// request's place in its chunk.
Value request(std::string_view method, std::string url) {
  Value r = make_object();
  set_member(r, "method", make_string(method));
  set_member(r, "url", make_string(url));
  return r;
}

}  // namespace

std::vector<Value> batch_request_items(const std::vector<Value>& chunk) {
  std::vector<Value> out;
  out.reserve(chunk.size());
  for (size_t i = 0; i < chunk.size(); ++i) {
    // Works on a copy, so the caller's chunk stays unnumbered. Ids restart at "0" with each call;
    // Graph may answer a batch in another order, so a response is matched by id, and id "2"
    // belongs to chunk[2].
    Value r = chunk[i];
    set_member(r, "id", make_string(std::to_string(i)));
    // Graph wants a Content-Type on a batched request that has a body; a GET without one gets no
    // headers here.
    if (json_has(r, "body")) {
      Value headers = make_object();
      set_member(headers, "Content-Type", make_string("application/json"));
      set_member(r, "headers", std::move(headers));
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Value> patch_requests_json(std::string_view base, const std::vector<std::string>& ids,
                                       const Value& body) {
  std::vector<Value> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    // Ids can hold characters that would change the path: "AB/C" goes out as "AB%2FC". The base is
    // already a path and goes in as it is.
    Value r = request("PATCH", std::string(base) + "/messages/" + path_segment(id));
    set_member(r, "body", body);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Value> well_known_folder_requests(std::string_view base,
                                              const std::vector<std::string>& names) {
  std::vector<Value> out;
  out.reserve(names.size());
  // Asks for the id alone to keep the answers small. Requests follow the order of `names`, so the
  // position in the result tells which folder was asked for. The name goes in unencoded and must
  // be plain, as "inbox" is.
  for (const auto& name : names)
    out.push_back(request("GET", std::string(base) + "/mailFolders/" + name + "?$select=id"));
  return out;
}

std::vector<Value> file_attachments_json(const std::vector<model::OutAttachment>& attachments) {
  std::vector<Value> out;
  out.reserve(attachments.size());
  for (const auto& a : attachments) {
    Value v = make_object();
    // Graph has several kinds of attachment and needs this type name to tell which one the item
    // is.
    set_member(v, "@odata.type", make_string("#microsoft.graph.fileAttachment"));
    set_member(v, "name", make_string(a.name));
    set_member(v, "contentType", make_string(a.content_type));
    // Nothing is encoded here, and Graph reads contentBytes as base64, so `data` must already hold
    // base64 text.
    set_member(v, "contentBytes", make_string(a.data));
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<Value> contact_addresses_json(const std::vector<std::string>& addresses,
                                          std::string_view display_name) {
  std::vector<Value> out;
  out.reserve(addresses.size());
  // The contact's one display name is repeated on each address; an empty address isn't filtered
  // out here, though contact_email_addresses skips it when reading.
  for (const auto& address : addresses) {
    Value v = make_object();
    set_member(v, "address", make_string(address));
    set_member(v, "name", make_string(display_name));
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::string> contact_email_addresses(const std::vector<Value>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& item : items)
    if (std::string address = json_str(item, "address"); !address.empty())
      out.push_back(std::move(address));
  return out;
}

model::Contact contact_from_json(const Value& c, int64_t mailbox_id) {
  model::Contact m;
  m.id = json_str(c, "id");
  m.mailbox_id = mailbox_id;
  m.display_name = json_str(c, "displayName");
  m.emails = contact_email_addresses(json_items(c, "emailAddresses"));
  m.company = json_str(c, "companyName");
  m.job_title = json_str(c, "jobTitle");
  // Business phones come first and the mobile last, so two business numbers and a mobile give
  // three entries. Only the kind is checked, so an empty string is kept, unlike an empty mail
  // address.
  for (const auto& phone : json_items(c, "businessPhones"))
    if (phone.kind == Kind::String) m.phones.push_back(phone.text);
  if (const Value* mobile = json_member(c, "mobilePhone"); mobile && mobile->kind == Kind::String)
    m.phones.push_back(mobile->text);
  m.notes = json_str(c, "personalNotes");
  return m;
}

std::vector<model::Contact> parse_contacts(const std::vector<Value>& contacts, int64_t mailbox_id) {
  std::vector<model::Contact> out;
  out.reserve(contacts.size());
  for (const auto& c : contacts) out.push_back(contact_from_json(c, mailbox_id));
  return out;
}

// Without an "emailAddress" member both fields are empty. event_from_json still adds such an
// attendee, so the attendee list keeps the length of Graph's array.
model::Recipient parse_email_address(const Value& v) {
  const Value* e = json_member(v, "emailAddress");
  if (!e) return {};
  return {json_str(*e, "name"), json_str(*e, "address")};
}

namespace {

// Reads a text two levels down, such as "location" then "displayName"; a gap at either level gives
// an empty text.
std::string inner_str(const Value& v, std::string_view outer, std::string_view name) {
  const Value* o = json_member(v, outer);
  return o ? json_str(*o, name) : std::string();
}

std::vector<std::string> texts_of(const Value& v, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& item : json_items(v, name))
    if (item.kind == Kind::String) out.push_back(item.text);
  return out;
}

// The match is exact and case-sensitive. An empty or unknown text, or "none", ends as
// EventResponse::None.
model::EventResponse response_of(std::string_view text) {
  using model::EventResponse;
  if (text == "organizer") return EventResponse::Organizer;
  if (text == "accepted") return EventResponse::Accepted;
  if (text == "tentativelyAccepted") return EventResponse::Tentative;
  if (text == "declined") return EventResponse::Declined;
  if (text == "notResponded") return EventResponse::NotResponded;
  return EventResponse::None;
}

}  // namespace

model::CalEvent event_from_json(const Value& e, int64_t mailbox_id) {
  model::CalEvent m;
  m.id = json_str(e, "id");
  m.mailbox_id = mailbox_id;
  m.subject = json_str(e, "subject");
  m.location = inner_str(e, "location", "displayName");
  // A missing time reads as empty text and so becomes 0. The "timeZone" beside "dateTime" isn't
  // looked at, so the times must have been requested in UTC.
  m.start = parse_graph_time(inner_str(e, "start", "dateTime"));
  m.end = parse_graph_time(inner_str(e, "end", "dateTime"));
  m.all_day = json_bool(e, "isAllDay");
  if (const Value* o = json_member(e, "organizer")) m.organizer = parse_email_address(*o);
  for (const auto& a : json_items(e, "attendees")) m.attendees.push_back(parse_email_address(a));
  m.body = json_str(e, "bodyPreview");
  m.response = response_of(inner_str(e, "responseStatus", "response"));
  m.show_as = json_str(e, "showAs");
  m.is_online = json_bool(e, "isOnlineMeeting");
  m.join_url = inner_str(e, "onlineMeeting", "joinUrl");
  const Value* type = json_member(e, "type");
  // Anything but the text "singleInstance" counts as recurring: "occurrence" and "exception" do,
  // and so does an absent or mistyped type.
  m.recurring = !(type && type->kind == Kind::String && type->text == "singleInstance");
  m.categories = texts_of(e, "categories");
  return m;
}

model::Task task_from_json(const Value& t, int64_t mailbox_id, std::string_view list_id) {
  model::Task m;
  m.id = json_str(t, "id");
  m.mailbox_id = mailbox_id;
  m.list_id = std::string(list_id);
  m.title = json_str(t, "title");
  // `due` is set only when "dateTime" is a string, so a task without a date keeps the field's
  // default. A string that can't be parsed sets it to 0.
  if (const Value* due = json_member(t, "dueDateTime")) {
    const Value* at = json_member(*due, "dateTime");
    if (at && at->kind == Kind::String) m.due = parse_graph_time(at->text);
  }
  // Any text other than "high" and "low", an absent one included, becomes Normal.
  std::string importance = json_str(t, "importance");
  m.importance = importance == "high"  ? model::Importance::High
                 : importance == "low" ? model::Importance::Low
                                       : model::Importance::Normal;
  // Other states, such as "inProgress", read as not completed.
  m.completed = json_str(t, "status") == "completed";
  m.body = inner_str(t, "body", "content");
  return m;
}

std::string_view flag_status_text(model::FlagStatus status) {
  switch (status) {
    case model::FlagStatus::Flagged:
      return "flagged";
    case model::FlagStatus::Complete:
      return "complete";
    // None leaves the switch for the return below, which also gives a value outside the enum a
    // valid text.
    case model::FlagStatus::None:
      break;
  }
  return "notFlagged";
}

// Uses the words task_from_json compares with, so a change here has to be made there too.
std::string_view importance_text(model::Importance importance) {
  switch (importance) {
    case model::Importance::Low:
      return "low";
    case model::Importance::High:
      return "high";
    case model::Importance::Normal:
      break;
  }
  return "normal";
}

}  // namespace graph
