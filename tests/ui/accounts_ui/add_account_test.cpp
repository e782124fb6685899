// The add step of the add-account dialog over scratch caches: the target
// cache in each mode, duplicates, what is written and in which order it
// stops, the switch from the demo data, and the answers of the jobs.
#include "ui/accounts_ui/add_account.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "store/mailboxes.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "util/temp_dir.hpp"

namespace ui::accounts_ui {
namespace {

namespace fs = std::filesystem;
using mod::testing::Ids;

class AddAccount : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
    app_.config = settings::SignInConfig{"demo", "my-client", "contoso"};
  }
  void TearDown() override {
    imap::set_default_key_store(nullptr);
    Actions::TearDown();
  }

  // A checked form for an "Other" account, as the dialog holds it.
  AddAccountForm form(const std::string& address = " Ann@Example.test ",
                      const std::string& password = "s3cret pw") {
    AddAccountForm f = new_account_form("imap");
    f.address = address;
    f.password = password;
    f.cache_months = 6;
    track_presets(f);
    return f;
  }

  fs::path real_cache() const { return app_.data_dir / "cache-m365.db"; }
  store::Store open_real() const {
    auto s = store::open(real_cache().string());
    EXPECT_TRUE(s.ok());
    return std::move(s).value();
  }
  std::vector<store::Mailbox> mailboxes_of(const store::Store& s) const {
    return *store::list_mailboxes(s);
  }
  std::optional<std::string> config_file() const {
    return settings::read_file(app_.data_dir / settings::kConfigFile);
  }
  std::vector<engine::SyncCommand::Variant> sync_commands() {
    std::vector<engine::SyncCommand::Variant> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
};

TEST_F(AddAccount, FromTheDemoIntoTheRealCache) {
  AddAccountForm f = form();
  ASSERT_TRUE(add_checked_account(app_, f)) << f.error.value_or("");
  auto real = open_real();
  const auto added = mailboxes_of(real);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].address, "ann@example.test");
  EXPECT_EQ(added[0].display_name, "ann");  // the part before "@" without a name
  EXPECT_EQ(added[0].kind, store::MailboxKind::Imap);
  EXPECT_EQ(added[0].cache_months, 6);
  EXPECT_EQ(imap::account_for(real, "ann@example.test"), f.account);
  EXPECT_EQ(imap::account_password(app_.data_dir.string(), "ann@example.test"), "s3cret pw");
  // The demo cache is left as it was.
  EXPECT_EQ(app_.mailboxes.size(), 2u);

  const settings::SignInConfig switched{"m365", "my-client", "contoso"};
  EXPECT_EQ(config_file(), settings::config_text(switched));
  EXPECT_EQ(app_.config, switched);
  EXPECT_TRUE(app_.actions.rebuild_requested);
  EXPECT_EQ(toast_texts(),
            (Ids{"IMAP account added. Switching from demo data to your mail\xe2\x80\xa6"}));
  EXPECT_TRUE(sync_commands().empty());  // the rebuilt App syncs it
}

TEST_F(AddAccount, InMicrosoft365IntoTheWindowsOwnCache) {
  app_.config.mode = "m365";
  AddAccountForm f = form();
  f.display_name = "  Ann Example ";
  ASSERT_TRUE(add_checked_account(app_, f)) << f.error.value_or("");
  const store::Mailbox* added = nullptr;
  for (const auto& mb : app_.mailboxes)
    if (mb.address == "ann@example.test") added = &mb;
  ASSERT_NE(added, nullptr);  // the list was reloaded
  EXPECT_EQ(added->display_name, "Ann Example");
  const auto commands = sync_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(commands[0]).mailbox_id, added->id);
  EXPECT_EQ(toast_texts(), (Ids{"IMAP account added. Downloading your mail\xe2\x80\xa6"}));
  EXPECT_FALSE(app_.actions.rebuild_requested);
  EXPECT_FALSE(config_file());
  EXPECT_FALSE(fs::exists(real_cache()));
}

