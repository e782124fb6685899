// Settings ▸ Mailboxes & Cache and the Add Shared Mailbox window in the real
// window under Xvfb, on the demo account. The test program (see
// mailboxes_window.cpp) writes what each frame drew into the data folder;
// the tests click what it drew and read the demo cache back.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/calendar_view/window_items.hpp"
#include "ui/dialogs/drawn_ink.hpp"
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

// At the window's smallest size, with a password account whose server
// refused at length: every row's Sync, Rebuild and ✕ are drawn whole
// inside the Settings window, each caption in the middle of its button on
// the screen (a button cut at the page's edge has its caption against the
// cut).
TEST(MailboxesSmallWindow, AnErrorRowKeepsEveryRowsButtonsInside) {
  const char* kSettings = "Account Settings";
  const fs::path dir = ui::testing::scratch_dir("mailboxes-small");
  {
    GuiApp first(dir);
    ASSERT_TRUE(first.find_window());
    // Its first pass done: the page shows sync times and cache sizes, the
    // widest its columns get.
    ASSERT_TRUE(wait_for(
        [&] {
          return cache_texts(first, "SELECT id FROM mailboxes").size() >= 2 &&
                 cache_texts(first, "SELECT id FROM mailboxes WHERE last_sync IS NULL").empty();
        },
        ui::testing::kDemoReady));
  }
  {
    auto cache = store::open((dir / "cache-demo.db").string());
    ASSERT_TRUE(cache.ok());
    auto id = store::add_mailbox(*cache, "ops@example.org", "Operations",
                                 store::MailboxKind::Imap, 6);
    ASSERT_TRUE(id.ok());
    // Not synced, so the error stays as written.
    ASSERT_TRUE(
        cache->db().exec("UPDATE mailboxes SET enabled = 0 WHERE id = " + std::to_string(*id)).ok());
    ASSERT_TRUE(store::set_mailbox_sync_status(
                    *cache, *id, false,
                    "IMAP login failed: [AUTHENTICATIONFAILED] Invalid credentials (Failure) "
                    "from imap.example.org:993")
                    .ok());
  }
  GuiApp app(dir);
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ui::testing::run({"xdotool", "windowsize", app.window(), "900", "560"});
  ASSERT_TRUE(wait_for(
      [&] {
        const auto g = app.geometry();
        return g.width == 900 && g.height == 560;
      },
      20s));
  ASSERT_TRUE(ui::testing::caption(app, "Close")) << "no frame at 900 wide";
  const ui::testing::Find compact{"Compact cache file", kSettings};
  ASSERT_TRUE(wait_for(
      [&] {
        if (app.find(compact, 0ms)) return true;
        return app.click_on(kGear, 10s) && app.find(compact, 10s);
      },
      90s))
      << app.describe_controls();
  ASSERT_TRUE(app.find({"AUTHENTICATIONFAILED", kSettings, true}, 20s))
      << app.describe_controls();
  app.move_to(450, 556);  // below the Settings window
  app.settle();
  const auto close = app.find({"Close##title-bar", kSettings}, 0ms);
  ASSERT_TRUE(close) << app.describe_controls();

  // One frame's table: its rows (a Sync box each), the primary ones among
  // them, and the rows' buttons by what they are, in reading order.
  struct Table {
    size_t rows = 0, primary = 0;
    std::vector<std::pair<std::string, ui::testing::Control>> buttons;
    bool operator==(const Table& o) const {
      return rows == o.rows && primary == o.primary &&
             std::equal(buttons.begin(), buttons.end(), o.buttons.begin(), o.buttons.end(),
                        [](const auto& x, const auto& y) {
                          return x.first == y.first && x.second.x0 == y.second.x0 &&
                                 x.second.y0 == y.second.y0 && x.second.x1 == y.second.x1 &&
                                 x.second.y1 == y.second.y1;
                        });
    }
  };
  const auto table = [&] {
    Table t;
    const auto drawn = app.find_all({"", kSettings, true});
    const auto header = std::find_if(drawn.begin(), drawn.end(),
                                     [](const auto& c) { return c.label == "Last sync"; });
    if (header == drawn.end()) return t;
    for (const auto& c : drawn) {
      if (c.y0 <= header->y1) continue;
      t.rows += c.label == "##sync";
      t.primary += c.label == "Primary";
      const std::string kind = c.hover == "Remove" ? "Remove" : ui::testing::shown_text(c.shown);
      if (kind == "Sync" || kind == "Rebuild" || kind == "Remove" ||
          kind == "Sign in again\xe2\x80\xa6")
        t.buttons.emplace_back(kind, c);
    }
    return t;
  };
  // A picture of the layout the controls tell: the sizes and sync times
  // arriving move the columns.
  Table drawn = table();
  auto pic = app.stable_picture();
  for (int i = 0; i < 10 && !(drawn == table()); ++i) {
    drawn = table();
    pic = app.stable_picture();
  }

  std::map<std::string, size_t> seen;
  for (const auto& [kind, c] : drawn.buttons) {
    SCOPED_TRACE(kind + " at y " + std::to_string(c.y0));
    ++seen[kind];
    EXPECT_LE(c.x1, close->x1) << "past the window's right edge";
    EXPECT_LE(c.y1, 560);
    const auto ink = ui::testing::ink_box(app, pic, c);
    if (!ink) {
      ADD_FAILURE() << "no caption on the screen";
      continue;
    }
    const int left = ink->x0 - c.x0, right = c.x1 - ink->x1;
    EXPECT_GE(right, 2) << "caption against the right end";
    EXPECT_LE(std::abs(left - right), 4) << "caption " << left << " from the left, " << right
                                         << " from the right";
  }
  // The demo's mailboxes and the one added here.
  EXPECT_GE(drawn.rows, 3u);
  EXPECT_EQ(drawn.primary, 1u);
  EXPECT_EQ(seen["Sync"], drawn.rows);
  EXPECT_EQ(seen["Rebuild"], drawn.rows);
  EXPECT_EQ(seen["Remove"], drawn.rows - drawn.primary);
  EXPECT_EQ(seen["Sign in again\xe2\x80\xa6"], 1u);
  if (HasFailure()) std::fprintf(stderr, "drawn:\n%s\n", app.describe_controls().c_str());
  ui::testing::keep_picture(app, "AnErrorRowKeepsEveryRowsButtonsInside");
}

}  // namespace
