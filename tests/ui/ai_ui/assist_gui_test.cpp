// The assistant in the real window under Xvfb, on the demo account with a
// manual gateway on the loopback fake: the streaming summary, the draft bar
// with Instant Reply buttons, and Ask through Ctrl+J, typing and Enter; and
// an Ask on an agent tool (the engines tests' fake) cut short by the exit.
// Screenshots go to ASSIST_SHOTS.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "ai/gateway.hpp"
#include "ai/support.hpp"
#include "ui/gui/demo_cache.hpp"
#include "store/store.hpp"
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
              {ai_test::sse({ai_test::piece(R"(["Friday works for me.", "Could we move the )"
                                            R"(budget review to Monday afternoon instead?", )"
                                            R"("Who else is coming?"])"),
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
        "'Hi Priya,\nFriday works for me, and the revised figures for the third quarter budget "
        "review follow tonight once Dana has checked the travel lines.',0 FROM messages");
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
  // Each suggestion whole on its button; the draft bar's buttons whole
  // after its shortened preview.
  for (const char* reply :
       {"Friday works for me.", "Could we move the budget review to Monday afternoon instead?",
        "Who else is coming?"}) {
    // A frame laid out while the bar settles may draw a button shortened.
    const auto chip = app.find({reply}, 5s);
    ASSERT_TRUE(chip) << reply << "\n" << app.describe_controls();
    EXPECT_EQ(chip->shown, reply);
  }
  {
    const auto preview = app.find({"Friday works for me, and", "", true}, 0ms);
    const auto review = app.find({"Review draft"}, 0ms);
    const auto dismiss = app.find({"Dismiss this draft"}, 0ms);
    ASSERT_TRUE(preview && review && dismiss) << app.describe_controls();
    EXPECT_LE(preview->x1, review->x0);
    EXPECT_LE(review->x1, dismiss->x0);
    EXPECT_GE(dismiss->x1 - dismiss->x0, 10) << "the dismiss button is cut off";
  }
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
              {ai_test::sse({ai_test::piece("The review is due **Friday** [1] and Priya asked for "
                                            "the revised figures by Thursday evening, so that "
                                            "Dana can check the travel lines before the meeting."),
                             "data: [DONE]"})});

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
  // The text after the citation goes on beside it and wraps back to the
  // answer's left edge.
  {
    const auto start = app.find({"The review is due", "", true}, 0ms);
    const auto cite = app.find({"[1]"}, 0ms);
    const auto after = app.find({"and Priya asked", "", true}, 0ms);
    const auto sources = app.find({"Sources"}, 0ms);
    ASSERT_TRUE(start && cite && after && sources) << app.describe_controls();
    EXPECT_EQ(after->y0, cite->y0);
    EXPECT_NEAR(after->x0, cite->x1, 1);
    std::vector<int> row_starts;  // of the rows under the citation's
    for (const auto& c : app.controls())
      if (c.window == cite->window && c.y0 >= cite->y1 && c.y1 <= sources->y0)
        row_starts.push_back(c.x0);
    ASSERT_FALSE(row_starts.empty()) << app.describe_controls();
    for (int x : row_starts) EXPECT_EQ(x, start->x0) << app.describe_controls();
  }
  EXPECT_EQ(chats(fake), before + 2);
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

// The chats that carried an Ask question starting so.
size_t asked(const ai_test::GatewayFake& fake, const std::string& question) {
  size_t n = 0;
  for (const auto& seen : fake.seen())
    if (seen.path == "/v1/chat/completions" && has(seen.body, "Question: " + question)) ++n;
  return n;
}

// Keys typed after the answer came go to the question box, never to the
// list behind the window: there Ctrl+A would select the whole mailbox, H
// open Remind me for all of it and Enter snooze it.
TEST(AssistWindow, KeysTypedAfterAnAnswerStayInTheAskWindow) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::GatewayFake fake(false);
  fake.script("POST", "/v1/chat/completions",
              {ai_test::sse({ai_test::piece("The review is due Friday [1]."), "data: [DONE]"})});
  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
  ASSERT_TRUE(ai::save_api_key(seed.data_dir(), "key", "gw-KEYMARK").ok());
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "ai_gateway_url", fake.address()).ok());
  }
  ASSERT_TRUE(closed(seed));

  GuiApp app(seed.data_dir());
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "Inbox") && !has(t, "All"); });
  const std::string inbox = ui::testing::primary_folder(app, "Inbox");
  const auto held =
      ui::testing::cache_texts(app, "SELECT id FROM messages WHERE folder_id = ?1", inbox);
  ASSERT_FALSE(held.empty());
  // One message selected, as the person left the list.
  ASSERT_FALSE(ui::testing::select_second_row(app).empty()) << "no row selected";

  const ui::testing::Find question{"##ask-question"};
  for (int attempt = 0; attempt < 3 && !app.find(question, 0ms); ++attempt) {
    press(app, "ctrl+j");
    app.find(question, 10s);
  }
  ASSERT_TRUE(app.find(question, 0ms)) << "Ctrl+J opened no Ask box:\n" << app.describe_controls();
  type_text(app, "budget");
  press(app, "Return");
  ASSERT_TRUE(wait_for([&] { return asked(fake, "budget") == 1; }, 20s)) << "no Ask request";
  ASSERT_TRUE(app.find({"Sources"}, 20s)) << app.describe_controls();

  press(app, "ctrl+a");
  type_text(app, "ha");
  press(app, "Return");
  // Ctrl+A took the question's text and "ha" replaced it.
  EXPECT_TRUE(wait_for([&] { return asked(fake, "ha\\n") == 1; }, 20s))
      << "the keys never reached the question box";
  auto selected_many = [&] {
    for (const auto& c : app.controls())
      if (has(c.label, "Selected: ") && has(c.label, "##status")) return true;
    return false;
  };
  EXPECT_FALSE(selected_many()) << "the list behind the window selected all its messages";
  EXPECT_TRUE(app.find_all(ui::testing::in_window("when")).empty())
      << "Remind me opened behind the Ask window:\n"
      << app.describe_controls();

  // A click on the answer takes the keyboard from the box but leaves it
  // with the window: the list's keys still don't act. Ctrl+J, which closes
  // the window, comes after them.
  ASSERT_TRUE(app.click_on({"Sources"})) << app.describe_controls();
  press(app, "ctrl+a");
  press(app, "h");
  press(app, "ctrl+j");
  EXPECT_TRUE(app.gone(question, 20s)) << "Ctrl+J left the Ask window open";
  EXPECT_FALSE(selected_many()) << "Ctrl+A behind the window selected the whole list";
  EXPECT_TRUE(app.find_all(ui::testing::in_window("when")).empty())
      << "H behind the window opened Remind me:\n"
      << app.describe_controls();
  EXPECT_EQ(ui::testing::cache_text(app, "SELECT CAST(COUNT(*) AS TEXT) FROM snoozed"), "0");
  EXPECT_EQ(ui::testing::cached_among(app, held, inbox), held.size()) << "messages left the Inbox";
  EXPECT_FALSE(app.wait_exit(0s).has_value());
}

}  // namespace

