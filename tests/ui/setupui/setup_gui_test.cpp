// The set-up window and the composer's AI drafts in the real window under
// Xvfb: the set-up opened by TAMSIVANE_SETUP (the Anthropic API key engine
// against the loopback vendor fake checked to "Working" and put to use; the
// gateway without Ylvan; a subscription tool found several times, and one
// not installed yet), and "Draft with AI" in a compose window streaming
// from the fake, drafted again and undone. Screenshots go to SETUPUI_SHOTS,
// and pictures of the windows to TAMSIVANE_GUI_SHOTS when it is set.
#include <gtest/gtest.h>

#include <fstream>

#include "ai/support.hpp"
#include "ai_engines/vendors.hpp"
#include "store/store.hpp"
#include "ui/compose_ui/compose_keys.hpp"
#include "ui/theme/palette.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::wait_for;

void save_shot(const ui::testing::Picture& p, const std::string& name) {
  std::filesystem::create_directories(SETUPUI_SHOTS);
  std::ofstream out(std::string(SETUPUI_SHOTS) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

ui::testing::Rgb rgb_of(ui::theme::Color c) { return {c.r, c.g, c.b}; }

// The loopback Anthropic fake: its model list, and streamed answers in turn.
void script_anthropic(ai_test::GatewayFake& fake,
                      const std::vector<std::vector<std::string>>& answers) {
  fake.script("GET", "/v1/models", {engines_test::anthropic_models()});
  std::vector<ai_test::Reply> replies;
  for (const auto& pieces : answers)
    replies.push_back(ai_test::sse(engines_test::anthropic_stream(pieces)));
  fake.script("POST", "/v1/messages", replies);
}

// The middle of the lowest run of accent-filled pixels in the window: once
// every step passes, the only accent button is the bottom bar's.
std::optional<std::pair<int, int>> lowest_accent_button(const GuiApp& app,
                                                        const ui::testing::Picture& p) {
  const auto geometry = app.geometry();
  const ui::testing::Rgb accents[] = {rgb_of(ui::theme::light_palette().accent),
                                      rgb_of(ui::theme::dark_palette().accent)};
  for (int y = geometry.height - 40; y > 40; --y) {
    int first = -1, last = -1;
    for (int x = 0; x < geometry.width; ++x) {
      const auto c = app.pixel(p, x, y);
      bool accent = false;
      for (const auto& a : accents) accent = accent || ui::testing::near(c, a, 4);
      if (!accent) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0 && last - first > 30) return std::pair{(first + last) / 2, y - 4};
  }
  return std::nullopt;
}

TEST(SetupWindow, AnApiKeyEngineCheckedToWorkingAndPutToUse) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  script_anthropic(fake, {{"O", "K"}});

  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  seed.click(1440 - 23, 23);
  ASSERT_TRUE(seed.wait_exit(10s));

  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "claude-api");
  ai_test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-KEYMARK");
  ai_test::ScopedEnv base("TAMSIVANE_ANTHROPIC_BASE", fake.base());
  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(wait_for([&] { return fake.count("/v1/messages") > 0; }, 30s))
      << "the set-up sent no test request";
  GuiApp::pause(1500);
  const auto working = app.stable_picture();
  save_shot(working, "setup-working");

  const auto button = lowest_accent_button(app, working);
  ASSERT_TRUE(button) << "no accent button in the window";
  app.click(button->first, button->second);
  GuiApp::pause(1500);
  save_shot(app.stable_picture(), "setup-closed");
  // Leave the window so the cache is written and closed.
  app.click(1440 - 23, 23);
  ASSERT_TRUE(app.wait_exit(10s));
  auto store = store::open((seed.data_dir() / "cache-demo.db").string());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store::get_setting(*store, "ai_engine"), "claude-api");
  EXPECT_EQ(store::get_setting(*store, "ai_enabled"), "1");
}

