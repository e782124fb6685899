// The add-account form drawn in a plain test window: the Server settings
// section folds without touching the settings, and shows the rows and notes
// of the account's kind.
#include <gtest/gtest.h>

#include "ui/accounts_ui/add_account.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::accounts_ui {
namespace {

const std::string kClosed = "\xee\x81\xaf  Server settings";
const std::string kOpen = std::string(theme::icon::kChevronDown) + "  Server settings";

bool drew_starting(const ui::testing::TestWindow& w, const std::string& start) {
  for (const auto& t : w.texts())
    if (t.rfind(start, 0) == 0) return true;
  return false;
}

TEST(AccountFormView, FoldingServerSettingsLeavesThemFollowingTheAddress) {
  ui::testing::TestWindow w;
  mod::App app;
  AddAccountForm f = new_account_form("gmail");
  f.address = "ann@example.com";
  auto body = [&] {
    track_presets(f);
    account_form(app, f, nullptr);
  };
  ASSERT_TRUE(w.click(kClosed, body));
  EXPECT_TRUE(f.servers_open);
  ASSERT_TRUE(w.click(kOpen, body));
  EXPECT_FALSE(f.servers_open);
  EXPECT_FALSE(f.servers_edited);
  f.address = "ann@other.example";
  w.frame(body);
  EXPECT_EQ(f.account.username, "ann@other.example");
}

TEST(AccountFormView, EachKindsRowsAndNotes) {
  struct Case {
    const char* kind;
    bool bridge_note, vintrelay_note;
  };
  for (const auto& c : {Case{"proton", true, false}, Case{"vintrelay", false, true},
                        Case{"imap", false, false}}) {
    SCOPED_TRACE(c.kind);
    ui::testing::TestWindow w;
    mod::App app;
    AddAccountForm f = new_account_form(c.kind);
    f.servers_open = true;
    f.address = "ann@example.com";
    auto body = [&] {
      track_presets(f);
      account_form(app, f, nullptr);
    };
    w.frame(body);
    w.frame(body);
    EXPECT_EQ(drew_starting(w, "\xee\x87\xbf Local servers like Proton Mail Bridge"), c.bridge_note);
    EXPECT_EQ(drew_starting(w, "Leave these alone"), c.vintrelay_note);
    EXPECT_FALSE(f.servers_edited);  // drawing alone changes nothing
    // The card of the kind, by its caption.
    EXPECT_TRUE(w.find(kind_info(c.kind)->title));
  }
}

}  // namespace
}  // namespace ui::accounts_ui
