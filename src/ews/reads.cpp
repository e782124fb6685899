/*
 * Turns Exchange Web Services XML replies into calendar events, tasks and contacts, and builds and
 * sends the FindItem requests that fetch them. Parsed replies go item by item through a Fields
 * lookup, which gathers the wanted elements in one walk, and then into a record; items that lack
 * what they need are dropped. Event texts pass through EventTexts, so checking and filling an
 * event is separate from finding its texts in the XML. Event and contact searches first try to
 * read the reply as it arrives and fall back to the parsed document, while the task search uses
 * the document directly.
 */
#include <algorithm>
#include <array>
#include <charconv>

#include "ews/ews.hpp"
#include "ews/item_texts.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

// Every element of that local name in the reply, in document order.
template <class Map>
void each_item(const pugi::xml_document& doc, std::string_view name, Map&& map) {
  for_each_element(doc, [&](const pugi::xml_node& e) {
    if (local_name(e) == name) map(e);
    // The walk goes on after a match, so every item of the reply is visited.
    return true;
  });
}

// The trimmed, non-empty texts of the element's child elements.
std::vector<std::string> child_texts(const pugi::xml_node& list) {
  std::vector<std::string> out;
  for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
    // Text and comment nodes between the elements are skipped; only element children can give an
    // entry.
    if (child.type() != pugi::node_element) continue;
    auto text = trimmed(own_text(child));
    if (!text.empty()) out.emplace_back(text);
  }
  return out;
}

// The first element below an item of each name a mapper reads, found in
// one walk over the item rather than one per name.
template <size_t N>
class Fields {
 public:
  // Takes the names by reference, so the array must outlive this object; the constant arrays below
  // do. `left` counts the names not yet found and ends the walk early at zero. If one name is
  // missing from the item, the whole item is walked.
  Fields(const pugi::xml_node& item, const std::array<std::string_view, N>& names) : names_(names) {
    size_t left = N;
    for_each_element(item, [&](const pugi::xml_node& e) {
      std::string_view name = local_name(e);
      for (size_t i = 0; i < N; ++i)
        if (names_[i] == name) {
          // The first element of a name wins. A repeat must not lower `left` again, or the walk
          // would stop before other names were found.
          if (nodes_[i]) break;
          nodes_[i] = e;
          --left;
          break;
        }
      return left > 0;
    });
  }
  // A name that is not in the array gives the same empty node as an element missing from the item,
  // so a misspelt or unlisted name goes unnoticed.
  pugi::xml_node node(std::string_view name) const {
    for (size_t i = 0; i < N; ++i)
      if (names_[i] == name) return nodes_[i];
    return {};
  }
  // As child_text, without the copy: trimmed, empty when missing.
  std::string_view view(std::string_view name) const { return trimmed(own_text(node(name))); }
  std::string text(std::string_view name) const { return std::string(view(name)); }
  std::string id() const {
    auto id = node("ItemId");
    return id ? std::string(id.attribute("Id").value()) : std::string();
  }
  std::vector<std::string> list(std::string_view name) const { return child_texts(node(name)); }

 private:
  const std::array<std::string_view, N>& names_;
  std::array<pugi::xml_node, N> nodes_{};
};

// A mapper can read only the names listed in its array. Reading a further element means adding its
// name here and raising the count.
constexpr std::array<std::string_view, 12> kEventFields{
    "ItemId",           "Start",          "End",
    "Subject",          "Location",       "Organizer",
    "IsAllDayEvent",    "MyResponseType", "LegacyFreeBusyStatus",
    "CalendarItemType", "IsRecurring",    "Categories"};
constexpr std::array<std::string_view, 6> kTaskFields{"ItemId",     "Subject", "DueDate",
                                                      "Importance", "Status",  "Body"};
constexpr std::array<std::string_view, 9> kContactFields{
    "ItemId",      "EmailAddresses", "DisplayName",  "GivenName", "Surname",
    "CompanyName", "JobTitle",       "PhoneNumbers", "Body"};

// The comparison is exact, case included; missing or unknown text gives None.
model::EventResponse response_of(std::string_view text) {
  using R = model::EventResponse;
  if (text == "Organizer") return R::Organizer;
  if (text == "Accept") return R::Accepted;
  if (text == "Tentative") return R::Tentative;
  if (text == "Decline") return R::Declined;
  if (text == "NoResponseReceived") return R::NotResponded;
  return R::None;
}

