/*
 * Speaks the IMAP wire format on one stream: sends tagged commands, reads their answers within
 * bounds on size and speed, and turns the text into values and records. A command goes through
 * send(), which notes the UIDs it fetches, then finish(), which calls read_response() until the
 * matching tag arrives. read_response() joins lines and literals into one raw text for Parser to
 * split into Values, and the free functions at the end pick folder, search and message facts from
 * the results. Once broken_error() has closed the connection, the Client refuses further reads and
 * sends.
 */
#include "imap/wire.hpp"

#include <algorithm>
#include <charconv>

#include "imap/ids.hpp"

namespace imap {

namespace {

// The lines of one response without their literals, all together: this
// bounds how many values parsing it can make.
constexpr size_t kMaxLine = 1 << 20;
// About what a string's own allocation costs, the allocator's share included.
size_t heap_bytes(const std::string& s) {
  // Up to 15 characters lie inside the string object itself in libstdc++ and cost no heap. Beyond
  // that, one byte is for the closing NUL and 16 for the allocator, so a capacity of 100 counts as
  // 117.
  return s.capacity() > 15 ? s.capacity() + 17 : 0;
}

// The recursive calls count the items themselves, so the vector adds just its spare slots: 3 items
// in room for 4 add one empty Value and 16 bytes.
size_t held_bytes(const Value& v) {
  size_t n = sizeof(Value) + heap_bytes(v.text);
  if (v.items.capacity() > 0) n += (v.items.capacity() - v.items.size()) * sizeof(Value) + 16;
  for (const Value& item : v.items) n += held_bytes(item);
  return n;
}

// What holding a parsed response costs: its values can take far more room
// than the few bytes each came in.
size_t held_bytes(const Response& r) {
  size_t n = sizeof(Response) + heap_bytes(r.raw) + heap_bytes(r.text) + heap_bytes(r.code_args);
  if (r.data.capacity() > 0) n += (r.data.capacity() - r.data.size()) * sizeof(Value) + 16;
  for (const Value& v : r.data) n += held_bytes(v);
  return n;
}

// A larger unit is used when it divides evenly: 2097152 gives "2 MiB", 1572864 gives "1536 KiB"
// and 1500 gives "1500 bytes".
std::string size_text(size_t n) {
  if (n >= (size_t(1) << 20) && n % (size_t(1) << 20) == 0)
    return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " bytes";
}

// The UID ranges of a UID FETCH line ("UID FETCH 4,7:9 (...)"); none for
// any other command. A set that doesn't read counts as asking for every UID.
std::optional<std::vector<std::pair<uint32_t, uint32_t>>> fetched_uids(std::string_view line) {
  constexpr std::string_view verb = "UID FETCH ";
  if (line.size() <= verb.size() || !iequals(line.substr(0, verb.size()), verb))
    return std::nullopt;
  std::string_view set = line.substr(verb.size());
  set = set.substr(0, set.find(' '));
  const std::vector<std::pair<uint32_t, uint32_t>> every{{0, UINT32_MAX}};
  std::vector<std::pair<uint32_t, uint32_t>> out;
  auto number = [](std::string_view t) -> std::optional<uint32_t> {
    if (t == "*") return UINT32_MAX;
    return parse_u32(t);
  };
  // "4,7:9" gives {4,4} and {7,9}, and a reversed "9:7" is turned round by min and max. The
  // highest UID that "*" stands for isn't known here, so "5:*" runs from 5 to UINT32_MAX.
  while (!set.empty()) {
    size_t comma = set.find(',');
    std::string_view piece = set.substr(0, comma);
    set = comma == std::string_view::npos ? std::string_view() : set.substr(comma + 1);
    size_t colon = piece.find(':');
    auto a = number(piece.substr(0, colon));
    auto b = colon == std::string_view::npos ? a : number(piece.substr(colon + 1));
    // Erring toward every UID makes keep_what_was_asked() drop nothing; too narrow a set would
    // strip data the caller did ask for.
    if (!a || !b) return every;
    out.emplace_back(std::min(*a, *b), std::max(*a, *b));
  }
  if (out.empty()) return every;
  return out;
}

bool is_status_keyword(std::string_view k) {
  return k == "OK" || k == "NO" || k == "BAD" || k == "BYE" || k == "PREAUTH";
}

// A NO or BAD is the server's answer to the command itself, so sending it
// again unchanged gets the same answer; except where the server says the
// cause is passing (RFC 5530: busy, locked, over a limit, its own fault).
util::ErrorKind refusal_kind(const Response& answer) {
  for (const char* passing : {"UNAVAILABLE", "INUSE", "LIMIT", "SERVERBUG", "OVERQUOTA"})
    if (answer.code == passing) return util::ErrorKind::Other;
  return util::ErrorKind::Refused;
}

Error parse_error(std::string what) {
  return util::connection_error("unreadable server answer: " + what);
}

// If `line` ends with a literal announcement "{n}" or "{n+}", its size.
std::optional<size_t> literal_size(std::string_view line) {
  if (line.empty() || line.back() != '}') return std::nullopt;
  size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
  // Twelve digits can't overflow a 64-bit size_t. Where this function gives nothing, as for "{}"
  // or "{12x}", read_response() takes the line as the response's last.
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  size_t n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// Walks the text from left to right, with i_ on the next unread byte. A value method starts on its
// value's first byte and on success leaves i_ just past the last one. The text is held as a view
// and must outlive the Parser, while the Values own copies.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool at_end() const { return i_ >= s_.size(); }
  void skip_spaces() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }

