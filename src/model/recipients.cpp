/*
 * Turns the text of a recipient field into Recipient records and back. Parsing is all or nothing:
 * the first bad piece returns an error, and the recipients gathered before it are dropped. Pieces
 * are cut at separators with no regard for quotes, so recipient_field_text tests a name before
 * writing it.
 */
#include "model/recipients.hpp"

#include "util/unicode.hpp"

namespace model {

namespace {

bool has_control(std::string_view text) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
  // count as below 0x20.
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace

util::Result<std::vector<Recipient>> parse_recipients(std::string_view text) {
  std::vector<Recipient> out;
  size_t start = 0;
  // For "a@x;" start reaches 4, the size, which gives one last empty piece; the next start, 5,
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of(";,", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = util::trim_white_space(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    Recipient r;
    const size_t open = piece.find('<');
    const size_t close = piece.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      std::string_view name = util::trim_white_space(piece.substr(0, open));
      while (!name.empty() && name.front() == '"') name.remove_prefix(1);
      while (!name.empty() && name.back() == '"') name.remove_suffix(1);
      r.name = std::string(name);
      r.address = std::string(util::trim_white_space(piece.substr(open + 1, close - open - 1)));
    } else {
      r.address = std::string(piece);
    }
    // A control character in the name or the address could carry a line
    // break into an SMTP envelope or a header.
    if (r.address.find('@') == std::string::npos || r.address.find(' ') != std::string::npos ||
        has_control(r.address) || has_control(r.name))
      return util::Error("\"" + std::string(piece) + "\" isn't a valid email address");
    out.push_back(std::move(r));
  }
  return out;
}

std::string join_recipient(const Recipient& recipient) {
  return recipient.name.empty() ? recipient.address
                                : recipient.name + " <" + recipient.address + ">";
}

std::string recipient_field_text(const Recipient& recipient) {
  // A name such as "Lee, Ann" would be split at its comma, so the address is written alone.
  const bool readable = recipient.name.find_first_of(";,<") == std::string::npos &&
                        !has_control(recipient.name) &&
                        !util::trim_white_space(recipient.name).empty();
  return readable ? recipient.name + " <" + recipient.address + ">" : recipient.address;
}

std::string join_recipients(const std::vector<Recipient>& recipients) {
  std::string out;
  for (const auto& r : recipients) {
    if (!out.empty()) out += "; ";
    out += join_recipient(r);
  }
  return out;
}

}  // namespace model
