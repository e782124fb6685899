#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "store/smart_folders.hpp"
#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/palette.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::Rgb;
using ui::testing::wait_for;

Rgb rgb_of(ui::theme::Color c) { return Rgb{c.r, c.g, c.b}; }
int distance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

std::string setting(const GuiApp& app, const std::string& key) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return store::get_setting(*s, key).value_or("");
}

template <class Pred>
std::string wait_setting(const GuiApp& app, Pred pred, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::string v = setting(app, "workspace");
  while (!pred(v) && std::chrono::steady_clock::now() < end) {
    GuiApp::pause(100);
    v = setting(app, "workspace");
  }
  return v;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Keys reach the window only while it holds the keyboard focus, which no
// window manager hands it here.
void press(const GuiApp& app, const std::string& keys) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(100);
  app.settle();
  app.key(keys);
}

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The focus bar: the strip's top edge in the accent gradient.
bool focus_bar_at(const GuiApp& app, const ui::testing::Picture& p, const Control& pane) {
  return distance(app.pixel(p, pane.x(), pane.y0 + 1),
                  rgb_of(ui::theme::light_palette().raised)) > 100;
}

std::string pane_pixel(const GuiApp& app, const ui::testing::Picture& p, const Control& pane) {
  return ui::testing::to_string(app.pixel(p, pane.x(), pane.y0 + 1));
}

bool starts(const std::string& text, const std::string& what) { return text.rfind(what, 0) == 0; }

// The panes the last frame drew, left to right.
std::vector<Control> panes_drawn(const GuiApp& app) {
  std::vector<Control> out;
  for (auto& c : app.controls())
    if (starts(c.label, "##pane:")) out.push_back(std::move(c));
  std::stable_sort(out.begin(), out.end(),
                   [](const Control& a, const Control& b) { return a.x0 < b.x0; });
  return out;
}

// The panes once a frame has drawn `n` of them; fewer when none did within
// the timeout.
std::vector<Control> panes_once(const GuiApp& app, size_t n) {
  std::vector<Control> out;
  wait_for([&] { return (out = panes_drawn(app)).size() == n; }, 30s);
  return out;
}

bool inside(const Control& c, const Control& pane) {
  return c.x0 >= pane.x0 && c.x1 <= pane.x1 && c.y0 >= pane.y0 && c.y1 <= pane.y1;
}

// The tab showing `name` (its whole label before the id), wherever it is.
std::optional<Control> tab_named(const GuiApp& app, const std::string& name) {
  for (auto& c : app.controls())
    if (starts(c.label, name + "##tab:")) return c;
  return std::nullopt;
}

// A spot of the pane's tab strip that is none of its tabs or buttons: right
// of the last tab, left of the first button.
std::optional<std::pair<int, int>> strip_gap(const GuiApp& app, const Control& pane) {
  int tabs_end = pane.x0, buttons_start = pane.x1, y = -1;
  for (const auto& c : app.controls()) {
    if (!inside(c, pane)) continue;
    if (c.label.find("##tab:") != std::string::npos) tabs_end = std::max(tabs_end, c.x1);
    if (starts(c.label, "##pane-button:")) {
      buttons_start = std::min(buttons_start, c.x0);
      y = c.y();
    }
  }
  if (y < 0 || buttons_start - tabs_end < 8) return std::nullopt;
  return std::make_pair((tabs_end + buttons_start) / 2, y);
}

// The window's Close button once a frame at the window's present width has
// drawn it.
bool click_close(const GuiApp& app) {
  std::optional<Control> close;
  wait_for(
      [&] {
        const int width = app.geometry().width;
        for (const auto& c : app.find_all({"Close##window", "main"}))
          if (c.x1 == width) close = c;
        return close.has_value();
      },
      30s);
  if (!close) return false;
  app.click(close->x(), close->y());
  return true;
}