// Every text not listed, such as "Busy", "NoData" or an empty one, counts as busy, so an unclear
// state does not show the time as free.
std::string show_as_of(std::string_view text) {
  if (text == "Free") return "free";
  if (text == "Tentative") return "tentative";
  if (text == "OOF") return "oof";
  if (text == "WorkingElsewhere") return "workingElsewhere";
  return "busy";
}

// The first word of the location that begins "https://".
std::string join_url_of(std::string_view location) {
  size_t pos = 0, word = 0;
  auto found = [&](size_t end) {
    return location.substr(word, end - word).rfind("https://", 0) == 0;
  };
  while (pos < location.size()) {
    // Decoding moves `pos` past a whole character of several bytes. The word must end where that
    // character began, and the next one starts after it.
    size_t before = pos;
    auto byte = static_cast<unsigned char>(location[pos]);
    // ASCII needs no decoding; its white space is tab to carriage return
    // and the blank.
    bool blank = byte < 0x80 ? (byte == ' ' || (byte >= '\t' && byte <= '\r'))
                             : util::is_white_space(util::next_code_point(location, pos));
    if (byte < 0x80) ++pos;
    if (!blank) continue;
    if (found(before)) return std::string(location.substr(word, before - word));
    word = pos;
  }
  return found(location.size()) ? std::string(location.substr(word)) : std::string();
}

}  // namespace

std::vector<model::CalEvent> read_events(std::string_view reply, int64_t mailbox_id) {
  pugi::xml_document doc;
  if (!parse_reply(doc, reply)) return {};
  return read_events(doc, mailbox_id);
}

// An event needs a readable start, a readable end and an id; if one is missing there is no result
// and the caller drops the event.
std::optional<std::pair<int64_t, int64_t>> event_times(const EventTexts& t) {
  auto start = parse_time(t.start);
  if (!start) return std::nullopt;
  auto end = parse_time(t.end);
  if (!end) return std::nullopt;
  if (t.id.empty()) return std::nullopt;
  return std::pair{*start, *end};
}

// Expects `times` from event_times and a fresh record, since the organizer is left untouched when
// the texts have none. The categories are moved out, so `t` should not be used for a second
// record.
void fill_event(EventTexts& t, int64_t mailbox_id, std::pair<int64_t, int64_t> times,
                model::CalEvent& e) {
  e.id = std::string(t.id);
  e.mailbox_id = mailbox_id;
  e.start = times.first;
  e.end = times.second;
  e.subject = std::string(trimmed(t.subject));
  e.location = std::string(trimmed(t.location));
  if (t.organizer) {
    e.organizer.name = std::string(trimmed(t.organizer_name));
    e.organizer.address = std::string(trimmed(t.organizer_address));
  }
  e.all_day = trimmed(t.all_day) == "true";
  e.response = response_of(trimmed(t.response));
  e.show_as = show_as_of(trimmed(t.show_as));
  // Reads the trimmed location stored above, so it has to come after that assignment; is_online in
  // turn depends on the link.
  e.join_url = join_url_of(e.location);
  e.is_online = !e.join_url.empty();
  auto type = trimmed(t.type);
  // Either sign is enough: an item typed "Occurrence" is recurring even if its flag is missing or
  // false.
  e.recurring = trimmed(t.recurring) == "true" || type == "Exception" || type == "Occurrence" ||
                type == "RecurringMaster";
  e.categories = std::move(t.categories);
}

// The check comes before the record is appended, so a rejected item leaves no blank entry in
// `out`.
void add_event(EventTexts& t, int64_t mailbox_id, std::vector<model::CalEvent>& out) {
  auto times = event_times(t);
  if (!times) return;
  // Made in its place: moving these large records is a good part of making
  // them.
  fill_event(t, mailbox_id, *times, out.emplace_back());
}

