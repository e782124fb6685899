#include "ui/sigs/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

#include "signatures/signatures.hpp"
#include "util/unicode.hpp"

namespace ui::sigs {

namespace {

struct Token {
  std::string raw;
  bool tag = false;
  std::string name;  // a tag's element name, lower case, without the "/"
  bool closing = false;
};

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Tags, comments and text; a "<" that starts no tag is text. What a style,
// script, head or title element holds is kept as a tag: it is no text.
std::vector<Token> tokens_of(std::string_view html) {
  std::vector<Token> out;
  size_t at = 0;
  const auto text = [&out](std::string_view t) {
    if (t.empty()) return;
    if (!out.empty() && !out.back().tag)
      out.back().raw += t;
    else
      out.push_back({std::string(t)});
  };
  while (at < html.size()) {
    const size_t open = html.find('<', at);
    if (open == std::string_view::npos) {
      text(html.substr(at));
      break;
    }
    const char next = open + 1 < html.size() ? html[open + 1] : '\0';
    if (!(name_char(next) || next == '/' || next == '!' || next == '?')) {
      text(html.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    text(html.substr(at, open - at));
    size_t end = std::string_view::npos;
    if (html.substr(open, 4) == "<!--") {
      end = html.find("-->", open + 4);
      if (end != std::string_view::npos) end += 2;
    } else {
      end = html.find('>', open);
    }
    if (end == std::string_view::npos) end = html.size() - 1;
    Token t{std::string(html.substr(open, end + 1 - open)), true};
    size_t n = open + 1;
    if (n < html.size() && html[n] == '/') {
      t.closing = true;
      ++n;
    }
    while (n <= end && name_char(html[n]))
      t.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[n++])));
    at = end + 1;
    if (!t.closing &&
        (t.name == "style" || t.name == "script" || t.name == "head" || t.name == "title")) {
      // Up to its end tag, whole.
      const std::string close = "</" + t.name;
      std::string lower(html.substr(at));
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t stop = lower.find(close);
      stop = stop == std::string::npos ? html.size() : at + stop;
      size_t after = html.find('>', stop);
      after = after == std::string_view::npos ? html.size() : after + 1;
      t.raw += std::string(html.substr(at, after - at));
      t.closing = true;  // the element is over
      at = after;
    }
    out.push_back(std::move(t));
  }
  return out;
}

bool is_block(const std::string& name) {
  static const char* const kBlocks[] = {
      "p",      "div",    "li",  "ul", "ol",         "h1",      "h2",      "h3",
      "h4",     "h5",     "h6",  "tr", "td",         "th",      "table",   "tbody",
      "thead",  "tfoot",  "pre", "hr", "blockquote", "center",  "section", "article",
      "header", "footer", "dl",  "dt", "dd",         "address", "body",    "html"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

bool blank(std::string_view s) { return util::trim_white_space(s).empty(); }

void append_code_point(std::string& out, uint32_t c) {
  util::append_utf8(out, c == 0 ? 0xFFFD : static_cast<char32_t>(c));
}

// A text run as it reads: entities decoded, line ends and tabs as blanks
// (HTML shows them so); &nbsp; as a blank.
std::string decoded(std::string_view raw) {
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const size_t semi = raw.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += c;
      continue;
    }
    const std::string_view entity = raw.substr(i + 1, semi - i - 1);
    bool done = false;
    if (!entity.empty() && entity[0] == '#') {
      const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      uint32_t v = 0;
      bool ok = !digits.empty();
      for (const char d : digits) {
        const int x = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(d))
                          ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                          : -1;
        if (x < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(x);
      }
      if (ok) {
        append_code_point(out, v == 0xA0 ? 0x20 : v);
        done = true;
      }
    } else {
      for (const auto& [name, value] : kNamed)
        if (entity == name) {
          out += value;
          done = true;
        }
    }
    if (done)
      i = semi;
    else
      out += c;
  }
  return out;
}

enum class End { Break, Block, Last };

struct Line {
  std::vector<size_t> runs;    // its text tokens with more than blanks, in order
  std::vector<size_t> others;  // its pictures
  size_t last = 0;             // its last content token
  End end = End::Last;
  size_t end_token = 0;  // the <br> or block tag that ended it; the token count for Last
  std::string text;
};

std::vector<Line> lines_of(const std::vector<Token>& tokens) {
  std::vector<Line> lines;
  Line line;
  std::string pending_blanks;  // blanks between content, kept once more follows
  const auto has_content = [&line] { return !line.runs.empty() || !line.others.empty(); };
  const auto finish = [&](End end, size_t at) {
    line.end = end;
    line.end_token = at;
    line.text = std::string(util::trim_white_space(line.text));
    lines.push_back(std::move(line));
    line = Line{};
    pending_blanks.clear();
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (!t.tag) {
      const std::string read = decoded(t.raw);
      if (blank(read)) {
        if (has_content()) pending_blanks += read;
        continue;
      }
      line.text += pending_blanks + read;
      pending_blanks.clear();
      line.runs.push_back(i);
      line.last = i;
    } else if (t.name == "br" && !t.closing) {
      finish(End::Break, i);
    } else if (t.name == "img" && !t.closing) {
      line.others.push_back(i);
      line.last = i;
    } else if (is_block(t.name) && has_content()) {
      finish(End::Block, i);
    }
  }
  if (has_content()) finish(End::Last, tokens.size());
  return lines;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t at = 0;
  for (;;) {
    const size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? nl : nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

// Which old line each new line keeps (the longest common run of equal
// texts); unmatched ones are changed, added or removed.
std::vector<std::optional<size_t>> kept_lines(const std::vector<Line>& old,
                                              const std::vector<std::string>& now) {
  const size_t n = old.size(), m = now.size();
  std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = old[i].text == util::trim_white_space(now[j])
                         ? common[i + 1][j + 1] + 1
                         : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<std::optional<size_t>> match(m);
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (old[i].text == util::trim_white_space(now[j])) {
      match[j++] = i++;
    } else if (common[i + 1][j] >= common[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return match;
}

class Edit {
 public:
  Edit(const std::vector<Token>& tokens, const std::vector<Line>& lines)
      : tokens_(tokens),
        lines_(lines),
        before_(tokens.size() + 1),
        after_(tokens.size() + 1),
        replaced_(tokens.size()) {}

  void remove(size_t k) {
    const Line& l = lines_[k];
    for (size_t r : l.runs) replaced_[r] = "";
    for (size_t o : l.others) replaced_[o] = "";
    if (l.end == End::Break) replaced_[l.end_token] = "";
  }

  void change(size_t k, const std::string& text) {
    const Line& l = lines_[k];
    const std::string escaped = signatures::escape_html(text);
    if (!l.runs.empty()) {
      for (size_t r : l.runs) replaced_[r] = "";
      // A line emptied where nothing else ends it keeps a break of its own.
      const bool needs_break = text.empty() && l.others.empty() && l.end != End::Break;
      replaced_[l.runs.front()] = needs_break ? "<br>" : escaped;
    } else if (!l.others.empty()) {
      after_[l.last] += escaped;
    } else if (!text.empty() && break_ends_block(l.end_token)) {
      replaced_[l.end_token] = escaped;  // the block's end ends the line now
    } else {
      before_[l.end_token] += escaped;  // an empty line: its <br> follows
    }
  }

  // New lines right after line k, or before everything for none.
  void add_after(std::optional<size_t> k, const std::vector<std::string>& added) {
    if (added.empty()) return;
    if (!k && lines_.empty()) {
      // Paragraphs of their own, after whatever markup there is.
      std::string paragraphs;
      for (const auto& t : added)
        paragraphs += std::string(paragraphs.empty() ? "" : "\n") + "<p style=\"margin:0\">" +
                      (t.empty() ? std::string("<br>") : signatures::escape_html(t)) + "</p>";
      before_[tokens_.size()] += paragraphs;
      return;
    }
    if (!k) {
      // In the first line's block, ahead of the inline markup its text starts with.
      const Line& first = lines_.front();
      size_t at = first.end_token;  // an empty line: before its <br>
      if (!first.runs.empty()) at = first.runs.front();
      if (!first.others.empty()) at = std::min(at, first.others.front());
      while (at > 0 && tokens_[at - 1].tag && !is_block(tokens_[at - 1].name) &&
             tokens_[at - 1].name != "br")
        --at;
      for (const auto& t : added) before_[at] += signatures::escape_html(t) + "<br>";
      return;
    }
    const Line& l = lines_[*k];
    if (l.end == End::Break) {
      std::string lines;
      for (const auto& t : added) lines += signatures::escape_html(t) + "<br>";
      // The block's end, or the end of all, ends the last one.
      if (!added.back().empty() && break_ends_block(l.end_token)) lines.resize(lines.size() - 4);
      after_[l.end_token] += lines;
      return;
    }
    // Inside the block that ends the line, before its end.
    for (const auto& t : added) before_[l.end_token] += "<br>" + signatures::escape_html(t);
    if (added.back().empty()) before_[l.end_token] += "<br>";
  }

  // Whether only blanks and inline markup lie between the <br> and a block
  // tag or the end: then the <br> ends nothing but an empty line.
  bool break_ends_block(size_t br) const {
    for (size_t i = br + 1; i < tokens_.size(); ++i) {
      const Token& t = tokens_[i];
      if (!t.tag) {
        if (!blank(decoded(t.raw))) return false;
      } else if (is_block(t.name)) {
        return true;
      } else if (t.name == "br" || t.name == "img") {
        return false;
      }
    }
    return true;
  }

  std::string html() const {
    std::string out;
    for (size_t i = 0; i < tokens_.size(); ++i)
      out += before_[i] + (replaced_[i] ? *replaced_[i] : tokens_[i].raw) + after_[i];
    return out + before_[tokens_.size()];
  }

 private:
  const std::vector<Token>& tokens_;
  const std::vector<Line>& lines_;
  std::vector<std::string> before_, after_;
  std::vector<std::optional<std::string>> replaced_;
};

}  // namespace

std::string signature_text(std::string_view html) {
  std::string out;
  bool first = true;
  for (const Line& l : lines_of(tokens_of(html))) {
    if (!std::exchange(first, false)) out += '\n';
    out += l.text;
  }
  return out;
}

std::string edit_signature_text(std::string_view html, std::string_view text) {
  const std::vector<Token> tokens = tokens_of(html);
  const std::vector<Line> lines = lines_of(tokens);
  const std::vector<std::string> now = split_lines(text);
  const auto match = kept_lines(lines, now);
  Edit edit(tokens, lines);
  // Between two kept lines: the old ones left and the new ones typed are
  // paired in order (changed lines); the rest are removed or added after
  // the last line dealt with.
  std::optional<size_t> previous;  // the last old line kept or changed
  size_t next_old = 0;
  for (size_t j = 0; j <= now.size();) {
    size_t stop = j;
    while (stop < now.size() && !match[stop]) ++stop;
    const size_t old_stop = stop < now.size() ? *match[stop] : lines.size();
    std::vector<std::string> added;
    size_t o = next_old;
    for (size_t t = j; t < stop; ++t) {
      if (o < old_stop) {
        edit.change(o, now[t]);
        previous = o++;
      } else {
        added.push_back(now[t]);
      }
    }
    edit.add_after(previous, added);
    for (; o < old_stop; ++o) edit.remove(o);
    if (stop == now.size()) break;
    previous = old_stop;
    next_old = old_stop + 1;
    j = stop + 1;
  }
  return edit.html();
}

}  // namespace ui::sigs
