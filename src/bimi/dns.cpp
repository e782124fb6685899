/*
 * Asks DNS-over-HTTPS resolvers for TXT records and turns the texts into BIMI and DMARC answers.
 * bimi_record and dmarc_enforced build the names to ask for, the domain's own first and then its
 * registrable domain's, and doh_txt sends each question to one resolver after another until one
 * answers. The texts then go through record_tags, which both record types share. A failed lookup
 * is kept apart from a missing record: the first is an error, the second an empty optional or
 * false.
 */
#include "bimi/dns.hpp"

#include <libpsl.h>

#include <chrono>
#include <cmath>

#include "bimi/fetch.hpp"
#include "bimi/text.hpp"
#include "http/client.hpp"
#include "http/doh.hpp"
#include "util/json_get.hpp"
#include "util/unicode.hpp"

namespace bimi {

namespace {

// Letters, digits and "-._~" pass unchanged; any other byte becomes "%" and two hex digits, high
// half first, so a space (0x20) gives "%20". The cast to unsigned keeps bytes above 0x7F from
// indexing kHex with a negative number.
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

util::Result<std::vector<std::string>> ask(http::Client& client, const char* resolver,
                                           std::string_view name) {
  http::Request req;
  req.url = std::string(resolver) + "?name=" + percent_encode(name) + "&type=TXT";
  req.headers.push_back({"accept", "application/dns-json"});
  req.timeout = std::chrono::seconds(10);
  auto resp = client.send(req);
  if (!resp.ok()) return std::move(resp).error();
  if (resp->status < 200 || resp->status > 299) return status_error(resp->status);
  auto json = util::json::parse(resp->body);
  if (!json.ok()) return std::move(json).error();
  const int status = answer_status(*json);
  // Status 3 is NXDOMAIN: the name doesn't exist, which is a valid answer with no texts. Other
  // codes, and the -1 of an unreadable status, become errors, so doh_txt goes on to the next
  // resolver.
  if (status != 0 && status != 3)
    return util::Error("DNS error " + std::to_string(status) + " for " + std::string(name));
  const util::json::Value* answer = util::json::json_array(*json, "Answer");
  return answer ? txt_answers(*answer) : std::vector<std::string>{};
}

std::optional<std::string> first_tag(const Tags& tags, std::string_view key) {
  for (const auto& [k, v] : tags)
    if (k == key) return v;
  return std::nullopt;
}

}  // namespace

int answer_status(const util::json::Value& answer) {
  auto status = util::json::json_int(answer, "Status");
  if (!status || *status < INT32_MIN || *status > INT32_MAX) return -1;
  return int(*status);
}

std::vector<std::string> txt_answers(const util::json::Value& answer) {
  std::vector<std::string> out;
  if (answer.kind != util::json::Kind::Array) return out;
  for (const auto& item : answer.items) {
    auto data = util::json::json_str(item, "data");
    // Type 16 is TXT. A resolver may also list the CNAME records it followed on the way, and those
    // must not be read as texts.
    if (util::json::json_int(item, "type") == 16 && data) out.push_back(unquote_txt(*data));
  }
  return out;
}

// Long TXT data comes as several quoted strings. The quoted parts are joined and whatever stands
// between them is dropped, so "v=BIMI1; " "l=x" gives v=BIMI1; l=x. Inside quotes a backslash
// keeps the next character literally; data that doesn't start with a quote is returned trimmed.
std::string unquote_txt(std::string_view data) {
  data = trim(data);
  if (data.empty() || data[0] != '"') return std::string(data);
  std::string out;
  bool inside = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '"') {
      inside = !inside;
    } else if (inside && c == '\\') {
      if (++i == data.size()) break;
      out += data[i];
    } else if (inside) {
      out += c;
    }
  }
  return out;
}

Tags record_tags(std::string_view text) {
  Tags tags;
  for (std::string_view piece : split(text, ';')) {
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    tags.emplace_back(util::ascii_lower(trim(piece.substr(0, eq))),
                      std::string(trim(piece.substr(eq + 1))));
  }
  return tags;
}

