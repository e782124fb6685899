#include "imap/mime.hpp"

#include <gmime/gmime.h>
#include <iconv.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "model/html_text.hpp"
#include "outgoing/html.hpp"
#include "util/base64.hpp"
#include "util/hex.hpp"
#include "util/unicode.hpp"

namespace imap {

namespace {

void init_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Owns one reference of a GObject.
template <class T>
class GPtr {
 public:
  GPtr() = default;
  explicit GPtr(T* p) : p_(p) {}
  ~GPtr() { reset(); }
  GPtr(GPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GPtr& operator=(GPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  GPtr(const GPtr&) = delete;
  GPtr& operator=(const GPtr&) = delete;
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFree>;

std::string str(const char* s) { return s ? std::string(s) : std::string(); }

std::string trim(std::string_view s) { return std::string(util::trim_white_space(s)); }

GPtr<GMimeStream> memory_stream(std::string_view bytes) {
  return GPtr<GMimeStream>(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
}

std::string stream_bytes(GMimeStream* stream) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  return array ? std::string(reinterpret_cast<const char*>(array->data), array->len)
               : std::string();
}

// glibc loads a converter's module at its first open and unloads it once
// the last converter of that charset is closed, and GMime opens and closes
// one for every part and encoded word it converts: mail in one charset
// loaded and unloaded the same module over and over. One converter kept
// open per charset for the process's life keeps its module loaded.
void keep_converter_open(std::string_view charset) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> kept;
  std::lock_guard lock(mutex);
  if (kept.size() >= 64 || kept.count(charset)) return;
  const std::string name(charset);
  iconv_t cd = iconv_open("UTF-8", g_mime_charset_iconv_name(name.c_str()));
  if (cd != (iconv_t)-1) kept.insert(name);  // and left open
}

// Whether text in `charset` comes out of its converter unchanged: UTF-8
// that is valid, or ASCII that is plain ASCII. The converter drops the bytes
// it can't read, so anything else still goes through it.
bool is_utf8(std::string_view charset) {
  return util::ascii_iequals(charset, "utf-8") || util::ascii_iequals(charset, "utf8");
}
bool is_ascii(std::string_view charset) {
  return util::ascii_iequals(charset, "us-ascii") || util::ascii_iequals(charset, "ascii");
}

bool passes_unconverted(std::string_view charset, std::string_view text) {
  if (is_utf8(charset)) return util::is_valid_utf8(text);
  if (is_ascii(charset))
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return false;
}

// The charsets the encoded words of a header value name ("=?charset?"
// or "=?charset*language?").
void keep_encoded_word_converters(std::string_view value) {
  for (size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at + 2)) {
    const size_t start = at + 2;
    const size_t end = value.find('?', start);
    if (end == std::string_view::npos) return;
    std::string_view charset = value.substr(start, end - start);
    charset = charset.substr(0, charset.find('*'));
    if (!charset.empty() && charset.size() < 40 && !is_utf8(charset) && !is_ascii(charset))
      keep_converter_open(charset);
  }
}

bool is_text(GMimeObject* obj, const char* subtype) {
  return GMIME_IS_PART(obj) &&
         g_mime_content_type_is_type(g_mime_object_get_content_type(obj), "text", subtype);
}

// A MIME token: printable ASCII without spaces and the special characters.
bool is_mime_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c >= 0x7f ||
        std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// type/subtype of RFC 2045 tokens, parameters allowed after it.
bool is_mime_type(std::string_view text) {
  std::string_view t = util::trim_white_space(text.substr(0, text.find(';')));
  size_t slash = t.find('/');
  return slash != std::string_view::npos && is_mime_token(t.substr(0, slash)) &&
         is_mime_token(t.substr(slash + 1));
}

// A Content-Type header that names no valid type/subtype pair ("", ";",
// "<html>", "text") means text/plain to a reader of the body.
bool content_type_unreadable(GMimeObject* obj) {
  const char* raw_type = g_mime_object_get_header(obj, "Content-Type");
  return raw_type && !is_mime_type(raw_type);
}

bool is_header_field_line(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= 32 || c >= 127) return false;
  return true;
}

// Where the header starts: after an mbox "From " separator line, which a
// message saved from an mbox file keeps as its first line and which GMime
// skips as no part of the header.
size_t header_start(std::string_view bytes) {
  if (bytes.substr(0, 5) != "From ") return 0;
  size_t end = bytes.find('\n');
  std::string_view line = bytes.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (is_header_field_line(line)) return 0;  // "From : ..." is the field
  return end == std::string_view::npos ? bytes.size() : end + 1;
}

// Readers of RFC 5322 take the first line that is neither a header field nor
// its continuation as the start of the body, blank line or not. GMime instead
// loses what follows, so the missing blank line is put in before parsing.
std::string_view with_header_end(std::string_view bytes, std::string& storage) {
  const size_t start = header_start(bytes);
  size_t at = start;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view line = bytes.substr(at, next - at);
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
      content.remove_suffix(1);
    if (content.empty()) return bytes;  // the header ends where it should
    bool continuation = at > start && (content.front() == ' ' || content.front() == '\t');
    if (!continuation && !is_header_field_line(content)) {
      if (at == start) return bytes;  // no header at all
      bool crlf = at >= 2 && bytes[at - 2] == '\r';
      storage.reserve(bytes.size() + 2);
      storage.assign(bytes.substr(0, at));
      storage += crlf ? "\r\n" : "\n";
      storage.append(bytes.substr(at));
      return storage;
    }
    at = next;
  }
  return bytes;
}

// Every mailbox of an address list that has an address, group members
// included, names without their surrounding double quotes.
void append_mailboxes(InternetAddressList* list, std::vector<model::Recipient>& out) {
  if (!list) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      append_mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out);
      continue;
    }
    if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
    std::string addr = str(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    if (addr.empty()) continue;
    std::string name = util::repair_utf8(str(internet_address_get_name(a)));
    std::string_view v = name;
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    out.push_back(model::Recipient{std::string(v), util::repair_utf8(addr)});
  }
}

