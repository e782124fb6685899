// The assistant in the real window under Xvfb, on the demo account with a
// manual gateway on the loopback fake: the streaming summary, the draft bar
// with Instant Reply buttons, and Ask through Ctrl+J, typing and Enter.
// Screenshots go to ASSIST_SHOTS.
#include <gtest/gtest.h>

#include <fstream>

#include "ai/gateway.hpp"
#include "ai/support.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::press;
using ui::testing::type_text;
using ui::testing::wait_for;

void save_shot(const ui::testing::Picture& p, const std::string& name) {
  std::filesystem::create_directories(ASSIST_SHOTS);
  std::ofstream out(std::string(ASSIST_SHOTS) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

size_t chats(const ai_test::GatewayFake& fake) { return fake.count("/v1/chat/completions"); }

std::vector<std::string> slow_summary() {
  std::vector<std::string> lines;
  const char* words[] = {"Priya ", "asks ", "for ", "the ", "Q3 ", "budget ", "review ", "by ",
                         "Friday; ", "Dana ", "owes ", "the ", "figures."};
  for (const char* w : words) lines.push_back(ai_test::piece(w));
  lines.push_back("data: [DONE]");
  return lines;
}

// Leaves the window by its title bar's Close, so the cache is written and
// closed; clicked again only while the program runs on.
bool closed(GuiApp& app) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on({"Close##window", "main"})) return false;
    if (app.wait_exit(20s)) return true;
  }
  return false;
}

TEST(AssistWindow, SummaryDraftBarInstantReplyAndAsk) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  // Every message opened gets suggestions; the summary and Ask are
  // scripted when their turn comes.
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece(R"(["Friday works for me.", "Can we do Monday )"
                                            R"(instead?", "Who else is coming?"])"),
                             "data: [DONE]"})});

  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
  ASSERT_TRUE(ai::save_api_key(seed.data_dir(), "key", "gw-KEYMARK").ok());
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "ai_gateway_url", fake.address()).ok());
    ASSERT_TRUE(store::set_setting(*s, "instant_replies", "1").ok());
    auto drafts = s->db().prepare(
        "INSERT OR REPLACE INTO ai_drafts(message_id,kind,state,text,at) SELECT id,'reply',1,"
        "'Hi Priya,\nFriday works; the figures follow tonight.',0 FROM messages");
    ASSERT_TRUE(drafts.ok());
    ASSERT_TRUE(drafts->step().ok());
  }
  ASSERT_TRUE(closed(seed));

  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });
  // Opening a message asks for its Instant Reply suggestions; the second
  // row is clicked again only while none was asked for.
  for (int i = 0; i < 3 && chats(fake) == 0; ++i) {
    std::vector<ui::testing::Control> rows;
    if (!wait_for([&] { return (rows = ui::testing::message_rows(app)).size() >= 2; },
                  ui::testing::kDemoReady))
      break;
    app.click(rows[1].x(), rows[1].y());
    wait_for([&] { return chats(fake) > 0; }, 20s);
  }
  ASSERT_GT(chats(fake), 0u) << "no Instant Reply request:\n" << app.describe_controls();
  // The suggestions come as buttons in the draft bar, each its reply as
  // hover text.
  EXPECT_TRUE(app.find({"Friday works for me."}, 20s)) << app.describe_controls();
  EXPECT_TRUE(app.find({"Who else is coming?"}, 0ms)) << app.describe_controls();
  save_shot(app.stable_picture(), "draft-bar-instant-reply");
  const size_t before = chats(fake);
  fake.script("POST", "/v1/chat/completions", {ai_test::sse(slow_summary(), 700)});

  // The palette's Summarize streams into the panel under the header.
  ASSERT_TRUE(ui::testing::run_command(app, "summarize", "Summarize this thread"))
      << app.describe_controls();
  ASSERT_TRUE(wait_for([&] { return chats(fake) == before + 1; }, 20s)) << "no summary request";
  EXPECT_TRUE(has(fake.seen().back().body, "Summarize this email thread."));
  // Its first words are in while the rest is still on its way.
  EXPECT_TRUE(app.find({"Priya asks", "", true}, 20s)) << app.describe_controls();
  save_shot(app.stable_picture(500ms), "summary-streaming");
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("The review is due **Friday** [1]."), "data: [DONE]"})});

  // Ctrl+J, a question and Enter send one chat with the numbered sources.
  const ui::testing::Find question{"##ask-question"};
  for (int attempt = 0; attempt < 3 && !app.find(question, 0ms); ++attempt) {
    press(app, "ctrl+j");
    app.find(question, 10s);
  }
  ASSERT_TRUE(app.find(question, 0ms)) << "Ctrl+J opened no Ask box:\n" << app.describe_controls();
  type_text(app, "budget");
  press(app, "space");
  type_text(app, "review");
  save_shot(app.stable_picture(300ms), "ask-typed");
  press(app, "Return");
  ASSERT_TRUE(wait_for([&] { return chats(fake) == before + 2; }, 20s)) << "no Ask request";
  const std::string body = fake.seen().back().body;
  EXPECT_TRUE(has(body, "Question: budget review")) << body.substr(0, 300);
  EXPECT_TRUE(has(body, "[1] From: ")) << body.substr(0, 300);
  // The answer in, with the source it cites listed under it.
  EXPECT_TRUE(app.find({"Sources"}, 20s)) << app.describe_controls();
  save_shot(app.stable_picture(), "ask-with-sources");
  EXPECT_EQ(chats(fake), before + 2);
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

}  // namespace
