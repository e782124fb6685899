/*
 * Splits a header block into pairs and searches the servers' recorded verdicts for a DMARC pass of
 * one domain. dmarc_passed leads: it takes the topmost Authentication-Results, tries the direct
 * result, then compauth, and last the ARC headers, where earlier_hop_passed looks through the
 * older sets. The small parsers compare letters exactly, so dmarc_passed lowers the header values
 * and the domain before calling them.
 */
#include "bimi/headers.hpp"

#include "bimi/text.hpp"
#include "util/unicode.hpp"

namespace bimi {

namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view strip_address_marks(std::string_view v) {
  auto mark = [](char c) { return c == '"' || c == ',' || c == ';' || c == '<' || c == '>'; };
  while (!v.empty() && mark(v.front())) v.remove_prefix(1);
  while (!v.empty() && mark(v.back())) v.remove_suffix(1);
  return v;
}

// Values are lowered for the exact comparisons that follow; their order stays that of the message,
// topmost first.
std::vector<std::string> lowered_values(const HeaderList& headers, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers)
    if (util::ascii_iequals(n, name)) out.push_back(util::ascii_lower(v));
  return out;
}

// The first value whose instance is i.
const std::string* with_instance(const std::vector<std::string>& values, uint32_t i) {
  for (const auto& v : values)
    if (arc_instance(v) == i) return &v;
  return nullptr;
}

}  // namespace

HeaderList parse_header_block(std::string_view text) {
  HeaderList pairs;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    std::string_view line = text.substr(i, end == std::string_view::npos ? end : end - i);
    i = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      // A continuation line before the first header has nothing to extend.
      if (pairs.empty()) continue;
      pairs.back().second += " ";
      pairs.back().second += trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    pairs.emplace_back(std::string(trim(line.substr(0, colon))),
                       std::string(trim(line.substr(colon + 1))));
  }
  return pairs;
}

std::optional<std::string> method_result(std::string_view piece, std::string_view method) {
  piece = trim(piece);
  // The piece must be longer than the method, or the index of "=" would be out of range. The word
  // ends at the first character that isn't a letter or digit: "dmarc=pass (p=reject)" gives
  // "pass".
  if (piece.size() <= method.size() || piece.substr(0, method.size()) != method ||
      piece[method.size()] != '=')
    return std::nullopt;
  std::string_view rest = piece.substr(method.size() + 1);
  size_t n = 0;
  while (n < rest.size() && is_alnum(rest[n])) ++n;
  return std::string(rest.substr(0, n));
}

std::optional<std::string> dmarc_result(std::string_view piece, std::string_view domain,
                                        bool require_header_from) {
  auto r = method_result(piece, "dmarc");
  if (!r) return std::nullopt;
  constexpr std::string_view kFrom = "header.from=";
  for (std::string_view token : tokens(piece)) {
    if (token.size() < kFrom.size() || token.substr(0, kFrom.size()) != kFrom) continue;
    std::string_view value = strip_address_marks(token.substr(kFrom.size()));
    size_t at = value.rfind('@');
    std::string_view d = at == std::string_view::npos ? value : value.substr(at + 1);
    // The match is exact, on what follows the last "@": header.from=mail.example.com says nothing
    // about example.com.
    if (d == domain) return r;
    return std::nullopt;
  }
  if (require_header_from) return std::nullopt;
  return r;
}

std::optional<std::string> tag_value(std::string_view text, std::string_view tag) {
  for (std::string_view piece : split(text, ';')) {
    std::string_view p = trim(piece);
    if (p.substr(0, tag.size()) != tag) continue;
    std::string_view rest = trim(p.substr(tag.size()));
    // Rejects a longer name that merely begins with the tag: when looking for "d", the piece
    // "domain=x" leaves "omain=x". Spaces before the "=" are allowed.
    if (rest.empty() || rest[0] != '=') continue;
    return std::string(trim(rest.substr(1)));
  }
  return std::nullopt;
}