// ------------------------------------------------------------ encoded words
//
// GMime joins adjacent base64 words of one charset before decoding them, so
// a first word ending in padding ended the text there. Each run of encoded
// words with only white space between them is decoded here instead, word by
// word, and handed to GMime as one UTF-8 word, which it decodes whole.

struct EncodedWord {
  size_t begin = 0, end = 0;  // of the whole "=?...?=" in the value
  std::string_view charset;   // without an RFC 2231 "*language"
  char encoding = 'B';
  std::string_view text;
};

bool is_fws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::optional<EncodedWord> encoded_word_at(std::string_view value, size_t at) {
  if (value.substr(at, 2) != "=?") return std::nullopt;
  const size_t charset_start = at + 2;
  const size_t charset_end = value.find('?', charset_start);
  if (charset_end == std::string_view::npos || charset_end == charset_start ||
      charset_end - charset_start > 64 || charset_end + 2 >= value.size() ||
      value[charset_end + 2] != '?')
    return std::nullopt;
  std::string_view charset = value.substr(charset_start, charset_end - charset_start);
  for (unsigned char c : charset)
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
  const char encoding =
      static_cast<char>(std::toupper(static_cast<unsigned char>(value[charset_end + 1])));
  if (encoding != 'B' && encoding != 'Q') return std::nullopt;
  const size_t text_start = charset_end + 3;
  for (size_t i = text_start; i + 1 < value.size(); ++i) {
    const unsigned char c = value[i];
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
    if (c == '?' && value[i + 1] == '=') {
      charset = charset.substr(0, charset.find('*'));
      if (charset.empty()) return std::nullopt;
      return EncodedWord{at, i + 2, charset, encoding, value.substr(text_start, i - text_start)};
    }
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A word's bytes; none when its text isn't valid in its encoding.
std::optional<std::string> word_bytes(const EncodedWord& word) {
  if (word.encoding == 'B') {
    std::string text(word.text);
    if (text.size() % 4 == 1) return std::nullopt;
    if (text.size() % 4) text.append(4 - text.size() % 4, '=');  // padding left off
    return util::base64_decode(text);
  }
  std::string out;
  out.reserve(word.text.size());
  for (size_t i = 0; i < word.text.size(); ++i) {
    const char c = word.text[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=') {
      if (i + 2 >= word.text.size()) return std::nullopt;
      const int hi = hex_value(word.text[i + 1]), lo = hex_value(word.text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Bytes in `charset` as UTF-8, what can't be read replaced; none when no
// converter knows the charset.
std::optional<std::string> charset_to_utf8(std::string_view charset, std::string_view bytes) {
  if (is_utf8(charset) || is_ascii(charset)) return util::repair_utf8(bytes);
  const std::string name(charset);
  iconv_t cd = iconv_open("UTF-8", g_mime_charset_iconv_name(name.c_str()));
  if (cd == (iconv_t)-1) return std::nullopt;
  std::string out;
  char buffer[1024];
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  for (;;) {
    char* at = buffer;
    size_t out_left = sizeof buffer;
    const size_t n =
        iconv(cd, in_left ? &in : nullptr, in_left ? &in_left : nullptr, &at, &out_left);
    out.append(buffer, at - buffer);
    if (n != static_cast<size_t>(-1)) {
      if (!in_left) break;
      continue;
    }
    if (errno == E2BIG) continue;
    out += "\xEF\xBF\xBD";  // a byte the charset has no character for, or a cut one
    if (errno == EINVAL) break;
    ++in;
    --in_left;
  }
  iconv_close(cd);
  return util::repair_utf8(out);
}

// Where a word may stand in an address list: a phrase word, never part of
// an address ("<=?a?=@x>", "=?a?=@x" are addresses).
bool phrase_word(std::string_view value, const EncodedWord& word) {
  const char before = word.begin ? value[word.begin - 1] : ' ';
  const char after = word.end < value.size() ? value[word.end] : ' ';
  return (is_fws(before) || std::string_view("\"(,:;").find(before) != std::string_view::npos) &&
         (is_fws(after) || std::string_view("\")<,:;").find(after) != std::string_view::npos ||
          value.substr(word.end, 2) == "=?");
}

// The text of a run of adjacent encoded words: the words of one charset
// next to each other decoded to bytes and converted together, so that a
// character split across two words comes out whole; the white space between
// decoded words dropped. A word that can't be decoded stays as it stood.
std::string run_text(std::string_view value, const std::vector<EncodedWord>& run) {
  auto same = [](std::string_view a, std::string_view b) {
    return util::ascii_iequals(a, b) || (is_utf8(a) && is_utf8(b));
  };
  std::vector<std::optional<std::string>> bytes;
  for (const auto& word : run) bytes.push_back(word_bytes(word));
  std::vector<std::optional<std::string>> text(run.size());  // per word; a group's on its first
  std::vector<bool> decoded(run.size(), false);
  for (size_t i = 0; i < run.size();) {
    if (!bytes[i]) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    std::string joined = *bytes[i];
    while (j < run.size() && bytes[j] && same(run[j].charset, run[i].charset))
      joined += *bytes[j++];
    if (auto converted = charset_to_utf8(run[i].charset, joined)) {
      text[i] = std::move(converted);
      for (size_t k = i; k < j; ++k) decoded[k] = true;
    }
    i = j;
  }
  std::string out;
  for (size_t i = 0; i < run.size(); ++i) {
    if (i > 0 && !(decoded[i - 1] && decoded[i]))
      out += value.substr(run[i - 1].end, run[i].begin - run[i - 1].end);
    if (!decoded[i])
      out += value.substr(run[i].begin, run[i].end - run[i].begin);
    else if (text[i])
      out += *text[i];
  }
  return out;
}

// One word GMime reads back as `text` whatever its neighbours: Q, as two
// Q words joined still decode right.
std::string as_one_word(std::string_view text) {
  std::string out = "=?UTF-8?Q?";
  for (unsigned char c : text) {
    if (c == 0) continue;  // would end GMime's C string
    if (std::isalnum(c) && c < 0x80)
      out += static_cast<char>(c);
    else
      out += fmt::format("={:02X}", c);
  }
  return out + "?=";
}

enum class WordsIn { Text, Addresses };

// The value with each run of encoded words replaced by one word of its text.
std::string with_whole_words(std::string_view value, WordsIn where) {
  std::string out;
  size_t copied = 0;
  auto word_at = [&](size_t at) -> std::optional<EncodedWord> {
    auto word = encoded_word_at(value, at);
    if (word && where == WordsIn::Addresses && !phrase_word(value, *word)) return std::nullopt;
    return word;
  };
  for (size_t at = value.find("=?"); at != std::string_view::npos;) {
    auto word = word_at(at);
    if (!word) {
      at = value.find("=?", at + 1);
      continue;
    }
    std::vector<EncodedWord> run{*word};
    for (;;) {
      size_t next = run.back().end;
      while (next < value.size() && is_fws(value[next])) ++next;
      auto more = word_at(next);
      if (!more) break;
      run.push_back(*more);
    }
    out += value.substr(copied, run.front().begin - copied);
    out += as_one_word(run_text(value, run));
    copied = run.back().end;
    at = value.find("=?", copied);
  }
  if (copied == 0) return std::string(value);
  out += value.substr(copied);
  return out;
}

// A raw header value without its line breaks.
std::string unfolded(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string decoded_text(const std::string& raw) {
  std::string value = trim(raw);
  // Without an encoded word, valid UTF-8 decodes to itself.
  if (value.find("=?") == std::string::npos && util::is_valid_utf8(value)) return value;
  keep_encoded_word_converters(value);
  value = with_whole_words(value, WordsIn::Text);
  GString text(g_mime_utils_header_decode_text(nullptr, value.c_str()));
  return util::repair_utf8(text ? std::string_view(text.get()) : std::string_view());
}

void add_addresses(const std::string& raw, std::vector<model::Recipient>& out) {
  keep_encoded_word_converters(raw);
  const std::string value = with_whole_words(raw, WordsIn::Addresses);
  InternetAddressList* list = internet_address_list_parse(nullptr, value.c_str());
  if (!list) return;
  append_mailboxes(list, out);
  g_object_unref(list);
}

// The raw value of the last header `name`: the one GMime's own readings of
// a part's Subject, Content-Type and Content-Disposition go by.
std::optional<std::string> last_raw(GMimeObject* obj, std::string_view name) {
  std::optional<std::string> found;
  GMimeHeaderList* list = g_mime_object_get_header_list(obj);
  int n = g_mime_header_list_get_count(list);
  for (int i = 0; i < n; ++i) {
    GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
    if (util::ascii_iequals(str(g_mime_header_get_name(h)), name))
      found = str(g_mime_header_get_raw_value(h));
  }
  return found;
}

// A Content-Type or Content-Disposition parameter read again with its
// encoded words whole; none when the header has none (GMime's reading holds).
std::optional<std::string> parameter_of_whole_words(GMimeObject* obj, std::string_view header,
                                                    const char* parameter) {
  auto raw = last_raw(obj, header);
  if (!raw || raw->find("=?") == std::string::npos) return std::nullopt;
  keep_encoded_word_converters(*raw);
  const std::string value = with_whole_words(trim(unfolded(*raw)), WordsIn::Text);
  const char* found = nullptr;
  if (util::ascii_iequals(header, "Content-Type")) {
    GPtr<GMimeContentType> ct(g_mime_content_type_parse(nullptr, value.c_str()));
    if (ct) found = g_mime_content_type_get_parameter(ct.get(), parameter);
    return found ? std::optional<std::string>(found) : std::nullopt;
  }
  GPtr<GMimeContentDisposition> d(g_mime_content_disposition_parse(nullptr, value.c_str()));
  if (d) found = g_mime_content_disposition_get_parameter(d.get(), parameter);
  return found ? std::optional<std::string>(found) : std::nullopt;
}

}  // namespace

struct ParsedMessage::Impl {
  GPtr<GMimeMessage> message;
  std::vector<GMimeObject*> parts;  // borrowed from `message`
  std::optional<size_t> text_body;
  std::optional<size_t> html_body;
  std::vector<size_t> attachments;

  // Real mail nests a few levels; a hostile message may nest thousands,
  // which must not exhaust a worker thread's stack.
  static constexpr int kMaxDepth = 64;

  void walk(GMimeObject* obj, int depth) {
    size_t index = parts.size();
    parts.push_back(obj);
    if (GMIME_IS_MULTIPART(obj)) {
      if (depth >= kMaxDepth) return;
      GMimeMultipart* mp = GMIME_MULTIPART(obj);
      int n = g_mime_multipart_get_count(mp);
      for (int i = 0; i < n; ++i) walk(g_mime_multipart_get_part(mp, i), depth + 1);
      return;
    }
    bool plain = is_text(obj, "plain") || (GMIME_IS_PART(obj) && content_type_unreadable(obj));
    bool html = !plain && is_text(obj, "html");
    if (plain || html) {
      const char* disposition = g_mime_object_get_disposition(obj);
      bool attached = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
      bool named = g_mime_object_get_content_disposition_parameter(obj, "filename") != nullptr;
      std::optional<size_t>& slot = plain ? text_body : html_body;
      if (!attached && !named && !slot) {
        slot = index;
        return;
      }
      if (!attached && named && !first_named_text) first_named_text = {index, plain};
    }
    attachments.push_back(index);
  }

  // A message whose only text parts carry file names (some mailers send
  // "inline; filename=..." for every part) reads as its first such part.
  void choose_named_body() {
    if (text_body || html_body || !first_named_text) return;
    auto [index, plain] = *first_named_text;
    (plain ? text_body : html_body) = index;
    attachments.erase(std::find(attachments.begin(), attachments.end(), index));
  }

  std::optional<std::pair<size_t, bool>> first_named_text;  // index, plain
};

std::optional<ParsedMessage> ParsedMessage::parse(std::string_view bytes) {
  init_gmime();
  if (bytes.empty()) return std::nullopt;
  std::string repaired;
  auto stream = memory_stream(with_header_end(bytes, repaired));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  GMimeMessage* message = g_mime_parser_construct_message(parser.get(), nullptr);
  if (!message) return std::nullopt;
  auto impl = std::make_shared<Impl>();
  impl->message = GPtr<GMimeMessage>(message);
  if (GMimeObject* root = g_mime_message_get_mime_part(message)) impl->walk(root, 0);
  impl->choose_named_body();
  ParsedMessage parsed;
  parsed.impl_ = std::move(impl);
  return parsed;
}

size_t ParsedMessage::part_count() const { return impl_->parts.size(); }
std::optional<size_t> ParsedMessage::text_body() const { return impl_->text_body; }
std::optional<size_t> ParsedMessage::html_body() const { return impl_->html_body; }
const std::vector<size_t>& ParsedMessage::attachment_parts() const { return impl_->attachments; }

ParsedMessage::PartHeaders ParsedMessage::part_headers(size_t index) const {
  PartHeaders h;
  if (index >= impl_->parts.size()) return h;
  GMimeObject* obj = impl_->parts[index];
  const char* raw_type = g_mime_object_get_header(obj, "Content-Type");
  h.has_content_type = raw_type != nullptr;
  if (GMimeContentType* ct = g_mime_object_get_content_type(obj)) {
    h.type = str(g_mime_content_type_get_media_type(ct));
    std::string_view raw = raw_type ? raw_type : "";
    raw = raw.substr(0, raw.find(';'));
    if (raw.find('/') != std::string_view::npos)
      h.subtype = str(g_mime_content_type_get_media_subtype(ct));
    else if (raw_type)  // GMime reads a lone type as application/octet-stream
      h.type = trim(raw);
    if (const char* name = g_mime_content_type_get_parameter(ct, "name"))
      h.name = parameter_of_whole_words(obj, "Content-Type", "name").value_or(name);
  }
  if (const char* d = g_mime_object_get_disposition(obj)) h.disposition = d;
  if (const char* f = g_mime_object_get_content_disposition_parameter(obj, "filename"))
    h.filename = parameter_of_whole_words(obj, "Content-Disposition", "filename").value_or(f);
  if (const char* id = g_mime_object_get_header(obj, "Content-ID")) h.content_id = trim(id);
  return h;
}

std::string ParsedMessage::part_bytes(size_t index) const {
  if (index >= impl_->parts.size()) return {};
  GMimeObject* obj = impl_->parts[index];
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  if (GMIME_IS_MESSAGE_PART(obj)) {
    if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj)))
      g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get());
  } else if (GMIME_IS_PART(obj)) {
    if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(obj)))
      g_mime_data_wrapper_write_to_stream(content, out.get());
  }
  return stream_bytes(out.get());
}