  Result<Value> value(int depth = 0) {
    // An open parenthesis costs one more call on the stack, so a long run of them would exhaust
    // it. held_bytes() recurses over the same nesting and gains the same bound.
    if (depth > 64) return parse_error("nested too deep");
    if (at_end()) return parse_error("value expected");
    char c = s_[i_];
    if (c == '(') {
      ++i_;
      Value list;
      list.kind = Value::Kind::List;
      for (;;) {
        skip_spaces();
        if (at_end()) return parse_error("unclosed list");
        if (s_[i_] == ')') {
          ++i_;
          return list;
        }
        TV_ASSIGN(Value item, value(depth + 1));
        list.items.push_back(std::move(item));
      }
    }
    if (c == '"') return quoted();
    if (c == '{') return literal();
    if (c == ')') return parse_error("unexpected )");
    return atom();
  }

  std::string_view rest() const { return i_ < s_.size() ? s_.substr(i_) : std::string_view(); }

 private:
  Result<Value> quoted() {
    ++i_;
    Value v;
    v.kind = Value::Kind::String;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return v;
      // The backslash is dropped and the next character taken as it is, so an escaped quote
      // doesn't end the string. With the kind String, a quoted "NIL" or "12" stays text, neither
      // Nil nor a number.
      if (c == '\\' && i_ < s_.size()) c = s_[i_++];
      v.text.push_back(c);
    }
    return parse_error("unclosed quoted string");
  }

  Result<Value> literal() {
    size_t close = s_.find('}', i_);
    if (close == std::string_view::npos) return parse_error("bad literal");
    std::string_view digits = s_.substr(i_ + 1, close - i_ - 1);
    if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
    size_t n = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
      return parse_error("bad literal");
    size_t start = close + 1;
    if (s_.substr(start, 2) != "\r\n") return parse_error("bad literal");
    start += 2;
    if (start + n > s_.size()) return parse_error("short literal");
    Value v;
    v.kind = Value::Kind::String;
    // The n bytes are copied unexamined, so quotes, parentheses and line breaks in a mail body
    // mean nothing to the parser. When "{5}", a line break and "hello)" are left, the value is
    // "hello" and i_ ends on the ")".
    v.text = std::string(s_.substr(start, n));
    i_ = start + n;
    return v;
  }

  Result<Value> atom() {
    size_t start = i_;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '(' || c == ')') break;
      if (c == '[') {
        // A section such as BODY[HEADER.FIELDS (MESSAGE-ID)] belongs to the atom.
        size_t close = s_.find(']', i_);
        if (close == std::string_view::npos) return parse_error("unclosed [");
        // Jumping past the "]" skips the spaces and parentheses inside the section. Stopping at
        // them would split the name and shift the name and value pairs of a FETCH.
        i_ = close + 1;
        continue;
      }
      ++i_;
    }
    if (i_ == start) return parse_error("empty atom");
    Value v;
    v.text = std::string(s_.substr(start, i_ - start));
    // The text is emptied too, so code that reads it without looking at the kind sees an empty
    // string and not the word NIL.
    if (iequals(v.text, "NIL")) {
      v.kind = Value::Kind::Nil;
      v.text.clear();
    }
    return v;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

// The whole text has to be digits, so "12a" gives nothing, and neither does a number over 64 bits.
// Quoted digits don't count as a number.
std::optional<uint64_t> Value::number() const {
  if (kind != Kind::Atom || text.empty()) return std::nullopt;
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return n;
}

