// One pass over a calendar reply's text, for the plain form servers send:
// no document is built, so a large reply costs its own bytes and the
// records. It follows pugixml's reading of such text (the whitespace-only
// text kept only as an element's sole content, the five named entities) and
// the full readers' choices (the first element of each name below an item,
// at any depth), and gives up on anything else, which the caller then
// parses in full.
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>

#include "ews/item_texts.hpp"
#include "ews/xml.hpp"
#include "util/channel.hpp"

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

// A text of the reply: a run of the received bytes, or of the decoded
// texts (those with references). Positions, not pointers: the received
// bytes move as they grow.
struct Span {
  size_t at = 0;
  size_t size = 0;
  bool decoded = false;
};

// The texts of one item as read.
struct Item {
  const Shape* shape = nullptr;
  const std::string* received = nullptr;
  const std::string* decoded = nullptr;
  std::array<Span, kMaxFields> texts{};
  std::array<std::vector<std::string>, kMaxFields> lists{};  // trimmed, non-empty
  std::array<bool, kMaxFields> seen{};
  Span id_value;
  bool has_id = false, has_mailbox = false, has_name = false, has_address = false;
  Span organizer_name, organizer_address;
  int organizer_depth = -1, mailbox_depth = -1;

  void reset() {
    texts.fill({});
    seen.fill(false);
    for (auto& list : lists) list.clear();
    id_value = organizer_name = organizer_address = {};
    has_id = has_mailbox = has_name = has_address = false;
    organizer_depth = mailbox_depth = -1;
  }
  std::string_view at(const Span& span) const {
    return std::string_view(span.decoded ? *decoded : *received).substr(span.at, span.size);
  }
  // As the full reader's fields, by name.
  int index(std::string_view name) const {
    for (size_t i = 0; i < shape->names.size(); ++i)
      if (shape->names[i] == name) return int(i);
    return -1;
  }
  std::string_view view(std::string_view name) const {
    return trimmed(at(texts[size_t(index(name))]));
  }
  std::string text(std::string_view name) const { return std::string(view(name)); }
  std::string id() const { return std::string(at(id_value)); }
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
  Span name;  // as written, for its end tag
  int8_t field = -1;
  int8_t list = -1;  // the list field it is an entry of
  uint8_t roles = 0;
  bool has_child = false;
  bool has_text = false;
  Span text;  // its first text, decoded
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Names compared by length and first byte before the rest: most of those
// compared differ there.
[[gnu::always_inline]] inline bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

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

// How far a step got: a tag or text that runs past the bytes received so
// far waits for more (and fails at the end of the reply).
enum class Step : uint8_t { kFail, kMore, kDone };

// Reads the reply as its pieces arrive, calling finish(Item&) as each item
// closes. Every byte received is kept, for the full parse when the reply
// is declined.
template <class Finish>
class Reader {
 public:
  Reader(const Shape& shape, Finish finish) : shape_(shape), finish_(std::move(finish)) {
    item_.shape = &shape_;
    item_.received = &s_;
    item_.decoded = &decoded_;
    for (size_t i = 0; i < shape_.names.size(); ++i) {
      size_t length = shape_.names[i].size();
      if (length < fields_of_length_.size()) fields_of_length_[length] |= uint16_t(1u << i);
    }
  }

  void reserve(size_t size) { s_.reserve(size); }

  void take(std::string_view piece) {
    if (piece.empty()) return;
    s_.append(piece);
    if (failed_) return;
    if (std::memchr(piece.data(), '\r', piece.size()) ||
        std::memchr(piece.data(), '\0', piece.size())) {
      failed_ = true;
      return;
    }
    if (run(false) == Step::kFail) failed_ = true;
  }

  // Declines the rest (an answer that isn't the reply this reads).
  void decline() { failed_ = true; }

  // After the last piece: whether the whole reply was read.
  bool finish() {
    if (failed_) return false;
    bool read = run(true) == Step::kDone && root_done_ && has_code_;
    failed_ = true;
    return read;
  }

