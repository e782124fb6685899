// The set-up window and the composer's AI drafts in the real window under
// Xvfb: the set-up opened by TAMSIVANE_SETUP (the Anthropic API key engine
// against the loopback vendor fake checked to "Working" and put to use; the
// gateway without Ylvan; a subscription tool found several times, and one
// not installed yet), and "Draft with AI" in a compose window streaming
// from the fake, drafted again and undone. Screenshots go to SETUPUI_SHOTS,
// and pictures of the windows to TAMSIVANE_GUI_SHOTS when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ai/support.hpp"
#include "ai_engines/vendors.hpp"
#include "store/store.hpp"
#include "ui/compose_ui/compose_keys.hpp"
#include "ui/theme/palette.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::wait_for;

void save_shot(const ui::testing::Picture& p, const std::string& name) {
  std::filesystem::create_directories(SETUPUI_SHOTS);
  std::ofstream out(std::string(SETUPUI_SHOTS) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

ui::testing::Rgb rgb_of(ui::theme::Color c) { return {c.r, c.g, c.b}; }

// The set-up window's title, which its controls carry.
constexpr const char* kSetup = "Set up the assistant";
const Find kClose{"Close##window", "main"};

// Leaves the window by its title bar's Close, so the cache is written and
// closed; clicked again only while the program runs on.
bool closed(GuiApp& app) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on(kClose)) return false;
    if (app.wait_exit(20s)) return true;
  }
  return false;
}

bool setup_shown(const GuiApp& app) {
  for (const auto& c : app.controls())
    if (c.window.rfind(kSetup, 0) == 0) return true;
  return false;
}

// The loopback Anthropic fake: its model list, and streamed answers in turn.
void script_anthropic(ai_test::GatewayFake& fake,
                      const std::vector<std::vector<std::string>>& answers) {
  fake.script("GET", "/v1/models", {engines_test::anthropic_models()});
  std::vector<ai_test::Reply> replies;
  for (const auto& pieces : answers)
    replies.push_back(ai_test::sse(engines_test::anthropic_stream(pieces)));
  fake.script("POST", "/v1/messages", replies);
}

// Whether a button is drawn with the accent fill (either theme's): looked
// at inside its ends, clear of its label.
bool accent_filled(const GuiApp& app, const Control& c) {
  const auto p = app.stable_picture(1s);
  const ui::testing::Rgb accents[] = {rgb_of(ui::theme::light_palette().accent),
                                      rgb_of(ui::theme::dark_palette().accent)};
  for (int x : {c.x0 + 3, c.x1 - 4}) {
    bool accent = false;
    for (const auto& a : accents)
      accent = accent || ui::testing::near(app.pixel(p, x, c.y()), a, 4);
    if (!accent) return false;
  }
  return true;
}

