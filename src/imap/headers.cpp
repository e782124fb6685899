#include "imap/headers.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <cstdio>

#include "imap/ids.hpp"
#include "model/html_text.hpp"
#include "unsub/unsub.hpp"
#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace imap {

FlagSummary flags_summary(const std::vector<std::string>& flags) {
  FlagSummary s;
  bool flagged = false;
  bool completed = false;
  for (const auto& f : flags) {
    if (util::ascii_iequals(f, "\\Seen")) {
      s.is_read = true;
    } else if (util::ascii_iequals(f, "\\Draft")) {
      s.is_draft = true;
    } else if (util::ascii_iequals(f, "\\Flagged")) {
      flagged = true;
    } else if (util::ascii_iequals(f, "$Completed")) {
      completed = true;
    } else if (!f.empty() && f[0] != '\\') {
      if (auto tag = keyword_to_tag(f)) s.categories.push_back(*tag);
    }
  }
  s.flag = flagged     ? model::FlagStatus::Flagged
           : completed ? model::FlagStatus::Complete
                       : model::FlagStatus::None;
  return s;
}

std::optional<int64_t> parse_internal_date(std::string_view text) {
  static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string t(util::trim_white_space(text));
  int day = 0, year = 0, hh = 0, mm = 0, ss = 0, consumed = 0;
  char mon[4] = {0};
  char sign = 0;
  int zone = 0;
  if (std::sscanf(t.c_str(), "%d-%3c-%d %d:%d:%d %c%4d%n", &day, mon, &year, &hh, &mm, &ss, &sign,
                  &zone, &consumed) != 8 ||
      static_cast<size_t>(consumed) != t.size() || (sign != '+' && sign != '-'))
    return std::nullopt;
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (util::ascii_iequals(std::string_view(mon, 3), months[i])) month = i + 1;
  if (!month || day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60 || zone % 100 > 59)
    return std::nullopt;
  auto ymd = date::year(year) / date::month(static_cast<unsigned>(month)) /
             date::day(static_cast<unsigned>(day));
  if (!ymd.ok()) return std::nullopt;
  int64_t days = date::sys_days(ymd).time_since_epoch().count();
  int64_t offset = (zone / 100) * 3600 + (zone % 100) * 60;
  return days * 86400 + hh * 3600 + mm * 60 + ss - (sign == '+' ? offset : -offset);
}

namespace {

std::string valid_or_empty(const std::optional<std::string>& v) {
  return v && util::is_valid_utf8(*v) ? *v : std::string();
}

model::Importance importance_of(const HeaderFields& f) {
  std::string imp = util::ascii_lower(util::trim_white_space(valid_or_empty(f.importance)));
  std::string_view x = util::trim_white_space(valid_or_empty(f.x_priority));
  char first = x.empty() ? '\0' : x[0];
  if (imp.rfind("high", 0) == 0 || first == '1' || first == '2') return model::Importance::High;
  if (imp.rfind("low", 0) == 0 || first == '4' || first == '5') return model::Importance::Low;
  return model::Importance::Normal;
}

}  // namespace

store::Message message_from_header(const HeaderItem& item, int64_t mailbox_id, uint32_t uidvalidity,
                                   const std::string& folder_name, const store::Folder& folder,
                                   const FlagSummary& summary, bool keyword_permission,
                                   const std::vector<std::string>& tags, int64_t now) {
  store::Message row;
  row.id = message_id(mailbox_id, uidvalidity, item.uid, folder_name);
  row.mailbox_id = mailbox_id;
  row.folder_id = folder.id;
  row.conversation_id = row.id;
  row.is_read = summary.is_read;
  row.is_draft = summary.is_draft;
  row.flag = summary.flag;
  row.categories = keyword_permission ? summary.categories : tags;

  HeaderFields fields = read_header_fields(item.header);
  row.subject = std::move(fields.subject);
  if (!fields.from.empty()) {
    row.from_name = std::move(fields.from.front().name);
    row.from_addr = std::move(fields.from.front().address);
  }
  row.to = std::move(fields.to);
  row.cc = std::move(fields.cc);
  row.importance = importance_of(fields);
  if (fields.thread_root) row.conversation_id = conversation_id(mailbox_id, *fields.thread_root);
  row.has_attachments = fields.multipart_mixed;
  // Kept so the reading pane knows list mail before its body is fetched.
  const unsub::UnsubscribeInfo offer = unsub::parse_list_unsubscribe(
      valid_or_empty(fields.list_unsubscribe), valid_or_empty(fields.list_unsubscribe_post));
  row.list_unsubscribe = offer.one_click_url || offer.mailto || offer.web_url;
  row.one_click_unsubscribe = offer.one_click_url.has_value();
  // The server's arrival time, else the Date header, else now.
  row.received = now;
  if (auto arrived = item.internal_date ? parse_internal_date(*item.internal_date) : std::nullopt)
    row.received = *arrived;
  else if (fields.date)
    row.received = *fields.date;
  return row;
}

