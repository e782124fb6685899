#include "graph/mappers.hpp"

#include "graph/json_read.hpp"
#include "util/json_tree.hpp"

namespace graph {

namespace {

using util::json::Kind;
using util::json::make_object;
using util::json::make_string;
using util::json::set_member;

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
    Value r = chunk[i];
    set_member(r, "id", make_string(std::to_string(i)));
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
    Value r = request("PATCH", std::string(base) + "/messages/" + id);
    set_member(r, "body", body);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Value> well_known_folder_requests(std::string_view base,
                                              const std::vector<std::string>& names) {
  std::vector<Value> out;
  out.reserve(names.size());
  for (const auto& name : names)
    out.push_back(request("GET", std::string(base) + "/mailFolders/" + name + "?$select=id"));
  return out;
}

std::vector<Value> file_attachments_json(const std::vector<model::OutAttachment>& attachments) {
  std::vector<Value> out;
  out.reserve(attachments.size());
  for (const auto& a : attachments) {
    Value v = make_object();
    set_member(v, "@odata.type", make_string("#microsoft.graph.fileAttachment"));
    set_member(v, "name", make_string(a.name));
    set_member(v, "contentType", make_string(a.content_type));
    set_member(v, "contentBytes", make_string(a.data));
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<Value> contact_addresses_json(const std::vector<std::string>& addresses,
                                          std::string_view display_name) {
  std::vector<Value> out;
  out.reserve(addresses.size());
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
  for (const auto& item : items) out.push_back(json_str(item, "address"));
  return out;
}

std::vector<model::Contact> parse_contacts(const std::vector<Value>& contacts, int64_t mailbox_id) {
  std::vector<model::Contact> out;
  out.reserve(contacts.size());
  for (const auto& c : contacts) {
    model::Contact m;
    m.id = json_str(c, "id");
    m.mailbox_id = mailbox_id;
    m.display_name = json_str(c, "displayName");
    m.emails = contact_email_addresses(json_items(c, "emailAddresses"));
    m.company = json_str(c, "companyName");
    m.job_title = json_str(c, "jobTitle");
    for (const auto& phone : json_items(c, "businessPhones"))
      if (phone.kind == Kind::String) m.phones.push_back(phone.text);
    if (const Value* mobile = json_member(c, "mobilePhone"); mobile && mobile->kind == Kind::String)
      m.phones.push_back(mobile->text);
    m.notes = json_str(c, "personalNotes");
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace graph