TEST_F(AddAccount, DuplicatesAreRefusedBeforeAnythingIsWritten) {
  // Demo mode: the real cache holds it already, as a Microsoft 365 mailbox.
  {
    auto real = open_real();
    ASSERT_TRUE(
        store::add_mailbox(real, "ANN@example.test", "Ann", store::MailboxKind::Primary, 12).ok());
  }
  AddAccountForm f = form();
  EXPECT_FALSE(add_checked_account(app_, f));
  EXPECT_EQ(f.error, "That account is already added.");
  // Microsoft 365 mode: the window's own cache.
  app_.config.mode = "m365";
  f = form("ada@EXAMPLE.com");
  EXPECT_FALSE(add_checked_account(app_, f));
  EXPECT_EQ(f.error, "ada@example.com is already added.");

  EXPECT_FALSE(imap::account_password(app_.data_dir.string(), "ann@example.test"));
  EXPECT_FALSE(imap::account_password(app_.data_dir.string(), "ada@example.com"));
  EXPECT_FALSE(config_file());
  EXPECT_FALSE(app_.actions.rebuild_requested);
  EXPECT_TRUE(app_.toasts.empty());
}

// An account whose server settings or password changed since it was added.
class UpdateAccount : public AddAccount {
 protected:
  // Ann's account as it was added, with mail, a folder and a change still
  // queued for the server.
  int64_t added_before(const store::Store& s) {
    const int64_t id =
        *store::add_mailbox(s, "ann@example.test", "Ann Example", store::MailboxKind::Imap, 3);
    settings::Account old = imap::preset_account("imap", "ann@example.test", "", false);
    old.imap_host = "old.example.test";
    EXPECT_TRUE(imap::save_account(s, "ann@example.test", old).ok());
    EXPECT_TRUE(imap::set_account_password(app_.data_dir.string(), "ann@example.test", "old pw").ok());
    EXPECT_TRUE(store::sync_folders(s, id, {make_folder("inbox-n", id, "inbox", "Inbox")}).ok());
    EXPECT_TRUE(store::upsert_messages(s, {message("n1", id, "inbox-n", now_)}).ok());
    EXPECT_TRUE(
        store::add_pending_op(s, id, model::Op{model::Op::Flag{{"n1"}, model::FlagStatus::Flagged}})
            .ok());
    EXPECT_TRUE(store::set_mailbox_sync_status(s, id, false, "The password was refused").ok());
    return id;
  }
  // The new settings: the presets for the address, and the new password.
  AddAccountForm mended() { return form("Ann@Example.test ", "new pw"); }

  void expect_kept(const store::Store& s, int64_t id, const AddAccountForm& f,
                   const std::string& name) {
    const auto all = mailboxes_of(s);
    const auto it = std::find_if(all.begin(), all.end(),
                                 [](const auto& mb) { return mb.address == "ann@example.test"; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->id, id);
    EXPECT_EQ(it->display_name, name);
    EXPECT_EQ(it->cache_months, 3);
    EXPECT_EQ(imap::account_password(app_.data_dir.string(), "ann@example.test"), "new pw");
    EXPECT_EQ(imap::account_for(s, "ann@example.test"), f.account);
    auto kept = store::get_message(s, "n1");
    EXPECT_TRUE(kept.ok() && kept->has_value());
    auto folders = store::folders_of_mailbox(s, id);
    ASSERT_TRUE(folders.ok());
    EXPECT_EQ(folders->size(), 1u);
    auto queued = store::list_pending_ops(s);
    ASSERT_TRUE(queued.ok());
    ASSERT_EQ(queued->size(), 1u);
    EXPECT_EQ((*queued)[0].mailbox_id, id);
  }
};

TEST_F(UpdateAccount, InMicrosoft365TheMailboxKeepsItsMailAndSyncsAgain) {
  app_.config.mode = "m365";
  const int64_t id = added_before(*app_.store);
  mod::reload_mailboxes(app_);
  AddAccountForm f = mended();
  ASSERT_TRUE(add_checked_account(app_, f)) << f.error.value_or("");
  // No name typed: the one it had stays.
  ASSERT_NO_FATAL_FAILURE(expect_kept(*app_.store, id, f, "Ann Example"));
  const auto commands = sync_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(commands[0]).mailbox_id, id);
  EXPECT_EQ(replays(), 1u);  // the queued change goes without waiting for the next round
  EXPECT_EQ(toast_texts(), (Ids{"IMAP account updated. Syncing your mail again\xe2\x80\xa6"}));
  EXPECT_FALSE(app_.actions.rebuild_requested);
}

