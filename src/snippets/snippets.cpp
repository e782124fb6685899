/*
 * Gathers snippets from the stored settings and the team folder, recognises a shortcut typed in a
 * message body and fills placeholders in a text. The two sources meet in one list with the user's
 * own snippets first, and match_shortcut takes the first hit in the list it is given, so an own
 * snippet wins over a team one with the same shortcut. Shortcuts from team files pass through
 * normalize_shortcut while the headers are read, which gives them the form the matcher compares
 * with. No state is kept between calls: the settings and the folder are read again each time.
 */
#include "snippets/snippets.hpp"

#include <chrono>
#include <system_error>

#include "model/order.hpp"
#include "settings/lists.hpp"
#include "store/settings_table.hpp"
#include "util/files.hpp"
#include "util/unicode.hpp"

namespace snippets {

namespace {

std::string trimmed(std::string_view text) { return std::string(util::trim_white_space(text)); }

// Builds the result in one pass from left to right, so text just inserted is not searched again
// within the same call. The searched text must not be empty: an empty one matches without moving
// start forward, and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

bool team_extension(const std::string& extension) {
  // path::extension() keeps the dot.
  return util::is_valid_utf8(extension) &&
         (util::ascii_iequals(extension, ".md") || util::ascii_iequals(extension, ".txt"));
}

// Reads the header lines at the start of text into s; returns where the body
// starts, or none when the headers run to the end.
std::optional<size_t> read_headers(std::string_view text, Snippet& s, bool& any) {
  size_t line_start = 0;
  for (;;) {
    const size_t feed = text.find('\n', line_start);
    const std::string_view line = text.substr(
        line_start, feed == std::string_view::npos ? std::string_view::npos : feed - line_start);
    const size_t colon = line.find(':');
    // A line without a colon, a blank one included, ends the headers. Its own start is returned,
    // so a line of ordinary text stays whole as the beginning of the body.
    if (colon == std::string_view::npos) return line_start;
    const std::string key = util::ascii_lower(util::trim_white_space(line.substr(0, colon)));
    std::string value = trimmed(line.substr(colon + 1));
    // Keys match in any ASCII case, and a repeated key overwrites the earlier value. An unknown
    // key ends the headers, so a body that opens with "Note: call first" keeps that line.
    if (key == "cc")
      s.cc = std::move(value);
    else if (key == "bcc")
      s.bcc = std::move(value);
    else if (key == "subject")
      s.subject = std::move(value);
    else if (key == "shortcut")
      s.shortcut = normalize_shortcut(value);
    else
      return line_start;
    any = true;
    // After the last header there may be no line feed, or one with nothing behind it; both mean
    // that there is no body.
    if (feed == std::string_view::npos || feed + 1 == text.size()) return std::nullopt;
    line_start = feed + 1;
  }
}

}  // namespace

std::vector<Snippet> load_snippets(const store::Store& store) {
  store::StoreSettings table(store);
  return settings::load_snippets(table).value_or({});
}

void save_snippets(const store::Store& store, const std::vector<Snippet>& list) {
  store::StoreSettings table(store);
  (void)settings::save_snippets(table, list);
}

std::vector<Snippet> all_snippets(const store::Store& store) {
  std::vector<Snippet> list = load_snippets(store);
  const auto folder = store::get_setting(store, kTeamDirKey);
  if (folder && !util::trim_white_space(*folder).empty()) {
    for (auto& s : load_team_snippets(*folder)) list.push_back(std::move(s));
  }
  return list;
}

std::vector<Snippet> load_team_snippets(const std::filesystem::path& folder) {
  std::vector<Snippet> list;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return list;
  // A listing that fails midway ends the loop and keeps the snippets gathered so far. A single
  // file that can't be used is skipped without ending it.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    std::error_code type_ec;
    // Only regular files: reading a FIFO or a device would wait for ever.
    if (!entry.is_regular_file(type_ec) || type_ec) continue;
    if (!team_extension(entry.path().extension().string())) continue;
    if (auto s = parse_team_snippet_file(entry.path())) list.push_back(std::move(*s));
  }
  // Directory order is unspecified, so the sort also settles which of two team snippets with the
  // same shortcut comes first and is matched.
  model::sort_by_member_nocase(list, &Snippet::name);
  return list;
}

