// The Mailboxes & Cache page: its texts, the size measurement's throttle,
// one save per edited row, the actions, and compaction over a scratch cache.
#include "ui/dialogs/mailboxes_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "imap/registry.hpp"
#include "secrets/file.hpp"
#include "secrets/key_store.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/format.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

using Clock = std::chrono::steady_clock;
using Sizes = std::vector<mod::MailboxCacheSize>;

TEST(MailboxesPageTexts, KeepOffline) {
  const std::pair<int32_t, const char*> cases[] = {{0, "All"}, {2, "2 mo"}, {24, "24 mo"}};
  for (const auto& [months, text] : cases) EXPECT_EQ(keep_offline_text(months), text);
}

TEST(MailboxesPageSizes, MeasuredAtMostEveryFiveSeconds) {
  mod::MailboxCacheSizes sizes;
  std::vector<store::Mailbox> mailboxes(2);
  mailboxes[0].id = 4;
  mailboxes[1].id = 9;
  std::vector<std::vector<int64_t>> asked;
  std::vector<util::Sender<Sizes>> answers;
  const MeasureStart start = [&](std::vector<int64_t> ids, util::Sender<Sizes> tx) {
    asked.push_back(std::move(ids));
    answers.push_back(std::move(tx));
  };
  const Clock::time_point t0{std::chrono::hours(5)};
  refresh_cache_sizes(sizes, mailboxes, t0, start);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<int64_t>{4, 9}));
  // While it runs nothing more starts, and nothing is shown yet.
  refresh_cache_sizes(sizes, mailboxes, t0 + std::chrono::seconds(9), start);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(sizes.sizes.empty());
  ASSERT_TRUE(answers[0].send({{4, 3, 900}, {9, 0, 0}}));
  const auto t1 = t0 + std::chrono::seconds(10);
  refresh_cache_sizes(sizes, mailboxes, t1, start);
  ASSERT_EQ(sizes.sizes.size(), 2u);
  EXPECT_EQ(sizes.sizes[0].bytes, 900);
  // 5.000 s later still fresh; a moment past it measures again.
  refresh_cache_sizes(sizes, mailboxes, t1 + std::chrono::seconds(5), start);
  EXPECT_EQ(asked.size(), 1u);
  refresh_cache_sizes(sizes, mailboxes, t1 + std::chrono::milliseconds(5001), start);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(sizes.sizes[0].bytes, 900);  // the last figures stay meanwhile
}

class MailboxesPage : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    app_.cache_path = path();
    gmail_ = *store::add_mailbox(db(), "g@gmail.com", "Gee", store::MailboxKind::Imap, 2);
    plain_ = *store::add_mailbox(db(), "p@example.org", "Plain", store::MailboxKind::Imap, 6);
    settings::Account account;
    account.provider = "gmail";
    ASSERT_TRUE(imap::save_account(*app_.store, "g@gmail.com", account).ok());
    ASSERT_TRUE(store::set_mailbox_sync_status(db(), plain_, false, "Login refused").ok());
    mod::reload_mailboxes(app_);
  }
  void draw() { mailboxes_page(app_); }
  std::vector<engine::SyncCommand::Variant> sent() {
    std::vector<engine::SyncCommand::Variant> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
  store::Mailbox stored_mailbox(int64_t id) {
    auto mb = store::get_mailbox(db(), id);
    return mb.ok() && *mb ? **mb : store::Mailbox{};
  }
  size_t count(const std::string& text) {
    const auto texts = window_.texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
  }
  int64_t gmail_ = 0, plain_ = 0;
  ui::testing::TestWindow window_;
};

