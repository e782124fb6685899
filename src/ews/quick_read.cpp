// One pass over a calendar reply's text, for the plain form servers send:
// no document is built, so a large reply costs its own bytes and the
// records. It follows pugixml's reading of such text (the whitespace-only
// text kept only as an element's sole content, the five named entities) and
// the full readers' choices (the first element of each name below an item,
// at any depth), and gives up on anything else, which the caller then
// parses in full.
#include <array>
#include <cstring>
#include <deque>
#include <span>

#include "ews/item_texts.hpp"
#include "ews/xml.hpp"

namespace ews {

namespace {

// The items a reader maps, and the names of their fields: the first
// element of each name below the item, at any depth.
struct Shape {
  std::string_view item;
  std::span<const std::string_view> names;
  int8_t id = -1;         // the field whose Id attribute is the item's id
  int8_t organizer = -1;  // the field whose first Mailbox names the organizer
  uint32_t lists = 0;     // fields whose child elements' texts are wanted
};

constexpr size_t kMaxFields = 12;

enum EventField : int8_t {
  kItemId,
  kStart,
  kEnd,
  kSubject,
  kLocation,
  kOrganizer,
  kAllDay,
  kResponse,
  kShowAs,
  kType,
  kRecurring,
  kCategories,
};
constexpr std::array<std::string_view, 12> kEventNames{
    "ItemId",           "Start",          "End",
    "Subject",          "Location",       "Organizer",
    "IsAllDayEvent",    "MyResponseType", "LegacyFreeBusyStatus",
    "CalendarItemType", "IsRecurring",    "Categories"};
constexpr Shape kEvents{"CalendarItem", kEventNames, kItemId, kOrganizer, 1u << kCategories};

constexpr std::array<std::string_view, 9> kContactNames{
    "ItemId",      "EmailAddresses", "DisplayName",  "GivenName", "Surname",
    "CompanyName", "JobTitle",       "PhoneNumbers", "Body"};
constexpr Shape kContacts{"Contact", kContactNames, 0, -1, (1u << 1) | (1u << 7)};

// The texts of one item as read.
struct Item {
  const Shape* shape = nullptr;
  std::array<std::string_view, kMaxFields> texts{};
  std::array<std::vector<std::string>, kMaxFields> lists{};  // trimmed, non-empty
  std::array<bool, kMaxFields> seen{};
  std::string_view id_value;
  bool has_id = false, has_mailbox = false, has_name = false, has_address = false;
  std::string_view organizer_name, organizer_address;
  int organizer_depth = -1, mailbox_depth = -1;

  // As the full reader's fields, by name.
  int index(std::string_view name) const {
    for (size_t i = 0; i < shape->names.size(); ++i)
      if (shape->names[i] == name) return int(i);
    return -1;
  }
  std::string_view view(std::string_view name) const { return trimmed(texts[size_t(index(name))]); }
  std::string text(std::string_view name) const { return std::string(view(name)); }
  std::string id() const { return std::string(id_value); }
  std::vector<std::string> list(std::string_view name) {
    return std::move(lists[size_t(index(name))]);
  }
};

// What an open element is to the reader; one element may be several.
enum Role : uint8_t {
  kItem = 1,
  kMailbox = 2,
  kOrganizerName = 4,
  kOrganizerAddress = 8,
  kCode = 16,
};

struct Open {
  std::string_view name;  // as written, for its end tag
  int8_t field = -1;
  int8_t list = -1;  // the list field it is an entry of
  uint8_t roles = 0;
  bool has_child = false;
  bool has_text = false;
  std::string_view text;  // its first text, decoded
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The ASCII name characters: 1 may start a name, 2 continue one.
constexpr std::array<uint8_t, 256> kNameChars = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    bool more = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    table[size_t(c)] = uint8_t((start ? 1 : 0) | (more ? 2 : 0));
  }
  return table;
}();
bool is_name_start(char c) { return kNameChars[static_cast<unsigned char>(c)] & 1; }
bool is_name_char(char c) { return kNameChars[static_cast<unsigned char>(c)] & 2; }

// Calls finish(Item&) as each item closes.
template <class Finish>
class Reader {
 public:
  Reader(std::string_view text, const Shape& shape, Finish finish)
      : s_(text), shape_(shape), finish_(std::move(finish)) {}

