// The walk from element tree to Document. One pass in document order: text
// goes into the paragraph being collected (the run), elements change the
// inline state or add blocks. Recursion follows element nesting, which the
// tree reader bounds (kMaxHtmlDepth).
#include <algorithm>
#include <array>

#include "ui/doc/history.hpp"
#include "ui/doc/html_converter.hpp"
#include "regex/regex.hpp"
#include "ui/doc/text_util.hpp"
#include "util/unicode.hpp"

namespace ui::doc {

using regex::Regex;

using detail::HtmlConverter;

std::optional<std::string> link_target(std::string_view href) {
  if (href.empty() || href[0] == '#') return std::nullopt;
  // The prefix is 11 bytes long, so shorter targets cannot match. Leading blanks would hide it,
  // which is why handle_element trims the href first.
  if (href.size() > 10 && detail::starts_with_ascii_ci(href, "javascript:")) return std::nullopt;
  return std::string(href);
}

bool is_block_container(std::string_view name) {
  static constexpr std::array<std::string_view, 28> kNames = {
      "p",      "div",     "section", "article", "header",   "footer", "center",
      "address", "dl",     "dt",      "dd",      "main",     "aside",  "nav",
      "figure", "figcaption", "form", "fieldset", "tr",      "td",     "th",
      "tbody",  "thead",   "tfoot",   "caption", "li",       "body",   "html"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

namespace detail {

namespace {

bool is_skipped_name(std::string_view n) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "head",   "meta",   "link",   "svg",    "map",      "style",    "title",
      "script", "object", "iframe", "select", "button", "noscript", "template"};
  return std::find(kNames.begin(), kNames.end(), n) != kNames.end();
}

// Removes white space and lowers ASCII letters so that is_dropped can use plain substring
// searches: "Display : None" becomes "display:none". Other characters are copied byte for byte.
std::string compact_lower_style(std::string_view style) {
  std::string out;
  size_t i = 0;
  while (i < style.size()) {
    size_t at = i;
    char32_t c = util::next_code_point(style, i);
    if (util::is_white_space(c)) continue;
    for (size_t k = at; k < i; ++k) {
      char b = style[k];
      out.push_back((b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : b);
    }
  }
  return out;
}

bool has_class_word(const HtmlNode& e, std::initializer_list<std::string_view> words) {
  auto cls = attr(e, "class");
  if (!cls) return false;
  for (auto token : split_white(*cls)) {
    for (auto w : words) {
      if (iequals_ascii(token, w)) return true;
    }
  }
  return false;
}

bool is_signature_marker(const HtmlNode& e) {
  if (auto id = attr(e, "id")) {
    if (char_count(*id) >= 9 && lower_ascii(*id).ends_with("signature")) return true;
  }
  if (has_class_word(e, {"gmail_signature"})) return true;
  if (e.name == "a") {
    if (auto name = attr(e, "name"); name && iequals_ascii(*name, "_MailAutoSig")) return true;
  }
  return false;
}

// Recognises the wrappers mail programs put around quoted messages. Ids must match exactly, while
// class words and the cite type ignore ASCII case.
bool is_history_marker(const HtmlNode& e) {
  if (auto id = attr(e, "id")) {
    if (*id == "mail-editor-reference-message-container" || *id == "divRplyFwdMsg" ||
        *id == "appendonsend" || *id == "stopSpelling") {
      return true;
    }
  }
  if (has_class_word(e, {"gmail_quote", "gmail_attr", "moz-cite-prefix"})) return true;
  if (e.name == "blockquote") {
    if (auto type = attr(e, "type"); type && iequals_ascii(*type, "cite")) return true;
  }
  return false;
}

std::string paragraph_text(const Paragraph& p) {
  std::string s;
  for (const auto& span : p.spans) s += span.text;
  return s;
}

bool starts_history(const Paragraph& p) {
  // Compiled once, on first use. The (?s) flag lets the dot cross line breaks, so an attribution
  // wrapped over two lines still matches.
  static const Regex kWrote("(?s)^On\\s.{4,240}\\swrote:\\s*$");
  std::string joined = paragraph_text(p);
  std::string_view text = trim(joined);
  if (text.starts_with("-----Original Message-----")) return true;
  if (text.starts_with("---------- Forwarded message")) return true;
  if (text.starts_with("On") && kWrote.matches(text)) return true;
  // "From:" alone is too common in ordinary prose, so a time field and an addressee or subject
  // field must be present as well. "From: Ann Sent: Monday To: Bob" qualifies; "From: all of us"
  // does not.
  if (text.starts_with("From:")) {
    std::string lower = lower_ascii(text);
    bool when = lower.find("sent:") != std::string::npos || lower.find("date:") != std::string::npos;
    bool who = lower.find("to:") != std::string::npos || lower.find("subject:") != std::string::npos;
    return when && who;
  }
  return false;
}

// Text of the run: the last span with non-empty text.
const Span* last_text_span(const std::vector<Span>& run) {
  // Empty spans are skipped because line_break can leave one behind when it trims blanks. The
  // returned pointer is valid only until the run changes.
  for (size_t i = run.size(); i-- > 0;) {
    if (!run[i].text.empty()) return &run[i];
  }
  return nullptr;
}

}  // namespace

bool is_dropped(const HtmlNode& e) {
  if (is_skipped_name(e.name)) return true;
  bool seen_style = false;
  for (const auto& [k, v] : e.attrs) {
    // The mere presence of the attribute counts, whatever its value. Dropping an element drops its
    // whole subtree, since html_open_element returns before visiting the children.
    if (k == "hidden") return true;
    if (k == "style" && !seen_style) {
      seen_style = true;
      std::string s = compact_lower_style(v);
      if (s.find("display:none") != std::string::npos ||
          s.find("mso-hide:all") != std::string::npos ||
          s.find("visibility:hidden") != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

bool HtmlConverter::run_has_text() const { return last_text_span(run) != nullptr; }

void HtmlConverter::html_text(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool in_space = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    bool space;
    size_t at = i;
    if (b < 0x80) {
      space = b == ' ' || (b >= 0x09 && b <= 0x0D);
      ++i;
    } else {
      space = util::is_white_space(util::next_code_point(text, i));
    }
    if (space) {
      if (!in_space) collapsed.push_back(' ');
      in_space = true;
    } else {
      collapsed.append(text.substr(at, i - at));
      in_space = false;
    }
  }
  std::string_view rest = collapsed;
  if (rest.starts_with(' ')) {
    const Span* last = last_text_span(run);
    // A leading blank is dropped at the start of a run or after a blank or newline, so "a "
    // followed by " b" gives "a b" even when the two pieces come from different elements.
    if (!last || last->text.back() == ' ' || last->text.back() == '\n') rest.remove_prefix(1);
  }
  push_text(rest);
}

void HtmlConverter::push_text(std::string_view text) {
  if (text.empty()) return;
  // Blank text leaves the counter alone, which is how handle_element can tell that a div added
  // nothing visible.
  if (has_non_space(text)) ++content_count;
  if (!run.empty()) {
    Span& last = run.back();
    // Text in an unchanged style extends the last span, so a new span begins only where the style
    // differs from the one before it.
    if (last.link == state.link && last.size == state.size && last.color == state.color &&
        last.bold == state.bold && last.italic == state.italic && last.code == state.code) {
      last.text.append(text);
      return;
    }
  }
  Span s;
  s.text = std::string(text);
  s.link = state.link;
  s.size = state.size;
  s.color = state.color;
  s.bold = state.bold;
  s.italic = state.italic;
  s.code = state.code;
  run.push_back(std::move(s));
}

void HtmlConverter::line_break() {
  if (!run.empty()) {
    std::string& t = run.back().text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
  }
  // The link is set aside while the newline is pushed, so that the break itself never becomes part
  // of a link.
  std::optional<std::string> link = std::move(state.link);
  state.link.reset();
  push_text("\n");
  state.link = std::move(link);
}

void HtmlConverter::end_line() {
  const Span* last = last_text_span(run);
  // The check for an existing newline makes repeated calls harmless: several nested divs closing
  // together yield one break.
  if (last && last->text.back() != '\n') line_break();
}

void HtmlConverter::flush_paragraph() {
  // Above depth zero the run belongs to a heading or list item that is still being collected, so
  // the text must stay in the run and only its line ends.
  if (inline_depth > 0) {
    end_line();
    return;
  }
  std::vector<Span> spans = clean_spans(std::move(run));
  run.clear();
  if (!spans.empty()) push_block(Paragraph{std::move(spans)});
}

void HtmlConverter::push_block(Block block) {
  ++content_count;
  // Once history has begun, everything that follows goes there, rules included; nothing switches
  // it back.
  if (in_history) {
    history.push_back(std::move(block));
    return;
  }
  if (nested) {
    if (!block.is<Rule>()) ++non_rule_blocks;
    blocks.push_back(std::move(block));
    return;
  }
  // At least one block other than a rule must come first, so a message that opens with "From:"
  // lines keeps them as its body. Nested converters have returned above and never look for
  // history.
  if (auto* p = block.get<Paragraph>(); p && non_rule_blocks > 0 && starts_history(*p)) {
    in_history = true;
    history.push_back(std::move(block));
    return;
  }
  if (!block.is<Rule>()) ++non_rule_blocks;
  blocks.push_back(std::move(block));
}

void HtmlConverter::convert_children(const HtmlNode& element) {
  for (const auto& child : element.children) {
    if (child.is_text()) html_text(child.text);
    else html_open_element(child);
  }
}

void HtmlConverter::apply_style(const HtmlNode& e) {
  if (auto style = attr(e, "style")) {
    if (auto c = css_property(*style, "color")) {
      if (auto rgb = parse_css_color(*c)) state.color = rgb;
    }
    if (auto fs = css_property(*style, "font-size")) {
      if (auto size = css_font_size(*fs, state.size)) state.size = size;
    }
    if (auto fw = css_property(*style, "font-weight")) {
      auto n = parse_u32(*fw);
      // The weight is assigned rather than added, so "font-weight: 400" inside bold text turns
      // bold off. A b or strong element turns it on again afterwards, in handle_element.
      state.bold = *fw == "bold" || *fw == "bolder" || (n && *n >= 600);
    }
    if (auto fst = css_property(*style, "font-style"); fst && *fst == "italic") state.italic = true;
  }
  if (e.name == "font") {
    if (auto c = attr(e, "color")) {
      if (auto rgb = parse_css_color(*c)) state.color = rgb;
    }
    if (auto sz = attr(e, "size")) {
      if (auto n = parse_u32(trim(*sz))) {
        static constexpr float kSizes[] = {0.7f, 0.7f, 0.85f, 1.0f, 1.15f, 1.4f, 1.8f, 2.4f};
        // Sizes above 7 are clamped to the last entry: 3 gives 1.0 and 9 gives 2.4.
        state.size = kSizes[std::min<uint32_t>(*n, 7)];
      }
    }
  }
}

void HtmlConverter::html_open_element(const HtmlNode& e) {
  if (is_dropped(e)) return;
  // The style changes made by this element and its handler end with it, because the saved state is
  // put back below.
  InlineState saved = state;
  apply_style(e);
  if (is_signature_marker(e) && !nested && !in_history && !signature_index && inline_depth == 0) {
    // Pending text is flushed first so that it counts as a block before the signature; the index
    // then names the next block to be added. With nothing before it, the marker is ignored.
    flush_paragraph();
    if (non_rule_blocks > 0) signature_index = blocks.size();
  }
  bool history_marker = is_history_marker(e);
  if (history_marker && !nested && !in_history) {
    flush_paragraph();
    // The flag is raised after the flush, so text collected ahead of the marker stays in the body.
    if (non_rule_blocks > 0) in_history = true;
  }
  handle_element(e, history_marker);
  state = std::move(saved);
}

void HtmlConverter::handle_element(const HtmlNode& e, bool history_marker) {
  const std::string& n = e.name;
  // The order of the tests matters: div and compact p must be tried before is_block_container,
  // which also accepts them and would split paragraphs.
  if (n == "b" || n == "strong") {
    state.bold = true;
    convert_children(e);
  } else if (n == "i" || n == "em") {
    state.italic = true;
    convert_children(e);
  } else if (n == "code" || n == "tt" || n == "kbd" || n == "samp") {
    state.code = true;
    convert_children(e);
  } else if (n == "a") {
    auto href = attr(e, "href");
    if (auto target = link_target(href ? trim(*href) : std::string_view())) state.link = target;
    convert_children(e);
  } else if (n == "br") {
    line_break();
  } else if (n == "hr") {
    flush_paragraph();
    if (inline_depth == 0 && !history_marker) push_block(Rule{});
  } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
    // A heading inside a list item or another heading cannot become a block of its own, so it is
    // kept as bold text.
    if (inline_depth > 0) {
      state.bold = true;
      convert_children(e);
      return;
    }
    flush_paragraph();
    // The raised depth turns paragraph ends inside the heading into line breaks, leaving all its
    // text in one run.
    ++inline_depth;
    convert_children(e);
    --inline_depth;
    std::vector<Span> spans = clean_spans(std::move(run));
    run.clear();
    if (!spans.empty()) push_block(Heading{std::move(spans), static_cast<uint8_t>(n[1] - '0')});
  } else if (n == "ul" || n == "ol") {
    // This is a list reached through another element inside an item, such as a div. Its entries
    // become lines of that item instead of separate items.
    if (inline_depth > 0) {
      flush_paragraph();
      convert_children(e);
      flush_paragraph();
      return;
    }
    flush_paragraph();
    std::vector<ListItem> items;
    ++inline_depth;
    collect_list_items(e, 0, items);
    --inline_depth;
    if (!items.empty()) push_block(List{n == "ol", std::move(items)});
  } else if (n == "pre") {
    flush_paragraph();
    std::string text;
    pre_text(e, text);
    size_t lead = text.find_first_not_of('\n');
    // If the text is nothing but newlines, the search finds no start and everything is erased.
    text.erase(0, lead == std::string::npos ? text.size() : lead);
    while (ends_with_space(text)) {
      // The step back over UTF-8 continuation bytes removes a multi-byte space whole instead of
      // leaving half a character.
      size_t i = text.size() - 1;
      while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
      text.resize(i);
    }
    if (!has_non_space(text)) return;
    if (inline_depth > 0) push_text(text);
    else push_block(Code{std::move(text)});
  } else if (n == "img") {
    handle_image(e);
  } else if (n == "table") {
    handle_table(e);
  } else if (n == "blockquote" && !history_marker) {
    flush_paragraph();
    if (inline_depth > 0) {
      convert_children(e);
      flush_paragraph();
      return;
    }
    HtmlConverter inner(ctx_);
    // Marking the inner converter as nested keeps signature and history detection out of the
    // quote, whose blocks are gathered apart from the outer ones.
    inner.nested = true;
    inner.convert_children(e);
    inner.flush_paragraph();
    if (!inner.blocks.empty()) push_block(Quote{std::move(inner.blocks)});
  } else if (inline_depth == 0 && (n == "div" || (n == "p" && is_compact_paragraph(e.attrs)))) {
    // Divs act as lines, not paragraphs: two neighbouring divs "a" and "b" end up in one paragraph
    // as "a" and "b" on separate lines.
    end_line();
    uint64_t before = content_count;
    convert_children(e);
    // A div that added nothing visible, such as one holding just a br, stands for an empty line
    // and so ends the paragraph.
    if (content_count == before) flush_paragraph();
    else end_line();
  } else if (is_block_container(n) || n == "blockquote") {
    flush_paragraph();
    convert_children(e);
    flush_paragraph();
  } else {
    convert_children(e);
  }
}

void HtmlConverter::handle_image(const HtmlNode& e) {
  auto width = attr_px(e.attrs, "width");
  auto height = attr_px(e.attrs, "height");
  auto src_attr = attr(e, "src");
  auto alt_attr = attr(e, "alt");
  std::string_view src = src_attr ? trim(*src_attr) : std::string_view();
  std::string_view alt = alt_attr ? trim(*alt_attr) : std::string_view();
  // An image with a known side of 2 pixels or less is skipped, so a 600 by 1 spacer goes too.
  // Unknown sizes pass this test.
  if ((width && *width <= 2) || (height && *height <= 2) || src.empty()) return;
  // Both sides must be known for this. A linked 24 by 24 icon becomes its alt text within the line
  // instead of an image block.
  bool small_linked_icon = width && height && *width <= 32 && *height <= 32 && state.link;
  if (inline_depth == 0 && !small_linked_icon) {
    flush_paragraph();
    push_block(Image{std::string(src), std::string(alt), state.link, width, height});
    return;
  }
  if (alt.empty()) return;
  const Span* last = last_text_span(run);
  if (last && !ends_with_space(last->text)) push_text(" ");
  std::optional<float> size = state.size;
  // The alt text is capped at 0.82 of normal size: 1.4 comes down to 0.82, while 0.7 stays as it
  // is.
  state.size = std::min(size.value_or(0.82f), 0.82f);
  html_text(alt);
  state.size = size;
  push_text(" ");
}

void HtmlConverter::handle_table(const HtmlNode& e) {
  flush_paragraph();
  if (inline_depth == 0) {
    // A data table is tried first, then a side-by-side layout. If neither fits, or inside a
    // heading or list item, the cells are walked as ordinary content.
    if (const auto& table = html_table(e, ctx_)) {
      push_block(*table);
      return;
    }
    if (auto columns = html_layout_table(e, state, ctx_)) {
      push_block(std::move(*columns));
      return;
    }
  }
  convert_children(e);
  flush_paragraph();
}

void HtmlConverter::close_item(uint8_t depth, std::vector<ListItem>& items) {
  std::vector<Span> spans = clean_spans(std::move(run));
  run.clear();
  // An item left without spans after tidying is not added, so calling this with an empty run does
  // nothing.
  if (!spans.empty()) items.push_back(ListItem{depth, std::move(spans)});
}

void HtmlConverter::collect_list_items(const HtmlNode& list, uint8_t depth,
                                       std::vector<ListItem>& items) {
  // The depth stays at 255 instead of wrapping round to 0, which would make a very deep item look
  // outermost.
  uint8_t next = depth == 255 ? 255 : static_cast<uint8_t>(depth + 1);
  for (const auto& child : list.children) {
    if (child.is_text()) {
      if (!has_non_space(child.text)) continue;
      html_text(child.text);
      close_item(depth, items);
    } else if (child.name == "li") {
      for (const auto& inner : child.children) {
        if (inner.is_text()) {
          html_text(inner.text);
        } else if (inner.name == "ul" || inner.name == "ol") {
          // The text before a sublist is closed first so that the parent precedes its children:
          // "A" holding a list with "B" gives A at depth 0, then B at depth 1. Text after the
          // sublist becomes another item at depth 0.
          close_item(depth, items);
          collect_list_items(inner, next, items);
        } else {
          html_open_element(inner);
        }
      }
      close_item(depth, items);
    } else if (child.name == "ul" || child.name == "ol") {
      collect_list_items(child, next, items);
    } else {
      html_open_element(child);
      close_item(depth, items);
    }
  }
}

Document HtmlConverter::finish(const HtmlNode& root) {
  convert_children(root);
  flush_paragraph();
  Document doc;
  while (!blocks.empty() && blocks.back().is<Rule>()) blocks.pop_back();
  size_t leading = 0;
  while (leading < blocks.size() && blocks[leading].is<Rule>()) ++leading;
  // Rules at both ends are removed because they separate nothing there. The number taken from the
  // front is kept to correct the signature index below.
  blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(leading));
  if (signature_index) {
    // With two leading rules removed, index 5 becomes 3. An index that now lies past the last
    // block is left out of the document.
    size_t index = *signature_index >= leading ? *signature_index - leading : 0;
    if (index < blocks.size()) doc.signature_at = index;
  }
  // The summary must be built before the history is moved into the document.
  if (!history.empty()) doc.summary = fold_history(history);
  doc.blocks = std::move(blocks);
  doc.history = std::move(history);
  return doc;
}

}  // namespace detail

Document from_html(std::string_view html) {
  // Bodies are repaired where they enter the program; a stray bad byte here
  // still must not reach the document.
  std::string repaired;
  if (!util::is_valid_utf8(html) || html.find('\0') != std::string_view::npos) {
    repaired = util::repair_utf8(html);
    size_t nul = 0;
    while ((nul = repaired.find('\0', nul)) != std::string::npos) repaired.replace(nul, 1, "\uFFFD");
    // The view now points into `repaired`, which is declared outside this block so that it
    // outlives the parsing.
    html = repaired;
  }
  HtmlNode root = parse_html_tree(html);
  detail::ConvertContext ctx;
  // The context keeps a plain pointer to the tree, so `root` has to stay alive and in place until
  // finish returns.
  ctx.root = &root;
  HtmlConverter converter(ctx);
  return converter.finish(root);
}

}  // namespace ui::doc
