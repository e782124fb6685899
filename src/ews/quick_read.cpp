// One pass over a calendar reply's text, for the plain form servers send:
// no document is built, so a large reply costs its own bytes and the
// records. It follows pugixml's reading of such text (the whitespace-only
// text kept only as an element's sole content, the five named entities) and
// the full readers' choices (the first element of each name below an item,
// at any depth), and gives up on anything else, which the caller then
// parses in full.
#include <pthread.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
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

// The bytes received, followed by kPad zero bytes: the scanning loops read
// whole blocks and past the last byte without a bound check, and stop at
// the zeros (a zero byte inside a reply is refused).
class Bytes {
 public:
  static constexpr size_t kPad = 32;

  const char* data() const { return data_ ? data_.get() : kZeros; }
  size_t size() const { return size_; }
  std::string_view view() const { return {data(), size_}; }
  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }
  void append(std::string_view piece) {
    if (piece.empty()) return;
    if (size_ + piece.size() > capacity_) grow(std::max(size_ + piece.size(), capacity_ * 2));
    std::memcpy(data_.get() + size_, piece.data(), piece.size());
    size_ += piece.size();
    std::memset(data_.get() + size_, 0, kPad);
  }
  std::string text() const { return std::string(view()); }

 private:
  void grow(size_t capacity) {
    auto more = std::make_unique_for_overwrite<char[]>(capacity + kPad);
    if (size_) std::memcpy(more.get(), data_.get(), size_);
    std::memset(more.get() + size_, 0, kPad);
    data_ = std::move(more);
    capacity_ = capacity;
  }
  static constexpr char kZeros[kPad] = {};
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Whether the piece holds a carriage return or a zero byte, in one look at
// each byte.
bool has_cr_or_nul(std::string_view piece) {
  const char* p = piece.data();
  size_t n = piece.size();
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
  for (; n >= 64; p += 64, n -= 64) {
    __m128i hit = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, zero)));
    }
    if (_mm_movemask_epi8(hit)) return true;
  }
#endif
  for (; n; ++p, --n)
    if (*p == '\r' || *p == '\0') return true;
  return false;
}

// Whether the n bytes at a and b are the same, where at least the n bytes
// rounded up to 8 are readable at both.
[[gnu::always_inline]] inline bool same_padded(const char* a, const char* b, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
      uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    if (n == 0) return true;
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ((x ^ y) & ((uint64_t(1) << (n * 8)) - 1)) == 0;
  } else {
    return std::memcmp(a, b, n) == 0;
  }
}

// The texts of one item as read.
struct Item {
  const Shape* shape = nullptr;
  const Bytes* received = nullptr;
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
    return span.decoded ? std::string_view(*decoded).substr(span.at, span.size)
                        : std::string_view(received->data() + span.at, span.size);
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
// A name padded with zeros, to compare with same_padded.
struct Padded {
  std::array<char, 32> bytes{};
  size_t size = 0;
  constexpr Padded() = default;
  constexpr explicit Padded(std::string_view name) : size(name.size()) {
    for (size_t i = 0; i < name.size() && i < bytes.size(); ++i) bytes[i] = name[i];
  }
};

// A name of the received bytes against a padded one.
[[gnu::always_inline]] inline bool is(std::string_view name, const Padded& want) {
  return name.size() == want.size && same_padded(name.data(), want.bytes.data(), want.size);
}

constexpr Padded kFaultString("faultstring"), kResponseCode("ResponseCode"), kMailboxName("Mailbox"),
    kNameName("Name"), kEmailAddressName("EmailAddress");

// Where the name that starts at `p` ends (its first byte that isn't a name
// character); `local` becomes where its part after the last colon starts.
// Reads whole blocks: the zeros after the received bytes end every name.
[[gnu::always_inline]] inline const char* name_end(const char* p, const char*& local) {
  local = p;
#if defined(__SSE2__)
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Letters: (v | 0x20) - 'a' below 26; digits and the colon: v - '0'
    // below 11; then '_', '-' and '.'.
    const __m128i letter_at = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(letter_at, _mm_set1_epi8(25)), letter_at);
    const __m128i digit_at = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit_at, _mm_set1_epi8(10)), digit_at);
    const __m128i other = _mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8('_')),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    const unsigned name =
        unsigned(_mm_movemask_epi8(_mm_or_si128(letter, _mm_or_si128(digit, other))));
    unsigned colons = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
    const unsigned stop = ~name & 0xFFFFu;
    const unsigned n = stop ? unsigned(std::countr_zero(stop)) : 16u;
    colons &= (1u << n) - 1u;
    if (colons) local = p + (32 - std::countl_zero(colons));
    if (stop) return p + n;
    p += 16;
  }
#else
  for (char c; is_name_char(c = *p);) {
    ++p;
    if (c == ':') local = p;
  }
  return p;