  bool run() {
    if (s_.empty() || s_[0] != '<') return false;
    if (std::memchr(s_.data(), '\r', s_.size()) || std::memchr(s_.data(), '\0', s_.size()))
      return false;
    if (s_.substr(0, 5) == "<?xml" && s_.size() > 5 && is_space(s_[5])) {
      size_t end = s_.find("?>", 6);
      if (end == std::string_view::npos) return false;
      at_ = end + 2;
    }
    bool root_done = false;
    while (at_ < s_.size()) {
      const char* lt = static_cast<const char*>(std::memchr(s_.data() + at_, '<', s_.size() - at_));
      size_t tag = lt ? size_t(lt - s_.data()) : s_.size();
      if (tag > at_ && !text(s_.substr(at_, tag - at_), tag)) return false;
      if (tag == s_.size()) break;
      if (root_done) return false;
      at_ = tag + 1;
      if (at_ >= s_.size()) return false;
      if (s_[at_] == '/') {
        ++at_;
        if (!end_tag()) return false;
        if (stack_.empty()) root_done = true;
      } else if (is_name_start(s_[at_])) {
        bool empty = false;
        if (!start_tag(empty)) return false;
        if (empty) {
          if (!close()) return false;
          if (stack_.empty()) root_done = true;
        }
      } else {
        return false;  // comments, CDATA, a doctype, instructions
      }
    }
    return root_done && has_code_;
  }

 private:
  // A name; `local` is the part after its last colon.
  std::string_view name(std::string_view* local = nullptr) {
    size_t from = at_, after_colon = at_;
    while (at_ < s_.size() && is_name_char(s_[at_]))
      if (s_[at_++] == ':') after_colon = at_;
    if (local) *local = s_.substr(after_colon, at_ - after_colon);
    return s_.substr(from, at_ - from);
  }
  void skip_space() {
    while (at_ < s_.size() && is_space(s_[at_])) ++at_;
  }

  // A run of text between tags; `next` is where the following tag starts.
  bool text(std::string_view run, size_t next) {
    bool blank = true;
    for (char c : run)
      if (!is_space(c)) {
        blank = false;
        break;
      }
    if (stack_.empty()) return blank;
    Open& top = stack_.back();
    // Whitespace alone counts only as the whole content of its element.
    if (blank && !(next + 1 < s_.size() && s_[next + 1] == '/' && !top.has_child)) return true;
    top.has_child = true;
    if (top.has_text || (top.field < 0 && top.list < 0 && top.roles == 0)) return true;
    top.has_text = true;
    if (run.find('&') == std::string_view::npos) {
      top.text = run;
      return true;
    }
    std::string& decoded = decoded_.emplace_back();
    if (!decode(run, decoded)) return false;
    top.text = decoded;
    return true;
  }

  static bool decode(std::string_view run, std::string& out) {
    out.reserve(run.size());
    size_t at = 0;
    while (at < run.size()) {
      size_t amp = run.find('&', at);
      if (amp == std::string_view::npos) amp = run.size();
      out.append(run.substr(at, amp - at));
      if (amp == run.size()) break;
      size_t semi = run.find(';', amp);
      if (semi == std::string_view::npos) return false;
      std::string_view entity = run.substr(amp + 1, semi - amp - 1);
      if (entity == "lt")
        out += '<';
      else if (entity == "gt")
        out += '>';
      else if (entity == "amp")
        out += '&';
      else if (entity == "apos")
        out += '\'';
      else if (entity == "quot")
        out += '"';
      else
        return false;
      at = semi + 1;
    }
    return true;
  }

  bool start_tag(bool& empty) {
    std::string_view local;
    std::string_view tag = name(&local);
    Open open;
    open.name = tag;
    if (!stack_.empty()) stack_.back().has_child = true;
    if (local == "faultstring") return false;
    if (local == "ResponseCode") {
      open.roles |= kCode;
      has_code_ = true;
    }
    if (local == shape_.item) {
      if (item_depth_ >= 0) return false;
      open.roles |= kItem;
      item_depth_ = int(stack_.size());
      item_ = Item();
      item_.shape = &shape_;
    } else if (item_depth_ >= 0) {
      for (size_t i = 0; i < shape_.names.size(); ++i)
        if (shape_.names[i] == local) {
          if (!item_.seen[i]) {
            item_.seen[i] = true;
            open.field = int8_t(i);
          }
          break;
        }
      if (!stack_.empty()) {
        int8_t parent = stack_.back().field;
        if (parent >= 0 && (shape_.lists >> parent & 1u)) open.list = parent;
      }
      if (item_.mailbox_depth >= 0) {
        if (local == "Name" && !item_.has_name) {
          item_.has_name = true;
          open.roles |= kOrganizerName;
        } else if (local == "EmailAddress" && !item_.has_address) {
          item_.has_address = true;
          open.roles |= kOrganizerAddress;
        }
      }
      if (item_.organizer_depth >= 0 && local == "Mailbox" && !item_.has_mailbox) {
        item_.has_mailbox = true;
        open.roles |= kMailbox;
        item_.mailbox_depth = int(stack_.size());
      }
      if (open.field >= 0 && open.field == shape_.organizer)
        item_.organizer_depth = int(stack_.size());
    }
    bool spaced = false;
    while (true) {
      size_t before = at_;
      skip_space();
      spaced = at_ > before;
      if (at_ >= s_.size()) return false;
      char c = s_[at_];
      if (c == '>') {
        ++at_;
        break;
      }
      if (c == '/') {
        if (at_ + 1 >= s_.size() || s_[at_ + 1] != '>') return false;
        at_ += 2;
        empty = true;
        break;
      }
      if (!spaced || !is_name_start(c)) return false;
      std::string_view attribute = name();
      skip_space();
      if (at_ >= s_.size() || s_[at_] != '=') return false;
      ++at_;
      skip_space();
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return false;
      char quote = s_[at_++];
      size_t close = s_.find(quote, at_);
      if (close == std::string_view::npos) return false;
      std::string_view value = s_.substr(at_, close - at_);
      at_ = close + 1;
      if (value.find('<') != std::string_view::npos) return false;
      if (open.field >= 0 && open.field == shape_.id && attribute == "Id" && !item_.has_id) {
        // Attribute values turn each white space into a blank, and
        // references into characters: not followed here.
        if (value.find_first_of("&\t\n") != std::string_view::npos) return false;
        item_.has_id = true;
        item_.id_value = value;
      }
    }
    stack_.push_back(open);
    return true;
  }

