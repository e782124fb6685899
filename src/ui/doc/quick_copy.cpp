/*
 * Finds copyable items by running a fixed set of regular expressions over a text and filtering the
 * matches by the characters and words around them. The detectors work independently and may report
 * overlapping ranges; a final sort and sweep picks one winner per stretch of text. For a document,
 * the texts of its blocks are collected first, searched one by one, and the results merged without
 * duplicates.
 */
#include "ui/doc/quick_copy.hpp"

#include <algorithm>
#include <unordered_set>

#include <unicode/uchar.h>

#include "regex/regex.hpp"
#include "ui/doc/text_util.hpp"

namespace ui::doc {

using regex::Regex;

using detail::char_at;
using detail::char_before;

std::string_view quick_copy_label(QuickCopyKind kind) {
  switch (kind) {
    case QuickCopyKind::Code: return "Code";
    case QuickCopyKind::Reference: return "Reference";
    case QuickCopyKind::Phone: return "Phone";
    case QuickCopyKind::Email: return "Email";
    case QuickCopyKind::IP: return "IP";
    case QuickCopyKind::Tracking: return "Tracking";
    case QuickCopyKind::Link: return "Link";
  }
  return "";
}

namespace {

// Decides only between candidates with the same range. After the word code, AB-1234 matches both
// the reference and the code pattern, and Reference (5) wins over Code (6).
int priority(QuickCopyKind k) {
  switch (k) {
    case QuickCopyKind::Link: return 0;
    case QuickCopyKind::Email: return 1;
    case QuickCopyKind::Tracking: return 2;
    case QuickCopyKind::IP: return 3;
    case QuickCopyKind::Phone: return 4;
    case QuickCopyKind::Reference: return 5;
    case QuickCopyKind::Code: return 6;
  }
  return 7;
}

struct Patterns {
  Regex link{"(?i)\\b(?:https?://|www\\.)[^\\s<>\"']+"};
  Regex email{"[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}"};
  Regex ip{"\\b(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(/\\d{1,2})?\\b"};
  // The word boundary applies only to the form without parentheses, because there is none between
  // a space and an opening parenthesis. Separators are required, so ten digits in a row do not
  // match.
  Regex phone_na{"(?:\\+1[\\s.\\-]?)?(?:\\(\\d{3}\\)\\s?|\\b\\d{3}[\\s.\\-])\\d{3}[\\s.\\-]\\d{4}\\b"};
  Regex phone_intl{"\\+\\d{1,3}(?:[\\s\\-]\\d{1,5}){2,5}\\b"};
  Regex ups{"\\b1Z[0-9A-Z]{16}\\b"};
  Regex usps{"\\b9[2-5]\\d{18,20}\\b"};
  Regex fedex{"\\b(?:\\d{12}|\\d{15})\\b"};
  Regex key_ref{"\\b([A-Z]{2,6})-(\\d{2,8})\\b"};
  Regex ticket_ref{"\\b(?:INC|RITM|REQ|CHG|PRB|TASK|SCTASK)\\d{5,10}\\b|\\bMC\\d{5,8}\\b"};
  Regex number_ref{"#\\d{3,8}\\b"};
  Regex code{"\\b(?:[A-Z]{1,3}-)?\\d{4,8}\\b"};
};

// The expressions are compiled on the first call and shared afterwards; initialization of a local
// static is thread-safe.
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

bool is_ascii_digit(std::optional<char32_t> c) { return c && *c >= '0' && *c <= '9'; }

// A missing neighbour, as at the edge of the text, answers false, so the exclusion checks below
// let such a match through.
bool is_one_of(std::optional<char32_t> c, std::u32string_view set) {
  return c && set.find(*c) != std::u32string_view::npos;
}

bool is_alphanumeric(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The text from `back` bytes before pos (moved forward to a character
// boundary) up to pos, ASCII lower-cased.
std::string context_before(std::string_view text, size_t pos, size_t back) {
  size_t from = pos > back ? detail::char_boundary_forward(text, pos - back) : 0;
  return detail::lower_ascii(text.substr(from, pos - from));
}

size_t digit_count(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Leaves the text empty; the final sweep fills it in for the candidates that survive.
void add(std::vector<QuickCopy>& out, QuickCopyKind kind, size_t start, size_t end) {
  out.push_back(QuickCopy{kind, {}, start, end});
}

// The match is the whole of its line, white space aside.
bool stands_alone(std::string_view text, size_t start, size_t end) {
  // The test for 0 keeps start - 1 from wrapping around.
  size_t nl = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
  size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  size_t line_end = text.find('\n', end);
  if (line_end == std::string_view::npos) line_end = text.size();
  return detail::trim(text.substr(line_start, line_end - line_start)) == text.substr(start, end - start);
}

// Looked up as substrings of lower-cased text, so entries must be lower case, and codes matches as
// well as code.
constexpr std::string_view kCodeWords[] = {"code", "passcode", "verification", "one-time",
                                           "one time", "otp", "pin", "security code"};
constexpr std::string_view kNotKeys[] = {"MD",  "FY",  "ID",  "AM",  "PM",  "UTF", "ISO",
                                         "SHA", "RFC", "AES", "TLS", "SSL", "CVE", "GMT",
                                         "UTC", "EST", "PST", "CST", "COVID"};

}  // namespace

bool sort_detections(const QuickCopy& a, const QuickCopy& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.end != b.end) return a.end > b.end;
  return priority(a.kind) < priority(b.kind);
}

std::vector<QuickCopy> detect_quick_copies(std::string_view text) {
  std::vector<QuickCopy> found;
  if (text.empty()) return found;
  const Patterns& p = patterns();

  for (const auto& m : p.link.find_all(text)) {
    size_t end = m.end;
    while (end > m.start && std::string_view(".,;:!?)'\"]>").find(text[end - 1]) != std::string_view::npos) {
      --end;
    }
    if (end - m.start > 4) add(found, QuickCopyKind::Link, m.start, end);
  }
  for (const auto& m : p.email.find_all(text)) add(found, QuickCopyKind::Email, m.start, m.end);
  for (const auto& m : p.ip.find_all(text)) {
    bool octets_ok = true;
    for (size_t g = 0; g < 4; ++g) {
      auto octet = detail::parse_u32(text.substr(m.groups[g].first, m.groups[g].second - m.groups[g].first));
      if (!octet || *octet > 255) octets_ok = false;
    }
    // A dot before, or a dot and digit after, means a piece of a longer dotted number: 1.2.3.4.5
    // gives nothing, while a full stop ending a sentence does no harm.
    if (!octets_ok || char_before(text, m.start) == U'.') continue;
    if (char_at(text, m.end) == U'.' && is_ascii_digit(char_at(text, m.end + 1))) continue;
    add(found, QuickCopyKind::IP, m.start, m.end);
  }
  // Both patterns can match the same number, such as +1 555 123 4567; the sweep at the end drops
  // the second copy.
  for (const Regex* re : {&p.phone_na, &p.phone_intl}) {
    for (const auto& m : re->find_all(text)) {
      size_t digits = digit_count(text.substr(m.start, m.end - m.start));
      if (digits < 8 || digits > 15) continue;
      auto before = char_before(text, m.start);
      auto after = char_at(text, m.end);
      if (is_ascii_digit(before) || before == U'-' || before == U'/') continue;
      if (is_ascii_digit(after) || after == U'-') continue;
      add(found, QuickCopyKind::Phone, m.start, m.end);
    }
  }
  for (const Regex* re : {&p.ups, &p.usps}) {
    for (const auto& m : re->find_all(text)) add(found, QuickCopyKind::Tracking, m.start, m.end);
  }
  for (const auto& m : p.fedex.find_all(text)) {
    // A bare run of 12 or 15 digits says little by itself, so it needs "track" or "fedex" in the
    // 30 bytes before it. The UPS and USPS forms above are accepted on their shape alone.
    std::string ctx = context_before(text, m.start, 30);
    if (ctx.find("track") != std::string::npos || ctx.find("fedex") != std::string::npos) {
      add(found, QuickCopyKind::Tracking, m.start, m.end);
    }
  }
  for (const auto& m : p.key_ref.find_all(text)) {
    std::string_view letters = text.substr(m.groups[0].first, m.groups[0].second - m.groups[0].first);
    if (std::find(std::begin(kNotKeys), std::end(kNotKeys), letters) != std::end(kNotKeys)) continue;
    if (char_at(text, m.end) == U'.' && is_ascii_digit(char_at(text, m.end + 1))) continue;
    add(found, QuickCopyKind::Reference, m.start, m.end);
  }
  for (const auto& m : p.ticket_ref.find_all(text)) add(found, QuickCopyKind::Reference, m.start, m.end);
  for (const auto& m : p.number_ref.find_all(text)) {
    auto before = char_before(text, m.start);
    // Skips a number glued to a word, and one after an ampersand, as in a character reference left
    // undecoded.
    if (before && (is_alphanumeric(*before) || *before == U'&')) continue;
    add(found, QuickCopyKind::Reference, m.start, m.end);
  }
  for (const auto& m : p.code.find_all(text)) {
    auto before = char_before(text, m.start);
    if (is_one_of(before, U"$\u20AC\u00A3\u00A5.,:/#-+")) continue;
    auto after = char_at(text, m.end);
    if (is_one_of(after, U"%-/:")) continue;
    // Drops the whole part of a number such as 1234,50 but keeps a code followed by ordinary
    // punctuation.
    if ((after == U',' || after == U'.') && is_ascii_digit(char_at(text, m.end + 1))) continue;
    std::string_view match = text.substr(m.start, m.end - m.start);
    bool alone = stands_alone(text, m.start, m.end);
    std::string digits;
    for (char c : match) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    // Four digits starting with 19 or 20 read as a year, so they are skipped even after a code
    // word, unless they have the line to themselves.
    if (!alone && digits.size() == 4 && (digits.starts_with("19") || digits.starts_with("20"))) continue;
    if (!alone) {
      // The 60 bytes may reach back over line breaks, so a code word on the previous line counts.
      std::string ctx = context_before(text, m.start, 60);
      bool has_word = std::any_of(std::begin(kCodeWords), std::end(kCodeWords),
                                  [&](std::string_view w) { return ctx.find(w) != std::string::npos; });
      if (!has_word) continue;
    }
    add(found, QuickCopyKind::Code, m.start, m.end);
  }

  std::stable_sort(found.begin(), found.end(), sort_detections);
  std::vector<QuickCopy> kept;
  for (auto& c : found) {
    // Comparing with the last kept item is enough: starts ascend and kept items do not overlap, so
    // it has the furthest end. A number inside a link is dropped here because the link starts
    // earlier.
    if (!kept.empty() && c.start < kept.back().end) continue;
    c.text = std::string(text.substr(c.start, c.end - c.start));
    kept.push_back(std::move(c));
  }
  return kept;
}

void block_text(const Block& block, std::vector<std::string>& out) {
  // Spans are joined without a separator, so a code that is partly bold is still found whole.
  // Paragraphs, list items and cells stay separate strings, so no match runs from one into the
  // next.
  auto spans_text = [](const std::vector<Span>& spans) {
    std::string s;
    for (const auto& span : spans) s += span.text;
    return s;
  };
  if (auto* p = block.get<Paragraph>()) {
    out.push_back(spans_text(p->spans));
  } else if (auto* h = block.get<Heading>()) {
    out.push_back(spans_text(h->spans));
  } else if (auto* l = block.get<List>()) {
    for (const auto& item : l->items) out.push_back(spans_text(item.spans));
  } else if (auto* t = block.get<Table>()) {
    if (t->header) {
      for (const auto& c : *t->header) out.push_back(c);
    }
    for (const auto& row : t->rows) {
      for (const auto& c : row) out.push_back(c);
    }
  } else if (auto* q = block.get<Quote>()) {
    for (const auto& b : q->blocks) block_text(b, out);
  } else if (auto* cols = block.get<Columns>()) {
    for (const auto& column : cols->columns) {
      for (const auto& b : column) block_text(b, out);
    }
  }
}

std::vector<QuickCopy> find_quick_copies(const Document& doc) {
  std::vector<std::string> texts;
  for (const auto& b : doc.blocks) block_text(b, texts);
  struct KeyHash {
    size_t operator()(const std::pair<int, std::string>& k) const {
      return std::hash<std::string>()(k.second) * 31 + static_cast<size_t>(k.first);
    }
  };
  std::unordered_set<std::pair<int, std::string>, KeyHash> seen;
  std::vector<QuickCopy> result;
  for (const auto& text : texts) {
    for (auto& item : detect_quick_copies(text)) {
      // Filtered after detection, not before: links and addresses must first take part in the
      // sweep, or the digits inside them would show up as codes or references.
      if (item.kind == QuickCopyKind::Email || item.kind == QuickCopyKind::Link) continue;
      // The key includes the kind, so the same text found as two kinds is listed twice. The text
      // is copied into the set before item is moved below.
      if (!seen.emplace(static_cast<int>(item.kind), item.text).second) continue;
      item.start = 0;
      item.end = 0;
      result.push_back(std::move(item));
    }
  }
  return result;
}

}  // namespace ui::doc
