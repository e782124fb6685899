#include "tags/list_helpers.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>

#include "settings/accounts.hpp"
#include "util/unicode.hpp"

namespace tags {

namespace {

// The cell pattern, compiled once per process; none when it can't be.
const pcre2_code* number_pattern() {
  static const std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code = [] {
    static const char kPattern[] =
        "^[\\s$€£¥+\\-–(]*\\d[\\d.,\\s]*(%|pts?|min|hrs?|[kKmMbB])?\\)?$";
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                  PCRE2_UTF | PCRE2_UCP, &err, &offset, nullptr);
    return std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>(c, &pcre2_code_free);
  }();
  return code.get();
}

bool looks_numeric(std::string_view cell) {
  const pcre2_code* code = number_pattern();
  if (!code) return false;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
  if (!data) return false;
  // PCRE2_NO_UTF_CHECK is not passed: a cell that isn't UTF-8 just fails.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(cell.data()), cell.size(), 0, 0,
                             data.get(), nullptr);
  return rc >= 0;
}

}  // namespace

std::vector<std::string> keep_unlisted_ids(
    const std::vector<std::pair<std::string, std::string>>& pairs,
    const std::vector<std::string>& listed) {
  std::vector<std::string> out;
  for (const auto& [id, label] : pairs) {
    if (std::find(listed.begin(), listed.end(), id) == listed.end()) out.push_back(id);
  }
  return out;
}

std::vector<model::Contact> filter_contacts(const std::vector<model::Contact>& contacts,
                                            ContactMode mode) {
  std::vector<model::Contact> out;
  for (const auto& c : contacts) {
    const bool directory = c.id.size() >= 4 && c.id.compare(0, 4, "gal:") == 0;
    if (mode == ContactMode::All || (mode == ContactMode::Directory) == directory) out.push_back(c);
  }
  return out;
}

std::vector<store::Mailbox> side_by_side_mailboxes(const std::vector<store::Mailbox>& mailboxes) {
  std::vector<store::Mailbox> out;
  for (const auto& m : mailboxes) {
    if (m.kind != store::MailboxKind::Primary && m.enabled) out.push_back(m);
  }
  return out;
}

std::vector<store::Mailbox> rule_capable_mailboxes(const store::Store& store,
                                                   const std::vector<store::Mailbox>& mailboxes) {
  std::optional<settings::AccountMap> accounts;
  auto account_of = [&](const std::string& address) -> const settings::Account* {
    if (!accounts) {
      auto text = store::get_setting(store, settings::kMailAccountsKey);
      auto read = text ? settings::read_accounts(*text)
                       : util::Result<settings::AccountMap>(settings::AccountMap{});
      accounts = read.ok() ? std::move(read).value() : settings::AccountMap{};
    }
    const std::string wanted = util::to_lower(address);
    for (const auto& [key, account] : *accounts) {
      if (util::to_lower(key) == wanted) return &account;
    }
    return nullptr;
  };
  std::vector<store::Mailbox> out;
  for (const auto& m : mailboxes) {
    if (m.kind == store::MailboxKind::Primary) {
      out.push_back(m);
    } else if (m.kind == store::MailboxKind::Imap) {
      const settings::Account* a = account_of(m.address);
      if (a && a->provider == "vintrelay" && a->shared_of.empty() && a->smtp_saves_sent)
        out.push_back(m);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> other_recipients(
    const std::vector<std::pair<std::string, std::string>>& recipients,
    const std::vector<std::string>& addresses) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : recipients) {
    const std::string lower = util::to_lower(r.second);
    if (std::find(addresses.begin(), addresses.end(), lower) == addresses.end()) out.push_back(r);
  }
  return out;
}

std::vector<bool> numeric_columns(const std::vector<std::vector<std::string>>& rows, size_t first,
                                  size_t last) {
  std::vector<bool> out;
  for (size_t col = first; col < last; ++col) {
    size_t kept = 0, numbers = 0;
    for (const auto& row : rows) {
      if (col >= row.size()) continue;
      std::string_view cell = util::trim_white_space(row[col]);
      if (cell.empty()) continue;
      ++kept;
      if (looks_numeric(cell)) ++numbers;
    }
    out.push_back(kept > 0 && numbers * 10 >= kept * 6);
  }
  return out;
}

std::vector<std::string> split_addresses(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = util::trim_white_space(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

}  // namespace tags
