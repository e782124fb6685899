/*
 * Turns the plain text of a mail into blocks in a few passes over one list of lines. from_text
 * repairs the encoding, cuts the text into lines and lets history_start find where earlier
 * messages begin; it then looks for a signature in the part before that. parse_text_lines runs
 * separately on body, signature and history, so no paragraph, list or table crosses those borders.
 * Lines are string views into a buffer local to from_text, while the blocks built from them own
 * their strings and can outlive it.
 */
#include "ui/doc/text.hpp"

#include <algorithm>

#include "ui/doc/history.hpp"
#include "ui/doc/html.hpp"
#include "regex/regex.hpp"
#include "ui/doc/text_util.hpp"
#include "util/unicode.hpp"

namespace ui::doc {

using regex::Regex;

using detail::trim;

namespace {

const Regex& wrote_pattern() {
  // Matches an attribution such as "On Mon, 1 Jan, someone wrote:". The middle part must have 4 to
  // 240 characters, which keeps long prose from matching.
  static const Regex re("(?s)^On\\s.{4,240}\\swrote:\\s*$");
  return re;
}

bool is_blank(std::string_view line) { return trim(line).empty(); }

std::string_view trim_start(std::string_view s) {
  std::string_view t = trim(s);
  // For blank input the trimmed view need not point into s, so the pointer difference below would
  // mean nothing.
  if (t.empty()) return t;
  return s.substr(static_cast<size_t>(t.data() - s.data()));
}

std::string_view trim_end(std::string_view s) {
  std::string_view t = trim(s);
  if (t.empty()) return t;
  return s.substr(0, static_cast<size_t>(t.data() - s.data()) + t.size());
}

bool is_marker(const std::vector<std::string_view>& lines, size_t i) {
  std::string_view t = trim(lines[i]);
  if (t.starts_with("-----Original Message-----")) return true;
  if (t.starts_with("---------- Forwarded message")) return true;
  if (t.starts_with("On") && wrote_pattern().matches(t)) return true;
  // "From:" can open an ordinary sentence, so it counts only when one of the next four lines
  // starts with "Sent:" or "Date:", as in a copied mail header.
  if (t.starts_with("From:")) {
    for (size_t k = i + 1; k < lines.size() && k <= i + 4; ++k) {
      std::string_view next = trim_start(lines[k]);
      if (next.starts_with("Sent:") || next.starts_with("Date:")) return true;
    }
  }
  return false;
}

// Returns the index of the first line of history, or lines.size() when there is none. A marker
// anywhere takes precedence over a quoted tail.
size_t history_start(const std::vector<std::string_view>& lines) {
  bool seen_text = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A marker counts only after some text. A mail that opens with a forwarded header therefore
    // keeps it as body instead of showing nothing of its own.
    if (seen_text && is_marker(lines, i)) return i;
    if (!is_blank(lines[i])) seen_text = true;
  }
  // A quoted tail: blank lines and ">" lines to the end of the text.
  size_t start = lines.size();
  bool quoted = false;
  // Walks back from the end, so quotes with replies between them stay in the body. For "Hi", "",
  // "> a", "> b" it stops at "Hi" with start = 1, and the blank line goes with the quote.
  while (start > 0) {
    std::string_view line = lines[start - 1];
    if (is_blank(line)) {
      --start;
    } else if (trim_start(line).starts_with('>')) {
      quoted = true;
      --start;
    } else {
      break;
    }
  }
  if (!quoted) return lines.size();
  // If nothing but blank lines precedes the quote, the mail is all quotation and stays in the
  // body.
  for (size_t i = 0; i < start; ++i) {
    if (!is_blank(lines[i])) return start;
  }
  return lines.size();
}

std::vector<Span> trimmed_linkify(std::string_view s) { return linkify(trim(s)); }

}  // namespace

// The texts of the returned spans, joined, give the input again; only the link targets are added
// to.
std::vector<Span> linkify(std::string_view text) {
  static const Regex kAddress("(?i)\\b(?:https?://|www\\.)[^\\s<>\"']+");
  std::vector<Span> spans;
  if (text.empty()) return spans;
  size_t plain_from = 0;
  for (const auto& m : kAddress.find_all(text)) {
    size_t end = m.end;
    // Closing punctuation usually belongs to the sentence, so it is left for the next plain span.
    while (end > m.start && std::string_view(".,;:!?)'\"]>").find(text[end - 1]) != std::string_view::npos) {
      --end;
    }
    // What remains can be too short for an address, such as a bare "www". plain_from is not moved,
    // so these characters go out with the next plain text.
    if (end - m.start < 5) continue;
    if (m.start > plain_from) spans.push_back(Span{std::string(text.substr(plain_from, m.start - plain_from))});
    std::string address(text.substr(m.start, end - m.start));
    Span link{address};
    link.link = detail::starts_with_ascii_ci(address, "www.") ? "https://" + address : address;
    spans.push_back(std::move(link));
    plain_from = end;
  }
  if (plain_from < text.size()) spans.push_back(Span{std::string(text.substr(plain_from))});
  return spans;
}

