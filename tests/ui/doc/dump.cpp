/*
 * Writes a Document as indented text, one line for each block, list item or table row, which tests
 * compare with expected strings. dump() prints the main blocks and then the signature index,
 * history and summary where present; dump_blocks() calls itself for quotes and columns. Expected
 * strings and fixture files depend on this exact format, so a change here means changing them too.
 */
#include "dump.hpp"

#include <fmt/format.h>

namespace ui::doc::testing {

namespace {

// Line breaks and tabs are spelled out so that a text stays on its line; other characters,
// brackets and bars included, pass unchanged.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out.push_back(c);
  }
  return out;
}

// Styles come in a fixed order after a bar: bold italic "x" gives [x|bi], plain "x" gives [x].
// Size, colour and link each bring their own leading space, hence [big| size=2.40].
std::string spans(const std::vector<Span>& list) {
  std::string out;
  for (const auto& s : list) {
    std::string style;
    if (s.bold) style += "b";
    if (s.italic) style += "i";
    if (s.code) style += "c";
    if (s.size) style += fmt::format(" size={:.2f}", *s.size);
    if (s.color) style += fmt::format(" #{:02x}{:02x}{:02x}", s.color->r, s.color->g, s.color->b);
    if (s.link) style += " ->" + *s.link;
    out += "[" + escape(s.text);
    if (!style.empty()) out += "|" + style;
    out += "]";
  }
  return out;
}

std::string cells(const std::vector<std::string>& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) out += (i ? " | " : "") + escape(row[i]);
  return out;
}

}  // namespace

std::string dump_blocks(const std::vector<Block>& blocks, int indent) {
  std::string pad(static_cast<size_t>(indent) * 2, ' ');
  std::string out;
  for (const auto& b : blocks) {
    if (auto* p = b.get<Paragraph>()) {
      out += pad + "P " + spans(p->spans) + "\n";
    } else if (auto* h = b.get<Heading>()) {
      out += pad + fmt::format("H{} ", h->level) + spans(h->spans) + "\n";
    } else if (auto* l = b.get<List>()) {
      out += pad + (l->ordered ? "OL\n" : "UL\n");
      // The depth is printed as a number; nested items aren't indented further.
      for (const auto& item : l->items) out += pad + fmt::format("  {} ", item.depth) + spans(item.spans) + "\n";
    } else if (auto* t = b.get<Table>()) {
      std::string numeric;
      // One mark for each column: "-N" is a text column followed by a numeric one.
      for (bool n : t->numeric) numeric += n ? "N" : "-";
      out += pad + "TABLE " + numeric + "\n";
      if (t->header) out += pad + "  head: " + cells(*t->header) + "\n";
      for (const auto& r : t->rows) out += pad + "  row: " + cells(r) + "\n";
    } else if (auto* c = b.get<Code>()) {
      out += pad + "CODE " + escape(c->text) + "\n";
    } else if (auto* q = b.get<Quote>()) {
      out += pad + "QUOTE\n" + dump_blocks(q->blocks, indent + 1);
    } else if (b.is<Rule>()) {
      out += pad + "RULE\n";
    } else if (auto* img = b.get<Image>()) {
      out += pad + "IMG " + img->src + " alt=" + escape(img->alt);
      if (img->link) out += " ->" + *img->link;
      if (img->width) out += fmt::format(" w={}", *img->width);
      if (img->height) out += fmt::format(" h={}", *img->height);
      out += "\n";
    } else if (auto* cols = b.get<Columns>()) {
      out += pad + "COLUMNS\n";
      // Two levels deeper, because the COLUMN line already takes up one.
      for (const auto& column : cols->columns) out += pad + "  COLUMN\n" + dump_blocks(column, indent + 2);
    }
  }
  return out;
}

std::string dump(const Document& doc) {
  std::string out = dump_blocks(doc.blocks);
  // Tests whether an index is there, not its value, so a signature at 0 would be printed as well.
  if (doc.signature_at) out += fmt::format("SIGNATURE AT {}\n", *doc.signature_at);
  if (!doc.history.empty()) out += "HISTORY\n" + dump_blocks(doc.history, 1);
  if (!doc.summary.empty()) out += "SUMMARY " + doc.summary + "\n";
  return out;
}

}  // namespace ui::doc::testing
