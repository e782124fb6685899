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
  seed.click(1440 - 23, 23);
  ASSERT_TRUE(seed.wait_exit(10s));

  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });
  // Opening a message asks for its Instant Reply suggestions.
  for (int i = 0; i < 3 && chats(fake) == 0; ++i) {
    app.stable_picture();
    app.click(ui::testing::kListX, ui::testing::kSecondRowY);
    wait_for([&] { return chats(fake) > 0; }, 20s);
  }
  ASSERT_GT(chats(fake), 0u) << "no Instant Reply request";
  GuiApp::pause(2500);
  save_shot(app.stable_picture(), "draft-bar-instant-reply");
  const size_t before = chats(fake);
  fake.script("POST", "/v1/chat/completions", {ai_test::sse(slow_summary(), 700)});

  // The palette's Summarize streams into the panel under the header.
  press(app, "ctrl+k");
  GuiApp::pause(500);
  type_text(app, "summarize");
  press(app, "Return");
  ASSERT_TRUE(wait_for([&] { return chats(fake) == before + 1; }, 20s)) << "no summary request";
  EXPECT_TRUE(has(fake.seen().back().body, "Summarize this email thread."));
  GuiApp::pause(3000);
  save_shot(app.stable_picture(500ms), "summary-streaming");
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("The review is due **Friday** [1]."), "data: [DONE]"})});

  // Ctrl+J, a question and Enter send one chat with the numbered sources.
  press(app, "ctrl+j");
  GuiApp::pause(800);
  type_text(app, "budget");
  press(app, "space");
  type_text(app, "review");
  save_shot(app.stable_picture(300ms), "ask-typed");
  press(app, "Return");
  ASSERT_TRUE(wait_for([&] { return chats(fake) == before + 2; }, 20s)) << "no Ask request";
  const std::string body = fake.seen().back().body;
  EXPECT_TRUE(has(body, "Question: budget review")) << body.substr(0, 300);
  EXPECT_TRUE(has(body, "[1] From: ")) << body.substr(0, 300);
  GuiApp::pause(1500);
  save_shot(app.stable_picture(), "ask-with-sources");
  EXPECT_EQ(chats(fake), before + 2);
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

}  // namespace
