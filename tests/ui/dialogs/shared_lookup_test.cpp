// The Add Shared Mailbox window's lookup of a Vintrelay owner's shared
// mailboxes, through the window's own lookup thread and the real client
// against the Vintrelay fake: a list, an empty list, and a failure shown in
// place of the list.
#include <gtest/gtest.h>

#include <thread>

#include "ews/vnr_fakes.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "store/mailboxes.hpp"
#include "ui/dialogs/shared_mailbox.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

using Form = mod::SharedMailboxForm;

class SharedLookup : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    ::unsetenv("TAMSIVANE_VNR_BASE");
    http::set_test_trust(fake_.trust(vnr_test::test_ca()));
    imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
    app_.cache_path = path();
    auto account = imap::preset_account("vintrelay", "ann@vnr.test", "", false);
    account.username = fake_.login;
    account.ews_url = "https://mail.vnr.test/EWS/Exchange.asmx";
    ASSERT_TRUE(imap::save_account(*app_.store, "ann@vnr.test", account).ok());
    ASSERT_TRUE(store::add_mailbox(db(), "ann@vnr.test", "Ann", store::MailboxKind::Imap, 6).ok());
    mod::reload_mailboxes(app_);
  }
  void TearDown() override {
    http::set_test_trust({});
    imap::set_default_key_store(nullptr);
  }

  // Opens the window and draws it until its lookup answered.
  const Form& looked_up(const std::string& password) {
    EXPECT_TRUE(imap::set_account_password(app_.data_dir.string(), "ann@vnr.test", password).ok());
    app_.menus.shared_mailbox = {};
    const Form& form = app_.menus.shared_mailbox;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    window_.frame([&] { add_shared_mailbox_window(app_); });
    EXPECT_EQ(form.owner, "ann@vnr.test");
    while (form.state != Form::State::Listed && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      window_.frame([&] { add_shared_mailbox_window(app_); });
    }
    EXPECT_EQ(form.state, Form::State::Listed) << "no answer";
    window_.frame([&] { add_shared_mailbox_window(app_); });
    return form;
  }
  size_t count(const std::string& text) {
    const auto texts = window_.texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
  }

  vnr_test::FakeService fake_{&vnr_test::test_ca()};
  ui::testing::TestWindow window_;
};

const char* const kNoneListed =
    "The server doesn't list any shared mailboxes for this account. If you were just added to one, "
    "type its address below.";

TEST_F(SharedLookup, AListAnEmptyListAndAFailureInItsPlace) {
  fake_.shared = nlohmann::ordered_json::parse(
      R"({"shared": [{"address": "team@vnr.test", "name": "Team"},
                     {"address": "Sales@vnr.test", "name": "Sales desk"}]})");
  const Form& listed = looked_up(fake_.password);
  EXPECT_EQ(listed.listed_for, "ann@vnr.test");
  ASSERT_FALSE(listed.listing.error) << *listed.listing.error;
  // As the client gives them: lower-cased, in address order.
  EXPECT_EQ(listed.listing.mailboxes,
            (std::vector<std::pair<std::string, std::string>>{{"sales@vnr.test", "Sales desk"},
                                                              {"team@vnr.test", "Team"}}));
  EXPECT_EQ(count("Shared mailboxes you can open:"), 1u);
  EXPECT_EQ(count("Sales desk"), 1u);
  EXPECT_EQ(count("Add"), 3u);  // two rows and the typed address's
  const auto asked = fake_.seen("/mail/api/app/shared");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].host, "mail.vnr.test");
  EXPECT_EQ(asked[0].authorization, vnr_test::basic(fake_.login, fake_.password));

  fake_.shared = nlohmann::ordered_json::parse(R"({"shared": []})");
  const Form& empty = looked_up(fake_.password);
  EXPECT_FALSE(empty.listing.error);
  EXPECT_TRUE(empty.listing.mailboxes.empty());
  EXPECT_EQ(count(kNoneListed), 1u);
  EXPECT_EQ(count("Shared mailboxes you can open:"), 0u);
  EXPECT_EQ(count("Or type the shared mailbox's email address:"), 1u);

  // The service refuses the password: its sentence stands in for the list,
  // and the typed address still works.
  const Form& failed = looked_up("not-the-password");
  ASSERT_TRUE(failed.listing.error);
  EXPECT_NE(failed.listing.error->find("Wrong login or password."), std::string::npos)
      << *failed.listing.error;
  EXPECT_EQ(count(*failed.listing.error), 1u);
  EXPECT_EQ(count("Shared mailboxes you can open:"), 0u);
  EXPECT_EQ(count(kNoneListed), 0u);
  EXPECT_EQ(count("Add"), 1u);
}

}  // namespace
}  // namespace ui::dialogs
