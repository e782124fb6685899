// Filling a signature template. Values are inserted escaped, and a field
// without a value first becomes the marker U+0001, so that the clean-up can
// find the lines it emptied; no marker survives.
#include <algorithm>

#include "markdown/markdown.hpp"
#include "signatures/signatures.hpp"
#include "util/unicode.hpp"

namespace signatures {

namespace {

constexpr char kEmptyField = '\x01';
constexpr std::string_view kEmptyFieldText{"\x01", 1};

// Every occurrence of form in text, scanning from the start without overlap,
// replaced by value in one pass (the inserted values are not searched again).
// Where full lower-casing keeps the template's byte length, the form is also
// found in other letter case; otherwise only as spelled.
std::string replace_form(const std::string& text, std::string_view form, std::string_view value) {
  const std::string lower_form = util::ascii_lower(form);
  const std::string lower_text = util::to_lower(text);
  const bool any_case =
      lower_text.size() == text.size() && lower_text.find(lower_form) != std::string::npos;
  const std::string& haystack = any_case ? lower_text : text;
  const std::string_view needle = any_case ? std::string_view(lower_form) : form;
  std::string out;
  size_t from = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at)) {
    // Same total length does not promise the same place for every
    // character; only bytes that really spell the form are replaced.
    if (any_case && !util::ascii_iequals(std::string_view(text).substr(at, form.size()), form)) {
      ++at;
      continue;
    }
    out.append(text, from, at - from);
    out.append(value);
    at += needle.size();
    from = at;
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string field_value(const Profile& values, std::string_view key) {
  auto it = values.find(key);
  if (it == values.end()) return std::string(kEmptyFieldText);
  const std::string_view trimmed = util::trim_white_space(it->second);
  if (trimmed.empty()) return std::string(kEmptyFieldText);
  return escape_html(trimmed);
}

// The element's text without its tags, with &nbsp; as a space.
std::string inner_text(std::string_view element) {
  std::string text;
  bool in_tag = false;
  for (char c : element) {
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag)
      text += c;
  }
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 6, "&nbsp;") == 0) {
      out += ' ';
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A label short enough to go with its emptied field: at most 8 bytes, all
// letters.
bool removable(std::string_view left) {
  if (left.empty()) return true;
  if (left.size() > 8) return false;
  for (size_t pos = 0; pos < left.size();)
    if (!util::is_alphabetic(util::next_code_point(left, pos))) return false;
  return true;
}

bool opening_ends_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return c == '\t' || c == '\n' || c == ' ' || c == '>';
}

// Removes one element of this name that holds a marker and little else;
// false when there is none left.
bool remove_one_emptied(std::string& text, std::string_view name) {
  const std::string lower = util::ascii_lower(text);
  const std::string open = "<" + std::string(name);
  const std::string close = "</" + std::string(name) + ">";
  for (size_t marker = lower.find(kEmptyField); marker != std::string::npos;
       marker = lower.find(kEmptyField, marker + 1)) {
    const size_t start = lower.rfind(open, marker);
    if (start == std::string::npos || !opening_ends_at(lower, start + open.size())) continue;
    const size_t end = lower.find(close, marker + 1);
    if (end == std::string::npos) continue;
    const size_t stop = end + close.size();
    if (!removable(
            strip_separators(inner_text(std::string_view(text).substr(start, stop - start)))))
      continue;
    text.erase(start, stop - start);
    return true;
  }
  return false;
}

}  // namespace

std::string escape_html(std::string_view text) { return markdown::escape_html(text); }

std::string lines_to_html(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    out += "<p style=\"margin:0\">" + escape_html(line) + "</p>";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string strip_separators(std::string_view text) {
  static constexpr std::u32string_view kSeparators = U"|\u00B7\u2022-\u2013\u2014:,/";
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = util::next_code_point(text, pos);
    if (c == U'\x01' || util::is_white_space(c) || kSeparators.find(c) != std::u32string_view::npos)
      continue;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string fill_template(std::string_view html, const Profile& profile,
                          const std::optional<store::Mailbox>& mailbox) {
  Profile values = profile;
  if (mailbox) {
    values["mailboxName"] = mailbox->display_name;
    values["mailboxAddress"] = mailbox->address;
  }
  std::string text(html);
  for (const auto& field : SIGNATURE_FIELDS) {
    const std::string value = field_value(values, field.key);
    text = replace_form(text, "{{" + std::string(field.key) + "}}", value);
    text = replace_form(text, "%%" + std::string(field.alias) + "%%", value);
  }
  if (text.find(kEmptyField) == std::string::npos) return text;
  // Lists and paragraphs first, so that a div holding nothing but an emptied
  // table row goes whole before its row is looked at.
  for (std::string_view name : {"li", "p", "div", "tr"})
    while (remove_one_emptied(text, name)) {
    }
  text.erase(std::remove(text.begin(), text.end(), kEmptyField), text.end());
  return text;
}

}  // namespace signatures