#endif
}

// The first byte at or after `p` that is `a`, `b` or zero: the zeros after
// the received bytes end every search.
[[gnu::always_inline]] inline const char* first_of(const char* p, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), zero = _mm_setzero_si128();
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned hit = unsigned(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)))));
    if (hit) return p + std::countr_zero(hit);
  }
#else
  while (*p != a && *p != b && *p != '\0') ++p;
  return p;
#endif
}

// The next '<' at or after `p`, or `end` (the end of the bytes received)
// when there is none; `amp` tells whether an '&' comes before it.
[[gnu::always_inline]] inline const char* next_tag(const char* p, const char* end, bool& amp) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), am = _mm_set1_epi8('&');
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned tags = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt)));
    unsigned amps = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, am)));
    if (tags) {
      const unsigned n = unsigned(std::countr_zero(tags));
      if (amps & ((1u << n) - 1u)) amp = true;
      return p + n;  // the zeros past `end` hold no '<'
    }
    if (amps) amp = true;
  }
  return end;
#else
  for (; p < end && *p != '<'; ++p)
    if (*p == '&') amp = true;
  return p;
#endif
}

// Reads the reply as its pieces arrive, calling finish(Item&) as each item
// closes. Every byte received is kept, for the full parse when the reply
// is declined.
template <class Finish>
class Reader {
 public:
  Reader(const Shape& shape, Finish finish)
      : shape_(shape), item_name_(shape.item), finish_(std::move(finish)) {
    item_.shape = &shape_;
    item_.received = &bytes_;
    item_.decoded = &decoded_;
    for (size_t i = 0; i < shape_.names.size(); ++i) {
      size_t length = shape_.names[i].size();
      names_[i] = Padded(shape_.names[i]);
      if (length < fields_of_length_.size()) fields_of_length_[length] |= uint16_t(1u << i);
    }
  }

  void reserve(size_t size) { bytes_.reserve(size); }