std::string ParsedMessage::part_text(size_t index) const {
  if (index >= impl_->parts.size()) return {};
  GMimeObject* obj = impl_->parts[index];
  if (!GMIME_IS_PART(obj)) return util::repair_utf8(part_bytes(index));
  // Converted through a stream rather than g_mime_text_part_get_text, whose
  // C string would end the text at its first NUL byte.
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(obj));
  if (content) g_mime_data_wrapper_write_to_stream(content, out.get());
  std::string text = stream_bytes(out.get());
  const char* charset =
      g_mime_content_type_get_parameter(g_mime_object_get_content_type(obj), "charset");
  if (charset && !passes_unconverted(charset, text)) {
    if (GPtr<GMimeFilter> filter(g_mime_filter_charset_new(charset, "UTF-8")); filter) {
      keep_converter_open(charset);
      auto decoded = memory_stream(text);
      GPtr<GMimeStream> converted(g_mime_stream_mem_new());
      GPtr<GMimeStream> filtered(g_mime_stream_filter_new(converted.get()));
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter.get());
      g_mime_stream_write_to_stream(decoded.get(), filtered.get());
      g_mime_stream_flush(filtered.get());
      text = stream_bytes(converted.get());
    }
  }
  if (text.find('\0') == std::string::npos) return util::repair_utf8(text);
  std::string without_nul;
  without_nul.reserve(text.size());
  for (char c : text) {
    if (c == '\0')
      without_nul += "\xEF\xBF\xBD";
    else
      without_nul += c;
  }
  return util::repair_utf8(without_nul);
}