  std::string& text() { return s_; }

 private:
  std::string_view at(const Span& span) const { return item_.at(span); }

  Step run(bool last) {
    const char* data = s_.data();
    const size_t size = s_.size();
    if (!started_) {
      if (size < 6 && !last) return Step::kMore;
      if (size == 0 || data[0] != '<') return Step::kFail;
      if (std::string_view(s_).substr(0, 5) == "<?xml" && size > 5 && is_space(data[5])) {
        size_t end = s_.find("?>", 6);
        if (end == std::string::npos) return last ? Step::kFail : Step::kMore;
        at_ = end + 2;
      }
      started_ = true;
    }
    while (at_ < size) {
      // Most tags follow the one before directly.
      size_t tag = at_;
      if (data[tag] != '<') {
        const char* lt = static_cast<const char*>(std::memchr(data + at_, '<', size - at_));
        tag = lt ? size_t(lt - data) : size;
      }
      // A text is read once the tag after it, and that tag's next byte,
      // are here.
      if (!last && tag + 1 >= size) return Step::kMore;
      if (tag > at_ && !text(at_, tag)) return Step::kFail;
      at_ = tag;
      if (tag == size) break;
      if (root_done_ || tag + 1 >= size) return Step::kFail;
      Step step;
      if (data[tag + 1] == '/') {
        step = end_tag(tag + 2);
      } else if (is_name_start(data[tag + 1])) {
        step = start_tag(tag + 1);
      } else {
        return Step::kFail;  // comments, CDATA, a doctype, instructions
      }
      if (step == Step::kMore && last) return Step::kFail;
      if (step != Step::kDone) return step;
    }
    return Step::kDone;
  }

  // A name from `at`; `local` is the part after its last colon. The
  // string's closing NUL (refused inside the reply) ends a name or a run of
  // white space at the end of the bytes received, so these loops need no
  // other bound.
  Span name(size_t& at, size_t* local_at = nullptr) const {
    const char* data = s_.c_str();
    size_t from = at, after_colon = at;
    for (char c; is_name_char(c = data[at]);) {
      ++at;
      if (c == ':') after_colon = at;
    }
    if (local_at) *local_at = after_colon;
    return {from, at - from, false};
  }
  void skip_space(size_t& at) const {
    const char* data = s_.c_str();
    while (is_space(data[at])) ++at;
  }

  // The run of text in [from, next); `next` is where the following tag
  // starts.
  bool text(size_t from, size_t next) {
    std::string_view run = std::string_view(s_).substr(from, next - from);
    // Almost every text starts with a character that isn't white space.
    const bool blank = is_space(run.front()) && std::all_of(run.begin(), run.end(), is_space);
    if (stack_.empty()) return blank;
    Open& top = stack_.back();
    // Whitespace alone counts only as the whole content of its element.
    if (blank && !(next + 1 < s_.size() && s_[next + 1] == '/' && !top.has_child)) return true;
    top.has_child = true;
    if (top.has_text || (top.field < 0 && top.list < 0 && top.roles == 0)) return true;
    top.has_text = true;
    if (!std::memchr(run.data(), '&', run.size())) {
      top.text = {from, run.size(), false};
      return true;
    }
    size_t before = decoded_.size();
    if (!decode(run, decoded_)) return false;
    top.text = {before, decoded_.size() - before, true};
    return true;
  }

