// Mail as agents see it: one flat summary object per cached header, bodies
// as Markdown written from the reading pane's document model, and the pages
// the listing tools return.
#include <cstdlib>

#include <date/tz.h>

#include "mcp/tools.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "ui/doc/writers.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

bool blank(std::string_view text) { return util::trim_white_space(text).empty(); }

// Keeps the last two decimal digits, so callers pass values below 100: 7 gives "07".
std::string two_digits(unsigned v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (v / 10) % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

// The default covers None and also numbers outside the enumeration.
std::string_view flag_name(model::FlagStatus f) {
  switch (f) {
    case model::FlagStatus::Flagged:
      return "flagged";
    case model::FlagStatus::Complete:
      return "complete";
    default:
      return "none";
  }
}

std::string_view importance_name(model::Importance i) {
  switch (i) {
    case model::Importance::Low:
      return "low";
    case model::Importance::High:
      return "high";
    default:
      return "normal";
  }
}

// Declared ahead because quotes and columns hold blocks of their own: render_block calls
// render_blocks, which calls back here for each nested block.
std::string render_block(const ui::doc::Block& block);

std::string render_blocks(const std::vector<ui::doc::Block>& blocks) {
  std::string out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += render_block(blocks[i]);
  }
  return out;
}

// A source starting with "http" becomes a Markdown image; another, such as "cid:1" with alt
// "Logo", leaves the placeholder "[picture: Logo]". A link wraps whichever form came out.
std::string render_image(const ui::doc::Image& img) {
  std::string text;
  if (img.src.size() >= 4 && img.src.compare(0, 4, "http") == 0)
    text = "![" + img.alt + "](" + img.src + ")";
  else if (!img.alt.empty())
    text = "[picture: " + img.alt + "]";
  else
    text = "[picture]";
  if (img.link) text = "[" + text + "](" + *img.link + ")";
  return text;
}