TEST(SetupWindow, AnApiKeyEngineCheckedToWorkingAndPutToUse) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  script_anthropic(fake, {{"O", "K"}});

  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_TRUE(closed(seed));

  ai_test::ScopedEnv setup("TAMSIVANE_SETUP", "claude-api");
  ai_test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-KEYMARK");
  ai_test::ScopedEnv base("TAMSIVANE_ANTHROPIC_BASE", fake.base());
  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(wait_for([&] { return fake.count("/v1/messages") > 0; }, 30s))
      << "the set-up sent no test request";
  // Every step passed: the bottom bar says so and offers the engine.
  ASSERT_TRUE(app.find({"Working", kSetup}, 30s)) << app.describe_controls();
  const Find use{"Use Anthropic API key", kSetup};
  ASSERT_TRUE(app.find(use, 0ms)) << app.describe_controls();
  // Looked at again as frames come: a loaded machine may show a frame or
  // two of the window still settling where it was last reported.
  EXPECT_TRUE(wait_for(
      [&] {
        const auto offered = app.find(use, 0ms);
        return offered && accent_filled(app, *offered);
      },
      20s));
  save_shot(app.stable_picture(), "setup-working");

  for (int attempt = 0; attempt < 3 && setup_shown(app); ++attempt) {
    ASSERT_TRUE(app.click_on(use, 10s));
    wait_for([&] { return !setup_shown(app); }, 10s);
  }
  ASSERT_FALSE(setup_shown(app)) << "the set-up stayed open";
  save_shot(app.stable_picture(), "setup-closed");
  ASSERT_TRUE(closed(app));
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
  // The step to do leads with an accent button: "Get Ylvan", before the
  // gateway's own address.
  const auto get = app.find({"Get Ylvan", kSetup});
  ASSERT_TRUE(get) << app.describe_controls();
  const auto manual = app.find({"I have a gateway address and key", kSetup}, 0ms);
  ASSERT_TRUE(manual) << app.describe_controls();
  EXPECT_LT(get->x1, manual->x0);
  EXPECT_EQ(get->y(), manual->y());
  // Its fill comes with the check's report.
  EXPECT_TRUE(wait_for(
      [&] {
        const auto now = app.find({"Get Ylvan", kSetup}, 0ms);
        return now && accent_filled(app, *now);
      },
      20s));
  save_shot(app.stable_picture(), "setup-gateway-to-do");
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
  // Three rows, the two in the default folder told apart by their
  // executables; the one with its own folder has that folder and the
  // executable on a line beneath.
  const std::string bin_a = (bins[0] / "codex").string(), bin_b = (bins[1] / "codex").string();
  const Find rows[] = {{"Default (" + bin_a + ")", kSetup},
                       {"Default (" + bin_b + ")", kSetup},
                       {"~/.codex-work", kSetup}};
  const Find detail{"~/.codex-work  \xc2\xb7  " + bin_a, kSetup};
  const bool listed = wait_for(
      [&] {
        for (const auto& r : rows)
          if (!app.find(r, 0ms)) return false;
        return app.find(detail, 0ms).has_value();
      },
      60s);
  save_shot(app.stable_picture(), "setup-subscription-installs");
  ASSERT_TRUE(listed) << app.describe_controls();
  const auto own = *app.find(rows[2], 0ms), under = *app.find(detail, 0ms);
  EXPECT_GE(under.y0, own.y1 - 2) << app.describe_controls();
  EXPECT_LT(under.y0, own.y1 + 12) << app.describe_controls();
  // Four lines in all: the default installs have no line beneath, so each
  // executable shows only in its row and in the detail.
  int lines_with_a = 0, lines_with_b = 0, bottom = 0;
  for (const auto& c : app.controls()) {
    if (c.window.rfind(kSetup, 0) != 0) continue;
    const bool a = c.shown.find(bin_a) != std::string::npos;
    const bool b = c.shown.find(bin_b) != std::string::npos;
    lines_with_a += a;
    lines_with_b += b;
    if (a || b || c.shown == "~/.codex-work") bottom = std::max(bottom, c.y1);
  }
  EXPECT_EQ(lines_with_a, 2) << app.describe_controls();
  EXPECT_EQ(lines_with_b, 1) << app.describe_controls();
  // The box is as tall as its rows: the steps after it and the bar with
  // "Check again" are in sight below it.
  const auto again = app.find({"Check again", kSetup}, 0ms);
  ASSERT_TRUE(again) << "nothing below the install list:\n" << app.describe_controls();
  EXPECT_GT(again->y0, bottom);
  EXPECT_GT(again->y1, again->y0) << "\"Check again\" is out of sight";
  EXPECT_LE(again->y1, app.geometry().height);
  int between = 0;
  for (const auto& c : app.controls())
    between += c.window.rfind(kSetup, 0) == 0 && c.y0 > bottom + 4 && c.y1 < again->y0;
  EXPECT_GT(between, 0) << "no later step below the install list:\n" << app.describe_controls();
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
  // "Install Codex" is the step to do, led by "Install Codex in Terminal";
  // clicked again only while no terminal came.
  const Find install{"Install Codex in Terminal", kSetup};
  for (int attempt = 0; attempt < 3 && !std::filesystem::exists(terminal); ++attempt) {
    ASSERT_TRUE(app.click_on(install));
    wait_for([&] { return std::filesystem::exists(terminal); }, 20s);
  }
  EXPECT_EQ(
      wait_for_file(terminal, 1s),
      "[-e][sh][-c][\"$@\"; exec \"${SHELL:-/bin/sh}\"][sh][npm][install][-g][@openai/codex]");
  // The command shown is the one run, with its Copy button beside it.
  const auto shown = app.find({"npm install -g @openai/codex", kSetup}, 20s);
  ASSERT_TRUE(shown) << app.describe_controls();
  EXPECT_TRUE(app.find({"Running in Terminal:", kSetup}, 0ms)) << app.describe_controls();
  const auto copy = app.find({"Copy", kSetup}, 0ms);
  ASSERT_TRUE(copy) << "no Copy button under the step:\n" << app.describe_controls();
  EXPECT_GT(copy->x0, shown->x1 - 2);
  EXPECT_TRUE(copy->y0 <= shown->y() && shown->y() <= copy->y1) << app.describe_controls();
  const auto shot = app.stable_picture();
  save_shot(shot, "setup-install-codex");
  ui::testing::keep_picture(app, "setup-install-codex");
  const std::string command = "npm install -g @openai/codex";
  for (int attempt = 0; attempt < 3 && app.clipboard() != command; ++attempt) {
    ASSERT_TRUE(app.click_on({"Copy", kSetup}));
    wait_for([&] { return app.clipboard() == command; }, 10s);
  }
  EXPECT_EQ(app.clipboard(), command);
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

