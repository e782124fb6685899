#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "store/store.hpp"
#include "ui/support/gui_harness.hpp"
#include "ui/theme/palette.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::Rgb;

// The panes start right of the rail and the 250-pixel folder pane, below
// the title bar and the ribbon; a split of their 1,134 pixels puts the divider near 873.
constexpr int kTop = 46 + 38;  // the title bar, the ribbon's one row
constexpr int kLeftPane = 500, kRightPane = 1100;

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
  app.key(keys);
}

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The focus bar: the strip's top edge in the accent gradient.
bool focus_bar_at(const GuiApp& app, const ui::testing::Picture& p, int x) {
  return distance(app.pixel(p, x, kTop), rgb_of(ui::theme::light_palette().raised)) > 100;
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

TEST(PaneWindow, SplitShowsFocusBarsAndIsSaved) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  auto pic = app.stable_picture();
  EXPECT_FALSE(focus_bar_at(app, pic, kLeftPane))
      << "one pane has no focus bar: " << ui::testing::to_string(app.pixel(pic, kLeftPane, kTop));
  press(app, "ctrl+backslash");
  const std::string saved =
      wait_setting(app, [](const std::string& v) { return has(v, "\"Split\""); });
  EXPECT_TRUE(has(saved, "\"Split\"")) << saved;
  EXPECT_EQ(count(saved, "\"Leaf\""), 2u) << saved;
  pic = app.stable_picture();
  EXPECT_TRUE(focus_bar_at(app, pic, kRightPane));
  EXPECT_FALSE(focus_bar_at(app, pic, kLeftPane));

  app.click(kLeftPane, 500);
  wait_setting(app, [](const std::string& v) { return has(v, "\"focused\":1,"); });
  pic = app.stable_picture();
  EXPECT_TRUE(focus_bar_at(app, pic, kLeftPane));
  EXPECT_FALSE(focus_bar_at(app, pic, kRightPane));
}

TEST(PaneWindow, DraggingATabOntoAnotherPanesRightHalfMakesAPaneThere) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.stable_picture();
  press(app, "ctrl+2");  // a Calendar tab beside the Mail tab, active
  wait_setting(app, [](const std::string& v) { return has(v, "Calendar"); });
  const auto pic = app.stable_picture();
  // The active tab carries the accent bar along its bottom edge.
  const Rgb fill = rgb_of(ui::theme::light_palette().background);
  int first = -1, last = -1;
  // The band above may be a point shorter on another tab.
  auto bar_at = [&](int x) {
    for (int y = kTop + 4 + 27; y <= kTop + 4 + 29; ++y)
      if (distance(app.pixel(pic, x, y), fill) > 60) return true;
    return false;
  };
  for (int x = 310; x < 950; ++x)
    if (bar_at(x)) {
      if (first < 0) first = x;
      last = x;
    }
  ASSERT_GT(first, 350) << "the Calendar tab follows the Mail tab";
  const int tab_x = (first + last) / 2;
  press(app, "ctrl+backslash");
  wait_setting(app, [](const std::string& v) { return count(v, "\"Leaf\"") == 2; });
  app.stable_picture();
  app.drag(tab_x, kTop + 18, 1370, 500);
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
  app.stable_picture();
  app.drag(873, 500, 627, 500);
  const std::regex weights(R"("sizes":\[([0-9.]+),([0-9.]+)\])");
  std::smatch m;
  const std::string saved = wait_setting(
      app, [&](const std::string& v) { return !has(v, "[50.0,50.0]") && has(v, "\"sizes\""); });
  ASSERT_TRUE(std::regex_search(saved, m, weights)) << saved;
  const double left = std::stod(m[1]), right = std::stod(m[2]);
  EXPECT_NEAR(left, 28.3, 1.5) << saved;
  EXPECT_NEAR(left + right, 100, 0.01) << saved;

  app.click(1440 - 23, 23);
  ASSERT_TRUE(app.wait_exit(10s));
  GuiApp again(app.data_dir());
  ASSERT_TRUE(again.find_window());
  // Drawn once the first frame named the window.
  again.wait_title([](const std::string& t) { return t.find("Tamsivane") != std::string::npos; });
  EXPECT_EQ(setting(again, "workspace"), saved);
  // The right pane, now wider, is still the focused one. A loaded machine can
  // show a picture taken before the panes were first painted (all dark, as if
  // every pane had its bar): wait for the painted one.
  auto pic = again.stable_picture();
  for (int i = 0; i < 20 && !(focus_bar_at(again, pic, 900) && !focus_bar_at(again, pic, 450)); ++i)
    pic = again.stable_picture();
  EXPECT_TRUE(focus_bar_at(again, pic, 900));
  EXPECT_FALSE(focus_bar_at(again, pic, 450))
      << ui::testing::to_string(again.pixel(pic, 450, kTop));
}

TEST(PaneWindow, ClosingTheLastTabShowsANotice) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.move_to(700, 300);
  auto stripes = [&](const ui::testing::Picture& p) { return ui::testing::notice_stripes(app, p); };
  EXPECT_EQ(stripes(app.stable_picture()), 0) << "a notice before the close";
  press(app, "ctrl+w");
  int after = 0;
  // The notice lives 4 s and the sync spinner keeps the window from ever
  // looking settled: plain shots, not stable ones.
  for (int i = 0; i < 20 && after == 0; ++i) after = stripes(app.stable_picture(150ms));
  EXPECT_GT(after, 0) << "no notice";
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
  app.click(1440 - 23, 23);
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