TEST(SetupWindow, TheGatewayWithoutYlvanAsksToGetIt) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "gateway");
  ai_test::ScopedEnv path("PATH", "/usr/bin:/bin");
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  GuiApp::pause(3000);
  const auto shot = app.stable_picture();
  save_shot(shot, "setup-gateway-to-do");
  // The step to do leads with an accent button ("Get Ylvan").
  EXPECT_TRUE(lowest_accent_button(app, shot));
}

// The middle of the first run of a plain button's fill at or right of x0 in
// `rows` rows from y0 down.
std::optional<std::pair<int, int>> plain_button_below(const GuiApp& app,
                                                      const ui::testing::Picture& p, int x0, int y0,
                                                      int rows = 70) {
  const ui::testing::Rgb fills[] = {ui::testing::hex(0xF0F0F6), ui::testing::hex(0x1C1C25)};
  const auto g = app.geometry();
  const int width = g.width;
  for (int y = y0; y < std::min(y0 + rows, g.height); ++y) {
    int first = -1, last = -1;
    for (int x = std::max(x0, 0); x < width; ++x) {
      bool fill = false;
      for (const auto& f : fills) fill = fill || ui::testing::near(app.pixel(p, x, y), f, 2);
      if (fill) {
        if (first < 0) first = x;
        last = x;
      } else if (first >= 0 && last - first > 30) {
        break;
      } else {
        first = -1;
      }
    }
    if (first >= 0 && last - first > 30) return std::pair{(first + last) / 2, y + 6};
  }
  return std::nullopt;
}

// The set-up's list of installs: the box with a border of its own below the
// first step (the separators have no sides), the lines of text in it told
// from its fill, and its lower left corner. None while no such box shows.
struct InstallList {
  int lines = 0, left = 0, bottom = 0;
};
std::optional<InstallList> install_list(const GuiApp& app, const ui::testing::Picture& p) {
  const ui::testing::Rgb borders[] = {rgb_of(ui::theme::light_palette().border),
                                      rgb_of(ui::theme::dark_palette().border)};
  const auto g = app.geometry();
  auto border = [&](int x, int y) {
    const auto c = app.pixel(p, x, y);
    for (const auto& b : borders)
      if (ui::testing::near(c, b, 3)) return true;
    return false;
  };
  auto down = [&](int x, int y) {
    int n = 0;
    while (y + n < g.height && border(x, y + n)) ++n;
    return n;
  };
  // A side running down from below the rounded corner, within [x0, x1].
  auto side = [&](int x0, int x1, int y) -> std::optional<int> {
    for (int x = x0; x <= x1; ++x)
      if (down(x, y) >= 60) return x;
    return std::nullopt;
  };
  for (int y = 100; y < g.height - 60; ++y)
    for (int x = 0; x < g.width; ++x) {
      if (!border(x, y)) continue;
      int end = x;
      while (end + 1 < g.width && border(end + 1, y)) ++end;
      const auto left = side(x - 10, x, y + 10), right = side(end, end + 10, y + 10);
      if (end - x < 300 || !left || !right) {
        x = end;
        continue;
      }
      const int bottom = y + 10 + down(*left, y + 10);
      const auto fill = app.pixel(p, *left + 3, y + 3);
      int lines = 0, gap = 0;
      bool in_line = false;
      for (int row = y + 2; row < bottom - 2; ++row) {
        bool ink = false;
        for (int col = *left + 2; col < *right - 1 && !ink; ++col)
          ink = !ui::testing::near(app.pixel(p, col, row), fill, 48);
        // A line's glyphs can leave a blank row between accents and
        // descenders; four blank rows end it.
        if (ink) {
          lines += in_line ? 0 : 1;
          in_line = true;
          gap = 0;
        } else if (in_line && ++gap >= 4) {
          in_line = false;
        }
      }
      return InstallList{lines, *left, bottom};
    }
  return std::nullopt;
}