bool Response::is_status() const { return is_status_keyword(keyword); }

// Changes ASCII letters alone, whatever the locale, so UTF-8 bytes pass through as they are.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Empty text gives an empty vector, as for "* 12 EXISTS", where nothing follows the keyword. One
// unreadable value fails the whole text, and the values before it are dropped.
Result<std::vector<Value>> parse_values(std::string_view text) {
  Parser p(text);
  std::vector<Value> out;
  for (;;) {
    p.skip_spaces();
    if (p.at_end()) return out;
    TV_ASSIGN(Value v, p.value());
    out.push_back(std::move(v));
  }
}

namespace {

// parse_response of a response read whole, kept as its raw text without
// another copy of it.
Result<Response> parse_owned_response(std::string whole) {
  Response r;
  r.raw = std::move(whole);
  // Taken after the move, because moving a short string changes where its bytes lie. This view and
  // `rest` hold as long as r.raw isn't touched; the parts stored in r are copies.
  const std::string_view raw = r.raw;
  size_t sp = raw.find(' ');
  r.tag = std::string(raw.substr(0, sp));
  if (r.tag.empty()) return parse_error("empty line");
  if (r.tag == "+") {
    r.text = sp == std::string_view::npos ? "" : std::string(raw.substr(sp + 1));
    return r;
  }
  if (sp == std::string_view::npos) return parse_error("no keyword");
  std::string_view rest = raw.substr(sp + 1);
  auto take_word = [&rest]() {
    size_t end = rest.find(' ');
    std::string_view w = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return w;
  };
  std::string_view word = take_word();
  // "* 5 FETCH (UID 9)" gives the number 5, the keyword FETCH and one list in data.
  if (r.tag == "*" && !word.empty() && word[0] >= '0' && word[0] <= '9') {
    r.number = parse_u32(word);
    if (!r.number) return parse_error("bad message number");
    word = take_word();
  }
  r.keyword = ascii_upper(word);
  if (r.keyword.empty()) return parse_error("no keyword");
  if (r.is_status()) {
    // "* OK [UIDNEXT 44] next" gives the code UIDNEXT, code_args "44" and the text "next". That
    // text is for people and isn't parsed into values, as a stray parenthesis in it would fail the
    // response.
    if (!rest.empty() && rest[0] == '[') {
      size_t close = rest.find(']');
      if (close == std::string_view::npos) return parse_error("unclosed response code");
      std::string_view code = rest.substr(1, close - 1);
      size_t csp = code.find(' ');
      r.code = ascii_upper(code.substr(0, csp));
      if (csp != std::string_view::npos) r.code_args = std::string(code.substr(csp + 1));
      rest = rest.substr(close + 1);
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    }
    r.text = std::string(rest);
    return r;
  }
  if (r.tag != "*") return parse_error("tagged answer without status");
  TV_ASSIGN(r.data, parse_values(rest));
  return r;
}

}  // namespace

Result<Response> parse_response(std::string_view raw) {
  return parse_owned_response(std::string(raw));
}

Result<std::string> quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0')
      return Error("can't send a line break or NUL inside a command");
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// After a failure in the middle of an answer, the start of the next one can't be found, so the
// stream is closed and unread bytes are dropped before they pass for the answer to a later
// command. The kind becomes Connection whatever error came in, which tells a lost connection from
// a refusal.
Error Client::broken_error(Error e) {
  broken_ = true;
  stream_.close();
  buffer_.clear();
  start_ = 0;
  asked_.clear();
  e.set_kind(util::ErrorKind::Connection);
  return e;
}

// The outermost clock alone starts and ends the timing. Inside finish(), the clocks of its
// read_response() calls find timing_ set already, so all answers to one command share a start and
// a byte count. A read_response() called by itself is timed alone.
Client::AnswerClock::AnswerClock(Client& client) : client_(client), owner_(!client.timing_) {
  if (owner_) client_.timing_ = Timing{std::chrono::steady_clock::now(), 0};
}

Client::AnswerClock::~AnswerClock() {
  if (owner_) client_.timing_.reset();
}