std::vector<std::pair<std::string, std::string>> ParsedMessage::headers() const {
  std::vector<std::pair<std::string, std::string>> out;
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(impl_->message.get()));
  int n = g_mime_header_list_get_count(list);
  for (int i = 0; i < n; ++i) {
    GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
    out.emplace_back(str(g_mime_header_get_name(h)),
                     util::repair_utf8(str(g_mime_header_get_value(h))));
  }
  return out;
}

std::optional<std::string> ParsedMessage::last_raw_header(std::string_view name) const {
  return last_raw(GMIME_OBJECT(impl_->message.get()), name);
}

bool ParsedMessage::has_header(std::string_view name) const {
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(impl_->message.get()));
  return g_mime_header_list_contains(list, std::string(name).c_str());
}

// Subject and addresses from the raw values, as GMime's own decoding of them
// loses text after a padded encoded word.
std::string ParsedMessage::subject() const {
  auto raw = last_raw(GMIME_OBJECT(impl_->message.get()), "Subject");
  return raw ? decoded_text(unfolded(*raw)) : std::string();
}

std::vector<model::Recipient> ParsedMessage::addresses(std::string_view header) const {
  std::string_view name = "From";
  for (std::string_view other : {"To", "Cc", "Bcc"})
    if (util::ascii_iequals(header, other)) name = other;
  std::vector<model::Recipient> out;
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(impl_->message.get()));
  int n = g_mime_header_list_get_count(list);
  for (int i = 0; i < n; ++i) {
    GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
    if (util::ascii_iequals(str(g_mime_header_get_name(h)), name))
      add_addresses(unfolded(str(g_mime_header_get_raw_value(h))), out);
  }
  return out;
}

