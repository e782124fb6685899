// What the window tests read back from the demo cache while the window runs,
// and the input steps they share: the window reads the same file, so each
// question opens its own connection.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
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

inline bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The demo's first pass takes a few seconds on a quiet machine and several
// times that on a loaded one.
inline constexpr std::chrono::seconds kDemoReady{120};

// Any control drawn in the toolkit window of that name (or starting so).
inline Find in_window(const std::string& title) { return Find{"", title, true}; }

// An entry of the menu open over the window: menus are the toolkit's
// pop-ups, whose windows show no name. Nothing when none shows within
// timeout.
inline std::optional<Control> menu_entry(
    const GuiApp& app, const std::string& text,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  std::optional<Control> found;
  wait_for(
      [&] {
        for (auto& c : app.find_all(Find{text}))
          if (c.window.empty()) {
            found = std::move(c);
            return true;
          }
        return false;
      },
      timeout);
  return found;
}

// Clicks that entry of the open menu once it is drawn and enabled.
inline bool click_menu_entry(const GuiApp& app, const std::string& text,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto entry = menu_entry(app, text, timeout);
  if (!entry || !entry->enabled) return false;
  app.click(entry->x(), entry->y());
  return true;
}

// The notice cards at the window's foot.
inline std::vector<Control> notices(const GuiApp& app) {
  std::vector<Control> out;
  for (auto& c : app.controls())
    if (c.label.size() >= 7 && c.label.compare(c.label.size() - 7, 7, "##toast") == 0)
      out.push_back(std::move(c));
  return out;
}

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

// The folder pane's row of the folder (or view) with this id, once it is
// drawn; nothing when it isn't within timeout.
inline std::optional<Control> folder_control(
    const GuiApp& app, const std::string& id,
    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const std::string end = "##folder:" + id;
  std::optional<Control> found;
  wait_for(
      [&] {
        for (auto& c : app.controls())
          if (c.window == "main" && c.label.size() >= end.size() &&
              c.label.compare(c.label.size() - end.size(), end.size(), end) == 0) {
            found = std::move(c);
            return true;
          }
        return false;
      },
      timeout);
  return found;
}

// Clicks a folder pane row by its id once it is drawn.
inline bool click_folder(const GuiApp& app, const std::string& id,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto row = folder_control(app, id, timeout);
  if (!row) return false;
  app.click(row->x(), row->y());
  return true;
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

// The primary mailbox's Inbox, once its folders are cached; clicked again
// while the title hasn't followed, as a busy machine can list the folders
// a few frames after they are cached. False when it never opened.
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
  wait_for([&] { return !message_rows(app).empty(); }, kDemoReady);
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

// The permanent delete's blocking question, while it shows.
inline bool asked_to_delete(const GuiApp& app) {
  return !app.find_all({"Cancel", "confirm-del"}).empty();
}

// Presses `keys` until the permanent delete's question shows, again only
// while it hasn't: a loaded machine can take a key a few frames late.
inline bool press_until_asked(const GuiApp& app, const std::string& keys) {
  for (int attempt = 0; attempt < 3 && !asked_to_delete(app); ++attempt) {
    press(app, keys);
    wait_for([&] { return asked_to_delete(app); }, std::chrono::seconds(20));
  }
  return asked_to_delete(app);
}

// Moves the pointer off the list onto the folder pane, so that no row
// shows the hover fill.
inline void pointer_off_list(const GuiApp& app) {
  for (const auto& c : app.controls())
    if (c.window == "main" && has(c.label, "##section")) {
      app.move_to(c.x(), c.y());
      return;
    }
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
    pointer_off_list(app);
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
