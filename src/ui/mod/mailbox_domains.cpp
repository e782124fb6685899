/*
 * Passes each stored address's domain through model::is_company_domain into a std::set, so
 * mailboxes sharing a domain give one entry and the copied-out result is already sorted.
 */
#include "ui/mod/mailbox_domains.hpp"

#include <set>

#include "model/split.hpp"
#include "model/text.hpp"
#include "store/mailboxes.hpp"

namespace ui::mod {

std::vector<std::string> mailbox_addresses(const store::Store& store) {
  auto mailboxes = store::list_mailboxes(store);
  if (!mailboxes.ok()) return {};
  std::set<std::string> domains;
  for (const auto& mb : *mailboxes) {
    std::string domain = model::address_domain(mb.address);
    if (model::is_company_domain(domain)) domains.insert(std::move(domain));
  }
  return {domains.begin(), domains.end()};
}

}  // namespace ui::mod