  static bool decode(std::string_view run, std::string& out) {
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

  // A start tag from its name on: read whole before anything of it counts,
  // so that one cut short can be read again when more arrives.
  Step start_tag(size_t from) {
    size_t pos = from;
    size_t local_at = 0;
    Span tag = name(pos, &local_at);
    std::string_view local = std::string_view(s_).substr(local_at, pos - local_at);
    Span id;
    bool has_id_attribute = false, empty = false;
    while (true) {
      size_t before = pos;
      skip_space(pos);
      bool spaced = pos > before;
      if (pos >= s_.size()) return Step::kMore;
      char c = s_[pos];
      if (c == '>') {
        ++pos;
        break;
      }
      if (c == '/') {
        if (pos + 1 >= s_.size()) return Step::kMore;
        if (s_[pos + 1] != '>') return Step::kFail;
        pos += 2;
        empty = true;
        break;
      }
      if (!spaced || !is_name_start(c)) return Step::kFail;
      Span attribute = name(pos);
      skip_space(pos);
      if (pos >= s_.size()) return Step::kMore;
      if (s_[pos] != '=') return Step::kFail;
      ++pos;
      skip_space(pos);
      if (pos >= s_.size()) return Step::kMore;
      if (s_[pos] != '"' && s_[pos] != '\'') return Step::kFail;
      char quote = s_[pos++];
      const char* data = s_.c_str();
      size_t close = pos;
      while (data[close] != quote && data[close] != '<' && data[close] != '\0') ++close;
      if (close == s_.size()) return Step::kMore;
      if (data[close] == '<') return Step::kFail;
      std::string_view value = std::string_view(s_).substr(pos, close - pos);
      if (!has_id_attribute && same_name(at(attribute), "Id")) {
        has_id_attribute = true;
        id = {pos, value.size(), false};
      }
      pos = close + 1;
    }
    at_ = pos;

    Open open;
    open.name = tag;
    if (!stack_.empty()) stack_.back().has_child = true;
    if (same_name(local, "faultstring")) return Step::kFail;
    if (same_name(local, "ResponseCode")) {
      open.roles |= kCode;
      has_code_ = true;
    }
    if (same_name(local, shape_.item)) {
      if (item_depth_ >= 0) return Step::kFail;
      open.roles |= kItem;
      item_depth_ = int(stack_.size());
      item_.reset();
    } else if (item_depth_ >= 0) {
      uint32_t candidates =
          local.size() < fields_of_length_.size() ? fields_of_length_[local.size()] : 0;
      for (; candidates; candidates &= candidates - 1) {
        size_t i = size_t(__builtin_ctz(candidates));
        if (same_name(local, shape_.names[i])) {
          if (!item_.seen[i]) {
            item_.seen[i] = true;
            open.field = int8_t(i);
          }
          break;
        }
      }
      if (!stack_.empty()) {
        int8_t parent = stack_.back().field;
        if (parent >= 0 && (shape_.lists >> parent & 1u)) open.list = parent;
      }
      if (item_.mailbox_depth >= 0) {
        if (same_name(local, "Name") && !item_.has_name) {
          item_.has_name = true;
          open.roles |= kOrganizerName;
        } else if (same_name(local, "EmailAddress") && !item_.has_address) {
          item_.has_address = true;
          open.roles |= kOrganizerAddress;
        }
      }
      if (item_.organizer_depth >= 0 && same_name(local, "Mailbox") && !item_.has_mailbox) {
        item_.has_mailbox = true;
        open.roles |= kMailbox;
        item_.mailbox_depth = int(stack_.size());
      }
      if (open.field >= 0 && open.field == shape_.organizer)
        item_.organizer_depth = int(stack_.size());
      if (open.field >= 0 && open.field == shape_.id && has_id_attribute && !item_.has_id) {
        // Attribute values turn each white space into a blank, and
        // references into characters: not followed here.
        if (at(id).find_first_of("&\t\n") != std::string_view::npos) return Step::kFail;
        item_.has_id = true;
        item_.id_value = id;
      }
    }
    stack_.push_back(open);
    if (empty && !close()) return Step::kFail;
    return Step::kDone;
  }

  // An end tag from its name on.
  Step end_tag(size_t pos) {
    // The name it must have, compared in place.
    if (stack_.empty()) return Step::kFail;
    std::string_view want = at(stack_.back().name);
    std::string_view have = std::string_view(s_).substr(pos, want.size());
    if (have != want.substr(0, have.size())) return Step::kFail;
    if (have.size() < want.size()) return Step::kMore;
    pos += want.size();
    if (pos >= s_.size()) return Step::kMore;
    if (is_name_char(s_[pos])) return Step::kFail;
    skip_space(pos);
    if (pos >= s_.size()) return Step::kMore;
    if (s_[pos] != '>') return Step::kFail;
    at_ = pos + 1;
    return close() ? Step::kDone : Step::kFail;
  }

  // Closes the innermost element, handing its text to what it is.
  bool close() {
    Open open = stack_.back();
    stack_.pop_back();
    Span text = open.has_text ? open.text : Span();
    if ((open.roles & kCode) && at(text) != "NoError") return false;
    if (open.field >= 0) {
      item_.texts[size_t(open.field)] = text;
      if (open.field == shape_.organizer) item_.organizer_depth = -1;
    }
    if (open.roles & kOrganizerName) item_.organizer_name = text;
    if (open.roles & kOrganizerAddress) item_.organizer_address = text;
    if (open.roles & kMailbox) item_.mailbox_depth = -1;
    if (open.list >= 0) {
      auto entry = trimmed(at(text));
      if (!entry.empty()) item_.lists[size_t(open.list)].emplace_back(entry);
    }
    if (open.roles & kItem) {
      finish_(item_);
      item_depth_ = -1;
    }
    if (stack_.empty()) root_done_ = true;
    return true;
  }

  const Shape& shape_;
  // By length, the fields of that name length (one bit a field).
  std::array<uint16_t, 32> fields_of_length_{};
  Finish finish_;
  std::string s_;  // every byte received
  // Texts with references, decoded (rare): kept to the end, since a text
  // may be read after an item closes inside its element.
  std::string decoded_;
  size_t at_ = 0;
  bool started_ = false, failed_ = false, root_done_ = false;
  std::vector<Open> stack_;
  int item_depth_ = -1;
  Item item_;
  bool has_code_ = false;
};

void map_item(Item& item, int64_t mailbox_id, std::vector<model::CalEvent>& out) {
  EventTexts t;
  t.id = item.at(item.id_value);
  t.start = item.at(item.texts[kStart]);
  t.end = item.at(item.texts[kEnd]);
  t.subject = item.at(item.texts[kSubject]);
  t.location = item.at(item.texts[kLocation]);
  t.organizer = item.seen[kOrganizer] && item.has_name && item.has_address;
  t.organizer_name = item.at(item.organizer_name);
  t.organizer_address = item.at(item.organizer_address);
  t.all_day = item.at(item.texts[kAllDay]);
  t.response = item.at(item.texts[kResponse]);
  t.show_as = item.at(item.texts[kShowAs]);
  t.type = item.at(item.texts[kType]);
  t.recurring = item.at(item.texts[kRecurring]);
  t.categories = std::move(item.lists[kCategories]);
  add_event(t, mailbox_id, out);
}

void map_item(Item& item, int64_t mailbox_id, std::vector<model::Contact>& out) {
  if (auto c = contact_of(item, mailbox_id)) out.push_back(std::move(*c));
}

template <class Record>
const Shape& shape_of();
template <>
const Shape& shape_of<model::CalEvent>() {
  return kEvents;
}
template <>
const Shape& shape_of<model::Contact>() {
  return kContacts;
}

}  // namespace

template <class Record>
struct OnePass<Record>::State {
  struct Map {
    void operator()(Item& item) const { map_item(item, mailbox_id, *out); }
    int64_t mailbox_id;
    std::vector<Record>* out;
  };
  State(int64_t mailbox_id, size_t own_thread_from)
      : reader(shape_of<Record>(), Map{mailbox_id, &records}), own_thread_from(own_thread_from) {}
  ~State() {
    // A transfer that failed part way: the reading thread drops the rest.
    if (!thread.joinable()) return;
    abandoned = true;
    join();
  }

