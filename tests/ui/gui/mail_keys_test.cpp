// The mail keys in the real window around the windows that block them, on
// the demo account, checked in the cache the window writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::cache_texts;
using ui::testing::cached_among;
using ui::testing::dimmed;
using ui::testing::GuiApp;
using ui::testing::hold_until;
using ui::testing::kSecondRowY;
using ui::testing::open_inbox;
using ui::testing::press;
using ui::testing::primary_folder;
using ui::testing::select_second_row;
using ui::testing::wait_for;

// The rail's gear at the window's foot; the Settings window (820 x 520)
// opens centred, its close button at the right of its title.
constexpr int kGearX = 28, kGearY = 846;
constexpr int kSettingsCloseX = 1118, kSettingsCloseY = 200;

// The reading pane's "..." button at the right of the message's header, and
// "Block sender" in the menu it opens (pushed left by the window's edge).
constexpr int kMoreX = 1382, kMoreY = 160 + ui::testing::kRibbonBand;
constexpr int kBlockSenderX = 1288, kBlockSenderY = 306 + ui::testing::kRibbonBand;

// The Settings window (820 x 520, centred) over the list: how many of a
// grid of pixels in rows [top, bottom) of it differ from an earlier picture.
int settings_difference(const GuiApp& app, const ui::testing::Picture& before, int top = 260,
                        int bottom = 670) {
  const auto now = app.stable_picture(std::chrono::milliseconds(300));
  int differ = 0;
  for (int y = top; y < bottom; y += 4)
    for (int x = 320; x < 1100; x += 4)
      if (!ui::testing::near(app.pixel(now, x, y), app.pixel(before, x, y), 6)) ++differ;
  return differ;
}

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
  // Each change is told from a picture taken just before its click: the
  // demo keeps delivering, so the list and the reading pane change on their
  // own, and an older picture could pass for the Settings window opening
  // (its gear then never clicked) or staying open.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    const auto before = app.stable_picture(std::chrono::milliseconds(500));
    app.click(kGearX, kGearY);
    shown = wait_for([&] { return settings_difference(app, before) > 500; }, 20s);
  }
  ASSERT_TRUE(shown) << "no Settings window";
  // Its title and tabs stay as they are while it is open (its page shows
  // cache sizes and sync times that change as the demo syncs), and the list
  // and reading pane behind them differ from them.
  const auto open = app.stable_picture(std::chrono::milliseconds(500));
  auto settings_gone = [&] { return settings_difference(app, open, 192, 252) > 150; };
  for (int attempt = 0; attempt < 3 && !settings_gone(); ++attempt) {
    app.click(kSettingsCloseX, kSettingsCloseY);
    wait_for(settings_gone, 20s);
  }
  ASSERT_TRUE(settings_gone()) << "the Settings window stayed open";

  ASSERT_FALSE(select_second_row(app).empty()) << "no row selected";
  EXPECT_TRUE(backspace_moves_one(app, inbox, archive)) << "Backspace archived nothing";
}

TEST_F(MailKeysInInbox, BackspaceUnderThePermanentDeleteQuestionArchivesNothing) {
  ASSERT_FALSE(select_second_row(app).empty()) << "no row selected";

  ASSERT_TRUE(ui::testing::press_until_dimmed(app, "shift+Delete")) << "no confirmation";
  press(app, "BackSpace");
  EXPECT_TRUE(hold_until(
      app, "Escape", [&] { return !dimmed(app); }, 30s))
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
  // The message menu's places below are those without the assistant's
  // "Summarize" row.
  ASSERT_TRUE(store::set_setting(*s, "ai_enabled", "0").ok());
}

TEST(MailKeys, BlockSenderDeletesThatAddressAloneNotItsLookAlikes) {
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_FALSE(open_inbox(seed).empty()) << seed.title();
  const std::string inbox = primary_folder(seed, "Inbox");
  seed.click(1440 - 23, 23);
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
    app.click(kMoreX, kMoreY);
    GuiApp::pause(600);
    app.move_to(kBlockSenderX, kBlockSenderY);
    GuiApp::pause(300);
    app.click(kBlockSenderX, kBlockSenderY);
    if (wait_for([&] { return cached_among(app, blocked, deleted) == blocked.size(); }, 20s)) break;
  }
  EXPECT_EQ(cached_among(app, blocked, deleted), blocked.size()) << "the sender's mail stayed";
  EXPECT_EQ(cached_among(app, look_alikes, inbox), look_alikes.size())
      << "a look-alike's mail left the Inbox";
}

}  // namespace