// Without a Secret Service the password goes to the file unsealed: the page
// says so in standard error's words. A sealed write says nothing.
TEST_F(MailboxesPage, APasswordStoredUnsealedIsSaidOnThePage) {
  const std::string scratch = (app_.data_dir / "sealed-secrets.json").string();
  secrets::set_default_key_store(secrets::fixed_key_store(secrets::KeyStore::Key{7}));
  ASSERT_TRUE(secrets::write_secret(scratch, "k", std::string("v")).ok());
  EXPECT_FALSE(secrets::unsealed_notice("sealed-secrets.json"));

  secrets::set_default_key_store(secrets::fixed_key_store(std::nullopt));
  ASSERT_TRUE(imap::set_account_password(app_.data_dir.string(), "g@gmail.com", "pw").ok());
  secrets::set_default_key_store(nullptr);
  const std::string said =
      "No Secret Service answered: the values of mail-secrets.json are stored unsealed in a "
      "file only this user can read.";
  EXPECT_EQ(secrets::unsealed_notice("mail-secrets.json"), said);
  window_.frame([&] { draw(); });
  window_.frame([&] { draw(); });
  EXPECT_EQ(count(std::string(theme::icon::kAttention) + " " + said), 1u);
}

TEST_F(MailboxesPage, RowsTypesAndRemoveButtons) {
  window_.frame([&] { draw(); });
  EXPECT_EQ(mailbox_type_text(app_, stored_mailbox(gmail_)), "Gmail");
  EXPECT_EQ(mailbox_type_text(app_, stored_mailbox(plain_)), "IMAP");
  EXPECT_EQ(mailbox_type_text(app_, stored_mailbox(me_)), "Primary");
  EXPECT_EQ(mailbox_type_text(app_, stored_mailbox(help_)), "Shared");
  // Four rows, and Remove on all but the primary one.
  EXPECT_EQ(count(std::string(theme::icon::kRefresh) + " Sync"), 4u);
  EXPECT_EQ(count(theme::icon::kClose), 3u);
  EXPECT_EQ(count(std::string(theme::icon::kAttention) + " Login refused"), 1u);
  EXPECT_GE(count("never"), 3u);                 // the failed sync also left a time
  EXPECT_EQ(count("0 items \xc2\xb7 0 B"), 4u);  // nothing measured yet
}

// Each header fits its column: it ends before the next one starts.
TEST_F(MailboxesPage, HeadersFitTheirColumns) {
  for (int i = 0; i < 3; ++i) window_.frame([&] { draw(); });
  const char* headers[] = {"Mailbox",     "Type",   "Sync",     "Keep offline",
                           "All Inboxes", "Cached", "Last sync"};
  for (size_t i = 0; i + 1 < std::size(headers); ++i) {
    const auto* left = window_.find(headers[i]);
    const auto* right = window_.find(headers[i + 1]);
    ASSERT_TRUE(left && right) << headers[i];
    EXPECT_LT(left->max.x, right->min.x) << headers[i] << " runs into " << headers[i + 1];
  }
}

// In a page as wide as the Settings window gives it, a row whose server
// refused at length still leaves every other column whole: what a cell
// holds ends before the next column's header starts, and the row's buttons
// end inside the page. Only the mailbox column gives way.
TEST_F(MailboxesPage, ALongErrorLeavesTheOtherColumnsWholeAndTheButtonsInside) {
  // Sync times: the widest the last columns get.
  for (int64_t id : {me_, help_, gmail_})
    ASSERT_TRUE(store::set_mailbox_sync_status(db(), id, true, std::nullopt).ok());
  ASSERT_TRUE(store::set_mailbox_sync_status(
                  db(), plain_, false,
                  "IMAP login failed: [AUTHENTICATIONFAILED] Invalid credentials (Failure) "
                  "from imap.example.org:993")
                  .ok());
  mod::reload_mailboxes(app_);
  constexpr float kPage = 788;  // the Settings window's page at its 820 width
  std::vector<widgets::DrawnItem> drawn;
  for (int i = 0; i < 4; ++i)
    drawn = window_.frame([&] {
      ImGui::BeginChild("page", ImVec2(kPage, 400));
      draw();
      ImGui::EndChild();
    });
  const float page_x = ImGui::GetStyle().WindowPadding.x;
  const auto first = std::find_if(drawn.begin(), drawn.end(),
                                  [](const auto& d) { return d.text == "Mailbox"; });
  ASSERT_GE(std::distance(first, drawn.end()), 8);
  const std::vector<widgets::DrawnItem> headers(first, first + 8);
  size_t checked = 0;
  for (auto it = first + 8; it != drawn.end(); ++it) {
    if (it->text == "+ Add shared mailbox\xe2\x80\xa6") break;  // below the table
    size_t column = 0;
    while (column + 1 < headers.size() && headers[column + 1].min.x <= it->min.x) ++column;
    if (column == 0) continue;
    const float end = column + 1 < headers.size() ? headers[column + 1].min.x : page_x + kPage;
    EXPECT_LE(it->max.x, end) << "\"" << it->text << "\" in the column of \""
                              << headers[column].text << "\"";
    ++checked;
  }
  EXPECT_GT(checked, 20u);
}

