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

#include "ews/event_texts.hpp"
#include "ews/xml.hpp"

namespace ews {

namespace {

enum Field : int8_t {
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
  kFieldCount
};
constexpr std::array<std::string_view, kFieldCount> kNames{
    "ItemId",           "Start",          "End",
    "Subject",          "Location",       "Organizer",
    "IsAllDayEvent",    "MyResponseType", "LegacyFreeBusyStatus",
    "CalendarItemType", "IsRecurring",    "Categories"};

// What an open element is to the reader; one element may be several.
enum Role : uint8_t {
  kItem = 1,
  kMailbox = 2,
  kOrganizerName = 4,
  kOrganizerAddress = 8,
  kCategory = 16,
  kCode = 32,
};

struct Open {
  std::string_view name;  // as written, for its end tag
  int8_t field = -1;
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

class Reader {
 public:
  Reader(std::string_view text, int64_t mailbox_id) : s_(text), mailbox_id_(mailbox_id) {}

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

  std::vector<model::CalEvent> events() {
    sort_by_start(out_);
    return std::move(out_);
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
    if (top.has_text || (top.field < 0 && top.roles == 0)) return true;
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
    if (local == "CalendarItem") {
      if (item_depth_ >= 0) return false;
      open.roles |= kItem;
      item_depth_ = int(stack_.size());
      item_ = Item();
    } else if (item_depth_ >= 0) {
      for (int8_t i = 0; i < kFieldCount; ++i)
        if (kNames[size_t(i)] == local) {
          if (!item_.seen[size_t(i)]) {
            item_.seen[size_t(i)] = true;
            open.field = i;
          }
          break;
        }
      if (!stack_.empty() && stack_.back().field == kCategories) open.roles |= kCategory;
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
      if (open.field == kOrganizer) item_.organizer_depth = int(stack_.size());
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
      if (open.field == kItemId && attribute == "Id" && !item_.has_id) {
        // Attribute values turn each white space into a blank, and
        // references into characters: not followed here.
        if (value.find_first_of("&\t\n") != std::string_view::npos) return false;
        item_.has_id = true;
        item_.texts.id = value;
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
    EventTexts& t = item_.texts;
    switch (open.field) {
      case kStart:
        t.start = text;
        break;
      case kEnd:
        t.end = text;
        break;
      case kSubject:
        t.subject = text;
        break;
      case kLocation:
        t.location = text;
        break;
      case kAllDay:
        t.all_day = text;
        break;
      case kResponse:
        t.response = text;
        break;
      case kShowAs:
        t.show_as = text;
        break;
      case kType:
        t.type = text;
        break;
      case kRecurring:
        t.recurring = text;
        break;
      case kOrganizer:
        item_.organizer_depth = -1;
        break;
      default:
        break;
    }
    if (open.roles & kOrganizerName) t.organizer_name = text;
    if (open.roles & kOrganizerAddress) t.organizer_address = text;
    if (open.roles & kMailbox) item_.mailbox_depth = -1;
    if (open.roles & kCategory) {
      auto category = trimmed(text);
      if (!category.empty()) t.categories.emplace_back(category);
    }
    if (open.roles & kItem) {
      t.organizer = item_.seen[kOrganizer] && item_.has_name && item_.has_address;
      if (auto e = event_of(t, mailbox_id_)) out_.push_back(std::move(*e));
      item_depth_ = -1;
    }
    return true;
  }

  struct Item {
    EventTexts texts;
    std::array<bool, kFieldCount> seen{};
    bool has_id = false, has_mailbox = false, has_name = false, has_address = false;
    int organizer_depth = -1, mailbox_depth = -1;
  };

  std::string_view s_;
  int64_t mailbox_id_;
  size_t at_ = 0;
  std::vector<Open> stack_;
  int item_depth_ = -1;
  Item item_;
  bool has_code_ = false;
  // Texts with references, decoded (rare): kept to the end, since a text
  // may be read after an item closes inside its element.
  std::deque<std::string> decoded_;
  std::vector<model::CalEvent> out_;
};

}  // namespace

std::optional<std::vector<model::CalEvent>> quick_read_events(std::string_view reply,
                                                              int64_t mailbox_id) {
  Reader reader(reply, mailbox_id);
  if (!reader.run()) return std::nullopt;
  return reader.events();
}

}  // namespace ews