Result<size_t> Client::receive(char* into, size_t size) {
  int wait_ms = -1;
  const size_t rate = limits_.min_bytes_per_second;
  // What counts is the average speed since the clock started, after a head start of grace_ms. With
  // a grace of 30000 ms and 1000 bytes per second, 50000 bytes read move the due time to 80000 ms;
  // a single byte buys one millisecond.
  if (timing_ && rate > 0) {
    // The time by which the bytes read so far stop being enough.
    const double due_ms = double(limits_.grace_ms) + double(timing_->bytes) * 1000.0 / double(rate);
    auto too_slow = [&]() {
      const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::steady_clock::now() - timing_->start);
      return util::connection_error("The server's answer came too slowly (" +
                                    std::to_string(timing_->bytes) + " bytes in " +
                                    std::to_string(elapsed.count()) + " s)");
    };
    auto elapsed_ms = [&]() {
      return double(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - timing_->start)
                        .count());
    };
    const double left = due_ms - elapsed_ms();
    if (left <= 0) return too_slow();
    // The added millisecond makes up for the fraction the cast cuts off, so 0.4 ms left doesn't
    // become a wait of 0. The min keeps a far due time within an int.
    wait_ms = int(std::min(left + 1, double(INT32_MAX)));
    auto n = stream_.read_some(into, size, wait_ms);
    if (!n.ok()) {
      // A wait this side cut short ends at the due time, give or take a tick.
      if (elapsed_ms() + 2 >= due_ms) return too_slow();
      return n;
    }
    timing_->bytes += *n;
    return n;
  }
  auto n = stream_.read_some(into, size, wait_ms);
  if (n.ok() && timing_) timing_->bytes += *n;
  return n;
}