  // Hands pieces to the reading thread about this many bytes at a time
  // (fewer wake-ups than one a piece), in at most kBuffers buffers that it
  // hands back once read: a thread that falls behind holds the transfer back
  // rather than let the reply pile up a second time in memory.
  static constexpr size_t kBatch = 64 * 1024;
  static constexpr size_t kBuffers = 8;

  void start_thread() {
    auto [sender, receiver] = util::make_channel<std::string>();
    auto [hand_back, handed_back] = util::make_channel<std::string>();
    try {
      thread = std::thread(
          [this, receiver = std::move(receiver), hand_back = std::move(hand_back)]() mutable {
            pthread_setname_np(pthread_self(), "ews-read");
            try {
              while (auto batch = receiver.recv()) {
                if (abandoned) break;
                reader.take(*batch);
                batch->clear();
                (void)hand_back.send(std::move(*batch));
              }
            } catch (...) {
              failure = std::current_exception();
            }
          });
    } catch (const std::system_error&) {
      return;  // read here then
    }
    pieces = std::move(sender);
    free_buffers = std::move(handed_back);
    batch.reserve(kBatch);
    buffers = 1;
  }
  void send_batch() {
    if (!batch.empty()) (void)pieces.send(std::move(batch));
  }
  // The next buffer to fill: one handed back, a new one while fewer than
  // kBuffers exist, else the next handed back (or a new one once the thread
  // has ended).
  void next_batch() {
    auto back = free_buffers.try_recv();
    if (!back.has_value() && buffers >= kBuffers) back.value = free_buffers.recv();
    if (back.value) {
      batch = std::move(*back.value);
      return;
    }
    batch = std::string();
    batch.reserve(kBatch);
    ++buffers;
  }
  void join() {
    pieces.reset();  // the last sender: the thread sees the end
    thread.join();
  }

