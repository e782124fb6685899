// Recipient fields as people type them: "Ann <ann@x.org>; bob@y.org".
// Every recipient field of the composer reads and writes this form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/message.hpp"
#include "util/result.hpp"

namespace model {

// Splits at every ";" and ","; empty pieces are skipped. A piece with a "<"
// and a later ">" is a name (quotes trimmed) and the address between the
// first "<" and the last ">"; any other piece is a bare address. The first
// address without "@" or holding a space, or a name or address holding a
// control character (CR, LF, NUL, any other C0 or DEL), fails with
// "\"{}\" isn't a valid email address" naming the trimmed piece.
util::Result<std::vector<Recipient>> parse_recipients(std::string_view text);

// "Name <address>" or the bare address, joined with "; ".
std::string join_recipients(const std::vector<Recipient>& recipients);
std::string join_recipient(const Recipient& recipient);
// What a recipient field is given for one person: "Name <address>", or the
// bare address where parse_recipients couldn't read the name back (one
// holding ";", "," or "<", or a control character).
std::string recipient_field_text(const Recipient& recipient);

}  // namespace model