std::vector<std::string> message_ids(const GuiApp& app, int n) {
  std::vector<std::string> out;
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return out;
  auto stmt = s->db().prepare("SELECT id FROM messages ORDER BY received DESC LIMIT ?1");
  if (!stmt.ok() || !stmt->bind(1, static_cast<int64_t>(n)).ok()) return out;
  while (true) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;
    auto id = stmt->text(0);
    if (id.ok()) out.push_back(*id);
  }
  return out;
}

// Where a row's text is on the screen: its first column and its top and
// bottom lines that differ from the row's left edge, the row's background.
struct Ink {
  int left = -1, top = -1, bottom = -1;
};
Ink ink_of(const GuiApp& app, const ui::testing::Picture& p, const Control& row) {
  Ink ink;
  const Rgb bg = app.pixel(p, row.x0 + 2, row.y());
  // Right of the icon, which stands 46 points in.
  for (int x = row.x0 + 52; x < row.x0 + 160; ++x)
    for (int y = row.y0 + 1; y < row.y1 - 1; ++y) {
      if (distance(app.pixel(p, x, y), bg) < 90) continue;
      if (ink.left < 0) ink.left = x;
      if (ink.top < 0 || y < ink.top) ink.top = y;
      ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

// A saved view's row in the folder pane is laid out as the folder rows
// around it: as wide and tall, its text as far in and as large.
TEST(PaneWindow, ASavedViewsRowLinesUpWithTheFolderRows) {
  const auto dir = ui::testing::scratch_dir("views");
  {
    GuiApp app(dir);
    ASSERT_TRUE(app.find_window());
    // The demo's first start writes its mail before the folders show.
    ASSERT_TRUE(app.find({"All Sent##folder:all-sent", "main"}, 120s));
    ASSERT_TRUE(click_close(app));
    ASSERT_TRUE(app.wait_exit(20s));
  }
  {
    auto s = store::open((dir / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::save_views(*s, {{"v1", "All Mail", "[]"}}).ok());
  }
  GuiApp app(dir);
  ASSERT_TRUE(app.find_window());
  const auto view = app.find({"All Mail", "main", true}, 60s);
  ASSERT_TRUE(view) << app.describe_controls();
  const auto sent = app.find({"All Sent##folder:all-sent", "main"}, 30s);
  ASSERT_TRUE(sent) << app.describe_controls();
  EXPECT_EQ(view->x0, sent->x0);
  EXPECT_EQ(view->x1, sent->x1);
  EXPECT_EQ(view->y1 - view->y0, sent->y1 - sent->y0);
  const auto pic = app.stable_picture();
  const Ink a = ink_of(app, pic, *view), b = ink_of(app, pic, *sent);
  ASSERT_GE(a.left, 0);
  ASSERT_GE(b.left, 0);
  // Both begin "All", in the same font at the same place of the row.
  EXPECT_NEAR(a.left - view->x0, b.left - sent->x0, 1);
  EXPECT_NEAR(a.top - view->y0, b.top - sent->y0, 1);
  EXPECT_NEAR(a.bottom - a.top, b.bottom - b.top, 1) << "the text's height differs";
}

// The View tab's layout buttons show the layout the panes have; the
// mailboxes side by side keep a readable width each, also in the smallest
// window, where the row of panes scrolls instead of squeezing them.
TEST(PaneWindow, MailboxesSideBySideKeepTheirWidthAndTheLayoutButtonShowsIt) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_EQ(panes_once(app, 1).size(), 1u) << app.describe_controls();
  const Find single{"Single", "main"}, side{"Mailboxes Side by Side", "main"};
  ASSERT_TRUE(app.click_on({"View", "main"}));
  const auto chosen = [&](const Find& f) {
    const auto c = app.find(f, 20s);
    return c && c->checked;
  };
  EXPECT_TRUE(wait_for([&] { return chosen(single); }, 20s)) << app.describe_controls();
  EXPECT_FALSE(chosen(side));
  // The demo's shared mailboxes come after its first frames: a click
  // before them lays out one pane.
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); }, 120s);
  for (int attempt = 0; attempt < 3 && panes_drawn(app).size() < 3; ++attempt)
    if (app.click_on(side)) wait_for([&] { return panes_drawn(app).size() >= 3; }, 20s);
  ASSERT_GE(panes_drawn(app).size(), 3u) << app.describe_controls();
  EXPECT_TRUE(wait_for([&] { return chosen(side); }, 20s)) << app.describe_controls();
  EXPECT_FALSE(chosen(single));

  // Every pane but the last one shown, which the visible area may cut.
  const auto readable = [&] {
    const auto panes = panes_drawn(app);
    if (panes.size() < 2) return false;
    for (size_t i = 0; i + 1 < panes.size(); ++i)
      if (panes[i].x1 - panes[i].x0 < 239) return false;
    return true;
  };
  std::string drawn;
  const auto describe = [&] {
    drawn.clear();
    for (const auto& p : panes_drawn(app))
      drawn += p.label + " " + std::to_string(p.x0) + "-" + std::to_string(p.x1) + "\n";
    return drawn;
  };
  EXPECT_TRUE(wait_for(readable, 20s)) << describe();
  ui::testing::run({"xdotool", "windowsize", "--sync", app.window(), "900", "560"});
  ASSERT_TRUE(wait_for([&] { return app.geometry().width == 900; }, 20s));
  app.settle();
  // The frame at the new width: no pane reaches past it.
  EXPECT_TRUE(wait_for(
      [&] {
        const auto panes = panes_drawn(app);
        return readable() && panes.back().x1 <= 900;
      },
      20s))
      << describe();
}

