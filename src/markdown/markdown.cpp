/*
 * Turns message bodies into HTML with inline styles. to_html hands md4c a padded copy of the text,
 * and md4c calls back, in document order, into one Writer that appends tags and escaped text to a
 * single string. Between calls the Writer keeps what a later event needs: list, link and picture
 * depth, the heading's tag and start, and a task box not yet written. Each enter must therefore be
 * matched by its leave in nesting order, and a Writer serves one parse, ended by take. Plain
 * bodies skip the parser and are only escaped, with a break for each newline.
 */
#include "markdown/markdown.hpp"

#include <md4c.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include <unicode/uchar.h>

#include "util/unicode.hpp"

namespace markdown {

namespace {

constexpr std::string_view kBorder = "#d0d7de";
constexpr size_t kPadding = 16;  // NULs behind the parser's copy of the input
constexpr std::string_view kCodeFont = "Consolas,Menlo,'Courier New',monospace";

struct Entity {
  std::string_view name;
  std::string_view value;
};

// decode_entity searches this by halves, so the entries must be sorted by name in byte order, and
// names are written without the leading "&" and the closing ";", which are cut off before the
// search.
constexpr Entity kEntities[] = {
#include "markdown/entities.inc"
};

// Works byte by byte, which leaves UTF-8 intact because the four characters it replaces are ASCII.
// The double quote is among them so that the result also fits inside the double-quoted attributes
// the Writer builds.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

// The text a character reference stands for. Numbers that name no Unicode
// scalar value (0 among them) become U+FFFD; unknown names stay as written.
std::string decode_entity(std::string_view raw) {
  std::string out;
  if (raw.size() < 3 || raw.front() != '&' || raw.back() != ';') return std::string(raw);
  std::string_view body = raw.substr(1, raw.size() - 2);
  if (body[0] == '#') {
    bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    uint64_t v = 0;
    bool any = false;
    for (char c : body.substr(hex ? 2 : 1)) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::string(raw);
      any = true;
      // The cap keeps a long run of digits from overflowing: a value that reaches 0x110000 stays
      // there through further digits and ends as U+FFFD. For "&#x41;" the steps are 4, then 4 * 16
      // + 1 = 65, the letter A.
      v = std::min<uint64_t>(v * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
    }
    if (!any) return std::string(raw);
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    util::append_utf8(out, static_cast<char32_t>(v));
    return out;
  }
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), body,
                             [](const Entity& e, std::string_view n) { return e.name < n; });
  if (it != std::end(kEntities) && it->name == body) return std::string(it->value);
  return std::string(raw);
}

// md4c splits an attribute into pieces, with one offset more than there are pieces; the last
// equals the size, which ends the loop and makes the read at i + 1 valid. The result is decoded
// but not escaped, so it can be tested as an address first and must go through append_escaped when
// written.
std::string attribute_text(const MD_ATTRIBUTE& a) {
  std::string out;
  for (unsigned i = 0; a.substr_offsets[i] < a.size; ++i) {
    std::string_view piece(a.text + a.substr_offsets[i], a.substr_offsets[i + 1] - a.substr_offsets[i]);
    switch (a.substr_types[i]) {
      case MD_TEXT_ENTITY: out += decode_entity(piece); break;
      case MD_TEXT_NULLCHAR: out += "\uFFFD"; break;
      default: out.append(piece);
    }
  }
  return out;
}

