#include "ui/accounts_ui/jobs.hpp"

#include "util/open_address.hpp"

namespace ui::accounts_ui {

namespace {

void answer(const util::Sender<AccountAnswer>& answers, AccountAnswer a, const Repaint& repaint) {
  answers.send(std::move(a));
  if (repaint) repaint();
}

AccountAnswer failure(const util::Error& e) { return AccountAnswer{e.message()}; }

}  // namespace

void test_account_job(util::Sender<AccountAnswer> answers, settings::Account account,
                      std::string password, bool skip_discovery, Repaint repaint,
                      imap::RegistryContext context) {
  if (account.provider == "vintrelay") {
    auto prepared = imap::prepare_account(account, password, skip_discovery, context);
    if (!prepared) return answer(answers, failure(prepared.error()), repaint);
    AccountAnswer a;
    a.account = prepared->account;
    a.folder_count = prepared->folder_count;
    a.display_name = prepared->display_name;
    return answer(answers, std::move(a), repaint);
  }
  auto count = imap::test_connection(account, password, context);
  if (!count) return answer(answers, failure(count.error()), repaint);
  AccountAnswer a;
  a.account = std::move(account);
  a.folder_count = *count;
  answer(answers, std::move(a), repaint);
}

void open_in_browser(const std::string& address) { (void)util::open_address(address); }

void connect_vintrelay_job(util::Sender<AccountAnswer> answers, std::string address,
                           std::shared_ptr<std::atomic<bool>> cancel, Repaint repaint,
                           imap::RegistryContext context,
                           std::function<void(const std::string&)> open) {
  static const std::atomic<bool> never{false};
  auto connected =
      imap::connect_vintrelay_in_browser(address, open, cancel ? *cancel : never, context);
  if (!connected) return answer(answers, failure(connected.error()), repaint);
  AccountAnswer a;
  a.account = connected->account;
  a.folder_count = connected->folder_count;
  a.connection = connected->connection;
  answer(answers, std::move(a), repaint);
}

}  // namespace ui::accounts_ui