// The set-up of the ChatGPT subscription with the tool twice on PATH and a
// second configuration folder in the home folder: three installs, the one
// to use not chosen yet, so the step asks for it.
TEST(SetupWindow, SeveralInstallsOfASubscriptionToolAskWhichToUse) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir root("setup-installs");
  const auto home = root.path() / "home", rec = root.path() / "rec";
  const std::filesystem::path bins[] = {root.path() / "bin-a", root.path() / "bin-b"};
  std::filesystem::create_directories(home / ".codex-work");
  ai_test::write_file(home / ".codex-work" / "auth.json", "{}");
  std::filesystem::create_directories(rec);
  for (const auto& bin : bins) {
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(SETUPUI_FAKE_TOOL, bin / "codex");
    std::filesystem::permissions(bin / "codex", std::filesystem::perms::owner_all);
  }
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::ScopedEnv tools("FAKE_TOOL_DIR", rec.string());
  ai_test::ScopedEnv path("PATH", bins[0].string() + ":" + bins[1].string() + ":/usr/bin:/bin");
  ai_test::ScopedEnv home_folder("HOME", home.string());
  ai_test::ScopedEnv no_codex_home("CODEX_HOME", std::nullopt);
  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "codex-subscription");
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // Each install is asked whether it is signed in.
  auto asked = [&] {
    return std::filesystem::exists(rec / "codex.3.argv") &&
           std::filesystem::exists(rec / "codex.3.env");
  };
  ASSERT_TRUE(wait_for(asked, 60s)) << "the installs weren't all asked";
  // The check reports once the last one has answered, which a busy machine
  // makes take a while: until then the step still reads as before the check.
  // Three rows, and the one with its own folder has that folder and the
  // executable on a line beneath.
  ui::testing::Picture shot;
  std::optional<InstallList> list;
  const bool listed = wait_for(
      [&] {
        shot = app.stable_picture();
        list = install_list(app, shot);
        return list && list->lines == 4;
      },
      60s);
  save_shot(shot, "setup-subscription-installs");
  ASSERT_TRUE(listed) << (list ? "the install list has " + std::to_string(list->lines) + " lines"
                               : std::string("no install list"));
  // The box is as tall as its rows: the steps after it and the bar with
  // "Check again" are in sight below it.
  EXPECT_TRUE(plain_button_below(app, shot, list->left, list->bottom + 4, 200))
      << "nothing below the install list";
  // Nothing is chosen for the user.
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "ai-installs.json"));
}