// Outer bars make no cells, but inner empty ones are kept: "| a || b |" gives "a", "" and "b". The
// result has at least one cell, even for an empty line.
std::vector<std::string> split_pipe_row(std::string_view line) {
  std::string_view t = trim(line);
  while (t.starts_with('|')) t.remove_prefix(1);
  while (t.ends_with('|')) t.remove_suffix(1);
  std::vector<std::string> cells;
  size_t pos = 0;
  while (true) {
    size_t bar = t.find('|', pos);
    cells.emplace_back(trim(t.substr(pos, (bar == std::string_view::npos ? t.size() : bar) - pos)));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  return cells;
}

// Has to run before another kind of block is added, or the waiting lines would end up after it.
// Line breaks inside the paragraph are kept, and pending is empty afterwards.
void flush_text_paragraph(std::vector<std::string_view>& pending, std::vector<Block>& blocks) {
  if (!pending.empty()) {
    std::string joined;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (i) joined += '\n';
      joined.append(pending[i]);
    }
    std::string_view t = trim(joined);
    if (!t.empty()) blocks.push_back(Paragraph{linkify(t)});
  }
  pending.clear();
}

std::vector<Block> parse_text_lines(const std::vector<std::string_view>& lines) {
  static const Regex kSeparator("^\\|?\\s*:?-{2,}:?\\s*(\\|\\s*:?-{2,}:?\\s*)*\\|?\\s*$");
  // The groups are indent, marker and item text. White space must follow the marker, so "-5
  // degrees" is no item, and neither is "2024. " with its four digits.
  static const Regex kListItem("^(\\s*)([-*\u2022]|\\d{1,3}[.)])\\s+(.+)$");
  std::vector<Block> blocks;
  std::vector<std::string_view> pending;
  size_t i = 0;
  const size_t n = lines.size();
  // The tests run from the most to the least specific. Each branch either consumes lines and
  // continues or falls through with i unchanged, and a line nobody claims joins the pending
  // paragraph.
  while (i < n) {
    std::string_view line = lines[i];
    std::string_view t = trim(line);
    if (t.empty()) {
      flush_text_paragraph(pending, blocks);
      ++i;
      continue;
    }
    if (t.starts_with("```")) {
      flush_text_paragraph(pending, blocks);
      std::string code;
      size_t k = i + 1;
      // Lines inside the fence are copied without trimming or parsing. A fence that is not closed
      // runs to the last line, and text after the opening marks is dropped.
      for (; k < n && !trim(lines[k]).starts_with("```"); ++k) {
        if (k > i + 1) code += '\n';
        code.append(lines[k]);
      }
      blocks.push_back(Code{std::move(code)});
      i = k < n ? k + 1 : n;
      continue;
    }
    if (t.starts_with('|') && t.find('|', 1) != std::string_view::npos) {
      size_t end = i + 1;
      while (end < n) {
        std::string_view next = trim(lines[end]);
        if (next.empty() || !next.starts_with('|')) break;
        ++end;
      }
      // One line with bars may be prose, so a table needs at least two in a row. That also
      // guarantees that lines[i + 1] exists for the separator test.
      if (end - i >= 2) {
        flush_text_paragraph(pending, blocks);
        bool separator = kSeparator.matches(trim(lines[i + 1]));
        std::vector<std::vector<std::string>> rows;
        for (size_t k = i; k < end; ++k) {
          if (separator && k == i + 1) continue;
          rows.push_back(split_pipe_row(lines[k]));
        }
        size_t columns = 0;
        for (const auto& r : rows) columns = std::max(columns, r.size());
        // Short rows are filled with empty cells before the header is taken out, so the header
        // gets the full width as well.
        for (auto& r : rows) r.resize(columns);
        Table table;
        if (separator) {
          table.header = std::move(rows.front());
          rows.erase(rows.begin());
        }
        table.numeric = numeric_columns(rows, columns);
        table.rows = std::move(rows);
        blocks.push_back(std::move(table));
        i = end;
        continue;
      }
    }
    // Tabs are counted on the untrimmed line, since a tab at either end stands for an empty cell:
    // "a\tb\t" has three fields. Following lines must have the same number of fields.
    if (line.find('\t') != std::string_view::npos) {
      size_t fields = static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
      size_t end = i + 1;
      while (end < n && lines[end].find('\t') != std::string_view::npos &&
             static_cast<size_t>(std::count(lines[end].begin(), lines[end].end(), '\t')) + 1 == fields) {
        ++end;
      }
      if (end - i >= 2) {
        flush_text_paragraph(pending, blocks);
        Table table;
        for (size_t k = i; k < end; ++k) {
          std::vector<std::string> row;
          size_t pos = 0;
          std::string_view l = lines[k];
          while (true) {
            size_t tab = l.find('\t', pos);
            row.emplace_back(trim(l.substr(pos, (tab == std::string_view::npos ? l.size() : tab) - pos)));
            if (tab == std::string_view::npos) break;
            pos = tab + 1;
          }
          table.rows.push_back(std::move(row));
        }
        table.numeric = numeric_columns(table.rows, fields);
        blocks.push_back(std::move(table));
        i = end;
        continue;
      }
    }
    if (t.starts_with('#')) {
      size_t hashes = 0;
      while (hashes < t.size() && t[hashes] == '#') ++hashes;
      // One to six hashes and a space are required, so "#tag" and "#1 choice" stay paragraph text.
      // The size check protects the index when the line is only hashes.
      if (hashes <= 6 && hashes < t.size() && t[hashes] == ' ') {
        flush_text_paragraph(pending, blocks);
        blocks.push_back(Heading{trimmed_linkify(t.substr(hashes)), static_cast<uint8_t>(hashes)});
        ++i;
        continue;
      }
    }
    Regex::Match m;
    if (kListItem.find(line, 0, m)) {
      flush_text_paragraph(pending, blocks);
      List list;
      bool first = true;
      // The line at i has just matched, so at least one item is read and i moves on. The first
      // line that is no item, a blank one included, ends the list.
      while (i < n && kListItem.find(lines[i], 0, m)) {
        std::string_view l = lines[i];
        std::string_view indent = l.substr(m.groups[0].first, m.groups[0].second - m.groups[0].first);
        std::string_view marker = l.substr(m.groups[1].first, m.groups[1].second - m.groups[1].first);
        std::string_view item = l.substr(m.groups[2].first, m.groups[2].second - m.groups[2].first);
        // The first marker decides for the whole list, even if later items mix numbers and
        // bullets.
        if (first) list.ordered = marker[0] >= '0' && marker[0] <= '9';
        first = false;
        size_t width = 0;
        for (char c : indent) width += c == '\t' ? 4 : 1;
        // Two columns of indent make one level and a tab counts as four: a tab and two spaces give
        // 6 / 2 = level 3. Levels stop at 6.
        list.items.push_back(ListItem{static_cast<uint8_t>(std::min<size_t>(width / 2, 6)),
                                      trimmed_linkify(item)});
        ++i;
      }
      blocks.push_back(std::move(list));
      continue;
    }
    pending.push_back(line);
    ++i;
  }
  flush_text_paragraph(pending, blocks);
  return blocks;
}