std::optional<Snippet> parse_team_snippet_file(const std::filesystem::path& path) {
  auto bytes = util::read_regular_file(path);
  if (!bytes.ok() || !util::is_valid_utf8(*bytes)) return std::nullopt;
  // A file called just ".md" has no extension to the filesystem library: the whole of it is the
  // stem.
  if (!path.has_extension()) return std::nullopt;
  const std::string name = path.stem().string();
  if (!util::is_valid_utf8(name)) return std::nullopt;

  Snippet s;
  // The id is made from the file name, so "thanks.md" gives "team:thanks" on every read, and
  // renaming the file changes it.
  s.id = "team:" + name;
  s.name = name;
  s.from_team = true;

  std::string_view rest = *bytes;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    rest.remove_prefix(kByteOrderMark.size());
  std::string text(rest);
  // This has to come before the headers are read: the blank lines ahead of the body are skipped by
  // looking for '\n' alone, and a leftover '\r' would become the body's first character.
  replace_all(text, "\r\n", "\n");

  bool any = false;
  const std::optional<size_t> body_start = read_headers(text, s, any);
  // Without headers the whole text is the body, leading blank lines included. With them those
  // lines are dropped: in "subject: Hi\n\nHello" the headers end at offset 12, the blank line, and
  // the body starts at 13.
  if (!any) {
    s.body = std::move(text);
  } else if (body_start) {
    const size_t first = text.find_first_not_of('\n', *body_start);
    if (first != std::string::npos) s.body = text.substr(first);
  }
  return s;
}

std::string normalize_shortcut(std::string_view typed) {
  std::string_view text = util::trim_white_space(typed);
  while (!text.empty() && text.front() == ';') text.remove_prefix(1);
  std::string kept;
  // Walks by code point, not by byte, so a letter of several bytes is kept or dropped whole. Inner
  // spaces go too: ";;Out of Office" becomes "outofoffice", which can be typed as one word. The
  // result may be empty, and match_shortcut can't match that.
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = util::next_code_point(text, pos);
    if (util::is_alphabetic(c) || util::is_numeric(c) || c == U'-' || c == U'_')
      kept.append(text.substr(start, pos - start));
  }
  return util::to_lower(kept);
}

std::string first_name_of(std::string_view name) {
  // A comma means the family name comes first, so the search moves on to what follows it: "Lee,
  // Ann Marie" gives "Ann". With nothing but white space after the comma the name is left as it
  // was.
  if (const size_t comma = name.find(','); comma != std::string_view::npos) {
    const std::string_view after = name.substr(comma + 1);
    if (!util::trim_white_space(after).empty()) name = after;
  }
  const std::string_view text = util::trim_white_space(name);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    // The decoder moves the offset it is given, so it works on a copy; pos stays at the end of the
    // word when white space follows.
    if (util::is_white_space(util::next_code_point(text, next))) break;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

std::string fill_placeholders_at(std::string_view text, const SnippetContext& context, int64_t now,
                                 util::Zone zone) {
  const std::pair<std::string_view, std::string> fill_ins[] = {
      {"{first_name}", first_name_of(context.recipient_name)},
      {"{name}", trimmed(context.recipient_name)},
      {"{my_first_name}", first_name_of(context.my_name)},
      {"{my_name}", trimmed(context.my_name)},
      {"{subject}", trimmed(context.subject)},
      {"{today}", util::long_day_text(util::local_day_of(zone, now))},
  };
  std::string out(text);
  // Each pass works on the text the passes before it left, so the array's order matters. The
  // braces are part of what is searched, which keeps "{name}" from matching inside "{first_name}"
  // or "{my_name}".
  for (const auto& [fill_in, value] : fill_ins)
    if (!value.empty()) replace_all(out, fill_in, value);
  return out;
}

std::string fill_placeholders(std::string_view text, const SnippetContext& context) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return fill_placeholders_at(text, context, now, util::local_zone());
}

std::optional<ShortcutMatch> match_shortcut(std::string_view body, size_t cursor,
                                            const std::vector<Snippet>& list) {
  // The cursor counts characters while the text is indexed in bytes, so it is converted before the
  // cut.
  const std::string_view before = body.substr(0, util::byte_offset_of_char(body, cursor));
  if (before.empty() || list.empty()) return std::nullopt;
  // The white-space character just typed, and the word before it.
  std::vector<size_t> starts;  // byte offsets of the characters of before
  // The index in starts is a character position and the value its byte offset, which lets the word
  // be cut in bytes and reported in characters. For "Hi ;ty " with the cursor at 7, the last
  // character is the space at 6, the walk back stops at 3, and position is 3.
  for (size_t pos = 0; pos < before.size();) {
    starts.push_back(pos);
    util::next_code_point(before, pos);
  }
  size_t last_pos = starts.back();
  if (!util::is_white_space(util::next_code_point(before, last_pos))) return std::nullopt;
  size_t word = starts.size() - 1;
  while (word > 0) {
    size_t probe = starts[word - 1];
    if (util::is_white_space(util::next_code_point(before, probe))) break;
    --word;
  }
  const std::string_view typed = before.substr(starts[word], starts.back() - starts[word]);
  // A lone ";" is no shortcut, so at least one byte must follow it.
  if (typed.size() < 2 || typed.front() != ';') return std::nullopt;
  const std::string_view shortcut = typed.substr(1);
  for (const auto& s : list) {
    if (s.shortcut.size() == shortcut.size() && util::ascii_iequals(s.shortcut, shortcut))
      return ShortcutMatch{word, s};
  }
  return std::nullopt;
}

}  // namespace snippets
