// What the window tests read back from the demo cache while the window runs,
// and the input steps they share: the window reads the same file, so each
// question opens its own connection.
#pragma once

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"

namespace ui::testing {

// The first column of every row, with ?1 bound to `param` when given.
inline std::vector<std::string> cache_texts(const GuiApp& app, const std::string& sql,
                                            const std::string& param = {}) {
  std::vector<std::string> out;
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return out;
  auto stmt = s->db().prepare(sql);
  if (!stmt.ok() || (!param.empty() && !stmt->bind(1, param).ok())) return out;
  while (true) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;
    auto t = stmt->text(0);
    out.push_back(t.ok() ? *t : std::string{});
  }
  return out;
}

inline std::string cache_text(const GuiApp& app, const std::string& sql,
                              const std::string& param = {}) {
  auto all = cache_texts(app, sql, param);
  return all.empty() ? std::string{} : all.front();
}

// Keys reach the window only while it holds the keyboard focus, which no
// window manager hands it here.
inline void press(const GuiApp& app, const std::string& keys) {
  run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  app.settle();
  app.key(keys);
}

// A key held until `done`: widgets that read whether a key is down miss a
// press and release that arrive within one frame, and a loaded machine's
// frames are long. False when `done` never came.
template <class Pred>
bool hold_until(const GuiApp& app, const std::string& key, Pred done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  run({"xdotool", "keydown", "--window", app.window(), key});
  const bool ok = wait_for(done, timeout);
  run({"xdotool", "keyup", "--window", app.window(), key});
  return ok;
}

inline void type_text(const GuiApp& app, const std::string& text) {
  run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  // Letters typed before the field has the keyboard are lost.
  app.settle();
  for (char c : text) app.key(std::string(1, c));
}

inline void right_click(const GuiApp& app, int x, int y) {
  app.move_to(x, y);
  GuiApp::pause(80);
  run({"xdotool", "click", "3"});
}

// The ribbon's band under the title bar at the default width: one row of
// groups; everything below it moves down by its height.
inline constexpr int kRibbonBand = 38;
// The default layout: the folder pane right of the rail, its rows 29 pixels
// apart (the primary mailbox's Inbox at kInboxY), the list beside it.
inline constexpr int kFolderX = 140;
inline constexpr int kInboxY = 460 + kRibbonBand;
// The second row's middle moves with the date headers above it as the
// demo's mail ages; under the Inbox's split bar 308 lies inside it whether
// the first two rows share a day or not.
inline constexpr int kListX = 480, kSecondRowY = 308 + kRibbonBand;

inline bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The primary mailbox's Inbox, once its folders are cached; clicked again
// while the title hasn't followed, as a busy machine can list the folders
// a few frames after they are cached. False when it never opened.
// The demo's first pass takes a few seconds on a quiet machine and several
// times that on a loaded one.
inline constexpr std::chrono::seconds kDemoReady{120};

// The folder pane's Tags section header, above the mailboxes; folded, the
// section keeps the mailboxes' rows where the constants here put them.
inline constexpr int kTagsHeaderY = 395 + kRibbonBand;

// The rows the message list drew, top to bottom: each control's label ends
// in "##msg:" and the message's id, its hover text is the sender.
inline std::vector<Control> message_rows(const GuiApp& app) {
  std::vector<Control> rows;
  for (auto& c : app.controls())
    if (c.label.find("##msg:") != std::string::npos) rows.push_back(std::move(c));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Control& a, const Control& b) { return a.y0 < b.y0; });
  return rows;
}

inline std::string row_message(const Control& row) {
  const auto at = row.label.find("##msg:");
  return at == std::string::npos ? std::string() : row.label.substr(at + 6);
}

// The row of the folder pane that shows the folder (or view) with this id.
inline Find folder_row(const std::string& id) {
  return Find{"##folder:" + id, "main", true};
}

// Clicks a folder pane row by its id once it is drawn.
inline bool click_folder(const GuiApp& app, const std::string& id,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& c : app.controls())
      if (c.label.size() >= id.size() + 9 &&
          c.label.compare(c.label.size() - id.size() - 9, std::string::npos, "##folder:" + id) ==
              0 &&
          c.window == "main") {
        app.click(c.x(), c.y());
        return true;
      }
    GuiApp::pause(50);
  }
  return false;
}

// Runs a command of the palette (Ctrl+K): types `typed` into its field and
// clicks the row that shows `row`. False when the palette or the row never
// showed.
inline bool run_command(const GuiApp& app, const std::string& typed, const std::string& row);

inline bool tags_section_folded(const GuiApp& app) {
  return has(cache_text(app, "SELECT v FROM settings WHERE k = 'collapsed'"), "\"tags\"");
}

// Folds the Tags section once: clicked again only while the fold isn't
// saved, as the first clicks may come before the pane is drawn.
inline bool fold_tags_section(GuiApp& app) {
  // A loaded machine's frames can take seconds each: clicked again within a
  // generous bound rather than a fixed number of times.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!tags_section_folded(app) && std::chrono::steady_clock::now() < end) {
    if (!app.click_on({"Tags##section", "main"}, std::chrono::seconds(10))) continue;
    wait_for([&] { return tags_section_folded(app); }, std::chrono::seconds(10));
  }
  return tags_section_folded(app);
}

