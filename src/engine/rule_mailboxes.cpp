/*
 * Filters a mailbox list down to those that can hold server rules, keeping its order. Primary
 * mailboxes pass on their kind alone, while IMAP ones are looked up by address in the account
 * registry, which the lambda loads at its first call and shares with the later ones.
 */
#include "engine/rule_mailboxes.hpp"

#include <optional>

#include "settings/accounts.hpp"
#include "store/store.hpp"
#include "util/unicode.hpp"

namespace engine {

std::vector<store::Mailbox> rule_capable_mailboxes(const store::Store& store,
                                                   const std::vector<store::Mailbox>& mailboxes) {
  // Read once, and only when an IMAP mailbox asks.
  std::optional<settings::AccountMap> accounts;
  auto hosted_account = [&](const store::Mailbox& m) {
    if (!accounts) {
      auto text = store::get_setting(store, settings::kMailAccountsKey);
      auto read = text ? settings::read_accounts(*text)
                       : util::Result<settings::AccountMap>(settings::AccountMap{});
      // Filled even when the read fails, so a bad registry is read once per call, not again for
      // each IMAP mailbox.
      accounts = read.ok() ? std::move(read).value() : settings::AccountMap{};
    }
    // Registry keys are the lower-cased address.
    auto it = accounts->find(util::to_lower(m.address));
    if (it == accounts->end()) return false;
    const settings::Account& a = it->second;
    return a.provider == "vintrelay" && a.shared_of.empty() && a.smtp_saves_sent;
  };
  std::vector<store::Mailbox> out;
  for (const auto& m : mailboxes) {
    if (m.kind == store::MailboxKind::Primary ||
        (m.kind == store::MailboxKind::Imap && hosted_account(m)))
      out.push_back(m);
  }
  return out;
}

}  // namespace engine