std::optional<int64_t> ParsedMessage::date() const {
  if (!has_header("Date")) return std::nullopt;
  GDateTime* d = g_mime_message_get_date(impl_->message.get());
  if (!d) return std::nullopt;
  return g_date_time_to_unix(d);
}

std::vector<std::string> ParsedMessage::message_ids(std::string_view header) const {
  std::vector<std::string> out;
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(impl_->message.get()));
  GMimeHeader* h = g_mime_header_list_get_header(list, std::string(header).c_str());
  if (!h) return out;
  std::string value = str(g_mime_header_get_value(h));
  GMimeReferences* refs = g_mime_references_parse(nullptr, value.c_str());
  if (refs) {
    int n = g_mime_references_length(refs);
    for (int i = 0; i < n; ++i)
      out.push_back(strip_angles(str(g_mime_references_get_message_id(refs, i))));
    g_mime_references_free(refs);
  }
  if (out.empty()) {
    // Not in angle brackets at all: take the first word as it stands.
    std::string t = trim(value);
    std::string word = t.substr(0, t.find_first_of(" \t"));
    if (!word.empty()) out.push_back(strip_angles(word));
  }
  return out;
}

std::string strip_angles(std::string_view s) {
  while (!s.empty() && (s.front() == '<' || s.front() == '>')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '<' || s.back() == '>')) s.remove_suffix(1);
  return std::string(s);
}

std::string shown_content_type(const ParsedMessage::PartHeaders& h) {
  if (!h.has_content_type) return "application/octet-stream";
  if (!is_mime_token(h.type)) return "text/plain";  // how the body reader takes it
  return h.type + "/" + (h.subtype.empty() ? "octet-stream" : h.subtype);
}

// ---------------------------------------------------------------- header fields

