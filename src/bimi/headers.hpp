// Whether a message passed DMARC for its sender's domain, read from the
// verdicts the receiving servers wrote into its headers; nothing here checks
// SPF, DKIM or DMARC itself. Pure functions: missing or malformed headers
// give false, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bimi {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A header block as (name, value) pairs in order: lines end at LF (a CR
// before it dropped), the block at the first empty line, a line starting
// with a space or tab continues the previous value after one space, a line
// without a colon is skipped. Names keep their case; values are trimmed.
HeaderList parse_header_block(std::string_view text);

// Three kinds of evidence, in order: a direct "dmarc=pass" in the topmost
// Authentication-Results, Microsoft's "compauth=pass reason=130" beside a
// DMARC result for the domain there, and an ARC chain whose newest set was
// added by the server that wrote that header.
bool dmarc_passed(const HeaderList& headers, std::string_view from_domain);

// The result word of "method=word"; nothing unless the trimmed piece starts
// with the method and "=" at once.
std::optional<std::string> method_result(std::string_view piece, std::string_view method);
// The DMARC result of one piece when it is about the domain (the first
// "header.from=" token decides; without one, only when not required).
std::optional<std::string> dmarc_result(std::string_view piece, std::string_view domain,
                                        bool require_header_from);
// The trimmed value of the first "tag=" piece of a ";" list.
std::optional<std::string> tag_value(std::string_view text, std::string_view tag);
// The instance of an ARC header ("i=N" as its first piece).
std::optional<uint32_t> arc_instance(std::string_view value);
// Some piece of an ARC record says "arc=pass".
bool arc_reports_pass(std::string_view record);
// An earlier hop sealed by `signer` recorded a DMARC pass naming the domain.
bool earlier_hop_passed(const std::vector<std::string>& seals, const std::vector<std::string>& aars,
                        uint32_t top, std::string_view signer, std::string_view domain);

}  // namespace bimi