void sort_by_start(std::vector<model::CalEvent>& out) {
  // Sorting positions, then moving each record once along the cycles of
  // the order, needs no second array of these large records. Each position
  // is sorted with its start beside it, so that comparing reads no record;
  // the position breaks ties, which keeps the reply's order.
  std::vector<std::pair<int64_t, size_t>> keyed(out.size());
  for (size_t i = 0; i < keyed.size(); ++i) keyed[i] = {out[i].start, i};
  // Positions rise from the start, so events with equal starts already count as sorted and a reply
  // in order costs no moves.
  if (std::is_sorted(keyed.begin(), keyed.end())) return;
  std::sort(keyed.begin(), keyed.end());
  // keyed[at].second: the position whose record belongs at `at`.
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (keyed[i].second == i) continue;
    // Starts 30, 10, 20 give the positions 1, 2, 0. The record with 30 is held, 10 moves to place
    // 0, 20 to place 1, and the held one fills place 2, which closes the cycle.
    model::CalEvent held = std::move(out[i]);
    size_t at = i;
    while (keyed[at].second != i) {
      size_t from = keyed[at].second;
      out[at] = std::move(out[from]);
      // Marks the place as settled, so the outer loop skips it when it gets there; otherwise the
      // cycle would be run again and undo the order.
      keyed[at].second = at;
      at = from;
    }
    out[at] = std::move(held);
    keyed[at].second = at;
  }
}

std::vector<model::CalEvent> read_events(const pugi::xml_document& doc, int64_t mailbox_id) {
  std::vector<model::CalEvent> out;
  each_item(doc, "CalendarItem", [&](const pugi::xml_node& item) {
    Fields f(item, kEventFields);
    EventTexts t;
    auto id = f.node("ItemId");
    t.id = id ? id.attribute("Id").value() : "";
    t.start = own_text(f.node("Start"));
    t.end = own_text(f.node("End"));
    t.subject = own_text(f.node("Subject"));
    t.location = own_text(f.node("Location"));
    // The organizer counts only when both the name and the address element exist; with just one of
    // them the record keeps its default organizer.
    if (auto organizer = f.node("Organizer")) {
      auto mailbox = find_descendant(organizer, "Mailbox");
      auto name = find_descendant(mailbox, "Name");
      auto address = find_descendant(mailbox, "EmailAddress");
      if (name && address) {
        t.organizer = true;
        t.organizer_name = own_text(name);
        t.organizer_address = own_text(address);
      }
    }
    t.all_day = own_text(f.node("IsAllDayEvent"));
    t.response = own_text(f.node("MyResponseType"));
    t.show_as = own_text(f.node("LegacyFreeBusyStatus"));
    t.type = own_text(f.node("CalendarItemType"));
    t.recurring = own_text(f.node("IsRecurring"));
    t.categories = child_texts(f.node("Categories"));
    add_event(t, mailbox_id, out);
  });
  sort_by_start(out);
  return out;
}

std::vector<model::Task> read_tasks(std::string_view reply, int64_t mailbox_id) {
  pugi::xml_document doc;
  // A reply that cannot be parsed gives an empty list, just as one without tasks does.
  if (!parse_reply(doc, reply)) return {};
  return read_tasks(doc, mailbox_id);
}

std::vector<model::Task> read_tasks(const pugi::xml_document& doc, int64_t mailbox_id) {
  std::vector<model::Task> out;
  each_item(doc, "Task", [&](const pugi::xml_node& item) {
    Fields f(item, kTaskFields);
    model::Task t;
    t.id = f.id();
    // Leaves only the callback: this task is skipped and the walk goes on to the next.
    if (t.id.empty()) return;
    t.mailbox_id = mailbox_id;
    t.list_id = "tasks";
    t.title = f.text("Subject");
    // Unlike an event without times, a task without a readable due date is still kept.
    t.due = parse_time(f.view("DueDate"));
    // Lowercased first, so "High" and "high" are the same; missing or unknown text means Normal.
    // The status below is compared with its case.
    auto importance = util::to_lower(f.text("Importance"));
    t.importance = importance == "high"  ? model::Importance::High
                   : importance == "low" ? model::Importance::Low
                                         : model::Importance::Normal;
    t.completed = f.view("Status") == "Completed";
    t.body = f.text("Body");
    out.push_back(std::move(t));
  });
  return out;
}

std::vector<model::Contact> read_contacts(std::string_view reply, int64_t mailbox_id) {
  pugi::xml_document doc;
  if (!parse_reply(doc, reply)) return {};
  return read_contacts(doc, mailbox_id);
}

