#include <algorithm>

#include "ews/ews.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

// Every element of that local name in the reply, in document order.
template <class Map>
void each_item(std::string_view reply, std::string_view name, Map&& map) {
  pugi::xml_document doc;
  if (!parse_reply(doc, reply)) return;
  for_each_element(doc, [&](const pugi::xml_node& e) {
    if (local_name(e) == name) map(e);
    return true;
  });
}

std::string item_id(const pugi::xml_node& item) {
  auto id = find_descendant(item, "ItemId");
  return id ? std::string(id.attribute("Id").value()) : std::string();
}

// The trimmed, non-empty texts of the children of the first element of
// that name.
std::vector<std::string> child_texts(const pugi::xml_node& item, std::string_view name) {
  std::vector<std::string> out;
  auto list = find_descendant(item, name);
  for (auto child : list.children()) {
    if (child.type() != pugi::node_element) continue;
    auto text = util::trim_white_space(own_text(child));
    if (!text.empty()) out.emplace_back(text);
  }
  return out;
}

model::EventResponse response_of(std::string_view text) {
  using R = model::EventResponse;
  if (text == "Organizer") return R::Organizer;
  if (text == "Accept") return R::Accepted;
  if (text == "Tentative") return R::Tentative;
  if (text == "Decline") return R::Declined;
  if (text == "NoResponseReceived") return R::NotResponded;
  return R::None;
}

std::string show_as_of(std::string_view text) {
  if (text == "Free") return "free";
  if (text == "Tentative") return "tentative";
  if (text == "OOF") return "oof";
  if (text == "WorkingElsewhere") return "workingElsewhere";
  return "busy";
}

// The first word of the location that begins "https://".
std::string join_url_of(std::string_view location) {
  size_t pos = 0;
  std::string word;
  auto done = [&]() { return word.rfind("https://", 0) == 0; };
  while (pos < location.size()) {
    size_t before = pos;
    char32_t c = util::next_code_point(location, pos);
    if (util::is_white_space(c)) {
      if (done()) return word;
      word.clear();
    } else {
      word.append(location.substr(before, pos - before));
    }
  }
  return done() ? word : std::string();
}

}  // namespace

std::vector<model::CalEvent> read_events(std::string_view reply, int64_t mailbox_id) {
  std::vector<model::CalEvent> out;
  each_item(reply, "CalendarItem", [&](const pugi::xml_node& item) {
    auto start = parse_time(child_text(item, "Start"));
    if (!start) return;
    auto end = parse_time(child_text(item, "End"));
    if (!end) return;
    model::CalEvent e;
    e.id = item_id(item);
    if (e.id.empty()) return;
    e.mailbox_id = mailbox_id;
    e.start = *start;
    e.end = *end;
    e.subject = child_text(item, "Subject");
    e.location = child_text(item, "Location");
    if (auto organizer = find_descendant(item, "Organizer")) {
      auto mailbox = find_descendant(organizer, "Mailbox");
      auto name = find_descendant(mailbox, "Name");
      auto address = find_descendant(mailbox, "EmailAddress");
      if (name && address) {
        e.organizer.name = std::string(util::trim_white_space(own_text(name)));
        e.organizer.address = std::string(util::trim_white_space(own_text(address)));
      }
    }
    e.all_day = child_text(item, "IsAllDayEvent") == "true";
    e.response = response_of(child_text(item, "MyResponseType"));
    e.show_as = show_as_of(child_text(item, "LegacyFreeBusyStatus"));
    e.join_url = join_url_of(e.location);
    e.is_online = !e.join_url.empty();
    auto type = child_text(item, "CalendarItemType");
    e.recurring = child_text(item, "IsRecurring") == "true" || type == "Exception" ||
                  type == "Occurrence" || type == "RecurringMaster";
    e.categories = child_texts(item, "Categories");
    out.push_back(std::move(e));
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });
  return out;
}

std::vector<model::Task> read_tasks(std::string_view reply, int64_t mailbox_id) {
  std::vector<model::Task> out;
  each_item(reply, "Task", [&](const pugi::xml_node& item) {
    model::Task t;
    t.id = item_id(item);
    if (t.id.empty()) return;
    t.mailbox_id = mailbox_id;
    t.list_id = "tasks";
    t.title = child_text(item, "Subject");
    t.due = parse_time(child_text(item, "DueDate"));
    auto importance = util::to_lower(child_text(item, "Importance"));
    t.importance = importance == "high"  ? model::Importance::High
                   : importance == "low" ? model::Importance::Low
                                         : model::Importance::Normal;
    t.completed = child_text(item, "Status") == "Completed";
    t.body = child_text(item, "Body");
    out.push_back(std::move(t));
  });
  return out;
}

std::vector<model::Contact> read_contacts(std::string_view reply, int64_t mailbox_id) {
  std::vector<model::Contact> out;
  each_item(reply, "Contact", [&](const pugi::xml_node& item) {
    model::Contact c;
    c.id = item_id(item);
    if (c.id.empty()) return;
    c.mailbox_id = mailbox_id;
    c.emails = child_texts(item, "EmailAddresses");
    c.display_name = child_text(item, "DisplayName");
    if (c.display_name.empty()) {
      auto given = child_text(item, "GivenName");
      auto surname = child_text(item, "Surname");
      c.display_name = given;
      if (!given.empty() && !surname.empty()) c.display_name += " ";
      c.display_name += surname;
    }
    if (c.display_name.empty() && !c.emails.empty()) c.display_name = c.emails.front();
    c.company = child_text(item, "CompanyName");
    c.job_title = child_text(item, "JobTitle");
    c.phones = child_texts(item, "PhoneNumbers");
    c.notes = child_text(item, "Body");
    out.push_back(std::move(c));
  });
  return out;
}

std::optional<IdPairs> created_item_id(const std::string& local_id, std::string_view reply) {
  pugi::xml_document doc;
  if (!parse_reply(doc, reply)) return std::nullopt;
  auto id = find_descendant(doc, "ItemId");
  std::string server_id = id ? id.attribute("Id").value() : "";
  if (server_id.empty()) return std::nullopt;
  return IdPairs{{local_id, server_id}};
}

Markup find_item_body(std::string_view folder, std::optional<std::pair<int64_t, int64_t>> range) {
  Markup view;
  if (range)
    view = fill("<m:CalendarView StartDate=\"{}\" EndDate=\"{}\"/>",
                {keyword(format_time(range->first)), keyword(format_time(range->second))});
  return fill(
      "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>AllProperties</t:BaseShape>"
      "</m:ItemShape>{}<m:ParentFolderIds><t:DistinguishedFolderId Id=\"{}\"/></m:ParentFolderIds>"
      "</m:FindItem>",
      {view, keyword(folder)});
}

Result<std::vector<model::CalEvent>> Service::find_events(const EwsClient& client,
                                                          int64_t mailbox_id, int64_t start,
                                                          int64_t end) {
  TV_ASSIGN(auto reply, call(client, find_item_body("calendar", std::pair{start, end})).reply);
  return read_events(reply, mailbox_id);
}

Result<std::vector<model::Contact>> Service::find_contacts(const EwsClient& client,
                                                           int64_t mailbox_id) {
  TV_ASSIGN(auto reply, call(client, find_item_body("contacts", std::nullopt)).reply);
  return read_contacts(reply, mailbox_id);
}

Result<std::vector<model::Task>> Service::find_tasks(const EwsClient& client, int64_t mailbox_id) {
  TV_ASSIGN(auto reply, call(client, find_item_body("tasks", std::nullopt)).reply);
  return read_tasks(reply, mailbox_id);
}

}  // namespace ews