TEST_F(UpdateAccount, FromTheDemoTheRealCachesMailboxIsUpdatedAndShown) {
  int64_t id = 0;
  {
    auto real = open_real();
    id = added_before(real);
  }
  AddAccountForm f = mended();
  f.display_name = "Ann E.";
  ASSERT_TRUE(add_checked_account(app_, f)) << f.error.value_or("");
  {
    auto real = open_real();
    EXPECT_EQ(mailboxes_of(real).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(expect_kept(real, id, f, "Ann E."));  // a typed name is taken
  }
  EXPECT_TRUE(app_.actions.rebuild_requested);
  EXPECT_EQ(toast_texts(),
            (Ids{"IMAP account updated. Switching from demo data to your mail\xe2\x80\xa6"}));
}

TEST_F(UpdateAccount, AConnectionThatCantBeSavedKeepsTheMailbox) {
  {
    auto real = open_real();
    (void)added_before(real);
  }
  fs::create_directory(app_.data_dir / settings::kConfigFile);
  AddAccountForm f = mended();
  EXPECT_FALSE(add_checked_account(app_, f));
  EXPECT_EQ(mailboxes_of(open_real()).size(), 1u);  // it was there before the update
  EXPECT_FALSE(app_.actions.rebuild_requested);
}

TEST_F(AddAccount, AMailboxTheCacheRefusesLeavesTheEntriesAndTellsWhy) {
  app_.config.mode = "m365";
  ASSERT_TRUE(app_.store->db()
                  .exec("CREATE TRIGGER refuse BEFORE INSERT ON mailboxes BEGIN "
                        "SELECT RAISE(FAIL, 'no room for mailboxes'); END")
                  .ok());
  AddAccountForm f = form();
  EXPECT_FALSE(add_checked_account(app_, f));
  ASSERT_TRUE(f.error);
  EXPECT_NE(f.error->find("no room for mailboxes"), std::string::npos) << *f.error;
  // What was written before stays; Connect again replaces it.
  EXPECT_EQ(imap::account_password(app_.data_dir.string(), "ann@example.test"), "s3cret pw");
  EXPECT_EQ(imap::account_for(*app_.store, "ann@example.test"), f.account);
  EXPECT_TRUE(app_.toasts.empty());
  EXPECT_TRUE(sync_commands().empty());
}

TEST_F(AddAccount, AConnectionThatCantBeSavedSwitchesNothing) {
  // A folder where "config.json" belongs: the file can't be replaced, even
  // by a user who may write anywhere.
  fs::create_directory(app_.data_dir / settings::kConfigFile);
  AddAccountForm f = form();
  EXPECT_FALSE(add_checked_account(app_, f));
  ASSERT_TRUE(f.error);
  EXPECT_EQ(f.error->rfind("Couldn't save the connection: ", 0), 0u) << *f.error;
  EXPECT_FALSE(app_.actions.rebuild_requested);
  EXPECT_EQ(app_.config.mode, "demo");
  EXPECT_TRUE(app_.toasts.empty());
  EXPECT_EQ(imap::account_password(app_.data_dir.string(), "ann@example.test"), "s3cret pw");
  EXPECT_TRUE(imap::account_for(open_real(), "ann@example.test"));

  // Once the file can be written, Connect again finishes the switch.
  fs::remove(app_.data_dir / settings::kConfigFile);
  EXPECT_TRUE(add_checked_account(app_, f)) << f.error.value_or("");
  EXPECT_TRUE(app_.actions.rebuild_requested);
  EXPECT_EQ(mailboxes_of(open_real()).size(), 1u);
}

// A job's answer on the form's channel, as the dialog takes it each frame.
class Answers : public AddAccount {
 protected:
  util::Sender<AccountAnswer> listen(AddAccountForm& f) {
    auto [tx, rx] = util::make_channel<AccountAnswer>();
    f.check_rx.emplace(std::move(rx));
    return std::move(tx);
  }
};

TEST_F(Answers, WaitingFailingAndTheBrowsersAccount) {
  AddAccountForm f = form();
  auto tx = listen(f);
  EXPECT_FALSE(take_answer(app_, f));
  EXPECT_TRUE(f.check_rx);
  EXPECT_EQ(host_.delayed_repaints, (std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(150)}));

  tx.send(AccountAnswer{"The server didn't accept the user name or password."});
  EXPECT_FALSE(take_answer(app_, f));
  EXPECT_FALSE(f.check_rx);
  EXPECT_EQ(f.error, "The server didn't accept the user name or password.");
  EXPECT_FALSE(fs::exists(real_cache()));

  // The browser sign-in brings the address and password the service issued.
  f = new_account_form("vintrelay");
  f.address = "ann";
  f.sign_in_cancel = std::make_shared<std::atomic<bool>>(false);
  tx = listen(f);
  AccountAnswer a;
  a.account = imap::preset_account("vintrelay", "ann@vnr.example", "", false);
  a.connection = imap::VintrelayConnection{.email = "ann@vnr.example",
                                           .password = "issued",
                                           .name = "Ann Vintrelay"};
  tx.send(a);
  ASSERT_TRUE(take_answer(app_, f)) << f.error.value_or("");
  EXPECT_FALSE(f.sign_in_cancel);
  EXPECT_EQ(imap::account_password(app_.data_dir.string(), "ann@vnr.example"), "issued");
  const auto added = mailboxes_of(open_real());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].display_name, "Ann Vintrelay");
  EXPECT_EQ(toast_texts(),
            (Ids{"Vintrelay account added. Switching from demo data to your mail\xe2\x80\xa6"}));
}