TEST(PaneWindow, SplitShowsFocusBarsAndIsSaved) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  auto panes = panes_once(app, 1);
  ASSERT_EQ(panes.size(), 1u) << app.describe_controls();
  auto pic = app.stable_picture();
  EXPECT_FALSE(focus_bar_at(app, pic, panes[0]))
      << "one pane has no focus bar: " << pane_pixel(app, pic, panes[0]);
  press(app, "ctrl+backslash");
  const std::string saved =
      wait_setting(app, [](const std::string& v) { return has(v, "\"Split\""); });
  EXPECT_TRUE(has(saved, "\"Split\"")) << saved;
  EXPECT_EQ(count(saved, "\"Leaf\""), 2u) << saved;
  panes = panes_once(app, 2);
  ASSERT_EQ(panes.size(), 2u) << app.describe_controls();
  pic = app.stable_picture();
  EXPECT_TRUE(focus_bar_at(app, pic, panes[1]));
  EXPECT_FALSE(focus_bar_at(app, pic, panes[0]));

  // A click on the left pane's strip, off its tabs and buttons.
  const auto gap = strip_gap(app, panes[0]);
  ASSERT_TRUE(gap) << app.describe_controls();
  app.click(gap->first, gap->second);
  wait_setting(app, [](const std::string& v) { return has(v, "\"focused\":1,"); });
  pic = app.stable_picture();
  EXPECT_TRUE(focus_bar_at(app, pic, panes[0]));
  EXPECT_FALSE(focus_bar_at(app, pic, panes[1]));
}

TEST(PaneWindow, DraggingATabOntoAnotherPanesRightHalfMakesAPaneThere) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  press(app, "ctrl+2");  // a Calendar tab beside the Mail tab, active
  wait_setting(app, [](const std::string& v) { return has(v, "Calendar"); });
  std::optional<Control> calendar;
  ASSERT_TRUE(wait_for([&] { return (calendar = tab_named(app, "Calendar")).has_value(); }, 30s))
      << app.describe_controls();
  EXPECT_TRUE(calendar->checked) << "the new Calendar tab isn't the active one";
  std::vector<Control> others;
  for (const auto& c : app.controls())
    if (c.label.find("##tab:") != std::string::npos && c.label != calendar->label)
      others.push_back(c);
  ASSERT_EQ(others.size(), 1u) << app.describe_controls();
  EXPECT_GT(calendar->x0, others[0].x1) << "the Calendar tab follows the Mail tab";
  press(app, "ctrl+backslash");
  wait_setting(app, [](const std::string& v) { return count(v, "\"Leaf\"") == 2; });
  const auto panes = panes_once(app, 2);
  ASSERT_EQ(panes.size(), 2u) << app.describe_controls();
  app.stable_picture();
  calendar = tab_named(app, "Calendar");
  ASSERT_TRUE(calendar) << app.describe_controls();
  ASSERT_TRUE(inside(*calendar, panes[0])) << "the Calendar tab left its pane";
  // The right half of the right pane's body, well inside its right edge's
  // drop zone.
  const Control& right = panes[1];
  app.drag(calendar->x(), calendar->y(), right.x0 + (right.x1 - right.x0) * 7 / 8, right.y());
  const std::string saved =
      wait_setting(app, [](const std::string& v) { return count(v, "\"Leaf\"") == 3; });
  EXPECT_EQ(count(saved, "\"Leaf\""), 3u) << saved;
  // The right half of the right pane: a row split inside it.
  EXPECT_TRUE(std::regex_search(saved, std::regex(R"("sizes":\[50\.0,25\.0,25\.0\])"))) << saved;
}