namespace {

struct RawField {
  std::string_view name;
  // The value as it stands in the block, line breaks and all when folded:
  // copied out (and unfolded) only for the fields that are read, as most
  // of a header (Received, DKIM-Signature) isn't.
  std::string_view span;
  bool folded = false;
};

// The value unfolded: line breaks removed, the folding white space kept.
std::string value_of(const RawField& field) {
  if (!field.folded) return std::string(field.span);
  std::string out;
  out.reserve(field.span.size());
  for (size_t i = 0; i < field.span.size();) {
    size_t end = field.span.find('\n', i);
    std::string_view line = field.span.substr(i, end == std::string_view::npos ? end : end - i);
    i = end == std::string_view::npos ? field.span.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += line;
  }
  return out;
}

// The fields of a header block, read as the full parser reads them: a line
// starting with a space or tab continues the last field, and the block ends at
// its first empty line or at the first line that is no field (where the body
// starts); a block whose first line is no field has no fields at all. A
// leading mbox "From " line is skipped first, as the full parser skips it.
std::vector<RawField> raw_fields(std::string_view block) {
  std::vector<RawField> fields;
  const size_t start = header_start(block);
  for (size_t i = start; i < block.size();) {
    const bool first = i == start;
    const size_t line_start = i;
    size_t end = block.find('\n', i);
    std::string_view line = block.substr(i, end == std::string_view::npos ? end : end - i);
    i = end == std::string_view::npos ? block.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (!first && (line[0] == ' ' || line[0] == '\t')) {
      RawField& last = fields.back();
      last.span = block.substr(last.span.data() - block.data(),
                               line_start + line.size() - size_t(last.span.data() - block.data()));
      last.folded = true;
      continue;
    }
    if (!is_header_field_line(line)) break;
    const size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    fields.push_back(RawField{name, line.substr(colon + 1)});
  }
  return fields;
}

std::vector<std::string> ids_of(const std::string& raw) {
  std::vector<std::string> out;
  std::string value = trim(raw);
  if (GMimeReferences* refs = g_mime_references_parse(nullptr, value.c_str())) {
    int n = g_mime_references_length(refs);
    for (int i = 0; i < n; ++i)
      out.push_back(strip_angles(str(g_mime_references_get_message_id(refs, i))));
    g_mime_references_free(refs);
  }
  if (out.empty()) {
    std::string word = value.substr(0, value.find_first_of(" \t"));
    if (!word.empty()) out.push_back(strip_angles(word));
  }
  return out;
}

bool is_multipart_mixed(const std::string& raw) {
  std::string_view type = raw;
  type = util::trim_white_space(type.substr(0, type.find(';')));
  if (type.find('/') == std::string_view::npos) return false;
  GPtr<GMimeContentType> ct(g_mime_content_type_parse(nullptr, raw.c_str()));
  return ct &&
         util::ascii_iequals(str(g_mime_content_type_get_media_type(ct.get())), "multipart") &&
         util::ascii_iequals(str(g_mime_content_type_get_media_subtype(ct.get())), "mixed");
}

}  // namespace

HeaderFields read_header_fields(std::string_view block) {
  init_gmime();
  HeaderFields f;
  const std::vector<RawField> fields = raw_fields(block);
  auto named = [](const RawField& field, std::string_view name) {
    return util::ascii_iequals(field.name, name);
  };
  const RawField* thread[3] = {nullptr, nullptr, nullptr};
  const RawField* subject = nullptr;
  const RawField* date = nullptr;
  const RawField* content_type = nullptr;
  for (const auto& field : fields) {
    if (named(field, "Subject")) {
      subject = &field;
    } else if (named(field, "From")) {
      add_addresses(value_of(field), f.from);
    } else if (named(field, "To")) {
      add_addresses(value_of(field), f.to);
    } else if (named(field, "Cc")) {
      add_addresses(value_of(field), f.cc);
    } else if (named(field, "Date")) {
      date = &field;
    } else if (named(field, "Importance")) {
      f.importance = value_of(field);
    } else if (named(field, "X-Priority")) {
      f.x_priority = value_of(field);
    } else if (named(field, "Content-Type")) {
      content_type = &field;
    } else if (named(field, "List-Unsubscribe")) {
      if (!f.list_unsubscribe) f.list_unsubscribe = trim(value_of(field));
    } else if (named(field, "List-Unsubscribe-Post")) {
      if (!f.list_unsubscribe_post) f.list_unsubscribe_post = trim(value_of(field));
    } else {
      const char* threading[3] = {"References", "In-Reply-To", "Message-ID"};
      for (int k = 0; k < 3; ++k)
        if (!thread[k] && named(field, threading[k])) thread[k] = &field;
    }
  }
  if (subject) f.subject = decoded_text(value_of(*subject));
  if (date) {
    std::string value = trim(value_of(*date));
    if (GDateTime* d = g_mime_utils_header_decode_date(value.c_str())) {
      f.date = g_date_time_to_unix(d);
      g_date_time_unref(d);
    }
  }
  for (const RawField* field : thread) {
    if (!field) continue;
    auto ids = ids_of(value_of(*field));
    f.thread_root = ids.empty() ? std::string() : ids.front();
    break;
  }
  f.multipart_mixed = content_type && is_multipart_mixed(value_of(*content_type));
  return f;
}

// ---------------------------------------------------------------- building

std::string header_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

Result<MailboxAddress> recipient_mailbox(std::string_view name, std::string_view address) {
  init_gmime();
  auto invalid = [&] {
    return util::Error(fmt::format("\"{}\" isn't a valid email address", address));
  };
  std::string addr = trim(address);
  // The address alone must read back as exactly one mailbox local@domain.
  size_t at = addr.rfind('@');
  if (addr.empty() || at == std::string::npos || at == 0 || at + 1 == addr.size() ||
      addr.find_first_of(" \t\r\n\"<>,;()\\") != std::string::npos || header_safe(addr) != addr)
    return invalid();
  InternetAddressList* list = internet_address_list_parse(nullptr, addr.c_str());
  bool ok = false;
  if (list) {
    if (internet_address_list_length(list) == 1) {
      InternetAddress* a = internet_address_list_get_address(list, 0);
      ok = INTERNET_ADDRESS_IS_MAILBOX(a) &&
           str(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))) == addr;
    }
    g_object_unref(list);
  }
  if (!ok) return invalid();
  return MailboxAddress{header_safe(trim(name)), addr};
}