inline bool open_primary_inbox(GuiApp& app) {
  if (!fold_tags_section(app)) return false;
  const bool cached = wait_for(
      [&] {
        return !cache_text(app,
                           "SELECT id FROM folders WHERE well_known = 'inbox' AND mailbox_id = "
                           "(SELECT MIN(id) FROM mailboxes)")
                    .empty();
      },
      kDemoReady);
  if (!cached) return false;
  auto in_inbox = [](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); };
  const std::string inbox =
      cache_text(app, "SELECT id FROM folders WHERE well_known = 'inbox' AND mailbox_id = "
                      "(SELECT MIN(id) FROM mailboxes)");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!in_inbox(app.title()) && std::chrono::steady_clock::now() < end) {
    if (!click_folder(app, inbox, std::chrono::seconds(10))) continue;
    app.wait_title(in_inbox, std::chrono::seconds(10));
  }
  return in_inbox(app.title());
}

inline const std::string kPrimaryMailbox = "(SELECT MIN(id) FROM mailboxes)";

inline std::string primary_folder(const GuiApp& app, const std::string& name) {
  return cache_text(
      app, "SELECT id FROM folders WHERE name = ?1 AND mailbox_id = " + kPrimaryMailbox, name);
}

// The primary Inbox shown, and every message in it: the demo only adds
// mail, so the row clicked is among them whichever message it turned out to
// be.
inline std::vector<std::string> open_inbox(GuiApp& app) {
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); }, kDemoReady);
  if (!open_primary_inbox(app)) return {};
  // The folder comes before its mail, which a writer stores page by page.
  const std::string inbox = primary_folder(app, "Inbox");
  wait_for(
      [&] {
        return !cache_text(app, "SELECT id FROM messages WHERE folder_id = ?1", inbox).empty();
      },
      kDemoReady);
  app.stable_picture();
  return cache_texts(app, "SELECT id FROM messages WHERE folder_id = ?1", inbox);
}

// How many of `ids` lie in the folder (in any when empty), in one query.
inline size_t cached_among(const GuiApp& app, const std::vector<std::string>& ids,
                           const std::string& folder = {}) {
  const auto now = folder.empty()
                       ? cache_texts(app, "SELECT id FROM messages")
                       : cache_texts(app, "SELECT id FROM messages WHERE folder_id = ?1", folder);
  const std::set<std::string> present(now.begin(), now.end());
  return static_cast<size_t>(std::count_if(
      ids.begin(), ids.end(), [&](const std::string& id) { return present.count(id) > 0; }));
}

// A window over the list shows its plain margin where the list has rows: an
// 8-pixel column that holds one colour from y0 to y1.
inline bool blank_strip(const GuiApp& app, int x, int y0, int y1) {
  const auto p = app.stable_picture(std::chrono::milliseconds(300));
  const Rgb first = app.pixel(p, x, y0);
  for (int y = y0; y < y1; y += 3)
    for (int dx = 0; dx < 8; ++dx)
      if (!(app.pixel(p, x + dx, y) == first)) return false;
  return true;
}

// A blocking confirmation dims the whole window behind it: the rail's and
// the status bar's plain backgrounds turn darker.
inline bool dimmed(const GuiApp& app) {
  const auto p = app.stable_picture(std::chrono::milliseconds(300));
  auto dark = [&](int x, int y) {
    const Rgb c = app.pixel(p, x, y);
    return c.r < 235 && c.g < 235 && c.b < 235;
  };
  return dark(20, 560) && dark(1300, 850);
}

// Presses `keys` until a blocking confirmation shows, again only while none
// has: a loaded machine can take a key a few frames late.
inline bool press_until_dimmed(const GuiApp& app, const std::string& keys) {
  for (int attempt = 0; attempt < 3 && !dimmed(app); ++attempt) {
    press(app, keys);
    wait_for([&] { return dimmed(app); }, std::chrono::seconds(20));
  }
  return dimmed(app);
}

// A click on the second row of the list, tried again until the row is drawn
// selected (its card takes the selection's fill right of its texts, with
// the pointer moved off it). Answers the row's message id; empty when it
// never was.
inline std::string select_second_row(const GuiApp& app) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<Control> rows;
    if (!wait_for([&] { return (rows = message_rows(app)).size() >= 2; }, kDemoReady)) break;
    const Control row = rows[1];
    app.click(row.x(), row.y());
    app.move_to(kFolderX, 800);
    auto selected = [&] {
      for (const auto& now : message_rows(app))
        if (now.label == row.label) {
          const auto p = app.stable_picture(std::chrono::milliseconds(1500));
          return near(app.pixel(p, now.x1 - 12, now.y()), hex(0xEEE8FB), 6);
        }
      return false;
    };
    if (wait_for(selected, std::chrono::seconds(20))) return row_message(row);
  }
  return {};
}

inline bool run_command(const GuiApp& app, const std::string& typed, const std::string& row) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.find({"##cmdk-query", "cmdk"}, std::chrono::milliseconds(0))) {
      press(app, "ctrl+k");
      if (!app.find({"##cmdk-query", "cmdk"}, std::chrono::seconds(20))) continue;
    }
    type_text(app, typed);
    if (app.click_on({row, "cmdk"}, std::chrono::seconds(20))) {
      return app.gone({"##cmdk-query", "cmdk"}, std::chrono::seconds(20));
    }
    press(app, "Escape");
  }
  return false;
}

}  // namespace ui::testing