TEST_F(MailboxesPage, AnEmptyListShowsTheHeaderOnly) {
  app_.mailboxes.clear();
  window_.frame([&] { draw(); });
  EXPECT_TRUE(window_.find("Last sync"));
  EXPECT_EQ(count(std::string(theme::icon::kRefresh) + " Sync"), 0u);
}

TEST_F(MailboxesPage, UntickingSyncStoresItSyncsAndReloadsAtOnce) {
  window_.frame([&] { draw(); });
  (void)sent();
  app_.list_dirty = false;
  // Unticking the Sync box and choosing "All" for one row in one frame.
  store::Mailbox before = app_.mailboxes[0];
  store::Mailbox after = before;
  after.enabled = false;
  after.cache_months = 0;
  auto save = row_save(before, after);
  ASSERT_TRUE(save);
  EXPECT_FALSE(row_save(before, before));
  mod::apply_folder_actions(app_, {*save});
  EXPECT_FALSE(stored_mailbox(before.id).enabled);
  EXPECT_EQ(stored_mailbox(before.id).cache_months, 0);
  EXPECT_TRUE(
      std::none_of(app_.mailboxes.begin(), app_.mailboxes.end(),
                   [&](const store::Mailbox& m) { return m.id == before.id && m.enabled; }));
  EXPECT_TRUE(app_.list_dirty);
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<engine::SyncCommand::SyncMailbox>(commands[0]).mailbox_id, before.id);
}