std::optional<uint32_t> arc_instance(std::string_view value) {
  std::string_view first = trim(split(value, ';').front());
  if (first.substr(0, 2) != "i=") return std::nullopt;
  return read_u32(trim(first.substr(2)));
}

bool arc_reports_pass(std::string_view record) {
  for (std::string_view piece : split(record, ';'))
    if (method_result(piece, "arc") == "pass") return true;
  return false;
}

bool earlier_hop_passed(const std::vector<std::string>& seals, const std::vector<std::string>& aars,
                        uint32_t top, std::string_view signer, std::string_view domain) {
  for (uint32_t i = 1; i < top; ++i) {
    const std::string* seal = with_instance(seals, i);
    // The older set counts only when its seal names the same signer as the newest one.
    if (seal == nullptr || tag_value(*seal, "d") != signer) continue;
    const std::string* aar = with_instance(aars, i);
    if (aar == nullptr) continue;
    auto pieces = split(*aar, ';');
    // The first two pieces are the instance and the server's name, so results begin at index 2, as
    // in "i=1; mx.example.net; dmarc=pass header.from=example.com". Here header.from is required.
    for (size_t k = 2; k < pieces.size(); ++k)
      if (dmarc_result(pieces[k], domain, true) == "pass") return true;
  }
  return false;
}

bool dmarc_passed(const HeaderList& headers, std::string_view from_domain) {
  const std::string* found = nullptr;
  for (const auto& [n, v] : headers)
    if (util::ascii_iequals(n, "Authentication-Results")) {
      // Servers add their header above the existing ones, so the topmost is the latest; lower ones
      // may come from earlier hops or from the sender and are ignored.
      found = &v;
      break;
    }
  if (found == nullptr) return false;
  // pieces and service are views into this string, so it has to outlive them.
  const std::string a = util::ascii_lower(*found);
  const std::string domain = util::ascii_lower(from_domain);
  const auto pieces = split(a, ';');

  bool any_result = false;
  for (std::string_view p : pieces) {
    auto r = dmarc_result(p, domain, false);
    if (r == "pass") return true;
    // Remembers that some DMARC result applied to the domain, even a failed one. The compauth
    // verdict names no domain itself and counts only beside such a result.
    any_result = any_result || r.has_value();
  }
  if (any_result)
    for (std::string_view p : pieces) {
      if (method_result(p, "compauth") != "pass") continue;
      for (std::string_view t : tokens(p))
        if (t == "reason=130") return true;
    }

  const std::string_view service = trim(pieces.front());
  const auto seals = lowered_values(headers, "ARC-Seal");
  const auto aars = lowered_values(headers, "ARC-Authentication-Results");
  if (aars.empty()) return false;
  // The topmost ARC result set must also have the highest instance; otherwise the header order
  // doesn't match the order of the hops. It must be at least 2, since the proof is taken from an
  // older set.
  const auto top = arc_instance(aars.front());
  if (!top) return false;
  for (const auto& v : aars)
    if (auto i = arc_instance(v); i && *i > *top) return false;
  if (*top < 2) return false;
  const size_t semi = aars.front().find(';');
  const std::string_view record = semi == std::string::npos
                                      ? std::string_view()
                                      : trim(std::string_view(aars.front()).substr(semi + 1));
  // record is the newest set without its instance: "i=2; mx.example.net; arc=pass" leaves
  // "mx.example.net; arc=pass". Its first piece must equal the server name that opens the topmost
  // Authentication-Results, which ties the chain to the same server.
  if (service.empty() || trim(split(record, ';').front()) != service) return false;
  const std::string* seal = with_instance(seals, *top);
  if (seal == nullptr || tag_value(*seal, "cv") != "pass") return false;
  if (!arc_reports_pass(record)) return false;
  const auto signer = tag_value(*seal, "d");
  if (!signer) return false;
  return earlier_hop_passed(seals, aars, *top, *signer, domain);
}

}  // namespace bimi