std::optional<ReplyContext> reply_context(std::string_view raw, model::ReplyKind kind) {
  auto parsed = ParsedMessage::parse(raw);
  if (!parsed) return std::nullopt;
  ReplyContext context;
  context.references = parsed->message_ids("References");
  if (parsed->has_header("Message-ID")) {
    auto ids = parsed->message_ids("Message-ID");
    if (!ids.empty()) context.parent_message_id = ids.back();
  }
  if (kind == model::ReplyKind::Forward) context.forwarded = forwarded_attachments(*parsed);
  return context;
}

std::vector<SendAttachment> forwarded_attachments(const ParsedMessage& message) {
  std::vector<SendAttachment> out;
  for (size_t index : message.attachment_parts()) {
    auto h = message.part_headers(index);
    if (h.disposition && util::ascii_iequals(*h.disposition, "inline")) continue;
    SendAttachment a;
    a.content_type = shown_content_type(h);
    a.name = h.filename ? *h.filename : h.name ? *h.name : "attachment";
    a.bytes = message.part_bytes(index);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<SendAttachment> decode_attachments(
    const std::vector<model::OutAttachment>& attachments) {
  std::vector<SendAttachment> out;
  for (const auto& a : attachments)
    out.push_back(SendAttachment{a.name, a.content_type,
                                 util::base64_decode(a.data).value_or(std::string())});
  return out;
}

std::string html_with_quote(std::string html, std::string_view quoted) {
  static constexpr std::string_view kEnd = "</body></html>";
  if (quoted.empty()) return html;
  std::string escaped;
  for (char c : quoted) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '\n':
        escaped += "<br>";
        break;
      default:
        escaped += c;
    }
  }
  std::string block = "<br><hr style=\"border:none;border-top:1px solid #ccc\"><div>" + escaped +
                      "</div></body></html>";
  size_t at = html.rfind(kEnd);
  if (at == std::string::npos) return html + block;
  html.replace(at, kEnd.size(), block);
  return html;
}

namespace {

GPtr<GMimePart> binary_part(std::string_view content_type, const char* fallback,
                            std::string_view bytes) {
  std::string type = is_mime_type(content_type) ? header_safe(content_type) : fallback;
  GPtr<GMimeContentType> ct(g_mime_content_type_parse(nullptr, type.c_str()));
  GPtr<GMimePart> part(g_mime_part_new_with_type(g_mime_content_type_get_media_type(ct.get()),
                                                 g_mime_content_type_get_media_subtype(ct.get())));
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), ct.get());
  auto stream = memory_stream(bytes);
  GPtr<GMimeDataWrapper> wrapper(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), wrapper.get());
  g_mime_part_set_content_encoding(part.get(), g_mime_part_get_best_content_encoding(
                                                   part.get(), GMIME_ENCODING_CONSTRAINT_7BIT));
  return part;
}

// UTF-8 as written; 7bit when it is ASCII in short lines, otherwise
// quoted-printable, so that line ends go out as CRLF in every case.
GPtr<GMimeTextPart> text_part(const char* subtype, std::string_view text) {
  GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype(subtype));
  std::string utf8;
  for (char c : util::repair_utf8(text))
    if (c != '\r') utf8 += c;
  g_mime_text_part_set_charset(part.get(), "utf-8");
  auto stream = memory_stream(utf8);
  GPtr<GMimeDataWrapper> wrapper(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(GMIME_PART(part.get()), wrapper.get());
  bool seven_bit = true;
  size_t line = 0;
  for (unsigned char c : utf8) {
    line = c == '\n' ? 0 : line + 1;
    if (c >= 0x80 || c == 0 || line > 998) seven_bit = false;
  }
  g_mime_part_set_content_encoding(
      GMIME_PART(part.get()),
      seven_bit ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  return part;
}

void add_address(GMimeMessage* message, GMimeAddressType type, const MailboxAddress& m) {
  std::string name = util::repair_utf8(m.name);
  InternetAddress* address =
      internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), m.address.c_str());
  internet_address_set_charset(address, "utf-8");
  internet_address_list_add(g_mime_message_get_addresses(message, type), address);
  g_object_unref(address);
}

void set_attachment_disposition(GMimeObject* part, const std::string& filename) {
  GPtr<GMimeContentDisposition> disposition(g_mime_content_disposition_new());
  g_mime_content_disposition_set_disposition(disposition.get(), "attachment");
  GMimeParamList* params = g_mime_content_disposition_get_parameters(disposition.get());
  g_mime_param_list_set_parameter(params, "filename", filename.c_str());
  if (GMimeParam* param = g_mime_param_list_get_parameter(params, "filename"))
    g_mime_param_set_charset(param, "utf-8");
  g_mime_object_set_content_disposition(part, disposition.get());
}

std::string rfc5322_date(int64_t t) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} +0000", days[tm.tm_wday], tm.tm_mday,
                     months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<std::string> random_bytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return std::nullopt;
  return out;
}

