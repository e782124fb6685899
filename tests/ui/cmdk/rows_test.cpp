// The signature editor's "Insert field" drop-down and the account set-up
// rows, drawn in a test window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/accounts_ui/setup_rows.hpp"
#include "ui/sigs/fields.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Draws one piece of the window at a time through a body callback, then reads back the drawn texts
// or clicks an item by its text. A click runs the same body again, so the widget writes its result
// into whatever the lambda captured: the signature and its changed flag, the sign-in requests, or
// the pending shared mailbox. The tests then look at that captured state.
TEST(InsertField, AFieldIsAppendedToTheShownSignatureEachTime) {
  testing::TestWindow w;
  settings::Prefs prefs;
  prefs.items = {{"s1", "Work", "<p>Ada</p>"}, {"s2", "Home", "<p>A.</p>"}};
  bool changed = false;
  // The 1 is a position in prefs.items counted from zero, so "Home" is the signature shown.
  auto body = [&] { sigs::insert_field_menu(prefs, 1, changed); };
  const auto drawn = w.frame(body);
  // Asserted before front() and back() are used, which an empty list would not allow.
  ASSERT_EQ(drawn.size(), 17u);
  EXPECT_EQ(drawn.front().text, "Full name");
  EXPECT_EQ(drawn.back().text, "Sending mailbox address");
  ASSERT_TRUE(w.click("Job title", body));
  EXPECT_TRUE(changed);
  ASSERT_TRUE(w.click("Job title", body));
  // The placeholder goes in as written, after the closing tag and with nothing between the two
  // copies; "Work", at position 0, keeps its text.
  EXPECT_EQ(prefs.items[1].html, "<p>A.</p>{{jobTitle}}{{jobTitle}}");
  EXPECT_EQ(prefs.items[0].html, "<p>Ada</p>");
}

using accounts_ui::SharedMailboxRow;
using accounts_ui::SignInRequests;
using accounts_ui::SignInRow;

std::vector<std::string> texts(const std::vector<widgets::DrawnItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.text);
  return out;
}

TEST(SignInActions, TheRowFollowsTheProviderAndTheJob) {
  const std::string connect = "\xee\x84\x8d  Connect";
  const std::string browser = "\xee\x82\xb9  Sign in with your browser";
  // What marks a browser job is that the row has this flag at all, not its value: it stays false
  // through all the cases, and the last one still shows the browser text and Cancel.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const struct {
    const char* provider;
    bool busy;
    bool browser_job;
    std::vector<std::string> shown;
  } cases[] = {
      {"gmail", false, false, {connect, "Cancel"}},
      {"vintrelay", false, false, {connect, browser, "Cancel"}},
      {"Vintrelay", false, false, {connect, "Cancel"}},  // exactly "vintrelay"
      {"gmail", true, false, {"Signing in and checking the outgoing server\xe2\x80\xa6"}},
      {"vintrelay", true, false, {"Finding your server and signing in\xe2\x80\xa6"}},
      {"vintrelay",
       true,
       true,
       {"Finish signing in in your browser, then choose Allow\xe2\x80\xa6", "Cancel"}},
  };
  testing::TestWindow w;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + (c.busy ? " busy" : "") +
                 (c.browser_job ? " browser" : ""));
    SignInRow row{c.busy, c.provider, c.browser_job ? stop : nullptr, theme::rgb(0x0078D4)};
    SignInRequests requests;
    EXPECT_EQ(texts(w.frame([&] { accounts_ui::sign_in_actions(row, requests); })), c.shown);
  }
}

TEST(SignInActions, EachButtonRaisesItsRequestAndCancelStopsTheBrowserSignIn) {
  testing::TestWindow w;
  SignInRequests requests;
  SignInRow idle{false, "vintrelay", nullptr, theme::rgb(0x0078D4)};
  auto body = [&] { accounts_ui::sign_in_actions(idle, requests); };
  ASSERT_TRUE(w.click("\xee\x82\xb9  Sign in with your browser", body));
  EXPECT_TRUE(requests.browser);
  EXPECT_FALSE(requests.connect || requests.cancel);
  ASSERT_TRUE(w.click("Cancel", body));
  EXPECT_TRUE(requests.cancel);

  auto stop = std::make_shared<std::atomic<bool>>(false);
  SignInRow waiting{true, "vintrelay", stop, theme::rgb(0x0078D4)};
  SignInRequests none;
  // The same caption does another job here: with a browser sign-in running, Cancel sets the shared
  // stop flag and leaves the request alone, where the idle row above raised the request.
  ASSERT_TRUE(w.click("Cancel", [&] { accounts_ui::sign_in_actions(waiting, none); }));
  EXPECT_TRUE(stop->load());
  EXPECT_FALSE(none.cancel);  // the window stays open
}

TEST(SharedMailboxRow, AddedOnAnExactMatchOnlyAndAddGreyedWhileBusy) {
  testing::TestWindow w;
  const std::vector<std::string> added = {"team@example.com"};
  accounts_ui::SharedAddition pending;
  // The row takes the list of added mailboxes by pointer, so that list has to outlive the frames
  // drawn from it.
  auto row = [&](const char* address, bool busy) {
    return SharedMailboxRow{"Team", address, &added, busy, theme::rgb(0x777777), nullptr};
  };
  auto drawn =
      w.frame([&] { accounts_ui::shared_mailbox_row(row("team@example.com", false), pending); });
  EXPECT_THAT(texts(drawn), ElementsAre("Team", "team@example.com", "Added"));
  // One capital letter makes it another address, so the row offers Add again.
  drawn =
      w.frame([&] { accounts_ui::shared_mailbox_row(row("Team@example.com", false), pending); });
  EXPECT_THAT(texts(drawn), ElementsAre("Team", "Team@example.com", "Add"));

  auto busy = [&] { accounts_ui::shared_mailbox_row(row("ops@example.com", true), pending); };
  w.frame(busy);
  ASSERT_TRUE(w.find("Add"));
  EXPECT_TRUE(w.find("Add")->disabled);
  // The click counts as done because the item is there to be hit; that the greyed button ignored
  // it shows only in pending staying empty.
  ASSERT_TRUE(w.click("Add", busy));
  EXPECT_FALSE(pending);

  auto idle = [&] { accounts_ui::shared_mailbox_row(row("ops@example.com", false), pending); };
  ASSERT_TRUE(w.click("Add", idle));
  ASSERT_TRUE(pending);
  // Address first and name second, the reverse of the order in which the row is filled.
  EXPECT_EQ(*pending, (std::pair<std::string, std::string>{"ops@example.com", "Team"}));
}

}  // namespace
}  // namespace ui