// Offsets into buffer_ from before this call may be stale after it, as the front can be dropped.
// The returned count lets take_line() find where the new bytes begin.
Result<size_t> Client::fill() {
  // What was read is dropped from the front only once it is most of the
  // buffer, so a response's many short reads don't each move the rest.
  if (start_ > 0 && start_ >= buffer_.size() - start_) {
    // No more bytes move than were already used up: with 100000 in the buffer and start_ at 60000,
    // the 40000 unread ones move.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  constexpr size_t kChunk = 64 * 1024;
  const size_t had = buffer_.size();
  buffer_.resize(had + kChunk);
  auto n = receive(buffer_.data() + had, kChunk);
  // Cut back to what really came, after an error too, so the filler from the resize above is not
  // scanned as data.
  buffer_.resize(had + (n.ok() ? *n : 0));
  if (!n.ok()) return std::move(n).error();
  return *n;
}

Result<std::string> Client::read_line() {
  AnswerClock clock(*this);
  std::string line;
  TV_TRY(take_line(line, kMaxLine, parse_error("line too long")));
  return line;
}

// Appends one line without its LF or CRLF and leaves start_ on the byte after it. `limit` is for
// this line alone, not for what `into` already holds. It is also tested before reading on, so a
// line that doesn't end can exceed it by one 64 KiB read at most.
Status Client::take_line(std::string& into, size_t limit, const Error& too_long) {
  if (broken_) return util::connection_error("connection lost");
  size_t scanned = start_;
  for (;;) {
    size_t lf = buffer_.find('\n', scanned);
    if (lf != std::string::npos) {
      size_t end = lf > start_ && buffer_[lf - 1] == '\r' ? lf - 1 : lf;
      if (end - start_ > limit) return broken_error(too_long);
      into.append(buffer_, start_, end - start_);
      start_ = lf + 1;
      return {};
    }
    if (buffer_.size() - start_ > limit) return broken_error(too_long);
    auto n = fill();
    if (!n.ok()) return broken_error(std::move(n).error());
    scanned = buffer_.size() - *n;  // what came before is scanned, wherever it moved
  }
}

// Takes lines and literals in turn until a line announces no literal. After "* 1 FETCH (BODY[]
// {5}" the line break is put back, since Parser::literal() looks for it, five bytes are read as
// they are, and the next line, ")", ends the response.
Result<Response> Client::read_response() {
  AnswerClock clock(*this);
  const size_t max = limits_.max_response_bytes;
  const Error too_large = util::connection_error("The server's answer was larger than " +
                                                 size_text(max));
  std::string raw;
  size_t line_bytes = 0;
  for (;;) {
    const size_t line_start = raw.size();
    // Whichever bound is nearer: the lines' own, or the response's.
    const size_t line_room = kMaxLine - line_bytes;
    const size_t room = max > raw.size() ? max - raw.size() : 0;
    TV_TRY(line_room <= room ? take_line(raw, line_room, parse_error("line too long"))
                             : take_line(raw, room, too_large));
    // Lines add up over the whole response, so breaking it up with many literals doesn't get it
    // past kMaxLine. Literals count against `max` alone.
    line_bytes += raw.size() - line_start;
    // Looks at the newest line alone. A literal whose own content ends in "{5}", with nothing
    // after it on its line, would otherwise seem to announce another one.
    auto size = literal_size(std::string_view(raw).substr(line_start));
    if (!size) break;
    // Tested before memory is reserved, since the size is so far just the server's word. The 2 is
    // for the line break added next.
    if (raw.size() + 2 + *size > max) return broken_error(too_large);
    raw += "\r\n";
    // Growing to at least double keeps a response of many small literals from being copied whole
    // for each of them.
    if (raw.capacity() < raw.size() + *size)
      raw.reserve(std::max(raw.size() + *size, 2 * raw.capacity()));
    // The literal goes straight into the response, never through the
    // buffer, so its bytes are held once while they arrive; memory is
    // touched only as they do.
    const size_t buffered = std::min(*size, buffer_.size() - start_);
    raw.append(buffer_, start_, buffered);
    start_ += buffered;
    for (size_t left = *size - buffered; left > 0;) {
      const size_t had = raw.size();
      raw.resize(had + std::min<size_t>(left, 64 * 1024));
      auto n = receive(raw.data() + had, raw.size() - had);
      raw.resize(had + (n.ok() ? *n : 0));
      if (!n.ok()) return broken_error(std::move(n).error());
      left -= *n;
    }
  }
  auto parsed = parse_owned_response(std::move(raw));
  if (!parsed.ok()) return broken_error(std::move(parsed).error());
  return parsed;
}

Status Client::send_raw(std::string_view bytes) {
  if (broken_) return util::connection_error("connection lost");
  auto sent = stream_.write_all(bytes);
  if (!sent.ok()) return broken_error(std::move(sent).error());
  return {};
}

// asked_ maps a range's first UID to its last, and note_asked() keeps the ranges apart, so the
// last range starting at or before `uid` is the one that can hold it. With 4:4 and 7:9 noted, 8 is
// found in 7:9, while 5 leads to 4:4, which ends too early.
bool Client::asked_for(uint32_t uid) const {
  auto after = asked_.upper_bound(uid);
  if (after == asked_.begin()) return false;
  return std::prev(after)->second >= uid;
}

// Ranges stay noted after their command is done, until the folder changes or the connection
// breaks, so answers to several fetches under way at once are all recognized.
void Client::note_asked(std::string_view line) {
  const size_t space = line.find(' ');
  const std::string verb = ascii_upper(line.substr(0, space));
  // Another folder's UIDs are other messages.
  if (verb == "SELECT" || verb == "EXAMINE" || verb == "CLOSE" || verb == "UNSELECT") {
    asked_.clear();
    return;
  }
  auto ranges = fetched_uids(line);
  if (!ranges) return;
  // With 4:4 and 7:9 noted, adding 5:6 steps back to 4:4, which touches 5, takes it in, then takes
  // in 7:9 because 7 follows 6, and stores the single range 4:9.
  for (auto [from, to] : *ranges) {
    // Merged with every range it touches or overlaps.
    auto it = asked_.upper_bound(from);
    if (it != asked_.begin() && (std::prev(it)->second >= from - (from > 0 ? 1 : 0))) --it;
    // UINT32_MAX is tested first because to + 1 would wrap to 0 there, and the ranges above `from`
    // would be left unmerged.
    while (it != asked_.end() && (to == UINT32_MAX || it->first <= to + 1)) {
      from = std::min(from, it->first);
      to = std::max(to, it->second);
      it = asked_.erase(it);
    }
    asked_.emplace(from, to);
  }
}

// A server may send FETCH answers on its own, for instance when another client changes a flag. If
// the UID wasn't asked for or can't be read, just UID and FLAGS are kept: flag news gets through,
// and an unrequested body isn't held while further answers come in.
void Client::keep_what_was_asked(Response& fetch) const {
  if (fetch.data.empty() || !fetch.data[0].is_list()) return;
  auto& items = fetch.data[0].items;
  std::optional<uint32_t> uid;
  // The UID may stand behind the body it belongs to, so all pairs are searched before any is
  // dropped.
  for (size_t i = 0; i + 1 < items.size(); i += 2)
    if (iequals(items[i].text, "UID"))
      if (auto n = items[i + 1].number(); n && *n <= UINT32_MAX) uid = uint32_t(*n);
  if (uid && asked_for(*uid)) return;
  std::vector<Value> kept;
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (!iequals(items[i].text, "UID") && !iequals(items[i].text, "FLAGS")) continue;
    kept.push_back(std::move(items[i]));
    kept.push_back(std::move(items[i + 1]));
  }
  items = std::move(kept);
}

