// Escape in the real window: each window and menu opened from the main
// window closes on it, as the other windows do.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

// A menu's entry: the toolkit's pop-ups draw in windows that show no name.
bool menu_shows(const GuiApp& app, const std::string& entry) {
  for (const auto& c : app.find_all(Find{entry}))
    if (c.window.empty()) return true;
  return false;
}

bool window_shows(const GuiApp& app, const std::string& title) {
  return !app.find_all(ui::testing::in_window(title)).empty();
}

struct Case {
  const char* name;
  // Opens it from the main window; false when it never showed.
  std::function<bool(GuiApp&)> open;
  std::function<bool(const GuiApp&)> shown;
  // Its toolkit window's title, for its close button; empty for a menu.
  const char* window = "";
};

// Tries an opening step again while what it opens doesn't show: a loaded
// machine may drop a key or draw a menu late.
bool until_shown(GuiApp& app, const std::function<void()>& step,
                 const std::function<bool(const GuiApp&)>& shown) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    step();
    if (wait_for([&] { return shown(app); }, 8s)) return true;
  }
  return false;
}

bool right_click_on(GuiApp& app, const std::optional<Control>& c) {
  if (!c) return false;
  app.click(c->x(), c->y(), 1, 3);
  return true;
}

TEST(Escape, ClosesTheWindowsAndMenusOpenedFromTheMainWindow) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(
      wait_for([&] { return !ui::testing::message_rows(app).empty(); }, ui::testing::kDemoReady))
      << "the list never drew";
  ASSERT_TRUE(ui::testing::fold_tags_section(app));
  const std::string inbox = ui::testing::primary_folder(app, "Inbox");
  ASSERT_FALSE(inbox.empty());

  auto settings = [](const GuiApp& a) { return window_shows(a, "Account Settings"); };
  auto shortcuts = [](const GuiApp& a) { return window_shows(a, "Keyboard Shortcuts"); };
  auto appointment = [](const GuiApp& a) { return window_shows(a, "New Appointment"); };
  auto row_menu = [](const GuiApp& a) { return menu_shows(a, "Archive"); };
  auto folder_menu = [](const GuiApp& a) { return menu_shows(a, "New Folder\xe2\x80\xa6"); };
  const std::vector<Case> cases = {
      {"Settings",
       [&](GuiApp& a) {
         return until_shown(a, [&] { a.click_on({"Account Settings", "main"}); }, settings);
       },
       settings, "Account Settings"},
      {"Keyboard Shortcuts",
       [&](GuiApp& a) { return until_shown(a, [&] { ui::testing::press(a, "F1"); }, shortcuts); },
       shortcuts, "Keyboard Shortcuts"},
      {"a message row's menu",
       [&](GuiApp& a) {
         return until_shown(
             a,
             [&] {
               const auto rows = ui::testing::message_rows(a);
               right_click_on(a, rows.empty() ? std::nullopt : std::optional<Control>(rows[0]));
             },
             row_menu);
       },
       row_menu},
      {"a folder's menu",
       [&](GuiApp& a) {
         return until_shown(
             a, [&] { right_click_on(a, ui::testing::folder_control(a, inbox, 10s)); },
             folder_menu);
       },
       folder_menu},
      // The Calendar last: its tab stays.
      {"New Appointment",
       [&](GuiApp& a) {
         return until_shown(
             a,
             [&] {
               if (!a.find({"Month", "main"}, 0ms)) ui::testing::press(a, "ctrl+2");
               if (a.find({"Month", "main"}, 6s)) ui::testing::press(a, "ctrl+n");
             },
             appointment);
       },
       appointment, "New Appointment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.open(app)) << "it never opened\n" << app.describe_controls();
    // The window or menu takes the keyboard as it opens.
    app.settle();
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
      ui::testing::press(app, "Escape");
      closed = wait_for([&] { return !c.shown(app); }, 8s);
    }
    EXPECT_TRUE(closed) << "still open after Escape\n" << app.describe_controls();
    if (closed) continue;
    // Out of the way of the next case.
    if (*c.window) {
      app.click_on({"Close##title-bar", c.window}, 10s);
    } else {
      const auto g = app.geometry();
      app.click(g.width / 2, g.height - 4);
    }
    ASSERT_TRUE(wait_for([&] { return !c.shown(app); }, 10s));
  }
}

}  // namespace