// Cancel while the check runs; the check had just found the account good.
TEST_F(Answers, ACancelledChecksLateAnswerSavesNothing) {
  AddAccountForm f = form();
  auto tx = listen(f);
  f.check_progress = std::make_shared<CheckProgress>();
  f.check_stop = std::make_shared<imap::net::Stopper>();
  const auto stop = f.check_stop;
  stop_check(f);
  EXPECT_TRUE(stop->stopped());
  EXPECT_FALSE(f.check_rx);
  AccountAnswer a;
  a.account = f.account;
  tx.send(a);
  EXPECT_FALSE(take_answer(app_, f));
  EXPECT_FALSE(fs::exists(real_cache()));
  EXPECT_FALSE(imap::account_password(app_.data_dir.string(), "ann@example.test"));
  EXPECT_TRUE(toast_texts().empty());
  EXPECT_FALSE(f.error);
  EXPECT_EQ(f.address, " Ann@Example.test ");
  EXPECT_EQ(f.password, "s3cret pw");
}

TEST_F(Answers, ConnectWithAnEmptyAddressStartsNothing) {
  AddAccountForm f = form("", "pw");
  EXPECT_FALSE(connect(app_, f));
  EXPECT_EQ(f.error, "Enter your email address.");
  EXPECT_FALSE(f.check_rx);
  f = new_account_form("vintrelay");
  EXPECT_FALSE(sign_in_with_browser(app_, f));
  EXPECT_EQ(f.error, "Enter your email address first, so Tamsivane can find your server.");
  EXPECT_FALSE(f.check_rx);
}

// The whole App over a data folder showing the demo, without workers, as
// the window has it: the switch rebuilds it over the real cache.
TEST(AddAccountSwitch, TheRebuiltAppShowsTheAccountAndTheAddsToast) {
  imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
  util::TempDir dir("tv-add-switch");
  ui::testing::FakeHost host;
  mod::StartOptions options;
  options.data_dir = dir.path();
  options.started = std::chrono::steady_clock::now();
  options.start_engine = false;
  auto made = mod::create_app(options, host);
  ASSERT_TRUE(made.ok()) << made.error().full();
  std::unique_ptr<mod::App> app = std::move(made).value();
  ASSERT_EQ(app->backend_kind, "Demo (offline)");

  AddAccountForm f = new_account_form("imap");
  f.address = "ann@example.test";
  f.password = "pw";
  track_presets(f);
  ASSERT_TRUE(add_checked_account(*app, f)) << f.error.value_or("");
  ASSERT_TRUE(mod::take_rebuild_request(*app));
  mod::restart_app_state(app, options);

  EXPECT_EQ(app->cache_path, (dir.path() / "cache-m365.db").string());
  ASSERT_EQ(app->mailboxes.size(), 1u);
  EXPECT_EQ(app->mailboxes[0].address, "ann@example.test");
  std::vector<std::string> toasts;
  for (const auto& t : app->toasts) toasts.push_back(t.text);
  EXPECT_EQ(toasts.front(), "IMAP account added. Switching from demo data to your mail\xe2\x80\xa6");
  EXPECT_EQ(toasts.back(), "Connected to IMAP");  // what was connected, not the backend
  imap::set_default_key_store(nullptr);
}

}  // namespace
}  // namespace ui::accounts_ui