// Reads a file once a detached process has put it there whole; empty when
// none comes within the bound.
std::string wait_for_file(const std::filesystem::path& p, std::chrono::milliseconds bound) {
  if (!wait_for([&] { return std::filesystem::exists(p); }, bound)) return "";
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ChatGPT subscription with no Codex on this computer: the step to do
// installs it with the package manager in a Terminal window (a recording
// x-terminal-emulator first on PATH), and the page shows that command under
// "Running in Terminal:" with a Copy button that copies exactly it.
TEST(SetupWindow, AMissingSubscriptionToolIsInstalledWithNpmInATerminal) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir root("setup-install-tool");
  const auto home = root.path() / "home", bin = root.path() / "bin";
  const auto terminal = root.path() / "terminal.txt", opened = root.path() / "opened.txt";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(bin);
  auto script = [&](const char* name, const std::string& body) {
    ai_test::write_file(bin / name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  };
  script("x-terminal-emulator", "printf '[%s]' \"$@\" > '" + terminal.string() + ".tmp' && mv '" +
                                    terminal.string() + ".tmp' '" + terminal.string() + "'");
  script("xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.string() + "'");
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  ai_test::ScopedEnv home_folder("HOME", home.string());
  ai_test::ScopedEnv no_codex_home("CODEX_HOME", std::nullopt);
  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "codex-subscription");
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  // "Install Codex" is the step to do, led by "Install Codex in Terminal"
  // (the only accent fill while no step passes); its check has a moment to
  // report first.
  GuiApp::pause(1500);
  std::optional<std::pair<int, int>> install;
  ASSERT_TRUE(wait_for(
      [&] { return (install = lowest_accent_button(app, app.stable_picture())).has_value(); }, 30s))
      << "no accent button in the window";
  app.click(install->first, install->second);
  EXPECT_EQ(
      wait_for_file(terminal, 20s),
      "[-e][sh][-c][\"$@\"; exec \"${SHELL:-/bin/sh}\"][sh][npm][install][-g][@openai/codex]");
  app.move_to(20, 20);
  GuiApp::pause(1000);
  const auto shot = app.stable_picture();
  save_shot(shot, "setup-install-codex");
  ui::testing::keep_picture(app, "setup-install-codex");
  // The command shown is the one run: its Copy button, the first plain
  // button below the step's own, copies it.
  const auto copy = plain_button_below(app, shot, install->first - 80, install->second + 12);
  ASSERT_TRUE(copy) << "no Copy button under the step";
  app.click(copy->first, copy->second);
  EXPECT_TRUE(wait_for([&] { return app.clipboard() == "npm install -g @openai/codex"; }, 10s))
      << app.clipboard();
  EXPECT_FALSE(std::filesystem::exists(opened)) << "a page opened in the browser";
}

// Keys tapped as a program types them: Ctrl, the key and both releases can
// reach the compose window within one poll, and the frame must still see
// the key with Ctrl down.
void tap(const GuiApp& app, const std::string& keys) {
  ui::testing::run({"xdotool", "windowfocus", app.window()});
  GuiApp::pause(150);
  ui::testing::run({"xdotool", "key", "--window", app.window(), keys});
  GuiApp::pause(150);
}

// The text of the field with the keyboard (the body, say) as the window
// holds it: all of it selected and copied, until the copy reads `want` or a
// bound passes; the last copy read.
std::string copied_body(const GuiApp& app, const std::string& want) {
  std::string got;
  const auto by = std::chrono::steady_clock::now() + 60s;
  do {
    tap(app, "ctrl+a");
    tap(app, "ctrl+c");
    got = app.clipboard();
    if (got == want) break;
    GuiApp::pause(300);
  } while (std::chrono::steady_clock::now() < by);
  return got;
}

// The runs of columns holding the accent's text colour in a band of the
// window, from the left, as the middle of each and a row it shows on: in
// the draft bar "Undo", then the words of "Try again".
std::string places(const std::vector<std::pair<int, int>>& runs) {
  std::string out;
  for (const auto& [x, y] : runs) out += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return out;
}

std::vector<std::pair<int, int>> accent_text_runs(const GuiApp& app, const ui::testing::Picture& p,
                                                  int y0, int y1) {
  const ui::testing::Rgb texts[] = {rgb_of(ui::theme::light_palette().accent_text),
                                    rgb_of(ui::theme::dark_palette().accent_text)};
  std::vector<std::pair<int, int>> runs;
  int first = -1, last = -1, row = 0;
  const int width = app.geometry().width;
  for (int x = 0; x < width; ++x) {
    std::optional<int> at;
    for (int y = y0; y < y1 && !at; ++y)
      for (const auto& t : texts)
        if (ui::testing::near(app.pixel(p, x, y), t, 16)) at = y;
    if (at) {
      if (first < 0) first = x, row = *at;
      last = x;
    } else if (first >= 0 && x - last > 10) {
      runs.emplace_back((first + last) / 2, row);
      first = -1;
    }
  }
  if (first >= 0) runs.emplace_back((first + last) / 2, row);
  return runs;
}

// Undo and Try again in the draft bar, once the draft is done: the whole
// text can be in the body a frame before the bar has only "Stop" no more.
std::vector<std::pair<int, int>> draft_actions(const GuiApp& app, ui::testing::Picture& shot) {
  std::vector<std::pair<int, int>> runs;
  wait_for(
      [&] {
        shot = app.stable_picture();
        runs = accent_text_runs(app, shot, 294, 340);
        return runs.size() >= 2;
      },
      20s);
  return runs;
}

// Whether the draft pop-up shows: its accent-filled "Draft" button is the
// only such fill below the editor's toolbar.
bool draft_popup_shown(const GuiApp& app) {
  const auto p = app.stable_picture(1s);
  const ui::testing::Rgb fills[] = {rgb_of(ui::theme::light_palette().accent),
                                    rgb_of(ui::theme::dark_palette().accent)};
  int filled = 0;
  for (int y = 290; y < 640; y += 2)
    for (int x = 0; x < 760; x += 2)
      for (const auto& f : fills)
        if (ui::testing::near(app.pixel(p, x, y), f, 6) && ++filled > 40) return true;
  return false;
}

// A click that a slow first frame of the toolbar missed is made again; one
// that opened the pop-up is not (a second click would close it).
bool open_draft_popup(const GuiApp& app) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    app.click(31, 278);  // "Draft with AI", first in the editor's toolbar
    if (wait_for([&] { return draft_popup_shown(app); }, 15s)) return true;
  }
  return false;
}