namespace {

// Whether the process is gone (or a zombie nobody has reaped yet).
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::vector<std::string> tool_folders(const std::filesystem::path& tmp) {
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tmp))
    if (e.path().filename().string().starts_with("tamsivane-ai-"))
      left.push_back(e.path().filename().string());
  return left;
}

}  // namespace

// An Ask on the Claude subscription whose tool never answers: the window
// ended by its Close, by SIGTERM or by SIGINT leaves neither the tool running nor its
// private folder in the temporary folder.
TEST(AssistWindow, EndingTheWindowDuringAnAskEndsTheToolAndItsFolder) {
  ASSERT_TRUE(ui::testing::ensure_display());
  util::TempDir root("assist-tool");
  const auto bin = root.path() / "bin", rec = root.path() / "rec", tmp = root.path() / "tmp",
             home = root.path() / "home";
  for (const auto& d : {bin, rec, tmp, home}) std::filesystem::create_directories(d);
  std::filesystem::copy_file(ASSIST_FAKE_TOOL, bin / "claude");
  std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);
  ai_test::write_file(rec / "claude.play", "hang");
  util::TempDir ylvan;
  ai_test::ScopedEnv no_sign_in("TAMSIVANE_YLVAN_DIR", ylvan.path().string());
  ai_test::ScopedEnv tools("FAKE_TOOL_DIR", rec.string());
  ai_test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  ai_test::ScopedEnv home_folder("HOME", home.string());
  ai_test::ScopedEnv tmpdir("TMPDIR", tmp.string());

  GuiApp seed;
  ASSERT_TRUE(seed.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
  {
    auto s = store::open((seed.data_dir() / "cache-demo.db").string());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(store::set_setting(*s, "ai_engine", "claude-subscription").ok());
  }
  ASSERT_TRUE(closed(seed));

  // 0: the Close button.
  for (const int by_signal : {0, SIGTERM, SIGINT}) {
    SCOPED_TRACE(by_signal == 0 ? "Close" : by_signal == SIGTERM ? "SIGTERM" : "SIGINT");
    GuiApp app(seed.data_dir());
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
    const ui::testing::Find question{"##ask-question"};
    for (int attempt = 0; attempt < 3 && !app.find(question, 0ms); ++attempt) {
      press(app, "ctrl+j");
      app.find(question, 10s);
    }
    ASSERT_TRUE(app.find(question, 0ms)) << "no Ask box:\n" << app.describe_controls();
    type_text(app, "budget");
    press(app, "Return");
    // The tool's pid, once it has read its prompt.
    std::filesystem::path pid_file;
    auto tool_running = [&] {
      for (const auto& e : std::filesystem::directory_iterator(rec))
        if (e.path().extension() == ".pid") {
          pid_file = e.path();
          return true;
        }
      return false;
    };
    ASSERT_TRUE(wait_for(tool_running, 30s)) << "the tool never started:\n"
                                             << app.describe_controls();
    const pid_t tool = std::stoi(ai_test::read_file(pid_file));
    ASSERT_FALSE(tool_folders(tmp).empty());
    if (by_signal) {
      ASSERT_EQ(::kill(app.pid(), by_signal), 0);
      EXPECT_TRUE(app.wait_exit(20s).has_value());
    } else {
      EXPECT_TRUE(closed(app));
    }
    EXPECT_TRUE(wait_for([&] { return process_gone(tool); }, 5s)) << "tool " << tool << " left";
    EXPECT_EQ(tool_folders(tmp), std::vector<std::string>{});
    // The next round's tool is found by its own record.
    if (!process_gone(tool)) ::kill(tool, SIGKILL);
    std::filesystem::remove(pid_file);
  }
}