// Collects untagged answers until the one with `tag`. A plain NO or BAD comes back as an Error
// with the client still usable, while an answer out of place or over a limit closes the
// connection. Commands sent ahead have to be finished in the order of sending, since another
// command's tag counts as out of place.
Result<CommandResult> Client::finish(const std::string& tag) {
  AnswerClock clock(*this);
  CommandResult result;
  size_t untagged_bytes = 0;
  std::optional<std::string> bye;
  for (;;) {
    auto r = read_response();
    if (!r.ok()) {
      if (bye) return broken_error(Error("The server closed the connection: BYE " + *bye));
      return std::move(r).error();
    }
    if (r->tag == "*") {
      // Remembered and not acted on at once, because after LOGOUT the tagged OK still follows. If
      // the next read fails instead, the server's own reason is reported in place of the bare read
      // error.
      if (r->keyword == "BYE") bye = r->text;
      if (result.untagged.size() >= limits_.max_untagged_count)
        return broken_error(util::connection_error("The server sent more than " +
                                                   std::to_string(limits_.max_untagged_count) +
                                                   " answers to one command"));
      // What came counts, so an endless stream of answers dropped here
      // still ends; and what is kept counts as the room it takes.
      untagged_bytes += r->raw.size();
      if (r->keyword == "FETCH") {
        // Its literals are in the data; the raw text would hold them twice.
        // (Swapped out: assigning an empty string would keep the buffer.)
        std::string().swap(r->raw);
        keep_what_was_asked(*r);
      }
      // Counted after the trimming, on top of the bytes that arrived: a FETCH of 5000 raw bytes
      // cut down to UID and FLAGS counts 5000 plus the little that is kept.
      untagged_bytes += held_bytes(*r);
      if (untagged_bytes > limits_.max_untagged_bytes)
        return broken_error(util::connection_error("The server's answers to one command came to "
                                                   "more than " +
                                                   size_text(limits_.max_untagged_bytes)));
      result.untagged.push_back(std::move(*r));
      continue;
    }
    if (r->tag != tag) return broken_error(parse_error("answer for another command"));
    if (r->keyword != "OK") {
      if (r->keyword != "NO" && r->keyword != "BAD")
        return broken_error(parse_error("bad tagged answer"));
      if (bye) return broken_error(Error("The server closed the connection: BYE " + *bye));
      // "a7 NO [INUSE] locked" becomes the message "NO [INUSE] locked" with the kind Other; "a7 NO
      // denied" gets Refused.
      return Error(r->raw.substr(tag.size() + 1), refusal_kind(*r));
    }
    result.done = std::move(*r);
    if (bye) {
      // LOGOUT ends this way; nothing more can be sent.
      broken_ = true;
      stream_.close();
    }
    return result;
  }
}

// Without a PERMANENTFLAGS answer, IMAP has the client assume that flags can be stored. With one,
// "\*" is what says new keywords may be created; keywords listed by name don't count here.
bool keyword_permission(const SelectInfo& info) {
  if (!info.has_permanent_flags) return true;
  for (const auto& f : info.permanent_flags)
    if (f == "\\*") return true;
  return false;
}

// Needs the line without its tag, since the first word decides whether the rest is hidden. The
// arguments of LOGIN and AUTHENTICATE carry credentials, so just the verb is passed on.
void Client::record(std::string_view line) const {
  if (!transcript_) return;
  size_t space = line.find(' ');
  std::string_view verb = line.substr(0, space);
  if (space != std::string_view::npos && (iequals(verb, "LOGIN") || iequals(verb, "AUTHENTICATE")))
    transcript_(std::string(verb) + " <redacted>");
  else
    transcript_(std::string(line));
}

Result<CommandResult> Client::command(std::string_view line) {
  TV_ASSIGN(std::string tag, send(line));
  return finish(tag);
}

// Doesn't wait for the answer, so several commands can be under way, their tags going to finish()
// later. The set of refused characters is given its length, 3, because it would otherwise end
// before its NUL.
Result<std::string> Client::send(std::string_view line) {
  // A line break inside would end the command early and start another one.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return Error("can't send a line break or NUL inside a command");
  record(line);
  std::string tag = "a" + std::to_string(next_tag_++);
  TV_TRY(send_raw(tag + " " + std::string(line) + "\r\n"));
  // Comes after the write: if that fails, broken_error() has emptied asked_ and the early return
  // keeps this line's UIDs out of it.
  note_asked(line);
  return tag;
}