std::string sent_body(const GuiApp& app, const std::string& subject) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return "";
  auto stmt = s->db().prepare(
      "SELECT b.content FROM messages m JOIN folders f ON f.id = m.folder_id "
      "JOIN bodies b ON b.message_id = m.id WHERE m.subject = ?1 AND f.well_known = 'sentitems'");
  if (!stmt.ok() || !stmt->bind(1, subject).ok()) return "";
  auto row = stmt->step();
  if (!row.ok() || !*row) return "";
  auto text = stmt->text(0);
  return text.ok() ? *text : "";
}

// The text the fake was sent in the user's turn of its nth messages
// request (from 0), as the JSON has it.
std::string asked(const ai_test::GatewayFake& fake, size_t n) {
  size_t seen = 0;
  for (const auto& s : fake.seen())
    if (s.path == "/v1/messages" && seen++ == n) return s.body;
  return "";
}

// "Draft with AI" in a new message: the instruction typed in the pop-up and
// sent with Ctrl+Enter (Enter is a new line there), the body filled from the
// fake's stream; "Try again" putting back what was typed before and opening
// the pop-up on the same instruction, drafted again from that body; and
// Undo putting back what was typed before, which is what is sent.
TEST(ComposeDraftWindow, AnInstructionFillsTheBodyTryAgainAndUndoPutItBack) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  script_anthropic(fake, {{"\n Sure, ", "Friday ", "works."}, {"Friday ", "is fine.\n\n"}});
  ai_test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-KEYMARK");
  ai_test::ScopedEnv base("TAMSIVANE_ANTHROPIC_BASE", fake.base());
  const auto data = ui::testing::scratch_dir("ai-draft");
  {
    auto cache = store::open((data / "cache-demo.db").string());
    ASSERT_TRUE(cache.ok());
    for (const auto& [k, v] :
         {std::pair{"ai_engine", "claude-api"},
          {"ai_enabled", "1"},
          {"undo_send_secs", "0"},
          {"agenda", R"({"show":false,"dock":"Right","collapsed":false,"days":7})"}})
      ASSERT_TRUE(store::set_setting(*cache, k, v).ok());
  }
  const std::string name = "AnInstructionFillsTheBodyTryAgainAndUndoPutItBack";
  GuiApp app(data);
  ASSERT_TRUE(app.find_window());
  const std::string main_id = app.window();
  ASSERT_FALSE(ui::testing::new_message(app).empty());
  // Each field is seen holding all its letters before the next is clicked:
  // letters still on their way when a click moves the keyboard land in the
  // field clicked (seen as "comFriday" in Subject on a loaded machine).
  ui::testing::type(app, "someone@example.com");
  ASSERT_EQ(copied_body(app, "someone@example.com"), "someone@example.com");
  app.click(300, 235);  // Subject
  ui::testing::type(app, "Friday");
  ASSERT_EQ(app.wait_title([](const std::string& t) { return t == "Friday - Message"; }),
            "Friday - Message");
  app.click(380, 420);  // the body
  ui::testing::type(app, "My notes");
  ASSERT_EQ(copied_body(app, "My notes"), "My notes");
  if (!open_draft_popup(app)) {
    ui::testing::keep_picture(app, name);
    FAIL() << "the draft pop-up didn't open";
  }
  app.move_to(200, 360);  // no hover text over the pop-up
  app.settle();
  ui::testing::keep_picture(app, "compose-draft-popup-empty");
  ui::testing::type(app, "Say Friday works");
  app.settle();
  ui::testing::keep_picture(app, "compose-draft-popup");
  tap(app, "ctrl+Return");
  if (!wait_for([&] { return fake.count("/v1/messages") > 0; }, 30s)) {
    ui::testing::keep_picture(app, name);
    FAIL() << "the draft sent no request";
  }
  EXPECT_NE(asked(fake, 0).find("Say Friday works"), std::string::npos) << asked(fake, 0);
  EXPECT_NE(asked(fake, 0).find("My notes"), std::string::npos) << asked(fake, 0);
  EXPECT_EQ(copied_body(app, "Sure, Friday works."), "Sure, Friday works.");
  EXPECT_FALSE(app.find_named("Friday - Message", 2s).empty())
      << "Ctrl+Enter in the pop-up sent the message";
  tap(app, "ctrl+End");
  app.move_to(380, 420);  // no hover text over the toolbar
  app.settle();
  ui::testing::Picture drafted;
  auto actions = draft_actions(app, drafted);
  save_shot(drafted, "compose-drafted");
  ui::testing::keep_picture(app, "compose-drafted");

  // "Try again": the pop-up again, its box holding the keys and the
  // instruction, drafted from the body as it was before.
  ASSERT_GE(actions.size(), 2u) << "no Undo and Try again in the draft bar:" << places(actions);
  app.click(actions[1].first, actions[1].second);
  ASSERT_TRUE(wait_for([&] { return draft_popup_shown(app); }, 15s)) << "no pop-up again";
  EXPECT_EQ(copied_body(app, "Say Friday works"), "Say Friday works");
  ui::testing::keep_picture(app, "compose-try-again");
  tap(app, "ctrl+Return");
  ASSERT_TRUE(wait_for([&] { return fake.count("/v1/messages") > 1; }, 30s))
      << "the second draft sent no request";
  EXPECT_NE(asked(fake, 1).find("Say Friday works"), std::string::npos) << asked(fake, 1);
  EXPECT_NE(asked(fake, 1).find("My notes"), std::string::npos) << asked(fake, 1);
  EXPECT_EQ(asked(fake, 1).find("Sure, Friday works."), std::string::npos) << asked(fake, 1);
  app.click(380, 500);  // into the body
  EXPECT_EQ(copied_body(app, "Friday is fine."), "Friday is fine.");

  // Undo: what was typed before the draft.
  app.move_to(380, 420);
  app.settle();
  ui::testing::Picture again;
  actions = draft_actions(app, again);
  ASSERT_GE(actions.size(), 2u) << "no Undo and Try again in the draft bar:" << places(actions);
  app.click(actions[0].first, actions[0].second);
  app.click(380, 500);  // back into the body
  EXPECT_EQ(copied_body(app, "My notes"), "My notes");
  save_shot(app.stable_picture(), "compose-undone");

  ui::testing::click_send(app);
  ASSERT_TRUE(ui::testing::window_gone(app, "Friday - Message"));
  std::string body;
  ASSERT_TRUE(wait_for([&] { return !(body = sent_body(app, "Friday")).empty(); }, 30s));
  EXPECT_NE(body.find("My notes"), std::string::npos) << body;
  EXPECT_EQ(body.find("Friday is fine"), std::string::npos) << body;
  app.use_window(main_id);
}

}  // namespace