  bool end_tag() {
    // The name it must have, compared in place.
    if (stack_.empty()) return false;
    std::string_view want = stack_.back().name;
    if (s_.compare(at_, want.size(), want) != 0) return false;
    at_ += want.size();
    if (at_ < s_.size() && is_name_char(s_[at_])) return false;
    skip_space();
    if (at_ >= s_.size() || s_[at_] != '>') return false;
    ++at_;
    return close();
  }

  // Closes the innermost element, handing its text to what it is.
  bool close() {
    Open open = stack_.back();
    stack_.pop_back();
    std::string_view text = open.has_text ? open.text : std::string_view();
    if ((open.roles & kCode) && text != "NoError") return false;
    if (open.field >= 0) {
      item_.texts[size_t(open.field)] = text;
      if (open.field == shape_.organizer) item_.organizer_depth = -1;
    }
    if (open.roles & kOrganizerName) item_.organizer_name = text;
    if (open.roles & kOrganizerAddress) item_.organizer_address = text;
    if (open.roles & kMailbox) item_.mailbox_depth = -1;
    if (open.list >= 0) {
      auto entry = trimmed(text);
      if (!entry.empty()) item_.lists[size_t(open.list)].emplace_back(entry);
    }
    if (open.roles & kItem) {
      finish_(item_);
      item_depth_ = -1;
    }
    return true;
  }

  std::string_view s_;
  const Shape& shape_;
  Finish finish_;
  size_t at_ = 0;
  std::vector<Open> stack_;
  int item_depth_ = -1;
  Item item_;
  bool has_code_ = false;
  // Texts with references, decoded (rare): kept to the end, since a text
  // may be read after an item closes inside its element.
  std::deque<std::string> decoded_;
};

template <class Finish>
bool read_items(std::string_view reply, const Shape& shape, Finish finish) {
  Reader<Finish> reader(reply, shape, std::move(finish));
  return reader.run();
}

}  // namespace

std::optional<std::vector<model::CalEvent>> quick_read_events(std::string_view reply,
                                                              int64_t mailbox_id) {
  std::vector<model::CalEvent> out;
  bool read = read_items(reply, kEvents, [&](Item& item) {
    EventTexts t;
    t.id = item.id_value;
    t.start = item.texts[kStart];
    t.end = item.texts[kEnd];
    t.subject = item.texts[kSubject];
    t.location = item.texts[kLocation];
    t.organizer = item.seen[kOrganizer] && item.has_name && item.has_address;
    t.organizer_name = item.organizer_name;
    t.organizer_address = item.organizer_address;
    t.all_day = item.texts[kAllDay];
    t.response = item.texts[kResponse];
    t.show_as = item.texts[kShowAs];
    t.type = item.texts[kType];
    t.recurring = item.texts[kRecurring];
    t.categories = std::move(item.lists[kCategories]);
    if (auto e = event_of(t, mailbox_id)) out.push_back(std::move(*e));
  });
  if (!read) return std::nullopt;
  sort_by_start(out);
  return out;
}

std::optional<std::vector<model::Contact>> quick_read_contacts(std::string_view reply,
                                                               int64_t mailbox_id) {
  std::vector<model::Contact> out;
  bool read = read_items(reply, kContacts, [&](Item& item) {
    if (auto c = contact_of(item, mailbox_id)) out.push_back(std::move(*c));
  });
  if (!read) return std::nullopt;
  return out;
}

}  // namespace ews