// Renders the inner blocks first, then prefixes the finished text line by line, so a quote within
// a quote gets "> > ". Empty lines are marked too, which keeps several paragraphs in one quote. No
// inner text gives an empty string.
std::string render_quote(const ui::doc::Quote& q) {
  std::string inner = render_blocks(q.blocks);
  std::string out;
  size_t start = 0;
  bool first = true;
  while (start < inner.size()) {
    size_t nl = inner.find('\n', start);
    size_t end = nl == std::string::npos ? inner.size() : nl;
    std::string_view line(inner.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) out += '\n';
    first = false;
    out += "> ";
    out += line;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string render_block(const ui::doc::Block& block) {
  using namespace ui::doc;
  if (const auto* p = block.get<Paragraph>()) return join_markdown_lines(p->spans);
  if (const auto* h = block.get<Heading>()) {
    // Markdown has heading levels 1 to 6, so 0 is raised to 1 and 9 comes down to 6.
    int level = h->level == 0 ? 1 : h->level > 6 ? 6 : h->level;
    return std::string(static_cast<size_t>(level), '#') + " " + join_markdown_lines(h->spans);
  }
  if (const auto* l = block.get<List>()) {
    std::string out;
    for (size_t i = 0; i < l->items.size(); ++i) {
      const auto& item = l->items[i];
      if (i > 0) out += '\n';
      // The number is the item's position in the whole list, not within its depth: depths 0, 1, 0
      // give "1.", an indented "2." and "3.".
      out += std::string(2u * item.depth, ' ');
      out += l->ordered ? std::to_string(i + 1) + "." : std::string("-");
      out += ' ';
      out += join_markdown_lines(item.spans);
    }
    return out;
  }
  if (const auto* t = block.get<Table>()) return table_to_markdown(*t);
  if (const auto* c = block.get<Code>()) return "```\n" + c->text + "\n```";
  if (const auto* q = block.get<Quote>()) return render_quote(*q);
  if (block.is<Rule>()) return "---";
  if (const auto* img = block.get<Image>()) return render_image(*img);
  if (const auto* cols = block.get<Columns>()) {
    std::string out;
    for (size_t i = 0; i < cols->columns.size(); ++i) {
      if (i > 0) out += "\n\n";
      out += render_blocks(cols->columns[i]);
    }
    return out;
  }
  // A block of another kind renders as nothing, though render_blocks still puts its separator
  // around it.
  return std::string();
}

}  // namespace

util::Zone agent_zone() { return util::current_zone(); }

std::string local_rfc3339(int64_t unix_seconds) {
  // Years 1 to 9999 cover every real calendar date and keep the text's
  // fixed four-digit form.
  constexpr int64_t kMin = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr int64_t kMax = 253402300799;  // 9999-12-31T23:59:59Z
  // A zone offset is less than a day, so the margin of 86400 seconds at both ends keeps the
  // shifted local year within 1 to 9999. Times outside give an empty string.
  if (unix_seconds < kMin + 86400 || unix_seconds > kMax - 86400) return std::string();
  date::sys_seconds t{std::chrono::seconds(unix_seconds)};
  int64_t offset = 0;
  // Without a zone the offset stays 0 and the text ends in "+00:00". The offset is looked up for t
  // itself, so daylight saving follows the given time, not today.
  if (util::Zone zone = agent_zone()) offset = zone->get_info(t).offset.count();
  auto local = t + std::chrono::seconds(offset);
  // Floor rounds down before 1970 too, so the time of day is never negative: with offset 0, -1
  // falls on 1969-12-31 at 23:59:59.
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd(day);
  date::hh_mm_ss<std::chrono::seconds> tod(local - day);
  int year = static_cast<int>(ymd.year());
  std::string out = std::to_string(year);
  out.insert(0, 4 - std::min<size_t>(4, out.size()), '0');
  out += "-" + two_digits(static_cast<unsigned>(ymd.month())) + "-" +
         two_digits(static_cast<unsigned>(ymd.day())) + "T" +
         two_digits(static_cast<unsigned>(tod.hours().count())) + ":" +
         two_digits(static_cast<unsigned>(tod.minutes().count())) + ":" +
         two_digits(static_cast<unsigned>(tod.seconds().count()));
  // The sign is split off before dividing, so -12600 gives "-03:30".
  int64_t a = offset < 0 ? -offset : offset;
  out += offset < 0 ? '-' : '+';
  out += two_digits(static_cast<unsigned>(a / 3600)) + ":" +
         two_digits(static_cast<unsigned>((a % 3600) / 60));
  return out;
}

Json recipient_json(const model::Recipient& r) {
  Json o = Json::object();
  o["address"] = r.address;
  o["name"] = r.name;
  return o;
}

Json message_summary(const store::Message& m, const FolderNames& folders,
                     const MailboxNames& mailboxes) {
  Json o = Json::object();
  o["categories"] = m.categories;
  // Set before the loop so that a message without cc still carries an empty list.
  o["cc"] = Json::array();
  for (const auto& r : m.cc) o["cc"].push_back(recipient_json(r));
  o["to"] = Json::array();
  for (const auto& r : m.to) o["to"].push_back(recipient_json(r));
  // Recipients past those kept, counted when the message was stored.
  if (m.more_recipients > 0) o["more_recipients"] = m.more_recipients;
  o["conversation_id"] = m.conversation_id;
  o["flag"] = flag_name(m.flag);
  auto f = folders.find(m.folder_id);
  // Null also results when folder_names couldn't read the store; folder_id still identifies the
  // folder.
  o["folder"] = f == folders.end() ? Json(nullptr) : Json(f->second);
  o["folder_id"] = m.folder_id;
  o["from"] = recipient_json({m.from_name, m.from_addr});
  o["has_attachments"] = m.has_attachments;
  o["id"] = m.id;
  o["importance"] = importance_name(m.importance);
  o["is_read"] = m.is_read;
  auto mb = mailboxes.find(m.mailbox_id);
  o["mailbox"] = mb == mailboxes.end() ? Json(nullptr) : Json(mb->second);
  o["mailbox_id"] = m.mailbox_id;
  o["preview"] = m.preview;
  o["received"] = local_rfc3339(m.received);
  o["subject"] = m.subject;
  return o;
}

// Applies marks from the inside out: code, bold, italic, link. Bold and italic "hi" becomes
// "***hi***" before a link goes around it.
std::string join_markdown_lines(const std::vector<ui::doc::Span>& spans) {
  std::string out;
  for (const auto& span : spans) {
    std::string text;
    for (char c : span.text) {
      if (c == '\n')
        text += "  \n";
      else
        text += c;
    }
    if (span.code) text = "`" + text + "`";
    // Blank text stays bare, since Markdown doesn't read marks around white space as emphasis.
    if (span.bold && !blank(text)) text = "**" + text + "**";
    if (span.italic && !blank(text)) text = "*" + text + "*";
    // Compares with the raw span.text, not the marked-up text, so an address that is its own text
    // isn't written twice, even when bold.
    if (span.link && *span.link != span.text && !blank(span.text))
      text = "[" + text + "](" + *span.link + ")";
    out += text;
  }
  return out;
}

std::string message_markdown(const std::vector<ui::doc::Block>& blocks) {
  return render_blocks(blocks);
}

// A failed mailbox list gives an empty map, and a failed folder list skips just that mailbox. The
// error goes no further: message_summary writes null for a name it can't find.
FolderNames folder_names(const store::Store& store) {
  FolderNames names;
  auto mailboxes = store::list_mailboxes(store);
  if (!mailboxes.ok()) return names;
  for (const auto& mb : *mailboxes) {
    auto folders = store::folders_of_mailbox(store, mb.id);
    if (!folders.ok()) continue;
    for (const auto& f : *folders) names[f.id] = f.name;
  }
  return names;
}

MailboxNames mailbox_names(const store::Store& store) {
  MailboxNames names;
  auto mailboxes = store::list_mailboxes(store);
  if (!mailboxes.ok()) return names;
  for (const auto& mb : *mailboxes) names[mb.id] = mb.display_name;
  return names;
}

Json message_page(const McpServer& server, const std::vector<store::Message>& rows, int64_t offset,
                  int64_t limit) {
  FolderNames folders = folder_names(server.store);
  MailboxNames mailboxes = mailbox_names(server.store);
  Json messages = Json::array();
  size_t start = static_cast<size_t>(std::max<int64_t>(0, offset));
  // Rows are indexed by offset, so they must start at the first match, not at the page. With
  // offset 20, limit 10 and 31 rows this takes rows 20 to 29, and has_more is true because 31 >
  // 30; with 30 rows it is false.
  for (size_t i = start; i < rows.size() && static_cast<int64_t>(i - start) < limit; ++i)
    messages.push_back(message_summary(rows[i], folders, mailboxes));
  int64_t count = static_cast<int64_t>(messages.size());
  Json page = Json::object();
  page["count"] = count;
  page["has_more"] = static_cast<int64_t>(rows.size()) > offset + count;
  page["messages"] = std::move(messages);
  page["offset"] = offset;
  return page;
}

// One bad address fails the whole text, and the recipients read before it are dropped. Empty
// pieces are skipped, so empty text gives an empty list.
Result<std::vector<model::Recipient>> parse_recipients(std::string_view text) {
  std::vector<model::Recipient> out;
  size_t start = 0;
  // After the last piece start is size + 1, which ends the loop. After a trailing separator it
  // equals size, where substr is still valid and gives an empty piece.
  while (start <= text.size()) {
    size_t end = text.find_first_of(";,", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = util::trim_white_space(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    model::Recipient r;
    size_t lt = piece.find('<');
    // Looks for ">" only after "<". A piece lacking either is taken whole as the address, so "Ann
    // <a@x" is refused below for its blank.
    size_t gt = lt == std::string_view::npos ? lt : piece.find('>', lt + 1);
    if (gt != std::string_view::npos) {
      std::string_view name = util::trim_white_space(piece.substr(0, lt));
      while (!name.empty() && name.front() == '"') name.remove_prefix(1);
      while (!name.empty() && name.back() == '"') name.remove_suffix(1);
      r.name = std::string(name);
      r.address = std::string(util::trim_white_space(piece.substr(lt + 1, gt - lt - 1)));
    } else {
      r.address = std::string(piece);
    }
    bool has_blank = false;
    for (char c : r.address)
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') has_blank = true;
    if (r.address.find('@') == std::string::npos || has_blank)
      return Error("\"" + excerpt(piece) + "\" isn't a valid email address");
    out.push_back(std::move(r));
  }
  return out;
}

// Uses "; " because parse_recipients splits there; a recipient without a name is written as the
// bare address.
std::string join_recipients(const std::vector<model::Recipient>& recipients) {
  std::string out;
  for (const auto& r : recipients) {
    if (!out.empty()) out += "; ";
    out += r.name.empty() ? r.address : r.name + " <" + r.address + ">";
  }
  return out;
}

}  // namespace mcp
