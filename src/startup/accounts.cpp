/*
 * Turns a list of mailboxes into one line naming the services behind them. The overload over a
 * store lists the mailboxes, looks up a provider name for each through mailbox_provider, and hands
 * both to the other overload, which needs no store and does the wording.
 */
#include "startup/accounts.hpp"

#include <algorithm>

#include "imap/registry.hpp"
#include "store/mailboxes.hpp"

namespace ui::mod {

std::optional<std::string> mailbox_provider(const store::Store& store,
                                            const store::Mailbox& mailbox) {
  if (mailbox.kind != store::MailboxKind::Imap) return std::nullopt;
  const auto account = imap::account_for(store, mailbox.address);
  return account ? imap::provider_display_name(*account) : std::string("IMAP");
}

std::string accounts_in_use_text(const std::vector<store::Mailbox>& mailboxes,
                                 const std::map<int64_t, std::string>& providers, bool m365,
                                 std::string_view backend_kind) {
  std::vector<std::string> names;
  // Drops empty names and repeats, so two mailboxes with the same provider give one entry. The
  // names stay in the order they first came.
  auto add = [&](std::string_view name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.emplace_back(name);
  };
  if (std::any_of(mailboxes.begin(), mailboxes.end(),
                  [](const auto& mb) { return mb.kind != store::MailboxKind::Imap; }))
    add(m365 ? std::string_view("Microsoft 365") : backend_kind);
  for (const auto& mb : mailboxes)
    if (auto it = providers.find(mb.id); it != providers.end()) add(it->second);
  if (names.empty()) return "no accounts";
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

std::string accounts_in_use_text(const store::Store& store, bool m365,
                                 std::string_view backend_kind) {
  auto listed = store::list_mailboxes(store);
  // A failed listing counts as no mailboxes, so the text then reads "no accounts" and no error
  // reaches the caller.
  const auto mailboxes = listed.ok() ? std::move(listed).value() : std::vector<store::Mailbox>{};
  std::map<int64_t, std::string> providers;
  for (const auto& mb : mailboxes)
    if (auto name = mailbox_provider(store, mb)) providers[mb.id] = *name;
  return accounts_in_use_text(mailboxes, providers, m365, backend_kind);
}

}  // namespace ui::mod