// The compose window's body: its field's id carries the window's number.
std::optional<Control> body_field(const GuiApp& app) {
  std::optional<Control> body;
  wait_for(
      [&] {
        for (const auto& c : app.controls())
          if (c.label.rfind("##body", 0) == 0) return (body = c).has_value();
        return false;
      },
      30s);
  return body;
}

bool click_body(const GuiApp& app) {
  const auto body = body_field(app);
  if (body) app.click(body->x(), body->y());
  return body.has_value();
}

// The pointer off the toolbar and the pop-up's buttons, so no hover text
// covers what a picture shows: the body's right end.
void pointer_off_buttons(const GuiApp& app) {
  if (const auto body = body_field(app)) app.move_to(body->x1 - 20, body->y());
  app.settle();
}

const Find kDraftWithAi{"Draft with AI: write this message for you to review"};
// The pop-up's Draft button, Ctrl+Enter by its hover text.
const Find kDraft{"Draft"};
// The draft bar's actions once a draft is done, by their hover texts.
const Find kUndo{"Put back what was here before"};
const Find kTryAgain{"Change what you asked for and draft again"};

// A click that a slow first frame of the toolbar missed is made again; one
// that opened the pop-up is not (a second click would close it).
bool open_draft_popup(const GuiApp& app) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on(kDraftWithAi)) return false;
    if (app.find(kDraft, 15s)) return true;
  }
  return false;
}

// Undo and Try again in the draft bar, once the draft is done: the whole
// text can be in the body a frame before the bar has only "Stop" no more.
bool draft_actions(const GuiApp& app) {
  return wait_for(
      [&] { return app.find(kUndo, 0ms).has_value() && app.find(kTryAgain, 0ms).has_value(); },
      20s);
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
  ASSERT_TRUE(app.click_on({"##subject"}));
  ui::testing::type(app, "Friday");
  ASSERT_EQ(app.wait_title([](const std::string& t) { return t == "Friday - Message"; }),
            "Friday - Message");
  ASSERT_TRUE(click_body(app));
  ui::testing::type(app, "My notes");
  ASSERT_EQ(copied_body(app, "My notes"), "My notes");
  if (!open_draft_popup(app)) {
    ui::testing::keep_picture(app, name);
    FAIL() << "the draft pop-up didn't open:\n" << app.describe_controls();
  }
  pointer_off_buttons(app);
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
  pointer_off_buttons(app);
  const bool drafted = draft_actions(app);
  save_shot(app.stable_picture(), "compose-drafted");
  ui::testing::keep_picture(app, "compose-drafted");

  // "Try again": the pop-up again, its box holding the keys and the
  // instruction, drafted from the body as it was before.
  ASSERT_TRUE(drafted) << "no Undo and Try again in the draft bar:\n" << app.describe_controls();
  ASSERT_TRUE(app.click_on(kTryAgain));
  ASSERT_TRUE(app.find(kDraft, 15s)) << "no pop-up again:\n" << app.describe_controls();
  EXPECT_EQ(copied_body(app, "Say Friday works"), "Say Friday works");
  ui::testing::keep_picture(app, "compose-try-again");
  tap(app, "ctrl+Return");
  ASSERT_TRUE(wait_for([&] { return fake.count("/v1/messages") > 1; }, 30s))
      << "the second draft sent no request";
  EXPECT_NE(asked(fake, 1).find("Say Friday works"), std::string::npos) << asked(fake, 1);
  EXPECT_NE(asked(fake, 1).find("My notes"), std::string::npos) << asked(fake, 1);
  EXPECT_EQ(asked(fake, 1).find("Sure, Friday works."), std::string::npos) << asked(fake, 1);
  ASSERT_TRUE(app.gone(kDraft, 15s)) << "the pop-up stayed open";
  ASSERT_TRUE(click_body(app));
  EXPECT_EQ(copied_body(app, "Friday is fine."), "Friday is fine.");

  // Undo: what was typed before the draft.
  pointer_off_buttons(app);
  ASSERT_TRUE(draft_actions(app)) << "no Undo and Try again in the draft bar:\n"
                                  << app.describe_controls();
  ASSERT_TRUE(app.click_on(kUndo));
  ASSERT_TRUE(click_body(app));
  EXPECT_EQ(copied_body(app, "My notes"), "My notes");
  save_shot(app.stable_picture(), "compose-undone");

  // By the Send button rather than Ctrl+Return: a loaded machine can hand
  // the body the Return without its Ctrl.
  ASSERT_TRUE(app.click_on({"Send"}));
  ASSERT_TRUE(ui::testing::window_gone(app, "Friday - Message"));
  std::string body;
  ASSERT_TRUE(wait_for([&] { return !(body = sent_body(app, "Friday")).empty(); }, 30s));
  EXPECT_NE(body.find("My notes"), std::string::npos) << body;
  EXPECT_EQ(body.find("Friday is fine"), std::string::npos) << body;
  app.use_window(main_id);
}

}  // namespace