  void take(std::string_view piece) {
    if (piece.empty()) return;
    bytes_.append(piece);
    if (failed_) return;
    if (has_cr_or_nul(piece)) {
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

  std::string text() const { return bytes_.text(); }
  // Reads the places of the texts of the items read.
  const Item& item() const { return item_; }

 private:
  std::string_view at(const Span& span) const { return item_.at(span); }

  Step run(bool last) {
    const char* data = bytes_.data();
    const size_t size = bytes_.size();
    if (!started_) {
      if (size < 6 && !last) return Step::kMore;
      if (size == 0 || data[0] != '<') return Step::kFail;
      std::string_view view = bytes_.view();
      if (view.substr(0, 5) == "<?xml" && size > 5 && is_space(data[5])) {
        size_t end = view.find("?>", 6);
        if (end == std::string::npos) return last ? Step::kFail : Step::kMore;
        at_ = end + 2;
      }
      started_ = true;
    }
    while (at_ < size) {
      // Most tags follow the one before directly.
      size_t tag = at_;
      bool amp = false;
      if (data[tag] != '<') tag = size_t(next_tag(data + at_, data + size, amp) - data);
      // A text is read once the tag after it, and that tag's next byte,
      // are here.
      if (!last && tag + 1 >= size) return Step::kMore;
      if (tag > at_ && !text(at_, tag, amp)) return Step::kFail;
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

  // The zeros after the bytes received end a run of white space there too.
  void skip_space(size_t& at) const {
    const char* data = bytes_.data();
    while (is_space(data[at])) ++at;
  }

  // The run of text in [from, next); `next` is where the following tag
  // starts, `amp` whether the run holds an '&'.
  bool text(size_t from, size_t next, bool amp) {
    const char* data = bytes_.data();
    std::string_view run(data + from, next - from);
    // Almost every text starts with a character that isn't white space.
    const bool blank = is_space(run.front()) && std::all_of(run.begin(), run.end(), is_space);
    if (stack_.empty()) return blank;
    Open& top = stack_.back();
    // Whitespace alone counts only as the whole content of its element.
    if (blank && !(next + 1 < bytes_.size() && data[next + 1] == '/' && !top.has_child))
      return true;
    top.has_child = true;
    if (top.has_text || (top.field < 0 && top.list < 0 && top.roles == 0)) return true;
    top.has_text = true;
    if (!amp) {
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
    const char* data = bytes_.data();
    const size_t size = bytes_.size();
    const char* local_at = nullptr;
    size_t pos = size_t(name_end(data + from, local_at) - data);
    const std::string_view local(local_at, size_t(data + pos - local_at));
    const size_t name_size = pos - from;
    Span id;
    bool has_id_attribute = false, empty = false;
    while (true) {
      size_t before = pos;
      skip_space(pos);
      bool spaced = pos > before;
      if (pos >= size) return Step::kMore;
      char c = data[pos];
      if (c == '>') {
        ++pos;
        break;
      }
      if (c == '/') {
        if (pos + 1 >= size) return Step::kMore;
        if (data[pos + 1] != '>') return Step::kFail;
        pos += 2;
        empty = true;
        break;
      }
      if (!spaced || !is_name_start(c)) return Step::kFail;
      const char* unused = nullptr;
      const size_t attribute_at = pos;
      pos = size_t(name_end(data + pos, unused) - data);
      const size_t attribute_size = pos - attribute_at;
      skip_space(pos);
      if (pos >= size) return Step::kMore;
      if (data[pos] != '=') return Step::kFail;
      ++pos;
      skip_space(pos);
      if (pos >= size) return Step::kMore;
      if (data[pos] != '"' && data[pos] != '\'') return Step::kFail;
      char quote = data[pos++];
      size_t close = size_t(first_of(data + pos, quote, '<') - data);
      if (close == size) return Step::kMore;
      if (data[close] == '<') return Step::kFail;
      if (!has_id_attribute && attribute_size == 2 && data[attribute_at] == 'I' &&
          data[attribute_at + 1] == 'd') {
        has_id_attribute = true;
        id = {pos, close - pos, false};
      }
      pos = close + 1;
    }
    at_ = pos;

    // Made in place: a record built aside and copied in stalls on its
    // bytes written one by one.
    int8_t parent = -1;
    if (!stack_.empty()) {
      stack_.back().has_child = true;
      parent = stack_.back().field;
    }
    const size_t depth = stack_.size();
    Open& open = stack_.emplace_back();
    open.name.at = from;
    open.name.size = name_size;
    if (is(local, kFaultString)) return Step::kFail;
    if (is(local, kResponseCode)) {
      open.roles |= kCode;
      has_code_ = true;
    }
    if (is(local, item_name_)) {
      if (item_depth_ >= 0) return Step::kFail;
      open.roles |= kItem;
      item_depth_ = int(depth);
      item_.reset();
    } else if (item_depth_ >= 0) {
      uint32_t candidates =
          local.size() < fields_of_length_.size() ? fields_of_length_[local.size()] : 0;
      for (; candidates; candidates &= candidates - 1) {
        size_t i = size_t(std::countr_zero(candidates));
        if (same_padded(local.data(), names_[i].bytes.data(), local.size())) {
          if (!item_.seen[i]) {
            item_.seen[i] = true;
            open.field = int8_t(i);
          }
          break;
        }
      }
      if (parent >= 0 && (shape_.lists >> parent & 1u)) open.list = parent;
      if (item_.mailbox_depth >= 0) {
        if (is(local, kNameName) && !item_.has_name) {
          item_.has_name = true;
          open.roles |= kOrganizerName;
        } else if (is(local, kEmailAddressName) && !item_.has_address) {
          item_.has_address = true;
          open.roles |= kOrganizerAddress;
        }
      }
      if (item_.organizer_depth >= 0 && is(local, kMailboxName) && !item_.has_mailbox) {
        item_.has_mailbox = true;
        open.roles |= kMailbox;
        item_.mailbox_depth = int(depth);
      }
      if (open.field >= 0 && open.field == shape_.organizer) item_.organizer_depth = int(depth);
      if (open.field >= 0 && open.field == shape_.id && has_id_attribute && !item_.has_id) {
        // Attribute values turn each white space into a blank, and
        // references into characters: not followed here.
        for (char c : at(id))
          if (c == '&' || c == '\t' || c == '\n') return Step::kFail;
        item_.has_id = true;
        item_.id_value = id;
      }
    }
    if (empty && !close()) return Step::kFail;
    return Step::kDone;
  }

  // An end tag from its name on.
  Step end_tag(size_t pos) {
    // The name it must have, compared in place.
    if (stack_.empty()) return Step::kFail;
    const char* data = bytes_.data();
    const size_t size = bytes_.size();
    const Span& want = stack_.back().name;
    if (pos + want.size <= size) {
      if (!same_padded(data + want.at, data + pos, want.size)) return Step::kFail;
    } else {
      if (std::memcmp(data + want.at, data + pos, size - pos) != 0) return Step::kFail;
      return Step::kMore;
    }
    pos += want.size;
    if (pos >= size) return Step::kMore;
    if (is_name_char(data[pos])) return Step::kFail;
    skip_space(pos);
    if (pos >= size) return Step::kMore;
    if (data[pos] != '>') return Step::kFail;
    at_ = pos + 1;
    return close() ? Step::kDone : Step::kFail;
  }

  // Closes the innermost element, handing its text to what it is.
  bool close() {
    const Open& open = stack_.back();
    const bool wanted = open.field >= 0 || open.list >= 0 || open.roles != 0;
    if (wanted && !close_wanted(open)) return false;
    stack_.pop_back();
    if (stack_.empty()) root_done_ = true;
    return true;
  }

  bool close_wanted(const Open& open) {
    const Span text = open.has_text ? open.text : Span();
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
    return true;
  }

  const Shape& shape_;
  Padded item_name_;
  std::array<Padded, kMaxFields> names_{};
  // By length, the fields of that name length (one bit a field).
  std::array<uint16_t, 32> fields_of_length_{};
  Finish finish_;
  Bytes bytes_;  // every byte received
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

// Room for the items a reply of that length may hold, at this many bytes
// an item: a guess too high costs address space, not memory, as long as
// the room isn't written.
constexpr size_t kItemBytes = 256;

// The contacts of a reply as they are made, in the answer's own array.
template <class Record>
class Pile {
 public:
  void expect(size_t length) { records_.reserve(length / kItemBytes); }
  Record& add() { return records_.emplace_back(); }
  std::vector<Record> take(const Item&, int64_t) { return std::move(records_); }

 private:
  std::vector<Record> records_;
};

// The events of a reply, held as the places of their texts until the
// reply ends and then made in order of start straight into the answer:
// each record is written once, where it stays, and sorting moves only
// these small entries.
template <>
class Pile<model::CalEvent> {
 public:
  void expect(size_t length) {
    held_.reserve(length / kItemBytes);
    starts_.reserve(length / kItemBytes);
  }
  void hold(Item& item, std::pair<int64_t, int64_t> times) {
    starts_.emplace_back(times.first, held_.size());
    Held& h = held_.emplace_back();
    h.times = times;
    h.texts = item.texts;
    h.id = item.id_value;
    h.organizer = item.seen[kOrganizer] && item.has_name && item.has_address;
    h.organizer_name = item.organizer_name;
    h.organizer_address = item.organizer_address;
    h.categories = std::move(item.lists[kCategories]);
  }
  // `item` reads the texts' places (the reply's bytes, kept to the end).
  std::vector<model::CalEvent> take(const Item& item, int64_t mailbox_id) {
    // The position breaks ties, which keeps the reply's order.
    if (!std::is_sorted(starts_.begin(), starts_.end())) std::sort(starts_.begin(), starts_.end());
    std::vector<model::CalEvent> out;
    out.reserve(held_.size());
    for (const auto& [start, at] : starts_) {
      Held& h = held_[at];
      EventTexts t;
      t.id = item.at(h.id);
      t.subject = item.at(h.texts[kSubject]);
      t.location = item.at(h.texts[kLocation]);
      t.organizer = h.organizer;
      t.organizer_name = item.at(h.organizer_name);
      t.organizer_address = item.at(h.organizer_address);
      t.all_day = item.at(h.texts[kAllDay]);
      t.response = item.at(h.texts[kResponse]);
      t.show_as = item.at(h.texts[kShowAs]);
      t.type = item.at(h.texts[kType]);
      t.recurring = item.at(h.texts[kRecurring]);
      t.categories = std::move(h.categories);
      fill_event(t, mailbox_id, h.times, out.emplace_back());
    }
    held_.clear();
    starts_.clear();
    return out;
  }

 private:
  struct Held {
    std::pair<int64_t, int64_t> times;
    std::array<Span, kMaxFields> texts;
    Span id, organizer_name, organizer_address;
    bool organizer = false;
    std::vector<std::string> categories;
  };
  std::vector<Held> held_;
  std::vector<std::pair<int64_t, size_t>> starts_;
};

void map_item(Item& item, int64_t, Pile<model::CalEvent>& out) {
  EventTexts t;
  t.id = item.at(item.id_value);
  t.start = item.at(item.texts[kStart]);
  t.end = item.at(item.texts[kEnd]);
  if (auto times = event_times(t)) out.hold(item, *times);
}

void map_item(Item& item, int64_t mailbox_id, Pile<model::Contact>& out) {
  if (auto c = contact_of(item, mailbox_id)) out.add() = std::move(*c);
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
    Pile<Record>* out;
  };
  State(int64_t mailbox_id, size_t own_thread_from)
      : mailbox_id(mailbox_id),
        reader(shape_of<Record>(), Map{mailbox_id, &records}),
        own_thread_from(own_thread_from) {}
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

  int64_t mailbox_id;
  Pile<Record> records;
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
  if (length) {
    state_->reader.reserve(*length);
    state_->records.expect(*length);
  }
  if (state_->own_thread_from == kNoOwnThread) return;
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
  return s.records.take(s.reader.item(), s.mailbox_id);
}

template <class Record>
std::string OnePass<Record>::take_text() {
  return state_->reader.text();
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