// Pieces and literals alternate, beginning with a piece, and a literal without a piece before it
// isn't sent. With the pieces "APPEND Sent " and "" and a literal of 300 bytes, the first line
// ends in "{300}", the bytes follow the server's "+", and the empty piece leaves just the closing
// line break.
Result<CommandResult> Client::command_with_literals(const std::vector<std::string>& pieces,
                                                    const std::vector<std::string>& literals) {
  if (transcript_) {
    std::string shown;
    for (size_t i = 0; i < pieces.size(); ++i) {
      shown += pieces[i];
      if (i < literals.size()) shown += "{" + std::to_string(literals[i].size()) + "}";
    }
    record(shown);
  }
  std::string tag = "a" + std::to_string(next_tag_++);
  std::string out = tag + " ";
  for (size_t i = 0; i < pieces.size(); ++i) {
    out += pieces[i];
    if (i < literals.size()) {
      out += "{" + std::to_string(literals[i].size()) + "}\r\n";
      TV_TRY(send_raw(out));
      out.clear();
      auto r = read_response();
      if (!r.ok()) return std::move(r).error();
      // The command's own tag at this point means it ended before the literal was sent. A refusal
      // leaves nothing half sent, so the client stays usable; an OK makes no sense for an
      // incomplete command and closes the connection.
      if (r->tag == tag) {
        if (r->keyword == "OK") return broken_error(parse_error("command ended early"));
        return Error(r->raw.substr(tag.size() + 1));
      }
      if (r->tag != "+") return broken_error(parse_error("continuation expected"));
      TV_TRY(send_raw(literals[i]));
    }
  }
  TV_TRY(send_raw(out + "\r\n"));
  return finish(tag);
}

// "* LIST (\HasNoChildren) "/" INBOX" gives one attribute, the delimiter "/" and the name INBOX. A
// NIL delimiter leaves the field at its default, and the name is passed on as it came, without
// decoding.
std::optional<ListEntry> list_entry(const Response& r) {
  if (r.tag != "*" || (r.keyword != "LIST" && r.keyword != "LSUB") || r.data.size() < 3)
    return std::nullopt;
  if (!r.data[0].is_list() || r.data[2].is_list() || r.data[2].is_nil()) return std::nullopt;
  ListEntry e;
  for (const Value& a : r.data[0].items)
    if (a.is_atom()) e.attributes.push_back(a.text);
  if (!r.data[1].is_nil() && !r.data[1].is_list()) e.delimiter = r.data[1].text;
  e.name = r.data[2].text;
  return e;
}

// A figure that is missing, unreadable or too large for its field keeps the default from
// SelectInfo; when one is repeated, the last counts. The tagged answer in result.done isn't looked
// at.
SelectInfo select_info(const CommandResult& result) {
  SelectInfo info;
  auto code_number = [](const Response& r) -> std::optional<uint64_t> {
    // number() accepts nothing but an Atom, so this counts on a new Value being of that kind.
    Value v;
    v.text = r.code_args;
    return v.number();
  };
  auto words = [](const Value& list) {
    std::vector<std::string> out;
    for (const Value& v : list.items) out.push_back(v.text);
    return out;
  };
  for (const Response& r : result.untagged) {
    if (r.keyword == "EXISTS" && r.number) info.exists = *r.number;
    if (r.keyword == "RECENT" && r.number) info.recent = *r.number;
    if (r.keyword == "FLAGS" && !r.data.empty() && r.data[0].is_list())
      info.flags = words(r.data[0]);
    if (r.keyword != "OK") continue;
    auto n = code_number(r);
    if (r.code == "UIDVALIDITY" && n && *n <= UINT32_MAX) info.uidvalidity = uint32_t(*n);
    if (r.code == "UIDNEXT" && n && *n <= UINT32_MAX) info.uidnext = uint32_t(*n);
    if (r.code == "UNSEEN" && n && *n <= UINT32_MAX) info.unseen = uint32_t(*n);
    if (r.code == "HIGHESTMODSEQ" && n) info.highestmodseq = *n;
    if (r.code == "PERMANENTFLAGS") {
      auto v = parse_values(r.code_args);
      if (v.ok() && !v->empty() && (*v)[0].is_list()) {
        info.has_permanent_flags = true;
        info.permanent_flags = words((*v)[0]);
      }
    }
  }
  return info;
}

