// Settings ▸ Mailboxes & Cache and the Add Shared Mailbox window in the real
// window under Xvfb, on the demo account. The test program (see
// mailboxes_window.cpp) writes what each frame drew into the data folder;
// the tests click what it drew and read the demo cache back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "ui/calendar_view/window_items.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::cache_texts;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

// The rail's gear, which opens Account Settings on Mailboxes & Cache.
const ui::testing::Find kGear{"Account Settings", "main"};

using Item = ui::testing::WindowItem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class MailboxesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    app_ = std::make_unique<GuiApp>();
    ASSERT_TRUE(app_->find_window());
    app_->wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                     ui::testing::kDemoReady);
    // The demo's mailboxes are in the cache before the first pass ends.
    ASSERT_TRUE(wait_for([&] { return demo_mailboxes().size() >= 2; }, ui::testing::kDemoReady));
  }
  void TearDown() override {
    if (HasFailure() && app_)
      std::fprintf(stderr, "windows shown:\n%s\ntoasts:\n%s\n",
                   read_file(app_->data_dir() / "windows.txt").c_str(), toasts().c_str());
    if (app_)
      ui::testing::keep_picture(*app_,
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // (display name, address) of each cached mailbox.
  std::vector<std::pair<std::string, std::string>> demo_mailboxes() const {
    const auto names = cache_texts(*app_, "SELECT display_name FROM mailboxes ORDER BY id");
    const auto addresses = cache_texts(*app_, "SELECT address FROM mailboxes ORDER BY id");
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < names.size() && i < addresses.size(); ++i)
      out.emplace_back(names[i], addresses[i]);
    return out;
  }

  std::vector<Item> items() const {
    return ui::testing::read_window_items(app_->data_dir() / "items.txt");
  }
  std::optional<Item> item(const std::string& text) const {
    for (const auto& i : items())
      if (i.text == text) return i;
    return std::nullopt;
  }
  bool shows(const std::string& text) const { return item(text).has_value(); }
  bool window_shown(const std::string& title) const {
    std::istringstream in(read_file(app_->data_dir() / "windows.txt"));
    for (std::string line; std::getline(in, line);)
      if (line == title) return true;
    return false;
  }
  std::string toasts() const { return read_file(app_->data_dir() / "toasts.txt"); }

  // Clicks the middle of what was drawn with `text`; false when it isn't shown.
  bool click(const std::string& text) {
    if (!wait_for([&] { return shows(text); }, 20s)) return false;
    const Item i = *item(text);
    app_->click((i.x0 + i.x1) / 2, (i.y0 + i.y1) / 2);
    return true;
  }

  // The rail's gear, clicked again while the page doesn't show.
  bool open_page() {
    for (int attempt = 0; attempt < 3 && !shows("Compact cache file"); ++attempt) {
      if (!app_->click_on(kGear)) continue;
      wait_for([&] { return shows("Compact cache file"); }, 20s);
    }
    return shows("Compact cache file") && window_shown("Account Settings");
  }

  std::unique_ptr<GuiApp> app_;
};

TEST_F(MailboxesWindow, TheTabListsTheDemoMailboxes) {
  ASSERT_TRUE(open_page()) << "no Mailboxes & Cache page";
  for (const char* header : {"Mailbox", "Type", "Keep offline", "All Inboxes", "Last sync"})
    EXPECT_TRUE(shows(header)) << header;
  const auto mailboxes = demo_mailboxes();
  for (const auto& [name, address] : mailboxes) {
    EXPECT_TRUE(shows(name)) << name;
    EXPECT_TRUE(shows(address)) << address;
  }
  // One Sync button a row, and "Primary" for the user's own mailbox.
  size_t syncs = 0;
  for (const auto& i : items()) syncs += i.text == "\xee\x85\x85 Sync";
  EXPECT_EQ(syncs, mailboxes.size());
  EXPECT_TRUE(shows("Primary"));
}

TEST_F(MailboxesWindow, AnAddressAndEnterAddASharedMailboxThroughTheDemo) {
  ASSERT_TRUE(open_page()) << "no Mailboxes & Cache page";
  ASSERT_TRUE(click("+ Add shared mailbox\xe2\x80\xa6"));
  ASSERT_TRUE(wait_for([&] { return window_shown("Add Shared Mailbox"); }, 20s))
      << read_file(app_->data_dir() / "windows.txt");
  // The demo holds no Vintrelay account: the address, a colleague's the demo
  // knows, goes to the demo's own service, and the field has the keyboard.
  ASSERT_TRUE(wait_for([&] { return shows("Email address of the shared mailbox:"); }, 20s));
  ui::testing::run({"xdotool", "windowfocus", app_->window()});
  GuiApp::pause(100);
  app_->settle();
  ui::testing::run({"xdotool", "type", "--delay", "60", "grace.okafor@brightwater.example"});
  // Enter sends the request; the sync worker takes it after the pass it
  // may be in.
  const auto added = [&] { return has(toasts(), "Mailbox added \xe2\x80\x93 syncing now\n"); };
  const auto sent = [&] { return shows("Checking access\xe2\x80\xa6") || added(); };
  ASSERT_TRUE(ui::testing::hold_until(*app_, "Return", sent, 30s)) << "Enter sent nothing";
  EXPECT_TRUE(wait_for(added, ui::testing::kDemoReady)) << toasts();
  EXPECT_TRUE(wait_for([&] { return !window_shown("Add Shared Mailbox"); }, 20s))
      << "the window stayed open";
  EXPECT_EQ(cache_texts(*app_,
                        "SELECT display_name FROM mailboxes WHERE address = ?1 AND kind = 'shared'",
                        "grace.okafor@brightwater.example"),
            std::vector<std::string>{"Grace Okafor"});
  // The page's table gains its row.
  EXPECT_TRUE(wait_for([&] { return shows("grace.okafor@brightwater.example"); }, 20s));
}

TEST_F(MailboxesWindow, CompactCacheFileToastsItsSizes) {
  ASSERT_TRUE(open_page()) << "no Mailboxes & Cache page";
  ASSERT_TRUE(click("Compact cache file"));
  EXPECT_TRUE(wait_for([&] { return has(toasts(), "Cache compacted: "); }, 60s)) << toasts();
  EXPECT_FALSE(has(toasts(), "Couldn't compact")) << toasts();
}

}  // namespace
