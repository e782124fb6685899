// Keys and checks the compose window tests share: keys reach the window
// that holds the focus, and the window's caches are read as it writes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"

namespace ui::testing {

// Keys reach a window only while it holds the keyboard focus, which no
// window manager hands it here: it is given the focus, and the frames that
// follow are waited out.
inline void take_focus(const GuiApp& app) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  wait_for(
      [&] {
        std::string now = ui::testing::run({"xdotool", "getwindowfocus"});
        while (!now.empty() && (now.back() == '\n' || now.back() == '\r')) now.pop_back();
        return now == app.window();
      },
      std::chrono::seconds(5));
  app.settle();
}

inline void press(const GuiApp& app, const std::string& keys) {
  take_focus(app);
  app.key(keys);
}

inline void type(const GuiApp& app, const std::string& text) {
  // Letters typed before the field has the keyboard are lost.
  take_focus(app);
  ui::testing::run({"xdotool", "type", "--delay", "30", "--window", app.window(), text});
  app.settle();
}

// Types `text` into the field that has the keyboard and sees it there whole,
// copied back through the clipboard; typed again over it where it isn't: on
// a loaded machine the first letters can reach the window before the field
// has the keyboard. The caret ends after the text.
inline bool type_whole(const GuiApp& app, const std::string& text) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    type(app, text);
    for (int look = 0; look < 5; ++look) {
      press(app, "ctrl+a");
      press(app, "ctrl+c");
      if (app.clipboard() == text) {
        press(app, "End");
        return true;
      }
      GuiApp::pause(200);
    }
    press(app, "ctrl+a");  // the next try types over what came
  }
  return false;
}

// The demo's cache file; the real accounts' is "cache-m365.db".
inline const std::string kDemoCache = "cache-demo.db";

// SELECT count(*) over a cache of the window's; -1 when it can't be read.
inline int64_t cache_count(const GuiApp& app, const std::string& sql,
                           const std::string& cache = kDemoCache) {
  auto s = store::open((app.data_dir() / cache).string());
  if (!s.ok()) return -1;
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok()) return -1;
  auto row = stmt->step();
  if (!row.ok() || !*row) return -1;
  auto n = stmt->int64(0);
  return n.ok() ? *n : -1;
}

inline bool set_cache_setting(const GuiApp& app, const std::string& key,
                              const std::string& value, const std::string& cache = kDemoCache) {
  const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (auto s = store::open((app.data_dir() / cache).string()); s.ok())
      if (store::set_setting(*s, key, value).ok()) return true;
    if (std::chrono::steady_clock::now() > by) return false;
    GuiApp::pause(200);
  }
}

inline bool window_gone(const GuiApp& app, const std::string& title) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!app.find_named(title, std::chrono::milliseconds(200)).empty())
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

// Sends by the compose window's Send button. Tests that check something
// other than the send key use it: a loaded machine can hand the focused field
// a Ctrl+Return's Return without its Ctrl, which sends nothing. False when
// no Send button was drawn.
inline bool click_send(const GuiApp& app) { return app.click_on({"Send"}); }

// Clicks `button` and waits for the window titled `title` to close; the
// click is made again only while the window stays open with the button
// drawn, as a busy machine can lose one.
inline bool click_until_closed(const GuiApp& app, const Find& button, const std::string& title) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on(button)) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!app.find_named(title, std::chrono::milliseconds(200)).empty())
      if (std::chrono::steady_clock::now() > end) break;
    if (app.find_named(title, std::chrono::milliseconds(200)).empty()) return true;
  }
  return false;
}

inline bool send_and_close(const GuiApp& app, const std::string& title) {
  return click_until_closed(app, {"Send"}, title);
}

// Ctrl+N in the main window; the new window is the one acted on. Empty when
// none opened.
inline std::string new_message(GuiApp& app) {
  press(app, "ctrl+n");
  const std::string compose = app.find_named("Untitled - Message");
  if (!compose.empty()) {
    app.use_window(compose);
    app.settle();
  }
  return compose;
}

// From To, Tab twice to Subject and type it; true once the title shows it.
inline bool to_subject(const GuiApp& app, const std::string& subject) {
  press(app, "Tab");
  press(app, "Tab");
  type(app, subject);
  const std::string title = subject + " - Message";
  return app.wait_title([&title](const std::string& t) { return t == title; }) == title;
}

}  // namespace ui::testing