std::optional<Tags> first_dmarc_tags(const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    Tags tags = record_tags(t);
    // The version has to be the very first tag; this passes over unrelated TXT records at the same
    // name.
    if (!tags.empty() && tags[0].first == "v" && util::ascii_iequals(tags[0].second, "DMARC1"))
      return tags;
  }
  return std::nullopt;
}

std::optional<BimiRecord> first_bimi_record(const std::vector<std::string>& texts,
                                            std::string_view at) {
  for (const auto& t : texts) {
    Tags tags = record_tags(t);
    if (tags.empty() || tags[0].first != "v" || !util::ascii_iequals(tags[0].second, "BIMI1"))
      continue;
    return BimiRecord{std::string(at), first_tag(tags, "l").value_or(""),
                      first_tag(tags, "a").value_or("")};
  }
  return std::nullopt;
}

bool enforces(const Tags& tags, bool organisational) {
  std::optional<std::string> policy = organisational ? first_tag(tags, "sp") : std::nullopt;
  if (!policy) policy = first_tag(tags, "p");
  if (!policy) return false;
  const std::string p = util::ascii_lower(*policy);
  uint32_t pct = 100;
  // A missing or unreadable pct leaves 100. With pct=50 even p=reject doesn't count as enforcing.
  if (auto v = first_tag(tags, "pct"))
    if (auto n = read_u32(*v)) pct = *n;
  return (p == "quarantine" || p == "reject") && pct == 100;
}

std::string organisational_domain(std::string_view name) {
  std::string n(name);
  if (!n.empty() && n.back() == '.') n.pop_back();
  // Loaded on first use only, so commands that never look a domain up
  // don't read the list.
  static const psl_ctx_t* psl = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  // The list is in lower case; the answer keeps the name's own letters.
  const std::string lowered = util::ascii_lower(n);
  const char* reg = psl ? psl_registrable_domain(psl, lowered.c_str()) : nullptr;
  // reg points into lowered, and lowering ASCII doesn't move any character, so the same offset
  // fits n: for Mail.Example.com it is 5, which gives Example.com.
  return reg ? n.substr(size_t(reg - lowered.c_str())) : n;
}

util::Result<std::vector<std::string>> doh_txt(std::string_view name) {
  auto client = make_client();
  if (!client.ok()) return std::move(client).error();
  std::optional<util::Error> last;
  for (const char* resolver : http::kDohResolvers) {
    auto texts = ask(**client, resolver, name);
    // An empty list is an answer too and ends the search. When every resolver fails, the caller
    // sees the last one's error.
    if (texts.ok()) return texts;
    last = std::move(texts).error();
  }
  return last ? std::move(*last) : util::Error("DNS lookup failed");
}

util::Result<std::optional<BimiRecord>> bimi_record(std::string_view domain) {
  std::vector<std::string> candidates{std::string(domain)};
  std::string org = organisational_domain(domain);
  if (org != domain) candidates.push_back(std::move(org));
  for (const auto& c : candidates) {
    auto texts = doh_txt("default._bimi." + c);
    // A failed lookup ends the search, so the organisational record is used only once the domain
    // itself is known to have none.
    if (!texts.ok()) return std::move(texts).error();
    if (auto rec = first_bimi_record(*texts, c)) return rec;
  }
  return std::optional<BimiRecord>();
}

util::Result<std::optional<Tags>> dmarc_txt_record(std::string_view domain) {
  auto texts = doh_txt("_dmarc." + std::string(domain));
  if (!texts.ok()) return std::move(texts).error();
  return first_dmarc_tags(*texts);
}

util::Result<bool> dmarc_enforced(std::string_view domain) {
  const std::string org = organisational_domain(domain);
  auto own = dmarc_txt_record(domain);
  if (!own.ok()) return std::move(own).error();
  // The domain's own record decides alone: with p=none there, p=reject at the organisational
  // domain changes nothing.
  if (*own) return enforces(**own, false);
  if (org == domain) return false;
  auto theirs = dmarc_txt_record(org);
  if (!theirs.ok()) return std::move(theirs).error();
  return *theirs ? enforces(**theirs, true) : false;
}

}  // namespace bimi
