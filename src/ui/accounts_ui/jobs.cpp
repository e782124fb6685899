/*
 * Runs the blocking account checks and turns each outcome into one AccountAnswer. Both jobs follow
 * the same path: call the imap function, leave early through failure() on an error, otherwise fill
 * in the account and folder count and hand over to answer(). While a job runs, the form can follow
 * it through CheckProgress, whose mutex guards the text, and can end a browser sign-in through an
 * atomic flag.
 */
#include "ui/accounts_ui/jobs.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "util/open_address.hpp"

namespace ui::accounts_ui {

namespace {

// Sends before asking for the repaint, so the frame it brings can already find the answer; the
// other way round, that frame might come too early. An empty `repaint` is allowed.
void answer(const util::Sender<AccountAnswer>& answers, AccountAnswer a, const Repaint& repaint) {
  answers.send(std::move(a));
  if (repaint) repaint();
}

// Fills only the first member, `error`, and leaves `account` empty; the order of AccountAnswer's
// members matters here.
AccountAnswer failure(const util::Error& e) { return AccountAnswer{e.message()}; }

}  // namespace

void CheckProgress::set(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

// Returns a copy made under the lock, since a reference would be read after the lock is gone.
std::string CheckProgress::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::string check_step_text(imap::CheckStep step, std::string_view host) {
  const char* what = step == imap::CheckStep::Incoming   ? "Signing in to the incoming server "
                     : step == imap::CheckStep::Outgoing ? "Checking the outgoing server "
                                                         : "Checking the web services at ";
  return what + std::string(host) + "\xe2\x80\xa6";
}

imap::net::Timeouts check_timeouts() {
  int ms = 30'000;
  if (const char* t = std::getenv("TAMSIVANE_ACCOUNT_CHECK_TIMEOUT_MS"); t && *t) {
    int parsed = 0;
    const char* end = t + std::strlen(t);
    // The whole text must be a positive int: "500" gives 500 ms, while "0", "-5", "5s" or a number
    // too large for an int keep the 30000.
    if (auto [p, ec] = std::from_chars(t, end, parsed); ec == std::errc() && p == end && parsed > 0)
      ms = parsed;
  }
  return imap::net::Timeouts{ms, ms, ms};
}

void test_account_job(util::Sender<AccountAnswer> answers, settings::Account account,
                      std::string password, bool skip_discovery, Repaint repaint,
                      imap::RegistryContext context, std::shared_ptr<CheckProgress> progress) {
  // The callback holds its own shared_ptr, so the progress outlives a form that has closed. It
  // replaces an `on_step` already in the context.
  if (progress)
    context.on_step = [progress](imap::CheckStep step, const std::string& host) {
      progress->set(check_step_text(step, host));
    };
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
  // Stands in for a null `cancel`, so the sign-in has a flag to read that stays false.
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
