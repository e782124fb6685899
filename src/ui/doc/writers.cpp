/*
 * Turns document blocks into HTML or plain text, and a table into Markdown, CSV or TSV. Both block
 * writers test a block for one kind after another and recurse into quotes and columns, whose
 * contents are blocks again. HTML is appended to one shared output string, while the text forms
 * collect lines and join them, so no separator trails at the end. Document text is escaped at the
 * point where it enters the HTML, and the tags around it are added afterwards.
 */
#include "ui/doc/writers.hpp"

#include <cmath>

#include <fmt/format.h>

#include "markdown/markdown.hpp"

namespace ui::doc {

namespace {

// The search resumes after the inserted text, never inside it. Replacing "|" with "\|" would
// otherwise find its own output and loop forever. from must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string spans_text(const std::vector<Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

// Header (when present) and then every row.
std::vector<const std::vector<std::string>*> table_lines(const Table& t) {
  // These point into t, so the result is good only while t lives and its rows stay unchanged.
  std::vector<const std::vector<std::string>*> lines;
  if (t.header) lines.push_back(&*t.header);
  for (const auto& r : t.rows) lines.push_back(&r);
  return lines;
}

// Declared ahead because quotes and columns make the two functions call each other.
void append_html(std::string& out, const std::vector<Block>& blocks);

// A block that matches none of the kinds adds nothing to out.
void append_block_html(std::string& out, const Block& block) {
  if (auto* p = block.get<Paragraph>()) {
    out += "<p style=\"margin:0\">" + span_to_html(p->spans) + "</p>";
  } else if (auto* h = block.get<Heading>()) {
    out += fmt::format("<h{0}>{1}</h{0}>", h->level, span_to_html(h->spans));
  } else if (auto* l = block.get<List>()) {
    const char* tag = l->ordered ? "ol" : "ul";
    out += fmt::format("<{}>", tag);
    for (const auto& item : l->items) out += "<li>" + span_to_html(item.spans) + "</li>";
    out += fmt::format("</{}>", tag);
  } else if (auto* t = block.get<Table>()) {
    out += "<table cellpadding=\"4\" style=\"border-collapse:collapse\">";
    if (t->header) {
      out += "<tr>";
      for (const auto& c : *t->header) out += "<th align=\"left\">" + escape_html(c) + "</th>";
      out += "</tr>";
    }
    for (const auto& row : t->rows) {
      out += "<tr>";
      for (const auto& c : row) out += "<td>" + escape_html(c) + "</td>";
      out += "</tr>";
    }
    out += "</table>";
  } else if (auto* c = block.get<Code>()) {
    out += "<pre>" + escape_html(c->text) + "</pre>";
  } else if (auto* q = block.get<Quote>()) {
    out += "<blockquote>";
    append_html(out, q->blocks);
    out += "</blockquote>";
  } else if (block.is<Rule>()) {
    out += "<hr>";
  } else if (auto* img = block.get<Image>()) {
    // The tag is left open here so that width and height can follow, each only when set and
    // rounded to a whole number: 120.6 is written as 121.
    std::string tag = fmt::format("<img src=\"{}\" alt=\"{}\"", escape_html(img->src),
                                  escape_html(img->alt));
    if (img->width) tag += fmt::format(" width=\"{}\"", std::lround(*img->width));
    if (img->height) tag += fmt::format(" height=\"{}\"", std::lround(*img->height));
    tag += ">";
    // The link goes round the finished image tag, inside the paragraph.
    if (img->link) tag = fmt::format("<a href=\"{}\">{}</a>", escape_html(*img->link), tag);
    out += "<p style=\"margin:0\">" + tag + "</p>";
  } else if (auto* cols = block.get<Columns>()) {
    // Columns become the cells of a one-row table, which sets them side by side; each cell holds
    // its column's blocks written in full.
    out += "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>";
    for (const auto& column : cols->columns) {
      out += "<td valign=\"top\" style=\"padding-right:14px\">";
      append_html(out, column);
      out += "</td>";
    }
    out += "</tr></table>";
  }
}

void append_html(std::string& out, const std::vector<Block>& blocks) {
  for (const auto& b : blocks) append_block_html(out, b);
}

}  // namespace

std::string escape_html(std::string_view text) { return markdown::escape_html(text); }

std::string span_to_html(const std::vector<Span>& spans) {
  std::string out;
  for (const auto& s : spans) {
    // Escaping must come before the line breaks are replaced, or the inserted <br> tags would be
    // escaped too.
    std::string html = escape_html(s.text);
    replace_all(html, "\n", "<br>");
    std::vector<std::string> decls;
    if (s.color) decls.push_back(fmt::format("color:#{:02x}{:02x}{:02x}", s.color->r, s.color->g,
                                             s.color->b));
    // The size is a factor on an 11 point base: 1.5 gives "font-size:16.5pt".
    if (s.size) decls.push_back(fmt::format("font-size:{:.1f}pt", *s.size * 11.0f));
    // Styles are gathered first so that one span carries them all, and plain text gets no span.
    // Each later step wraps the result so far, which makes the style span innermost and the link
    // outermost.
    if (!decls.empty()) html = fmt::format("<span style=\"{}\">{}</span>", join(decls, ";"), html);
    if (s.bold) html = "<b>" + html + "</b>";
    if (s.italic) html = "<i>" + html + "</i>";
    if (s.code) html = "<code>" + html + "</code>";
    if (s.link) html = fmt::format("<a href=\"{}\">{}</a>", escape_html(*s.link), html);
    out += html;
  }
  return out;
}

std::string to_html(const std::vector<Block>& blocks) {
  std::string out;
  append_html(out, blocks);
  return out;
}

std::string block_to_text(const Block& block) {
  if (auto* p = block.get<Paragraph>()) return spans_text(p->spans);
  if (auto* h = block.get<Heading>()) return spans_text(h->spans);
  if (auto* l = block.get<List>()) {
    std::vector<std::string> lines;
    // Counts each item whatever its depth, so three ordered items at depths 0, 1 and 0 are marked
    // 1., 2. and 3., the second one indented by two spaces.
    size_t position = 0;
    for (const auto& item : l->items) {
      ++position;
      std::string indent;
      for (int d = 0; d < item.depth; ++d) indent += "  ";
      std::string marker = l->ordered ? fmt::format("{}.", position) : "-";
      lines.push_back(fmt::format("{}{} {}", indent, marker, spans_text(item.spans)));
    }
    return join(lines, "\n");
  }
  if (auto* t = block.get<Table>()) return table_to_tsv(*t);
  if (auto* c = block.get<Code>()) return c->text;
  if (auto* q = block.get<Quote>()) {
    // The quoted blocks are written as text first and then prefixed line by line, so a quote
    // within a quote ends up with "> > ". The blank line between two blocks becomes a line with
    // only the prefix.
    std::string inner = to_text(q->blocks);
    std::vector<std::string> lines;
    size_t pos = 0;
    // Stops once pos reaches the end, so a final line break adds no empty quoted line: "a\n" gives
    // just "> a".
    while (pos < inner.size()) {
      size_t nl = inner.find('\n', pos);
      size_t end = nl == std::string::npos ? inner.size() : nl;
      std::string_view line(inner.data() + pos, end - pos);
      // A "\r" is dropped only before a line feed; one at the very end of the text is kept.
      if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
      lines.push_back(fmt::format("> {}", line));
      pos = nl == std::string::npos ? inner.size() : nl + 1;
    }
    return join(lines, "\n");
  }
  if (block.is<Rule>()) return "---";
  if (auto* img = block.get<Image>()) return img->alt;
  if (auto* cols = block.get<Columns>()) {
    std::vector<std::string> texts;
    for (const auto& column : cols->columns) {
      std::vector<std::string> parts;
      // Blocks within a column, and the columns themselves, are parted by one line break, not by
      // the blank line to_text puts between top-level blocks.
      for (const auto& b : column) parts.push_back(block_to_text(b));
      texts.push_back(join(parts, "\n"));
    }
    return join(texts, "\n");
  }
  return {};
}

std::string to_text(const std::vector<Block>& blocks) {
  std::vector<std::string> parts;
  parts.reserve(blocks.size());
  for (const auto& b : blocks) parts.push_back(block_to_text(b));
  return join(parts, "\n\n");
}

// A Markdown table needs a header line, so without a header the first row takes that place and the
// body starts at row 1. With neither header nor rows the result is empty.
std::string table_to_markdown(const Table& table) {
  const std::vector<std::string>* head = nullptr;
  size_t body_from = 0;
  if (table.header) {
    head = &*table.header;
  } else {
    if (table.rows.empty()) return {};
    head = &table.rows[0];
    body_from = 1;
  }
  auto line = [](const std::vector<std::string>& cells) {
    std::vector<std::string> prepared;
    // Each cell is a copy because it is edited. A bare "|" would start a new cell and a line break
    // would end the row.
    for (auto c : cells) {
      replace_all(c, "|", "\\|");
      replace_all(c, "\n", " ");
      prepared.push_back(std::move(c));
    }
    return "| " + join(prepared, " | ") + " |";
  };
  std::vector<std::string> lines{line(*head)};
  // One rule cell for each head cell; two columns give "| --- | --- |".
  std::vector<std::string> seps(head->size(), " --- ");
  lines.push_back("|" + join(seps, "|") + "|");
  for (size_t r = body_from; r < table.rows.size(); ++r) lines.push_back(line(table.rows[r]));
  return join(lines, "\n");
}

std::string table_to_csv(const Table& table) {
  std::vector<std::string> lines;
  for (const auto* row : table_lines(table)) {
    std::vector<std::string> cells;
    for (auto c : *row) {
      // Only a cell holding a comma, a quote or a line break is quoted. Its own quotes are doubled
      // before the outer pair is added, or that pair would be doubled as well: 5" pipe becomes
      // "5"" pipe".
      if (c.find_first_of(",\"\n\r") != std::string::npos) {
        replace_all(c, "\"", "\"\"");
        c = "\"" + c + "\"";
      }
      cells.push_back(std::move(c));
    }
    lines.push_back(join(cells, ","));
  }
  return join(lines, "\n");
}

std::string table_to_tsv(const Table& table) {
  std::vector<std::string> lines;
  for (const auto* row : table_lines(table)) {
    std::vector<std::string> cells;
    for (auto c : *row) {
      // TSV has no quoting here, so tabs and line breaks inside a cell become spaces, one for each
      // character. This keeps one line to a row and the cell count intact.
      for (char& ch : c) {
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
      }
      cells.push_back(std::move(c));
    }
    lines.push_back(join(cells, "\t"));
  }
  return join(lines, "\n");
}

}  // namespace ui::doc