  std::vector<Record> records;
  Reader<Map> reader;
  size_t own_thread_from;
  // While the thread reads, it alone touches `reader` and `records`.
  std::thread thread;
  util::Sender<std::string> pieces;
  util::Receiver<std::string> free_buffers;
  size_t buffers = 0;
  std::string batch;
  std::atomic<bool> abandoned{false};
  std::exception_ptr failure;
};

template <class Record>
OnePass<Record>::OnePass(int64_t mailbox_id, size_t own_thread_from)
    : state_(std::make_unique<State>(mailbox_id, own_thread_from)) {}
template <class Record>
OnePass<Record>::~OnePass() = default;

template <class Record>
void OnePass<Record>::head(long status, std::optional<size_t> length) {
  if (status < 200 || status > 299) {
    state_->reader.decline();
    return;
  }
  if (length) state_->reader.reserve(*length);
  if (!length || *length >= state_->own_thread_from) state_->start_thread();
}

template <class Record>
void OnePass<Record>::take(std::string_view piece) {
  State& s = *state_;
  if (!s.thread.joinable()) {
    s.reader.take(piece);
    return;
  }
  s.batch.append(piece);
  if (s.batch.size() < State::kBatch) return;
  s.send_batch();
  s.next_batch();
}

template <class Record>
std::optional<std::vector<Record>> OnePass<Record>::finish() {
  State& s = *state_;
  if (s.thread.joinable()) {
    s.send_batch();
    s.join();
    if (s.failure) std::rethrow_exception(s.failure);
  }
  if (!s.reader.finish()) return std::nullopt;
  if constexpr (std::is_same_v<Record, model::CalEvent>) sort_by_start(s.records);
  return std::move(s.records);
}

template <class Record>
std::string OnePass<Record>::take_text() {
  return std::move(state_->reader.text());
}

template class OnePass<model::CalEvent>;
template class OnePass<model::Contact>;

std::optional<std::vector<model::CalEvent>> quick_read_events(std::string_view reply,
                                                              int64_t mailbox_id) {
  OnePass<model::CalEvent> pass(mailbox_id);
  pass.take(reply);
  return pass.finish();
}

std::optional<std::vector<model::Contact>> quick_read_contacts(std::string_view reply,
                                                               int64_t mailbox_id) {
  OnePass<model::Contact> pass(mailbox_id);
  pass.take(reply);
  return pass.finish();
}

}  // namespace ews
