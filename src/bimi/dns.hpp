// BIMI and DMARC records of a sender's domain, looked up over DNS-over-HTTPS
// in the JSON form (the program has no resolver of its own).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace bimi {

using Tags = std::vector<std::pair<std::string, std::string>>;

struct BimiRecord {
  std::string domain;     // where it was found: the sender's or its organisational domain
  std::string logo;       // "l"; empty when absent
  std::string authority;  // "a"; empty when absent
  bool operator==(const BimiRecord&) const = default;
};

// The TXT texts of a name; a name that doesn't exist gives an empty list.
util::Result<std::vector<std::string>> doh_txt(std::string_view name);
util::Result<std::optional<BimiRecord>> bimi_record(std::string_view domain);
util::Result<bool> dmarc_enforced(std::string_view domain);
util::Result<std::optional<Tags>> dmarc_txt_record(std::string_view domain);

// Readers of the answers.
std::vector<std::string> txt_answers(const util::json::Value& answer);
std::string unquote_txt(std::string_view data);
Tags record_tags(std::string_view text);
std::optional<Tags> first_dmarc_tags(const std::vector<std::string>& texts);
// The BIMI record among the texts found at a candidate domain.
std::optional<BimiRecord> first_bimi_record(const std::vector<std::string>& texts,
                                            std::string_view at);
// Whether a DMARC record enforces: the policy is "p" for the domain's own
// record and "sp" (else "p") for the organisational one.
bool enforces(const Tags& tags, bool organisational);
// The registrable domain by the public-suffix list; the name itself when
// the list gives none. A trailing dot is dropped first.
std::string organisational_domain(std::string_view name);
// "Status" of a resolver's answer: an integer, else -1.
int answer_status(const util::json::Value& answer);

}  // namespace bimi
