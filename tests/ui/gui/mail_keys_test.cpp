// The mail keys in the real window around the windows that block them, on
// the demo account, checked in the cache the window writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::asked_to_delete;
using ui::testing::cache_texts;
using ui::testing::cached_among;
using ui::testing::GuiApp;
using ui::testing::hold_until;
using ui::testing::in_window;
using ui::testing::open_inbox;
using ui::testing::press;
using ui::testing::primary_folder;
using ui::testing::select_second_row;
using ui::testing::wait_for;

// The reading pane's menu button shows its glyph alone.
constexpr const char* kMessageMenu = "\xee\x82\xb6";

// Backspace until one of `inbox` reaches `folder`; pressed again only while
// none has, so a slow frame can't archive a second message.
bool backspace_moves_one(const GuiApp& app, const std::vector<std::string>& inbox,
                         const std::string& folder) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    press(app, "BackSpace");
    if (wait_for([&] { return cached_among(app, inbox, folder) >= 1; }, 20s)) break;
  }
  return cached_among(app, inbox, folder) == 1;
}

// The window on the primary Inbox, with the messages it held and the
// Archive they may go to.
class MailKeysInInbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.find_window());
    inbox = open_inbox(app);
    ASSERT_FALSE(inbox.empty()) << app.title();
    archive = primary_folder(app, "Archive");
    ASSERT_FALSE(archive.empty());
  }
  GuiApp app;
  std::vector<std::string> inbox;
  std::string archive;
};

TEST_F(MailKeysInInbox, BackspaceArchivesAfterTheRailsSettingsWindowCloses) {
  // Each click is tried again only while its window hasn't followed: a
  // loaded machine may take a click a few frames late.
  auto shown = [&] { return !app.find_all(in_window("Account Settings")).empty(); };
  for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
    if (!app.click_on({"Account Settings", "main"})) continue;
    wait_for(shown, 20s);
  }
  ASSERT_TRUE(shown()) << "no Settings window";
  for (int attempt = 0; attempt < 3 && shown(); ++attempt) {
    if (!app.click_on({"Close##title-bar", "Account Settings"})) continue;
    wait_for([&] { return !shown(); }, 20s);
  }
  ASSERT_FALSE(shown()) << "the Settings window stayed open";

  ASSERT_FALSE(select_second_row(app).empty()) << "no row selected";
  EXPECT_TRUE(backspace_moves_one(app, inbox, archive)) << "Backspace archived nothing";
}

TEST_F(MailKeysInInbox, BackspaceUnderThePermanentDeleteQuestionArchivesNothing) {
  ASSERT_FALSE(select_second_row(app).empty()) << "no row selected";

  ASSERT_TRUE(ui::testing::press_until_asked(app, "shift+Delete")) << "no confirmation";
  press(app, "BackSpace");
  EXPECT_TRUE(hold_until(
      app, "Escape", [&] { return !asked_to_delete(app); }, 30s))
      << "Escape left it open";
  EXPECT_EQ(cached_among(app, inbox, archive), 0u) << "archived under the question";
  EXPECT_EQ(cached_among(app, inbox), inbox.size());

  // Keys that come after reach the list in order: a Backspace taken under
  // the question would show here as a second archived message.
  EXPECT_TRUE(backspace_moves_one(app, inbox, archive)) << "not exactly one archived";
}

// Every primary Inbox message from one sender but the two oldest, which get
// addresses that hold it: whichever row is second after a delivery, it is
// that sender's.
constexpr const char* kBlocked = "bob@blocked.example";
const std::vector<std::string> kLookAlikes = {"alice.bob@blocked.example",
                                              "bob@blocked.example.net"};

void seed_senders(const std::filesystem::path& data_dir, const std::string& inbox) {
  auto s = store::open((data_dir / "cache-demo.db").string());
  ASSERT_TRUE(s.ok());
  auto all =
      s->db().prepare("UPDATE messages SET from_addr = ?2, from_name = 'Bob' WHERE folder_id = ?1");
  ASSERT_TRUE(all.ok() && all->bind(1, inbox).ok() && all->bind(2, kBlocked).ok());
  ASSERT_TRUE(all->step().ok());
  for (size_t i = 0; i < kLookAlikes.size(); ++i) {
    auto one = s->db().prepare(
        "UPDATE messages SET from_addr = ?2 WHERE id = (SELECT id FROM messages WHERE "
        "folder_id = ?1 ORDER BY received LIMIT 1 OFFSET " +
        std::to_string(i) + ")");
    ASSERT_TRUE(one.ok() && one->bind(1, inbox).ok() && one->bind(2, kLookAlikes[i]).ok());
    ASSERT_TRUE(one->step().ok());
  }
}

TEST(MailKeys, BlockSenderDeletesThatAddressAloneNotItsLookAlikes) {
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_FALSE(open_inbox(seed).empty()) << seed.title();
  const std::string inbox = primary_folder(seed, "Inbox");
  ASSERT_TRUE(seed.click_on({"Close##window"}));
  ASSERT_TRUE(seed.wait_exit(30s));
  seed_senders(seed.data_dir(), inbox);
  if (HasFatalFailure()) return;

  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  const std::string deleted = primary_folder(app, "Deleted Items");
  ASSERT_FALSE(deleted.empty());
  const auto from = [&](const std::string& address) {
    return cache_texts(app, "SELECT id FROM messages WHERE from_addr = ?1", address);
  };
  const auto blocked = from(kBlocked);
  ASSERT_FALSE(blocked.empty());
  std::vector<std::string> look_alikes;
  for (const auto& a : kLookAlikes) {
    const auto ids = from(a);
    ASSERT_EQ(ids.size(), 1u) << a;
    look_alikes.push_back(ids[0]);
  }

  ASSERT_FALSE(select_second_row(app).empty()) << "no row selected";
  // Blocking twice is blocking once, so a pick the menu missed is tried
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on({kMessageMenu, "main"})) continue;
    if (!ui::testing::click_menu_entry(app, "Block sender")) continue;
    if (wait_for([&] { return cached_among(app, blocked, deleted) == blocked.size(); }, 20s)) break;
  }
  EXPECT_EQ(cached_among(app, blocked, deleted), blocked.size()) << "the sender's mail stayed";
  EXPECT_EQ(cached_among(app, look_alikes, inbox), look_alikes.size())
      << "a look-alike's mail left the Inbox";
}

}  // namespace