TEST(PaneWindow, DraggingADividerSavesTheWeightsAndARestartKeepsThem) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  press(app, "ctrl+backslash");
  wait_setting(app, [](const std::string& v) { return has(v, "\"Split\""); });
  const auto panes = panes_once(app, 2);
  ASSERT_EQ(panes.size(), 2u) << app.describe_controls();
  std::optional<Control> divider;
  for (const auto& c : app.controls())
    if (starts(c.label, "##divider:")) divider = c;
  ASSERT_TRUE(divider) << app.describe_controls();
  app.stable_picture();
  // The divider's handle, dragged to 28.3 % of the split's width.
  const int x0 = panes[0].x0, width = panes[1].x1 - panes[0].x0;
  app.drag(divider->x(), divider->y(), x0 + width * 283 / 1000, divider->y());
  const std::regex weights(R"("sizes":\[([0-9.]+),([0-9.]+)\])");
  std::smatch m;
  const std::string saved = wait_setting(
      app, [&](const std::string& v) { return !has(v, "[50.0,50.0]") && has(v, "\"sizes\""); });
  ASSERT_TRUE(std::regex_search(saved, m, weights)) << saved;
  const double left = std::stod(m[1]), right = std::stod(m[2]);
  EXPECT_NEAR(left, 28.3, 1.5) << saved;
  EXPECT_NEAR(left + right, 100, 0.01) << saved;

  ASSERT_TRUE(click_close(app)) << app.describe_controls();
  ASSERT_TRUE(app.wait_exit(10s));
  GuiApp again(app.data_dir());
  ASSERT_TRUE(again.find_window());
  // Drawn once the first frame named the window.
  again.wait_title([](const std::string& t) { return t.find("Tamsivane") != std::string::npos; });
  EXPECT_EQ(setting(again, "workspace"), saved);
  // The right pane, now wider, is still the focused one. A loaded machine can
  // show a picture taken before the panes were first painted (all dark, as if
  // every pane had its bar): wait for the painted one.
  const auto now = panes_once(again, 2);
  ASSERT_EQ(now.size(), 2u) << again.describe_controls();
  EXPECT_GT(now[1].x1 - now[1].x0, now[0].x1 - now[0].x0) << "the right pane isn't the wider";
  auto pic = again.stable_picture();
  for (int i = 0; i < 20 && !(focus_bar_at(again, pic, now[1]) && !focus_bar_at(again, pic, now[0]));
       ++i)
    pic = again.stable_picture();
  EXPECT_TRUE(focus_bar_at(again, pic, now[1]));
  EXPECT_FALSE(focus_bar_at(again, pic, now[0])) << pane_pixel(again, pic, now[0]);
}

// The notices: cards at the bottom centre, in a toolkit window of their own.
const Find kNotice{"", "notices", true};