bool is_alphanumeric(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string ascii_lower(std::string_view s) { return util::ascii_lower(s); }

class Writer {
 public:
  Writer(const char* input, size_t input_size) : input_(input), input_size_(input_size) {
    out_.reserve(input_size * 2);
  }

  // A text event never reaches past the end of the input: a parser fault
  // must not turn into a read of whatever memory follows it.
  std::string_view bounded(const char* s, size_t n) const {
    const char* end = input_ + input_size_;
    // md4c also passes texts of its own, such as the newline in a code block, which lie outside
    // the buffer and go through whole. Within the buffer the length is cut at the input's end:
    // with 10 bytes of input, a text at 8 with length 5 becomes 2 bytes, and one that starts in
    // the padding becomes empty.
    if (s >= input_ && s < end + kPadding) n = s <= end ? std::min(n, static_cast<size_t>(end - s)) : 0;
    return std::string_view(s, n);
  }

  std::string take() { return std::move(out_); }

  void enter_block(MD_BLOCKTYPE type, void* detail) {
    // A block other than a paragraph, such as a nested list, gets the box in front of it; a
    // paragraph takes it after its own tag, below.
    if (type != MD_BLOCK_P) flush_task_marker();
    switch (type) {
      case MD_BLOCK_DOC: break;
      case MD_BLOCK_QUOTE:
        out_ += "<blockquote style=\"margin:0 0 10px 0;padding:2px 0 2px 12px;border-left:3px solid "
                "#c8ccd1;color:#57606a\">";
        break;
      case MD_BLOCK_UL:
        out_ += "<ul style=\"margin:0 0 10px 0;padding-left:28px\">";
        ++list_depth_;
        break;
      case MD_BLOCK_OL: {
        auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
        out_ += "<ol";
        if (d->start != 1) out_ += " start=\"" + std::to_string(d->start) + "\"";
        out_ += " style=\"margin:0 0 10px 0;padding-left:28px\">";
        ++list_depth_;
        break;
      }
      case MD_BLOCK_LI: {
        auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
        out_ += "<li style=\"margin:0 0 3px 0\">";
        if (d->is_task) {
          // Held back rather than written, because only the next event tells whether a paragraph
          // tag comes first.
          pending_task_ = (d->task_mark == 'x' || d->task_mark == 'X') ? "&#9745;&nbsp;" : "&#9744;&nbsp;";
        }
        break;
      }
      case MD_BLOCK_HR:
        out_ += "<hr style=\"border:none;border-top:1px solid " + std::string(kBorder) +
                ";height:1px;margin:12px 0\">";
        break;
      case MD_BLOCK_H: {
        unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
        static constexpr const char* kSize[] = {"18pt", "15pt", "13pt", "11pt"};
        static constexpr int kMargin[] = {14, 12, 10, 8};
        // Levels 5 and 6 are written as h4, which keeps the index into both arrays within 0 to 3.
        // The tag is stored because leave_block closes with it.
        heading_tag_ = std::min(level, 4u);
        out_ += "<h" + std::to_string(heading_tag_) + " style=\"font-size:" + kSize[heading_tag_ - 1] +
                ";font-weight:bold;line-height:1.25;margin:" + std::to_string(kMargin[heading_tag_ - 1]) +
                "px 0 6px 0\">";
        heading_start_ = out_.size();
        break;
      }
      case MD_BLOCK_CODE:
        out_ += "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
                "width=\"100%\" style=\"margin:0 0 10px 0\"><tr><td style=\"background:#f6f8fa;border:1px solid " +
                std::string(kBorder) + ";padding:10px 12px\"><pre style=\"margin:0;font-family:" +
                std::string(kCodeFont) +
                ";font-size:10pt;line-height:1.4;white-space:pre-wrap;word-wrap:break-word\">";
        in_code_block_ = true;
        break;
      case MD_BLOCK_HTML: break;
      case MD_BLOCK_P:
        out_ += list_depth_ > 0 ? "<p style=\"margin:0 0 4px 0\">" : "<p style=\"margin:0 0 10px 0\">";
        flush_task_marker();
        break;
      case MD_BLOCK_TABLE:
        out_ += "<table cellpadding=\"6\" cellspacing=\"0\" border=\"1\" bordercolor=\"" + std::string(kBorder) +
                "\" style=\"border-collapse:collapse;border:1px solid " + std::string(kBorder) +
                ";margin:0 0 10px 0;font-size:11pt\">";
        body_rows_ = 0;
        break;
      case MD_BLOCK_THEAD: in_head_ = true; break;
      case MD_BLOCK_TBODY: in_head_ = false; break;
      case MD_BLOCK_TR:
        // Counted before the cells are written, so the first body row is 1 and stays plain, the
        // second is 2 and gets the shading, and so on.
        if (!in_head_) ++body_rows_;
        out_ += "<tr>";
        column_ = 0;
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: {
        std::string align = alignment(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align);
        if (type == MD_BLOCK_TH || in_head_) {
          out_ += "<th align=\"" + align + "\" style=\"border:1px solid " + std::string(kBorder) +
                  ";padding:6px 10px;background:#f3f4f6;font-weight:bold;text-align:" + align + "\">";
        } else {
          out_ += "<td align=\"" + align + "\" valign=\"top\" style=\"border:1px solid " + std::string(kBorder) +
                  ";padding:6px 10px;text-align:" + align + (body_rows_ % 2 == 0 ? ";background:#fafbfc" : "") +
                  "\">";
        }
        break;
      }
    }
  }

  void leave_block(MD_BLOCKTYPE type, void*) {
    switch (type) {
      case MD_BLOCK_QUOTE: out_ += "</blockquote>"; break;
      case MD_BLOCK_UL:
        out_ += "</ul>";
        if (list_depth_ > 0) --list_depth_;
        break;
      case MD_BLOCK_OL:
        out_ += "</ol>";
        if (list_depth_ > 0) --list_depth_;
        break;
      case MD_BLOCK_LI:
        flush_task_marker();
        out_ += "</li>";
        break;
      case MD_BLOCK_H:
        trim_heading();
        out_ += "</h" + std::to_string(heading_tag_) + ">";
        break;
      case MD_BLOCK_CODE:
        if (!out_.empty() && out_.back() == '\n') out_.pop_back();
        out_ += "</pre></td></tr></table>";
        in_code_block_ = false;
        break;
      case MD_BLOCK_P: out_ += "</p>"; break;
      case MD_BLOCK_TABLE: out_ += "</table>"; break;
      case MD_BLOCK_THEAD: in_head_ = false; break;
      case MD_BLOCK_TR: out_ += "</tr>"; break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        out_ += (type == MD_BLOCK_TH || in_head_) ? "</th>" : "</td>";
        ++column_;
        break;
      default: break;
    }
  }

  void enter_span(MD_SPANTYPE type, void* detail) {
    flush_task_marker();
    // Inside a picture's alternative text nothing but escaped text is written.
    bool in_alt = alt_depth_ > 0;
    switch (type) {
      case MD_SPAN_EM: if (!in_alt) out_ += "<i>"; break;
      case MD_SPAN_STRONG: if (!in_alt) out_ += "<b>"; break;
      case MD_SPAN_DEL: if (!in_alt) out_ += "<s>"; break;
      case MD_SPAN_CODE:
        if (!in_alt) {
          out_ += "<code style=\"font-family:" + std::string(kCodeFont) +
                  ";font-size:10pt;background:#f0f1f3;padding:1px 4px\">";
        }
        break;
      case MD_SPAN_A: {
        std::string href = attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
        std::string check = ascii_lower(util::trim_white_space(href));
        // The test runs on a trimmed, lowercased copy of the address. One without a listed scheme,
        // such as "#top", gets no tag and leaves just its text.
        bool allowed = !in_alt && (check.starts_with("https://") || check.starts_with("http://") ||
                                   check.starts_with("mailto:") || check.starts_with("tel:"));
        if (allowed) {
          out_ += "<a href=\"";
          append_escaped(out_, href);
          out_ += "\" style=\"color:#0b57d0\">";
        }
        // Pushed for refused links too, so that each leave_span pops the entry of its own
        // enter_span and writes a closing tag only where one was opened. link_depth_ also rises
        // either way, which keeps an address in the text of a refused link from being turned into
        // a link.
        open_.push_back(allowed);
        ++link_depth_;
        break;
      }
      case MD_SPAN_IMG: {
        auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
        std::string src = attribute_text(d->src);
        bool allowed = !in_alt && (src.starts_with("https://") || src.starts_with("http://"));
        if (allowed) {
          out_ += "<img src=\"";
          append_escaped(out_, src);
          out_ += "\" title=\"";
          append_escaped(out_, attribute_text(d->title));
          // The alt attribute is left open here: the events that follow write its value, and
          // leave_span adds the closing quote and bracket. A picture inside it is refused, so
          // alt_depth_ is 0 or 1.
          out_ += "\" style=\"max-width:100%;height:auto;border:0\" alt=\"";
          ++alt_depth_;
        }
        open_.push_back(allowed);
        ++link_depth_;
        break;
      }
      default: break;
    }
  }

  void leave_span(MD_SPANTYPE type, void*) {
    bool in_alt = alt_depth_ > 0;
    switch (type) {
      case MD_SPAN_EM: if (!in_alt) out_ += "</i>"; break;
      case MD_SPAN_STRONG: if (!in_alt) out_ += "</b>"; break;
      case MD_SPAN_DEL: if (!in_alt) out_ += "</s>"; break;
      case MD_SPAN_CODE: if (!in_alt) out_ += "</code>"; break;
      case MD_SPAN_A:
      case MD_SPAN_IMG: {
        if (link_depth_ > 0) --link_depth_;
        if (open_.empty()) break;
        bool was_open = open_.back();
        open_.pop_back();
        if (!was_open) break;
        if (type == MD_SPAN_A) {
          out_ += "</a>";
        } else {
          out_ += "\">";
          if (alt_depth_ > 0) --alt_depth_;
        }
        break;
      }
      default: break;
    }
  }

  void text(MD_TEXTTYPE type, std::string_view t) {
    flush_task_marker();
    bool in_alt = alt_depth_ > 0;
    switch (type) {
      case MD_TEXT_NULLCHAR: out_ += "\uFFFD"; break;
      case MD_TEXT_BR:
      case MD_TEXT_SOFTBR: out_ += in_alt ? " " : "<br>"; break;
      // Decoded first and escaped afterwards, so a reference can't bring in a tag: "&#60;" becomes
      // "<" and is written as "&lt;".
      case MD_TEXT_ENTITY: append_escaped(out_, decode_entity(t)); break;
      case MD_TEXT_CODE: append_escaped(out_, t); break;
      case MD_TEXT_HTML:
        for (char c : t) {
          if (c == '\n') out_ += in_alt ? " " : "<br>";
          else append_escaped(out_, std::string_view(&c, 1));
        }
        break;
      default:
        // link_depth_ is raised inside pictures as well as links, so neither a nested link nor a
        // tag within an alt value can come from here.
        if (link_depth_ > 0 || in_code_block_) append_escaped(out_, t);
        else link_bare_addresses(t);
    }
  }

 private:
  static std::string alignment(MD_ALIGN a) {
    switch (a) {
      case MD_ALIGN_CENTER: return "center";
      case MD_ALIGN_RIGHT: return "right";
      default: return "left";
    }
  }

  // A task box is written where the item's content begins: inside its first
  // paragraph in a loose list, right after the item tag in a tight one.
  void flush_task_marker() {
    if (pending_task_.empty()) return;
    out_ += pending_task_;
    pending_task_.clear();
  }

  void link_bare_addresses(std::string_view rest) {
    while (!rest.empty()) {
      size_t a = rest.find("http://");
      size_t b = rest.find("https://");
      size_t c = std::min(a, b);
      if (c == std::string_view::npos) {
        append_escaped(out_, rest);
        return;
      }
      if (c > 0) {
        // Steps back over UTF-8 continuation bytes to the start of the character before the
        // address, so that it is decoded whole.
        size_t k = c - 1;
        while (k > 0 && (static_cast<unsigned char>(rest[k]) & 0xC0) == 0x80) --k;
        size_t i = k;
        if (is_alphanumeric(util::next_code_point(rest.substr(0, c), i))) {
          append_escaped(out_, rest.substr(0, c + 4));
          rest.remove_prefix(c + 4);
          continue;
        }
      }
      size_t end = c;
      while (end < rest.size()) {
        size_t next = end;
        char32_t ch = util::next_code_point(rest, next);
        if (util::is_white_space(ch) || ch == '"' || ch == '<' || ch == '>') break;
        end = next;
      }
      std::string_view candidate = rest.substr(c, end - c);
      std::string_view trimmed = candidate;
      // A closing bracket is kept when the address has an opening one: "a_(b)." loses just the
      // full stop. When the opening one stands before the address, as in text set in brackets,
      // both ")" and "." of "a)." go.
      bool has_paren = candidate.find('(') != std::string_view::npos;
      while (!trimmed.empty() && std::string_view(".,:;!?')").find(trimmed.back()) != std::string_view::npos) {
        if (trimmed.back() == ')' && has_paren) break;
        trimmed.remove_suffix(1);
      }
      if (trimmed.size() >= 9) {
        append_escaped(out_, rest.substr(0, c));
        std::string href;
        append_escaped(href, trimmed);
        out_ += "<a href=\"" + href + "\" style=\"color:#0b57d0\">" + href + "</a>";
        append_escaped(out_, candidate.substr(trimmed.size()));
      } else {
        append_escaped(out_, rest.substr(0, end));
      }
      rest.remove_prefix(end);
    }
  }

  const char* input_;
  size_t input_size_;
  std::string out_;
  unsigned list_depth_ = 0;
  unsigned link_depth_ = 0;
  unsigned alt_depth_ = 0;
  // One entry for each open link or picture, innermost last: whether a tag was written for it.
  std::vector<bool> open_;
  bool in_code_block_ = false;
  bool in_head_ = false;
  unsigned body_rows_ = 0;
  unsigned column_ = 0;
  unsigned heading_tag_ = 1;
  size_t heading_start_ = 0;
  std::string pending_task_;

  // md4c keeps tabs around a heading's text, and a closing run of "#" after a
  // tab, where CommonMark strips both as it does after spaces.
  void trim_heading() {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t start = std::min(heading_start_, out_.size());
    size_t end = out_.size();
    while (end > start && blank(out_[end - 1])) --end;
    size_t hashes = end;
    while (hashes > start && out_[hashes - 1] == '#') --hashes;
    // A run of "#" goes only when a tab stands before it: "Title", a tab and "##" become "Title",
    // while "C#" and a heading made of "#" alone stay.
    if (hashes < end && hashes > start && out_[hashes - 1] == '\t') {
      end = hashes;
      while (end > start && blank(out_[end - 1])) --end;
    }
    out_.resize(end);
    size_t lead = start;
    while (lead < out_.size() && blank(out_[lead])) ++lead;
    out_.erase(start, lead - start);
  }
};

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

// The plain path writes the double quote as it is, so its result fits between tags but not inside
// an attribute, unlike that of escape_html. Bytes aren't checked as UTF-8 on this path, as to_html
// does before parsing.
std::string body_to_html(std::string_view body, bool is_markdown) {
  if (is_markdown) return to_html(body);
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  for (char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': out += "<br>"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string to_html(std::string_view markdown) {
  if (markdown.empty()) return {};
  // md4c may look a byte or so past the end of its input; it gets a copy with
  // NULs behind it so that whatever lies after the caller's text never
  // reaches the parser.
  std::string buffer = util::is_valid_utf8(markdown) ? std::string(markdown) : util::repair_utf8(markdown);
  const size_t size = buffer.size();
  buffer.append(kPadding, '\0');
  markdown = std::string_view(buffer.data(), size);
  // The Writer keeps a bare pointer into buffer, so buffer must stay unchanged and alive until
  // md_parse returns.
  Writer writer(markdown.data(), markdown.size());
  MD_PARSER parser{};
  parser.abi_version = 0;
  // md4c's own address linking is left off, since link_bare_addresses does that work, and raw HTML
  // isn't switched off, so it reaches text as MD_TEXT_HTML.
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) {
    // Zero tells md4c to go on; a nonzero value would stop the parse.
    static_cast<Writer*>(u)->enter_block(t, d);
    return 0;
  };
  parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* u) {
    static_cast<Writer*>(u)->leave_block(t, d);
    return 0;
  };
  parser.enter_span = [](MD_SPANTYPE t, void* d, void* u) {
    static_cast<Writer*>(u)->enter_span(t, d);
    return 0;
  };
  parser.leave_span = [](MD_SPANTYPE t, void* d, void* u) {
    static_cast<Writer*>(u)->leave_span(t, d);
    return 0;
  };
  parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
    auto* w = static_cast<Writer*>(u);
    w->text(t, w->bounded(s, n));
    return 0;
  };
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &writer);
  return writer.take();
}

}  // namespace markdown