TEST_F(MailboxesPage, RebuildTwiceSendsTwoAndAddOpensTheForm) {
  const std::string rebuild = "\xee\x82\xad Rebuild";
  // The sizes come from their own thread and widen their column when they
  // do: a click placed before they came can land beside the button.
  window_.frame([&] { draw(); });
  for (int i = 0; i < 2000 && app_.menus.cache_sizes.running; ++i) {
    window_.frame([&] { draw(); });
    if (app_.menus.cache_sizes.running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(app_.menus.cache_sizes.running);
  // The table's columns settle over the next frames.
  for (int i = 0; i < 3; ++i) window_.frame([&] { draw(); });
  ASSERT_TRUE(window_.click(rebuild, [&] { draw(); }));
  ASSERT_TRUE(window_.click(rebuild, [&] { draw(); }));
  size_t rebuilds = 0;
  for (const auto& c : sent())
    rebuilds += std::holds_alternative<engine::SyncCommand::RebuildMailbox>(c);
  EXPECT_EQ(rebuilds, 2u);
  ASSERT_TRUE(window_.click(std::string(theme::icon::kClose), [&] { draw(); }));
  EXPECT_TRUE(app_.menus.remove_mailbox);
  ASSERT_TRUE(window_.click("+ Add shared mailbox\xe2\x80\xa6", [&] { draw(); }));
  EXPECT_TRUE(app_.menus.shared_mailbox.open());
}

// A mailbox that needs attention can be mended from its row: the add-account
// window opens on its account, with the settings it has.
TEST_F(MailboxesPage, AnImapRowThatFailedOpensTheFormThatMendsIt) {
  const std::string again = std::string(theme::icon::kSignIn) + " Sign in again\xe2\x80\xa6";
  ASSERT_TRUE(store::set_mailbox_sync_status(db(), help_, false, "Access denied").ok());
  mod::reload_mailboxes(app_);
  window_.frame([&] { draw(); });
  // Only the IMAP row that failed: a Microsoft 365 mailbox signs in elsewhere.
  EXPECT_EQ(count(again), 1u);
  ASSERT_TRUE(window_.click(again, [&] { draw(); }));
  ASSERT_TRUE(app_.add_account_form);
  EXPECT_EQ(app_.add_account_form->address, "p@example.org");
  EXPECT_EQ(app_.add_account_form->kind, "imap");

  // Its stored settings come along.
  ASSERT_TRUE(store::set_mailbox_sync_status(db(), gmail_, false, "Login refused").ok());
  ASSERT_TRUE(store::set_mailbox_sync_status(db(), plain_, true, std::nullopt).ok());
  mod::reload_mailboxes(app_);
  app_.add_account_form.reset();
  window_.frame([&] { draw(); });
  ASSERT_TRUE(window_.click(again, [&] { draw(); }));
  ASSERT_TRUE(app_.add_account_form);
  EXPECT_EQ(app_.add_account_form->kind, "gmail");
  EXPECT_EQ(app_.add_account_form->address, "g@gmail.com");
  EXPECT_EQ(app_.add_account_form->account, imap::account_for(*app_.store, "g@gmail.com"));
}

TEST_F(MailboxesPage, SizesArriveFromTheirOwnThread) {
  window_.frame([&] { draw(); });
  ASSERT_TRUE(app_.menus.cache_sizes.running);
  // The answer comes from another thread; frames go on meanwhile.
  for (int i = 0; i < 2000 && app_.menus.cache_sizes.running; ++i) {
    window_.frame([&] { draw(); });
    if (app_.menus.cache_sizes.running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(app_.menus.cache_sizes.running);
  window_.frame([&] { draw(); });
  const auto me = store::mailbox_cache_size(db(), me_);
  ASSERT_TRUE(me.ok());
  EXPECT_GT(me->first, 0);
  EXPECT_EQ(count(std::to_string(me->first) + " items \xc2\xb7 " + mod::format_size(me->second)),
            1u);
}

// A measurement still running when the page's state goes is waited for:
// left behind, it would meet the program's exit tearing down what it uses.
TEST_F(MailboxesPage, AMeasurementStillRunningEndsWithThePagesState) {
  auto [tx, rx] = util::make_channel<Sizes>();
  {
    mod::MailboxCacheSizes sizes;
    sizes.measuring = measure_off_thread(app_, {gmail_, plain_}, std::move(tx));
  }
  auto got = rx.try_recv();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got.value->size(), 2u);
}

TEST_F(MailboxesPage, CompactionToastsItsSizesOrWhyItFailed) {
  // Space to reclaim: a few megabytes written and deleted again.
  exec("CREATE TABLE junk (v BLOB)");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO junk SELECT randomblob(10000) FROM n");
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  exec("DELETE FROM junk");
  const uint64_t before = store::cache_file_size(*app_.store);
  compact_cache(app_);
  const uint64_t after = store::cache_file_size(*app_.store);
  ASSERT_EQ(toast_texts().size(), 1u);
  EXPECT_EQ(toast_texts()[0], "Cache compacted: " + mod::format_size(static_cast<int64_t>(before)) +
                                  " \xe2\x86\x92 " + mod::format_size(static_cast<int64_t>(after)));
  // The vacuumed pages don't stay behind in the log.
  EXPECT_LT(after + 3'000'000, before);
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(path() + "-wal", ec), 0u);
  app_.toasts.clear();
  // Another connection holds a write transaction.
  auto other = store::open(path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->db().exec("BEGIN IMMEDIATE; UPDATE mailboxes SET sort_order = 3;").ok());
  compact_cache(app_);
  ASSERT_TRUE(other->db().exec("ROLLBACK;").ok());
  ASSERT_EQ(toast_texts().size(), 1u);
  EXPECT_EQ(toast_texts()[0].rfind("Couldn't compact the cache: ", 0), 0u) << toast_texts()[0];
  EXPECT_EQ(app_.toasts[0].kind, mod::ToastKind::Error);
}

}  // namespace
}  // namespace ui::dialogs