// A notice card's stripe down its left edge: it runs from the accent down
// into the second accent colour.
bool has_stripe(const GuiApp& app, const ui::testing::Picture& p, const Control& card) {
  auto tinted = [](Rgb c) { return c.b >= 180 && c.r <= 150 && c.b - c.r >= 80; };
  for (int x = card.x0; x < card.x0 + 4; ++x) {
    int run = 0;
    for (int y = card.y0; y < card.y1; ++y) {
      const Rgb c = app.pixel(p, x, y);
      if (!tinted(c)) {
        run = 0;
        continue;
      }
      if (++run == 1 && c.r < 90) run = 0;  // a stripe starts in the accent
      if (run >= 16 && c.g >= 120) return true;  // and ends in the second one
    }
  }
  return false;
}

TEST(PaneWindow, ClosingTheLastTabShowsANotice) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  ASSERT_EQ(panes_once(app, 1).size(), 1u) << app.describe_controls();
  EXPECT_TRUE(app.find_all(kNotice).empty()) << "a notice before the close";
  // The notice lives 4 s. The key is pressed again only while none came, as
  // a busy machine can lose one; the last tab stays whatever the count.
  std::optional<Control> notice;
  for (int attempt = 0; attempt < 3 && !notice; ++attempt) {
    press(app, "ctrl+w");
    notice = app.find(kNotice, 10s);
  }
  ASSERT_TRUE(notice) << "no notice";
  // The sync spinner keeps the window from ever looking settled: a plain shot.
  EXPECT_TRUE(has_stripe(app, app.stable_picture(150ms), *notice)) << "a notice without its stripe";
  EXPECT_EQ(count(setting(app, "workspace"), "\"id\":2,"), 1u) << "the tab stays";
}

// The window process started on this data folder by someone else.
int window_of(const std::filesystem::path& data_dir) {
  const std::string wanted = "TAMSIVANE_DATA_DIR=" + data_dir.string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmd(entry.path() / "cmdline");
    std::string argv0, argv1;
    std::getline(cmd, argv0, '\0');
    std::getline(cmd, argv1, '\0');
    if (argv0 != ui::testing::program() || !argv1.empty()) continue;
    std::ifstream env(entry.path() / "environ");
    for (std::string var; std::getline(env, var, '\0');)
      if (var == wanted) return std::stoi(name);
  }
  return -1;
}

// The MCP server's hand-off: to the open window, and by starting one.
std::string call_open_in_app(const GuiApp& app, const std::string& message_id) {
  const std::string lines =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"gui-test","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_in_app","arguments":{"message_id":")" +
      message_id + R"("}}})" + "\n";
  return ui::testing::run(
      {"bash", "-c", "printf '%s' \"$1\" | TAMSIVANE_DATA_DIR=\"$2\" \"$3\" mcp", "sh", lines,
       app.data_dir().string(), ui::testing::program()},
      30000);
}

TEST(PaneWindow, AnAgentsShowMessageOpensATab) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  // The demo mailbox fills its cache in the background.
  std::vector<std::string> ids;
  for (int i = 0; i < 150 && ids.size() < 2; ++i) {
    ids = message_ids(app, 2);
    if (ids.size() < 2) GuiApp::pause(100);
  }
  ASSERT_EQ(ids.size(), 2u);
  const std::string out = call_open_in_app(app, ids[0]);
  EXPECT_TRUE(has(out, "sent to the open Tamsivane window")) << out;
  std::string saved = wait_setting(app, [&](const std::string& v) { return has(v, ids[0]); });
  EXPECT_TRUE(has(saved, "{\"Message\":\"" + ids[0] + "\"}")) << saved;

  // No window: the server starts one, which opens the message.
  ASSERT_TRUE(click_close(app)) << app.describe_controls();
  ASSERT_TRUE(app.wait_exit(10s));
  const std::string started = call_open_in_app(app, ids[1]);
  EXPECT_TRUE(has(started, "started Tamsivane and sent it to the new window")) << started;
  saved = wait_setting(
      app, [&](const std::string& v) { return has(v, ids[1]); }, 15s);
  EXPECT_TRUE(has(saved, "{\"Message\":\"" + ids[1] + "\"}")) << saved;
  // That window is the server's child, not ours: end it by its id.
  if (const int pid = window_of(app.data_dir()); pid > 0) ::kill(pid, SIGTERM);
}

}  // namespace