// "* STATUS INBOX (MESSAGES 3 UIDNEXT 9)" gives the name INBOX and the items MESSAGES 3 and
// UIDNEXT 9. An item whose value isn't a number is left out, so look for a name before using it.
std::optional<StatusInfo> status_info(const Response& r) {
  if (r.tag != "*" || r.keyword != "STATUS" || r.data.size() < 2 || !r.data[1].is_list())
    return std::nullopt;
  StatusInfo info;
  info.name = r.data[0].text;
  const auto& items = r.data[1].items;
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    auto n = items[i + 1].number();
    if (n) info.items[ascii_upper(items[i].text)] = *n;
  }
  return info;
}

// Joins several SEARCH answers in the order they came, neither sorted nor freed of duplicates. In
// "* SEARCH 4 9 (MODSEQ 917)" the list isn't a number and is skipped, which leaves 4 and 9.
std::vector<uint32_t> search_uids(const CommandResult& result) {
  std::vector<uint32_t> out;
  for (const Response& r : result.untagged) {
    if (r.keyword != "SEARCH") continue;
    for (const Value& v : r.data) {
      auto n = v.number();
      if (n && *n <= UINT32_MAX) out.push_back(uint32_t(*n));
    }
  }
  return out;
}

std::optional<uint32_t> FetchRecord::uid() const {
  auto it = items.find("UID");
  if (it == items.end()) return std::nullopt;
  auto n = it->second.number();
  if (!n || *n > UINT32_MAX) return std::nullopt;
  return uint32_t(*n);
}

std::vector<std::string> FetchRecord::flags() const {
  std::vector<std::string> out;
  auto it = items.find("FLAGS");
  if (it == items.end() || !it->second.is_list()) return out;
  for (const Value& v : it->second.items) out.push_back(v.text);
  return out;
}

// Give `prefix` in upper case, as fetch_records() stores the names that way. "BODY[HEADER.FIELDS"
// finds the section without repeating the field list the server echoes. A NIL body gives an empty
// string, not nullopt.
std::optional<std::string> FetchRecord::section(std::string_view prefix) const {
  for (const auto& [name, value] : items)
    if (name.compare(0, prefix.size(), prefix) == 0 && !value.is_list()) return value.text;
  return std::nullopt;
}

// Points into the record, so a large body can be moved out without a copy. The pointer holds as
// long as the record and that item do.
std::string* FetchRecord::section_text(std::string_view prefix) {
  for (auto& [name, value] : items)
    if (name.compare(0, prefix.size(), prefix) == 0 && !value.is_list()) return &value.text;
  return nullptr;
}

// Copies the whole result, bodies included, to leave the caller's own intact; passing an rvalue
// spares that.
std::vector<FetchRecord> fetch_records(const CommandResult& result) {
  CommandResult copy = result;
  return fetch_records(std::move(copy));
}

// Moves the values out, so `result` can't be used for its FETCH data afterwards. From (UID 9 FLAGS
// (\Seen)) come the items UID and FLAGS; a last name without a value is dropped, and a repeated
// name keeps its last value. Two answers about one message stay two records.
std::vector<FetchRecord> fetch_records(CommandResult&& result) {
  std::vector<FetchRecord> out;
  for (Response& r : result.untagged) {
    if (r.keyword != "FETCH" || !r.number || r.data.empty() || !r.data[0].is_list()) continue;
    FetchRecord rec;
    rec.seq = *r.number;
    auto& items = r.data[0].items;
    for (size_t i = 0; i + 1 < items.size(); i += 2)
      rec.items[ascii_upper(items[i].text)] = std::move(items[i + 1]);
    out.push_back(std::move(rec));
  }
  return out;
}

// A server may state these in an untagged CAPABILITY answer, in the code of an untagged status
// line or in that of the tagged answer, so all three are read. Names can repeat, and an empty
// vector means that none were stated, not that the server has none.
std::vector<std::string> capabilities(const CommandResult& result) {
  std::vector<std::string> out;
  auto add_words = [&out](std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      size_t end = text.find(' ', i);
      if (end == std::string_view::npos) end = text.size();
      if (end > i) out.push_back(ascii_upper(text.substr(i, end - i)));
      i = end + 1;
    }
  };
  for (const Response& r : result.untagged) {
    if (r.keyword == "CAPABILITY")
      for (const Value& v : r.data) out.push_back(ascii_upper(v.text));
    else if (r.is_status() && r.code == "CAPABILITY")
      add_words(r.code_args);
  }
  if (result.done.code == "CAPABILITY") add_words(result.done.code_args);
  return out;
}

}  // namespace imap