std::string json_text(const nlohmann::json& object, const char* member) {
  auto it = object.find(member);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<BuiltMessage> build_message(const model::Outgoing& outgoing, std::string_view sender_name,
                                   std::string_view sender_address, bool keep_bcc,
                                   const std::optional<ReplyContext>& reply,
                                   const BuildEnvironment& env) {
  init_gmime();
  GPtr<GMimeMessage> message(g_mime_message_new(FALSE));
  GMimeObject* top = GMIME_OBJECT(message.get());
  BuiltMessage built;

  TV_ASSIGN(MailboxAddress from, recipient_mailbox(sender_name, sender_address));
  add_address(message.get(), GMIME_ADDRESS_TYPE_FROM, from);
  built.envelope.sender = from.address;

  std::string subject = util::repair_utf8(header_safe(outgoing.subject));
  g_mime_message_set_subject(message.get(), subject.c_str(), "utf-8");

  int64_t now = env.now ? env.now : static_cast<int64_t>(std::time(nullptr));
  std::string message_id = outgoing.message_id;
  if (message_id.empty()) {
    std::optional<std::string> random = env.random8.size() == 8 ? env.random8 : random_bytes(8);
    if (!random) return util::Error("Couldn't make a message id: no random numbers available.");
    std::string hex;
    util::hex_lower(std::string_view(*random), hex);
    message_id = fmt::format("{}.{}@tamsivane", now, hex);
  }
  g_mime_object_append_header(top, "Message-ID", ("<" + message_id + ">").c_str(), nullptr);
  g_mime_object_append_header(top, "Date", rfc5322_date(now).c_str(), nullptr);

  const std::pair<GMimeAddressType, const std::vector<model::Recipient>*> kinds[] = {
      {GMIME_ADDRESS_TYPE_TO, &outgoing.to},
      {GMIME_ADDRESS_TYPE_CC, &outgoing.cc},
      {GMIME_ADDRESS_TYPE_BCC, &outgoing.bcc}};
  for (const auto& [type, list] : kinds) {
    for (const auto& r : *list) {
      TV_ASSIGN(MailboxAddress m, recipient_mailbox(r.name, r.address));
      add_address(message.get(), type, m);
      built.envelope.recipients.push_back(m.address);
    }
  }

  if (outgoing.importance == model::Importance::Low) {
    g_mime_object_append_header(top, "Importance", "low", nullptr);
  } else if (outgoing.importance == model::Importance::High) {
    g_mime_object_append_header(top, "Importance", "high", nullptr);
    g_mime_object_append_header(top, "X-Priority", "1", nullptr);
  }

  bool forward = outgoing.reply && outgoing.reply->first == model::ReplyKind::Forward;
  if (reply && reply->parent_message_id) {
    std::string parent = header_safe(*reply->parent_message_id);
    if (!forward)
      g_mime_object_append_header(top, "In-Reply-To", fmt::format("<{}>", parent).c_str(), nullptr);
    std::string references;
    for (const auto& id : reply->references) references += fmt::format("<{}> ", header_safe(id));
    references += fmt::format("<{}>", parent);
    g_mime_object_append_header(top, "References", references.c_str(), nullptr);
  }

  if (built.envelope.recipients.empty())
    return util::Error("missing destination address, invalid envelope");

  // Bodies.
  std::string plain = outgoing.body;
  if (!outgoing.signature_html.empty())
    plain += "\n\n" + model::html_to_text(outgoing.signature_html);
  if (!outgoing.quoted.empty()) plain += "\n\n" + outgoing.quoted;
  auto plain_part = text_part("plain", plain);
  // Plain text goes out as typed, alone: an HTML copy of it would fold its
  // runs of blanks, and a reader shows that copy instead.
  GMimeObject* text_body = GMIME_OBJECT(plain_part.get());

  GPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
  if (outgoing.markdown) {
    std::vector<nlohmann::json> pictures;
    std::string html = outgoing::html_with_inline_images(outgoing.body, outgoing.markdown,
                                                         outgoing.signature_html, pictures);
    auto html_part = text_part("html", html_with_quote(std::move(html), outgoing.quoted));
    g_mime_multipart_add(alternative.get(), GMIME_OBJECT(plain_part.get()));
    if (pictures.empty()) {
      g_mime_multipart_add(alternative.get(), GMIME_OBJECT(html_part.get()));
    } else {
      GPtr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
      g_mime_multipart_add(related.get(), GMIME_OBJECT(html_part.get()));
      for (const auto& picture : pictures) {
        std::string bytes =
            util::base64_decode(json_text(picture, "contentBytes")).value_or(std::string());
        auto part = binary_part(json_text(picture, "contentType"), "image/png", bytes);
        std::string cid = header_safe(json_text(picture, "contentId"));
        g_mime_object_set_header(GMIME_OBJECT(part.get()), "Content-ID",
                                 fmt::format("<{}>", cid).c_str(), nullptr);
        g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "inline");
        g_mime_multipart_add(related.get(), GMIME_OBJECT(part.get()));
      }
      g_mime_multipart_add(alternative.get(), GMIME_OBJECT(related.get()));
    }
    text_body = GMIME_OBJECT(alternative.get());
  }

  std::vector<SendAttachment> files = decode_attachments(outgoing.attachments);
  if (forward && reply) files.insert(files.end(), reply->forwarded.begin(), reply->forwarded.end());
  if (files.empty()) {
    g_mime_message_set_mime_part(message.get(), text_body);
  } else {
    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.get(), text_body);
    for (const auto& file : files) {
      auto part = binary_part(file.content_type, "application/octet-stream", file.bytes);
      set_attachment_disposition(GMIME_OBJECT(part.get()),
                                 util::repair_utf8(header_safe(file.name)));
      g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
  }

  if (!keep_bcc) g_mime_object_remove_header(top, "Bcc");

  GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(top, options, out.get());
  g_mime_format_options_free(options);
  built.bytes = stream_bytes(out.get());
  return built;
}

}  // namespace imap