std::vector<model::Contact> read_contacts(const pugi::xml_document& doc, int64_t mailbox_id) {
  std::vector<model::Contact> out;
  each_item(doc, "Contact", [&](const pugi::xml_node& item) {
    Fields f(item, kContactFields);
    // An empty result from contact_of drops the item.
    if (auto c = contact_of(f, mailbox_id)) out.push_back(std::move(*c));
  });
  return out;
}

// Pairs the local id with the one the server gave the new item. There is no result when the reply
// cannot be parsed, has no ItemId, or has one with an empty Id.
std::optional<IdPairs> created_item_id(const std::string& local_id, std::string_view reply) {
  pugi::xml_document doc;
  if (!parse_reply(doc, reply)) return std::nullopt;
  auto id = find_descendant(doc, "ItemId");
  std::string server_id = id ? id.attribute("Id").value() : "";
  if (server_id.empty()) return std::nullopt;
  return IdPairs{{local_id, server_id}};
}

Markup find_item_body(std::string_view folder, std::optional<std::pair<int64_t, int64_t>> range) {
  // Stays empty without a range, so the first placeholder below then adds nothing to the request.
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

namespace {

// The length the answer announces, as room to keep its bytes in; a huge
// announcement only reserves what a large reply needs.
std::optional<size_t> announced_length(const http::Response& head) {
  // The cap is 64 times 1,048,576, or 67,108,864 bytes; an announced 300,000,000 is returned as
  // that figure.
  constexpr size_t kMostReserved = size_t(64) << 20;
  auto value = head.header("Content-Length");
  if (!value) return std::nullopt;
  size_t length = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  // The whole value has to be a number: "12abc" stops at the "a" and gives no length, and a number
  // too big for size_t gives none either, rather than the cap.
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return std::min(length, kMostReserved);
}

}  // namespace

template <class Record>
Result<std::vector<Record>> Service::find_items(
    const EwsClient& client, const Markup& body, int64_t mailbox_id,
    std::vector<Record> (*full)(const pugi::xml_document&, int64_t)) {
  // A large reply in the usual form is read while it arrives, without
  // building a document.
  OnePass<Record> pass(mailbox_id);
  // Both callbacks refer to `pass`, which therefore has to live until post returns. The status and
  // expected length go in from the head, the body piece by piece.
  Receive receive{
      [&](const http::Response& head) { pass.head(head.status, announced_length(head)); },
      [&](std::string_view piece) { pass.take(piece); }};
  http::Response response;
  if (auto failed = post(client, body, response, &receive)) return std::move(failed->reply).error();
  // No records here means that the one-pass reading did not work out. The text then comes back
  // from `pass` to be judged and parsed as a whole.
  if (auto records = pass.finish()) return std::move(*records);
  auto answer = judge_answer(response.status, pass.take_text(), !client.act_as.empty(), false);
  // Has to stand before the next line, since an answer that failed ends the search here and its
  // parsed document must not be read.
  TV_TRY(answer.reply);
  return full(answer.parsed->doc, mailbox_id);
}

Result<std::vector<model::CalEvent>> Service::find_events(const EwsClient& client,
                                                          int64_t mailbox_id, int64_t start,
                                                          int64_t end) {
  // read_events has two overloads; the parameter type of find_items picks the one that takes a
  // parsed document. The record type is named because it cannot be deduced from an overloaded
  // function.
  return find_items<model::CalEvent>(client, find_item_body("calendar", std::pair{start, end}),
                                     mailbox_id, &read_events);
}

Result<std::vector<model::Contact>> Service::find_contacts(const EwsClient& client,
                                                           int64_t mailbox_id) {
  return find_items<model::Contact>(client, find_item_body("contacts", std::nullopt), mailbox_id,
                                    &read_contacts);
}

Result<std::vector<model::Task>> Service::find_tasks(const EwsClient& client, int64_t mailbox_id) {
  // Tasks are not read while they arrive: the whole answer is parsed first and then mapped.
  auto answer = call(client, find_item_body("tasks", std::nullopt), false);
  TV_TRY(answer.reply);
  return read_tasks(answer.parsed->doc, mailbox_id);
}

}  // namespace ews