Document from_text(std::string_view input) {
  std::string text;
  if (!util::is_valid_utf8(input)) text = util::repair_utf8(input);
  else text.assign(input);
  // CR LF line ends read as LF; a lone CR stays in its line.
  std::string normalized;
  normalized.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized.push_back(text[i]);
  }
  std::vector<std::string_view> lines;
  size_t pos = 0;
  // Text without a newline, even empty text, gives one line. The views point into normalized,
  // which must not change from here on.
  while (true) {
    size_t nl = normalized.find('\n', pos);
    lines.push_back(std::string_view(normalized).substr(pos, (nl == std::string::npos ? normalized.size() : nl) - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  size_t split = history_start(lines);
  std::vector<std::string_view> body(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(split));
  std::vector<std::string_view> quoted(lines.begin() + static_cast<std::ptrdiff_t>(split), lines.end());

  Document doc;
  // The first "--" line marks the signature, except as the very first line.
  size_t signature_line = body.size();
  for (size_t i = 0; i < body.size(); ++i) {
    if (trim_end(body[i]) == "--") {
      signature_line = i == 0 ? body.size() : i;
      break;
    }
  }
  if (signature_line < body.size()) {
    std::vector<std::string_view> before(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(signature_line));
    std::vector<std::string_view> after(body.begin() + static_cast<std::ptrdiff_t>(signature_line) + 1, body.end());
    doc.blocks = parse_text_lines(before);
    // The index of the first signature block. It has to be taken after the text before the
    // signature is parsed and before the rest is appended. The "--" line itself is in neither
    // part.
    doc.signature_at = doc.blocks.size();
    for (auto& b : parse_text_lines(after)) doc.blocks.push_back(std::move(b));
  } else {
    doc.blocks = parse_text_lines(body);
  }
  // The marker line that opens the history is part of quoted, so it is parsed along with the
  // earlier messages.
  doc.history = parse_text_lines(quoted);
  if (!doc.history.empty()) doc.summary = fold_history(doc.history);
  return doc;
}

}  // namespace ui::doc
