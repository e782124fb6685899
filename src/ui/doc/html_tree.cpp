/*
 * Turns HTML text into a tree of nodes in one forward pass, decoding character references on the
 * way. The main loop cuts the input into tags, raw content and text and hands them to a builder
 * that keeps the open elements on a stack, where text joins the innermost one. A closed element
 * moves from the stack into its parent's children, so the tree is complete only after the
 * builder's last step has closed what is still open. Input that breaks off inside a comment, tag
 * or quoted value is read to its end, not rejected.
 */
#include "ui/doc/html_tree.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/unicode.hpp"

namespace ui::doc {

HtmlNode::~HtmlNode() {
  // Free deep trees with a work list: a node is destroyed only once its
  // children were moved out of it.
  bool deep = false;
  // Looks two levels down: without grandchildren, ordinary member destruction goes one level deep
  // and needs no list. The same test keeps the loop below from recursing, since the nodes it
  // destroys have no children left.
  for (const auto& c : children) {
    if (!c.children.empty()) {
      deep = true;
      break;
    }
  }
  if (!deep) return;
  std::vector<HtmlNode> work = std::move(children);
  children.clear();
  while (!work.empty()) {
    // The node leaves the list before its children are added, because growing the list would
    // invalidate a reference into it.
    HtmlNode n = std::move(work.back());
    work.pop_back();
    for (auto& c : n.children) work.push_back(std::move(c));
    n.children.clear();
  }
}

// An attribute written without a value gives an empty view, a missing one nullopt. The view points
// into the element's own string, so it must not outlive the element.
std::optional<std::string_view> attr(const HtmlNode& element, std::string_view name) {
  for (const auto& [k, v] : element.attrs) {
    if (k == name) return std::string_view(v);
  }
  return std::nullopt;
}

namespace {

struct NamedRef {
  std::string_view name;
  std::string_view value;
};

constexpr NamedRef kNamedRefs[] = {
    {"lt", "<"},         {"LT", "<"},          {"gt", ">"},         {"GT", ">"},
    {"amp", "&"},        {"AMP", "&"},         {"quot", "\""},      {"QUOT", "\""},
    {"apos", "'"},       {"nbsp", " "},        {"ensp", " "},       {"emsp", " "},
    {"thinsp", " "},     {"zwj", ""},          {"zwnj", ""},        {"shy", ""},
    {"lrm", ""},         {"rlm", ""},          {"copy", "\u00A9"},  {"reg", "\u00AE"},
    {"trade", "\u2122"}, {"deg", "\u00B0"},    {"middot", "\u00B7"}, {"bull", "\u2022"},
    {"hellip", "\u2026"}, {"ndash", "\u2013"}, {"mdash", "\u2014"}, {"lsquo", "\u2018"},
    {"rsquo", "\u2019"}, {"ldquo", "\u201C"},  {"rdquo", "\u201D"}, {"laquo", "\u00AB"},
    {"raquo", "\u00BB"}, {"cent", "\u00A2"},   {"pound", "\u00A3"}, {"yen", "\u00A5"},
    {"euro", "\u20AC"},  {"sect", "\u00A7"},   {"para", "\u00B6"},  {"times", "\u00D7"},
    {"divide", "\u00F7"}, {"plusmn", "\u00B1"}, {"frac12", "\u00BD"}, {"frac14", "\u00BC"},
    {"frac34", "\u00BE"}, {"larr", "\u2190"},  {"rarr", "\u2192"},  {"uarr", "\u2191"},
    {"darr", "\u2193"},  {"check", "\u2713"},
};

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A numeric reference body ("#65", "#x41", "#+65"): nullopt when the body is
// not of that form. A number that overflows or names no Unicode scalar value
// (including 0) becomes U+FFFD: a NUL must never reach the document.
std::optional<char32_t> numeric_reference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  size_t i = 1;
  bool hex = false;
  if (body[i] == 'x' || body[i] == 'X') {
    hex = true;
    ++i;
  }
  if (i < body.size() && body[i] == '+') ++i;
  if (i >= body.size()) return std::nullopt;
  uint64_t value = 0;
  bool overflow = false;
  for (; i < body.size(); ++i) {
    int d = hex ? hex_value(body[i]) : (is_digit(body[i]) ? body[i] - '0' : -1);
    if (d < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Clamping keeps the next multiplication within 64 bits however many digits follow. The loop
    // still runs to the end, so a long number with a stray letter in it is refused as malformed
    // and not turned into U+FFFD.
    if (value > 0xFFFFFFFFull) overflow = true, value = 0xFFFFFFFFull;
  }
  if (overflow || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return U'\uFFFD';
  }
  if (value == 160) return U' ';
  return static_cast<char32_t>(value);
}

}  // namespace

// Makes one pass and does not look at its own output again, so &amp;lt; comes out as &lt; and not
// as a less-than sign.
std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '&') {
      size_t next = text.find('&', i);
      if (next == std::string_view::npos) next = text.size();
      out.append(text.substr(i, next - i));
      i = next;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && text[j] != '&' && text[j] != ';' && text[j] != '<' &&
           !is_ascii_space(text[j]) && j - (i + 1) < 32) {
      ++j;
    }
    size_t len = j - (i + 1);
    // The semicolon is required, so a query such as a=1&copy=2 keeps its text. A body of 32
    // characters has filled the scan window, which bounds the work per ampersand, and is refused.
    if (len >= 1 && len <= 31 && j < text.size() && text[j] == ';') {
      std::string_view body = text.substr(i + 1, len);
      if (body[0] == '#') {
        if (auto cp = numeric_reference(body)) {
          util::append_utf8(out, *cp);
          i = j + 1;
          continue;
        }
      } else {
        auto it = std::find_if(std::begin(kNamedRefs), std::end(kNamedRefs),
                               [&](const NamedRef& r) { return r.name == body; });
        if (it != std::end(kNamedRefs)) {
          out.append(it->value);
          i = j + 1;
          continue;
        }
      }
    }
    // No known reference: the ampersand alone is emitted and the scan resumes right after it, so
    // in &x&lt; the second reference is still decoded.
    out.push_back('&');
    ++i;
  }
  return out;
}

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_name_char(char c) { return is_ascii_alpha(c) || is_digit(c) || c == ':' || c == '-'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_void(std::string_view n) {
  static constexpr std::array<std::string_view, 14> kVoid = {
      "img", "col", "wbr", "meta", "link", "base", "area", "input", "param", "embed",
      "track", "source", "br", "hr"};
  return std::find(kVoid.begin(), kVoid.end(), n) != kVoid.end();
}

bool closes_open_p(std::string_view n) {
  static constexpr std::array<std::string_view, 13> kNames = {
      "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "div", "pre", "table", "blockquote", "p"};
  return std::find(kNames.begin(), kNames.end(), n) != kNames.end();
}

// The stack of open elements; index 0 is the root. Elements opened past the
// depth limit are only remembered by name so that their end tags do not close
// a real ancestor.
class TreeBuilder {
 public:
  // The root stays at index 0: the loops that close elements stop above it, so stack_.back() is
  // valid whenever text or a child arrives.
  TreeBuilder() {
    HtmlNode root;
    root.name = "#root";
    stack_.push_back(std::move(root));
  }

  void open(HtmlNode element, bool self_closing) {
    const std::string& n = element.name;
    if (!phantoms_.empty()) {
      // Past the depth limit: nothing opens any more, void elements still land.
      if (self_closing || is_void(n)) append_child(std::move(element));
      else phantoms_.push_back(n);
      return;
    }
    if (closes_open_p(n)) {
      // Only an innermost p is closed. With p, b, div the b is on top, so the p stays open and the
      // div lands inside the b.
      if (stack_.size() > 1 && stack_.back().name == "p") close_at(stack_.size() - 1);
    } else if (n == "li") {
      // The enclosing list or table limits the search: a second li in the same ul closes the
      // first, but an li in a nested ul meets that ul first and leaves the outer item open.
      close_nearest({"li"}, {"ul", "ol", "table"});
    } else if (n == "tr") {
      close_nearest({"tr"}, {"table"});
    } else if (n == "td" || n == "th") {
      // The row is a stop as well, so a cell of an inner table does not close the outer cell that
      // holds the table.
      close_nearest({"td", "th"}, {"tr", "table"});
    }
    if (self_closing || is_void(n)) {
      append_child(std::move(element));
    } else if (stack_.size() > kMaxHtmlDepth) {
      // The root counts in the stack size, so with a limit of 400 the 400th nested element still
      // opens (size 400 before it) and the 401st becomes a phantom.
      phantoms_.push_back(n);
    } else {
      stack_.push_back(std::move(element));
    }
  }

  void close(std::string_view n) {
    // Phantoms lie deeper than anything on the stack, so they are matched first. A match also
    // drops the names above it and leaves the real stack alone.
    for (size_t k = phantoms_.size(); k-- > 0;) {
      if (phantoms_[k] == n) {
        phantoms_.resize(k);
        return;
      }
    }
    // A match closes everything opened inside the element too: after b, i, the end tag of b closes
    // both. An end tag that matches nothing is ignored.
    for (size_t k = stack_.size(); k-- > 1;) {
      if (stack_[k].name == n) {
        phantoms_.clear();
        close_at(k);
        return;
      }
    }
  }

  void add_text(std::string text) {
    if (text.empty()) return;
    auto& kids = stack_.back().children;
    // Joins text that arrives in pieces, as when a comment or a less-than sign that starts no tag
    // falls in the middle of it.
    if (!kids.empty() && kids.back().is_text()) {
      kids.back().text += text;
      return;
    }
    HtmlNode t;
    t.kind = HtmlNode::Kind::Text;
    t.text = std::move(text);
    kids.push_back(std::move(t));
  }

  // Must be the last call: it closes what is still open and moves the root out of the stack.
  HtmlNode finish() {
    phantoms_.clear();
    close_at(1);
    return std::move(stack_.front());
  }

 private:
  void append_child(HtmlNode element) { stack_.back().children.push_back(std::move(element)); }

  // Takes the element at index k and everything above it off the stack.
  void close_at(size_t k) {
    // An element is moved out before the pop and then joins the children of the one below.
    // Children keep source order, since a parent receives nothing while a child lies above it.
    while (stack_.size() > k && stack_.size() > 1) {
      HtmlNode top = std::move(stack_.back());
      stack_.pop_back();
      stack_.back().children.push_back(std::move(top));
    }
  }

  void close_nearest(std::initializer_list<std::string_view> targets,
                     std::initializer_list<std::string_view> stops) {
    for (size_t k = stack_.size(); k-- > 1;) {
      const std::string& n = stack_[k].name;
      if (std::find(stops.begin(), stops.end(), n) != stops.end()) return;
      if (std::find(targets.begin(), targets.end(), n) != targets.end()) {
        close_at(k);
        return;
      }
    }
  }

  std::vector<HtmlNode> stack_;
  std::vector<std::string> phantoms_;
};

// Case-insensitive search for "</" + name from pos.
size_t find_raw_end(std::string_view html, size_t pos, std::string_view name) {
  while (true) {
    size_t at = html.find("</", pos);
    if (at == std::string_view::npos) return std::string_view::npos;
    size_t k = 0;
    while (k < name.size() && at + 2 + k < html.size() && lower(html[at + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return at;
    pos = at + 2;
  }
}

}  // namespace

HtmlNode parse_html_tree(std::string_view html) {
  TreeBuilder tree;
  const size_t n = html.size();
  size_t i = 0;
  // Gives the end of the input when nothing is found, so an unclosed comment swallows the rest and
  // the main loop still ends.
  auto skip_past = [&](std::string_view what, size_t from) {
    size_t at = html.find(what, from);
    return at == std::string_view::npos ? n : at + what.size();
  };
  while (i < n) {
    if (html[i] == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        i = skip_past("-->", i + 4);
        continue;
      }
      if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?')) {
        i = skip_past(">", i + 2);
        continue;
      }
      if (i + 1 < n && html[i + 1] == '/') {
        size_t j = i + 2;
        std::string name;
        while (j < n && is_name_char(html[j])) name.push_back(lower(html[j++]));
        i = skip_past(">", j);
        if (!name.empty()) tree.close(name);
        continue;
      }
      if (i + 1 < n && is_ascii_alpha(html[i + 1])) {
        size_t j = i + 1;
        HtmlNode element;
        while (j < n && is_name_char(html[j])) element.name.push_back(lower(html[j++]));
        bool self_closing = false;
        auto read_value = [&]() {
          // j is at the first character of the value.
          std::string raw;
          if (j < n && (html[j] == '"' || html[j] == '\'')) {
            char q = html[j++];
            size_t end = html.find(q, j);
            if (end == std::string_view::npos) end = n;
            raw.assign(html.substr(j, end - j));
            j = end < n ? end + 1 : n;
          } else {
            // An unquoted value keeps its slashes: with href=x/ right before the closing bracket
            // the value is x/ and the element does not count as self-closing.
            size_t start = j;
            while (j < n && !is_ascii_space(html[j]) && html[j] != '>') ++j;
            raw.assign(html.substr(start, j - start));
          }
          // Decoded only after the value was cut out, so a &quot; inside it cannot end it early.
          return decode_entities(raw);
        };
        auto skip_spaces = [&]() {
          while (j < n && is_ascii_space(html[j])) ++j;
        };
        while (j < n) {
          char c = html[j];
          if (is_ascii_space(c)) {
            ++j;
          } else if (c == '>') {
            break;
          } else if (c == '/') {
            if (j + 1 < n && html[j + 1] == '>') self_closing = true;
            ++j;
          } else if (c == '=') {
            ++j;
            skip_spaces();
            read_value();
            if (j < n && html[j] != '>') ++j;
          } else {
            std::string name;
            while (j < n && !is_ascii_space(html[j]) && html[j] != '=' && html[j] != '>' &&
                   !(html[j] == '/' && j + 1 < n && html[j + 1] == '>')) {
              name.push_back(lower(html[j++]));
            }
            skip_spaces();
            std::string value;
            if (j < n && html[j] == '=') {
              ++j;
              skip_spaces();
              value = read_value();
            }
            element.attrs.emplace_back(std::move(name), std::move(value));
          }
        }
        i = j < n ? j + 1 : n;  // past ">"
        const std::string& en = element.name;
        bool raw = en == "xmp" || en == "style" || en == "title" || en == "script" || en == "textarea";
        if (raw && !self_closing) {
          // The content is not scanned for tags, so markup inside a script cannot open elements.
          // Without an end tag it runs to the end of the input.
          size_t end = find_raw_end(html, i, en);
          std::string_view content = html.substr(i, (end == std::string_view::npos ? n : end) - i);
          i = end == std::string_view::npos ? n : skip_past(">", end);
          if (en == "xmp" || en == "textarea") {
            // Copied because en refers into element, which the next line moves. Only xmp and
            // textarea are kept, as elements holding plain text; the content of style, title and
            // script is dropped with its element.
            std::string name = en;
            tree.open(std::move(element), false);
            tree.add_text(decode_entities(content));
            tree.close(name);
          }
          continue;
        }
        tree.open(std::move(element), self_closing);
        continue;
      }
    }
    // Text up to the next "<" after its first character.
    size_t end = html.find('<', i + 1);
    if (end == std::string_view::npos) end = n;
    tree.add_text(decode_entities(html.substr(i, end - i)));
    i = end;
  }
  return tree.finish();
}

}  // namespace ui::doc
