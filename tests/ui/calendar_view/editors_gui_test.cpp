// The editors and the People and To Do views in the real window under Xvfb,
// over the demo account: keys and clicks through xdotool, what the window
// drew read back from the files the test program writes (items.txt,
// windows.txt, toasts.txt; see tests/ui/dialogs/mailboxes_window.cpp) and
// the queued changes from the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui/calendar_view/window_items.hpp"
#include "ui/gui/demo_cache.hpp"
#include "ui/support/gui_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EditorsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    app_ = std::make_unique<GuiApp>();
    ASSERT_TRUE(app_->find_window());
    ASSERT_TRUE(wait_for(
        [&] {
          return !ui::testing::cache_text(*app_, "SELECT id FROM contacts LIMIT 1").empty() &&
                 !ui::testing::cache_text(*app_, "SELECT id FROM tasks LIMIT 1").empty();
        },
        ui::testing::kDemoReady));
  }
  void TearDown() override {
    if (const char* shots = std::getenv("TAMSIVANE_GUI_SHOTS"); shots && app_)
      ui::testing::run({"import", "-window", app_->window(),
                        std::string(shots) + "/" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                            ".png"});
    app_.reset();
  }

  std::vector<ui::testing::WindowItem> items() const {
    return ui::testing::read_window_items(app_->data_dir() / "items.txt");
  }
  std::optional<ui::testing::WindowItem> item(const std::string& text) const {
    for (const auto& i : items())
      if (i.text == text) return i;
    return std::nullopt;
  }
  bool window_shown(const std::string& title) const {
    return has(read_file(app_->data_dir() / "windows.txt"), title);
  }
  bool toasted(const std::string& text) const {
    return has(read_file(app_->data_dir() / "toasts.txt"), text + "\n");
  }
  // Cached rows with that text in a column; the queue may be replayed and
  // emptied before the test looks.
  std::string cached(const std::string& sql, const std::string& text) const {
    return ui::testing::cache_text(*app_, sql, text);
  }
  void type(const std::string& text) const {
    ui::testing::run({"xdotool", "windowfocus", app_->window()});
    GuiApp::pause(100);
    ui::testing::run({"xdotool", "type", "--delay", "60", "--window", app_->window(), text});
  }
  // A key again until the window answers, as a loaded machine may drop it.
  template <class Pred>
  bool press_until(const std::string& keys, Pred done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      ui::testing::press(*app_, keys);
      if (wait_for(done, 6s)) return true;
    }
    return false;
  }

  std::unique_ptr<GuiApp> app_;
};

TEST_F(EditorsWindow, CtrlNInTheCalendarOpensTheEditorAndCtrlEnterSaves) {
  ASSERT_TRUE(
      press_until("ctrl+2", [&] { return item("\xee\x81\xa3  New Appointment").has_value(); }));
  ASSERT_TRUE(press_until("ctrl+n", [&] { return item("New Appointment").has_value(); }));
  EXPECT_TRUE(window_shown("New Appointment###event-editor"));
  // The subject field takes the keyboard once the editor has settled.
  app_->settle();
  type("Dentist");
  ASSERT_TRUE(press_until("ctrl+Return", [&] { return toasted("Saved"); }));
  EXPECT_EQ(cached("SELECT subject FROM events WHERE subject = ?1", "Dentist"), "Dentist");
  EXPECT_TRUE(wait_for([&] { return !window_shown("event-editor"); }));
}

TEST_F(EditorsWindow, CtrlNInToDoTakesATypedTask) {
  ASSERT_TRUE(press_until("ctrl+4", [&] { return item("+  New Task").has_value(); }));
  ASSERT_TRUE(app_->find({"##quick-task", "main"})) << app_->describe_controls();
  // Ctrl+N puts the keyboard in the quick task field a frame later.
  ui::testing::press(*app_, "ctrl+n");
  app_->settle();
  type("Call the bank");
  ASSERT_TRUE(press_until("Return", [&] {
    return !cached("SELECT title FROM tasks WHERE title = ?1", "Call the bank").empty();
  }));
  EXPECT_TRUE(wait_for([&] { return item("Call the bank").has_value(); }));
}

TEST_F(EditorsWindow, TheQuickTaskBoxKeepsTheLettersTypedRightAfterEnter) {
  ASSERT_TRUE(press_until("ctrl+4", [&] { return item("+  New Task").has_value(); }));
  ui::testing::press(*app_, "ctrl+n");
  app_->settle();
  // One stream of keys with Enter in the middle, the next task's letters
  // coming while the frames after Enter are drawn (xdotool's "type" sends
  // no Return for a line break).
  std::vector<std::string> keys = {"xdotool", "key", "--delay", "2", "--window", app_->window()};
  for (const char c : std::string("Quick one9\nQuick two9"))
    keys.push_back(c == ' ' ? "space" : c == '\n' ? "Return" : std::string(1, c));
  ui::testing::run({"xdotool", "windowfocus", app_->window()});
  GuiApp::pause(100);
  ui::testing::run(keys);
  const auto titles = [&] {
    std::string all;
    for (const auto& t : ui::testing::cache_texts(*app_, "SELECT title FROM tasks")) all += t + "|";
    return all;
  };
  ASSERT_TRUE(wait_for(
      [&] { return !cached("SELECT title FROM tasks WHERE title = ?1", "Quick one9").empty(); },
      15s))
      << titles();
  ASSERT_TRUE(press_until("Return", [&] {
    return !cached("SELECT title FROM tasks WHERE title LIKE ?1", "%two9").empty();
  }));
  EXPECT_EQ(cached("SELECT title FROM tasks WHERE title LIKE ?1", "%two9"), "Quick two9")
      << titles();
}

TEST_F(EditorsWindow, TypingNarrowsPeopleAndADoubleClickEdits) {
  ASSERT_TRUE(press_until("ctrl+3", [&] { return item("Aisha Bello").has_value(); }));
  const auto search = item("Search people");
  ASSERT_TRUE(search);
  app_->click(search->cx(), search->cy());
  app_->settle();
  type("Tomas");
  ASSERT_TRUE(wait_for([&] { return !item("Aisha Bello") && item("Tomas Lindqvist"); }, 15s));
  const auto tomas = *item("Tomas Lindqvist");
  app_->click(tomas.cx(), tomas.cy(), 2);
  ASSERT_TRUE(wait_for([&] { return item("Edit Contact").has_value(); }, 15s));
  EXPECT_TRUE(window_shown("Edit Contact###contact-editor"));
}

}  // namespace