model::Attachment attachment_of_part(const ParsedMessage& message, size_t index) {
  model::Attachment a;
  auto h = message.part_headers(index);
  a.content_type = shown_content_type(h);
  // A text part that isn't the body is never shown inside it, so it is listed
  // whatever its disposition says.
  bool text_leaf = a.content_type.rfind("text/", 0) == 0;
  bool marked_inline = !text_leaf && h.disposition && util::ascii_iequals(*h.disposition, "inline");
  bool marked_attachment = h.disposition && util::ascii_iequals(*h.disposition, "attachment");
  a.content_id = h.content_id ? strip_angles(*h.content_id) : std::string();
  a.id = fmt::format("part:{}", index);
  if (h.filename)
    a.name = *h.filename;
  else if (h.name)
    a.name = *h.name;
  else if (a.content_type.rfind("message/", 0) == 0)
    a.name = "Attached message.eml";
  else
    a.name = "attachment";
  a.size = static_cast<int64_t>(message.part_bytes(index).size());
  if (marked_inline)
    a.inline_ = true;
  else if (marked_attachment)
    a.inline_ = false;
  else
    a.inline_ = !a.content_id.empty() && a.content_type.rfind("image/", 0) == 0;
  return a;
}

store::MessageBody ParsedBody::body() const {
  return store::MessageBody{message_id,  is_html, content,        text,
                            attachments, preview, has_attachments};
}

std::optional<ParsedBody> parse_fetched_message(const std::string& message_id,
                                                std::string_view raw) {
  auto parsed = ParsedMessage::parse(raw);
  if (!parsed) return std::nullopt;
  ParsedBody b;
  b.message_id = message_id;
  if (auto html = parsed->html_body()) {
    b.is_html = true;
    b.content = parsed->part_text(*html);
    b.text = model::html_to_text(b.content);
  } else {
    if (auto text = parsed->text_body()) b.content = parsed->part_text(*text);
    b.text = b.content;
  }
  for (size_t index : parsed->attachment_parts()) {
    if (index >= parsed->part_count()) continue;
    b.attachments.push_back(attachment_of_part(*parsed, index));
    if (!b.attachments.back().inline_) b.has_attachments = true;
  }
  b.preview = preview_text(b.content, b.is_html);
  return b;
}

std::vector<std::optional<ParsedBody>> parse_fetched_messages(const std::vector<FetchedRaw>& raws,
                                                              unsigned threads) {
  std::vector<std::optional<ParsedBody>> parsed(raws.size());
  util::parallel_for(raws.size(), threads, [&](size_t i) {
    parsed[i] = parse_fetched_message(raws[i].message_id, raws[i].raw);
  });
  return parsed;
}

BackgroundParse::BackgroundParse(std::vector<FetchedRaw> raws) {
  if (raws.empty()) return;
  parse_.emplace("body parse", [raws = std::move(raws)] { return parse_fetched_messages(raws); });
}

std::vector<std::optional<ParsedBody>> BackgroundParse::get() {
  return parse_ ? parse_->get() : std::vector<std::optional<ParsedBody>>{};
}

namespace {

bool starts_with_ci(std::string_view text, size_t at, std::string_view prefix) {
  return text.size() - at >= prefix.size() &&
         util::ascii_iequals(text.substr(at, prefix.size()), prefix);
}

size_t find_ci(std::string_view text, size_t from, std::string_view needle) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i)
    if (starts_with_ci(text, i, needle)) return i;
  return std::string_view::npos;
}

std::string strip_markup(std::string_view html) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      size_t next = html.find('<', i);
      if (next == std::string_view::npos) next = html.size();
      out.append(html.substr(i, next - i));
      i = next;
      continue;
    }
    bool dropped = false;
    for (std::string_view name : {"style", "script", "head"}) {
      if (!starts_with_ci(html, i + 1, name)) continue;
      size_t close = find_ci(html, i, fmt::format("</{}", name));
      if (close == std::string_view::npos) return out;
      i = close;  // the closing tag itself goes as any other tag
      dropped = true;
      break;
    }
    if (dropped) continue;
    size_t end = html.find('>', i);
    if (end == std::string_view::npos) return out;
    out += ' ';
    i = end + 1;
  }
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string preview_text(std::string_view content, bool is_html) {
  std::string source;
  if (is_html) {
    source = strip_markup(content);
    replace_all(source, "&nbsp;", " ");
    replace_all(source, "&lt;", "<");
    replace_all(source, "&gt;", ">");
    replace_all(source, "&quot;", "\"");
    replace_all(source, "&#39;", "'");
    replace_all(source, "&amp;", "&");
  } else {
    source = std::string(content);
  }
  std::string out;
  size_t count = 0;
  bool pending_space = false;
  size_t pos = 0;
  while (pos < source.size() && count < 220) {
    size_t start = pos;
    char32_t c = util::next_code_point(source, pos);
    if (util::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out += ' ';
      pending_space = false;
      if (++count == 220) break;
    }
    out.append(source, start, pos - start);
    ++count;
  }
  return out;
}

}  // namespace imap
