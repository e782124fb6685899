// Runs through the fake codex and claude tools: their command lines,
// environment and private folder, each outcome, and stops that kill the
// tool's whole process group.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>

#include "ai/error.hpp"
#include "ai_engines/live_runs.hpp"
#include "ai_engines/machine.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/status.hpp"

namespace {

namespace fs = std::filesystem;
using ai_engines::EngineKind;
using engines_test::gone;
using engines_test::Machine;
using engines_test::wait_until_gone;
using engines_test::ScopedEnv;
using engines_test::write_file;

const std::string kCodexMessage1 =
    R"({"type":"item.completed","item":{"id":"i1","type":"agent_message","text":"First"}})";
const std::string kCodexMessage2 =
    R"({"type":"item.completed","item":{"id":"i2","type":"agent_message","text":"Second"}})";
std::string claude_delta(const std::string& text) {
  return R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
         text + R"("}}})";
}

class agent_runs : public ::testing::Test {
 protected:
  agent_runs() { fs::create_directories(tmp()); }
  fs::path tmp() const { return m_.root() / "tmp"; }
  util::Result<std::string> run(EngineKind kind, const std::string& model = "") {
    pieces_.clear();
    return ai_engines::run_engine(kind, m_.data(), model, "Be brief.", "Hello?", stop_,
                                  [this](std::string_view p) { pieces_.emplace_back(p); });
  }
  bool no_folders_left() const { return fs::is_empty(tmp()); }

  Machine m_;
  ScopedEnv tmpdir_{"TMPDIR", tmp().string()};
  ScopedEnv key_{"OPENAI_API_KEY", "sk-KEYMARK"};
  ScopedEnv claude_key_{"ANTHROPIC_API_KEY", "sk-ant-KEYMARK"};
  ScopedEnv home_{"CODEX_HOME", "/somewhere/else"};
  std::atomic<bool> stop_{false};
  std::vector<std::string> pieces_;
};

TEST_F(agent_runs, codex_command_line_environment_and_folder) {
  m_.install("codex");
  m_.play("codex", "out", kCodexMessage1 + "\n" + kCodexMessage2 + "\n");
  auto answer = run(EngineKind::CodexSubscription);
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  EXPECT_EQ(*answer, "First\n\nSecond");
  EXPECT_EQ(pieces_, (std::vector<std::string>{"First", "\n\n", "Second"}));
  const auto start = m_.last("codex");
  ASSERT_TRUE(start.found);
  EXPECT_EQ(start.argv, (std::vector<std::string>{
                            "exec", "--json", "--ephemeral", "--skip-git-repo-check", "-s",
                            "read-only", "-c", "approval_policy=\"never\"", "-C", start.cwd, "-"}));
  EXPECT_EQ(start.stdin_text,
            "Be brief.\n\nDo not run commands or read files; answer from the text below "
            "only.\n\nHello?");
  EXPECT_EQ(fs::path(start.cwd).parent_path(), tmp());
  EXPECT_EQ(fs::path(start.cwd).filename().string().rfind(
                "tamsivane-ai-" + std::to_string(::getpid()) + "-", 0),
            0u);
  EXPECT_EQ(start.mode, "700");
  EXPECT_FALSE(fs::exists(start.cwd));
  for (const char* name : {"OPENAI_API_KEY", "ANTHROPIC_API_KEY", "CODEX_HOME"})
    EXPECT_EQ(start.env.count(name), 0u) << name;
  EXPECT_EQ(start.env.at("PATH").rfind(m_.bin().string() + ":", 0), 0u);

  ASSERT_TRUE(run(EngineKind::CodexSubscription, "gpt-5").ok());
  const auto with_model = m_.last("codex").argv;
  ASSERT_GE(with_model.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(with_model.end() - 3, with_model.end()),
            (std::vector<std::string>{"-m", "gpt-5", "-"}));
  EXPECT_TRUE(no_folders_left());
  // Nothing the tool recorded (arguments, environment, input) holds a key.
  for (const auto& entry : fs::directory_iterator(m_.rec()))
    EXPECT_EQ(engines_test::read_file(entry.path()).find("KEYMARK"), std::string::npos)
        << entry.path();
}

TEST_F(agent_runs, claude_command_line_and_saved_install) {
  const auto claude = m_.install("claude", m_.root() / "tools");
  ASSERT_TRUE(ai_engines::save_install(EngineKind::ClaudeSubscription,
                                       ai_engines::Install{claude, m_.home() / ".claude-w", "cw"})
                  .ok());
  m_.play("claude", "out",
          "not json\n" + claude_delta("O") + "\n" + claude_delta("K") + "\n" +
              R"({"type":"result","is_error":false,"result":"OK"})");
  auto answer = run(EngineKind::ClaudeSubscription, "sonnet");
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  EXPECT_EQ(*answer, "OK");
  const auto start = m_.last("claude");
  EXPECT_EQ(start.argv,
            (std::vector<std::string>{
                "-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages",
                "--setting-sources=", "--strict-mcp-config", "--no-session-persistence", "--tools",
                "", "--system-prompt", "Be brief.", "--model", "sonnet"}));
  EXPECT_EQ(start.stdin_text, "Hello?");
  EXPECT_EQ(start.env.at("CLAUDE_CONFIG_DIR"), (m_.home() / ".claude-w").string());
  EXPECT_EQ(start.env.at("PATH").rfind((m_.root() / "tools").string() + ":", 0), 0u);
  ASSERT_TRUE(run(EngineKind::ClaudeSubscription, "").ok());
  EXPECT_EQ(m_.last("claude").argv.back(), "Be brief.") << "no model: no --model";
}

TEST_F(agent_runs, outcomes) {
  m_.install("codex");
  m_.install("claude");
  struct Case {
    EngineKind kind;
    std::string out, login, status;
    std::string error;
  };
  const auto X = EngineKind::CodexSubscription, C = EngineKind::ClaudeSubscription;
  const std::string signed_out = R"({"loggedIn":false})";
  const Case cases[] = {
      {C, R"({"type":"result","is_error":true,"result":""})", "", "",
       "Claude Code couldn't answer. Your plan's limit may be used up, or that model isn't in "
       "your plan."},
      {X, R"({"type":"turn.failed","error":{"message":"usage limit"}})", "", "",
       "Codex couldn't answer. Your plan's limit may be used up, or that model isn't in your "
       "plan."},
      {X, R"({"type":"error","message":"x"})", "", "",
       "Codex couldn't answer. Your plan's limit may be used up, or that model isn't in your "
       "plan."},
      {X, "garbage\n\xff\xfe\n[1,2]\n{\"type\":7}", "", "",
       "Codex returned nothing. Try again, or pick another model."},
      {C, R"({"type":"result","is_error":"yes"})", "", "",
       "Claude Code returned nothing. Try again, or pick another model."},
      {X, R"({"type":"turn.failed"})", "api key", "",
       "Codex isn't signed in with a subscription. Sign in, then try again."},
      {C, "", "", signed_out,
       "Claude Code isn't signed in with a subscription. Sign in, then try again."},
      {C, claude_delta("  "), "", signed_out,
       "Claude Code isn't signed in with a subscription. Sign in, then try again."},
  };
  for (const auto& c : cases) {
    const std::string name = c.kind == X ? "codex" : "claude";
    m_.play(name, "out", c.out);
    m_.play("codex", "login", c.login.empty() ? "chatgpt" : c.login);
    m_.play("claude", "status",
            c.status.empty() ? R"({"loggedIn":true,"authMethod":"claude.ai"})" : c.status);
    auto got = run(c.kind);
    ASSERT_FALSE(got.ok()) << c.out;
    EXPECT_EQ(got.error().message(), c.error) << c.out;
  }
  // A signed-out tool that still answered is not reported.
  m_.play("claude", "out", claude_delta("fine"));
  EXPECT_EQ(*run(C), "fine");
  EXPECT_TRUE(no_folders_left());
}

TEST_F(agent_runs, missing_tool_and_start_failure) {
  EXPECT_EQ(run(EngineKind::CodexSubscription).error().message(),
            "Codex isn't installed on this computer.");
  EXPECT_EQ(run(EngineKind::ClaudeSubscription).error().message(),
            "Claude Code isn't installed on this computer.");
  EXPECT_TRUE(no_folders_left()) << "no folder made";
  // Saved but not runnable: its file is there, without execute permission.
  write_file(m_.root() / "broken" / "codex", "#!/bin/sh\n");
  ASSERT_TRUE(ai_engines::save_install(EngineKind::CodexSubscription,
                                       ai_engines::Install{m_.root() / "broken" / "codex", {}, ""})
                  .ok());
  auto got = run(EngineKind::CodexSubscription);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "Couldn't start Codex.");
  EXPECT_TRUE(no_folders_left());
}

TEST_F(agent_runs, a_planted_link_is_not_followed) {
  m_.install("codex");
  write_file(m_.root() / "outside" / "keep.txt", "mine");
  m_.play("codex", "link", (m_.root() / "outside").string());
  m_.play("codex", "out", kCodexMessage1);
  ASSERT_TRUE(run(EngineKind::CodexSubscription).ok());
  EXPECT_EQ(engines_test::read_file(m_.root() / "outside" / "keep.txt"), "mine");
  EXPECT_TRUE(no_folders_left());
}

// The watcher polls on an injected sleep: after the stop, the tool and the
// grandchild holding its output are gone within two polls.
TEST_F(agent_runs, a_stop_kills_the_tool_and_its_grandchild) {
  auto polls = std::make_shared<std::atomic<int>>(0);
  ai_engines::AgentTimings t;
  t.sleep = [polls](std::chrono::milliseconds) {
    ++*polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  ai_engines::set_agent_timings(t);
  m_.install("claude");
  for (const std::string play : {"grandchild", "hang"}) {
    m_.play("claude", "out", claude_delta("partial") + "\n");
    m_.play("claude", "play", play);
    int polls_at_stop = 0;
    auto got = ai_engines::run_engine(EngineKind::ClaudeSubscription, m_.data(), "", "s", "u",
                                      stop_, [&](std::string_view) {
                                        polls_at_stop = *polls;
                                        stop_ = true;
                                      });
    ASSERT_FALSE(got.ok()) << play;
    EXPECT_EQ(ai::ai_error_of(got.error())->kind, ai::AiErrorKind::Stopped) << play;
    EXPECT_LE(*polls - polls_at_stop, 2) << play;
    if (play == "grandchild") {
      const auto pid = std::stoi(engines_test::read_file(
          m_.rec() / ("claude." + std::to_string(m_.starts("claude")) + ".grandchild")));
      EXPECT_TRUE(wait_until_gone(pid));
    }
    stop_ = false;
  }
  EXPECT_TRUE(no_folders_left());
}

// A run the user starts has no deadline; one with a limit is killed at it,
// measured on the injected clock.
TEST_F(agent_runs, the_background_limit) {
  const auto clock = engines_test::fake_clock();
  m_.install("codex");
  m_.play("codex", "out", kCodexMessage1 + "\n");
  m_.play("codex", "play", "hang");
  auto got = ai_engines::run_engine(EngineKind::CodexSubscription, m_.data(), "", "s", "u", stop_,
                                    {}, std::chrono::seconds(3));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "Codex didn't answer in time.");
  EXPECT_GE(engines_test::elapsed(clock), std::chrono::seconds(3));
  EXPECT_TRUE(no_folders_left());
}

// The exit paths mid-answer: the tool's group ends (by SIGKILL after the
// grace for one that ignores SIGTERM), the run settles as stopped with its
// folder gone, and once ending has begun no tool starts at all.
TEST_F(agent_runs, ending_the_live_runs_ends_each_tool_and_its_folder) {
  m_.install("claude");
  m_.play("claude", "out", claude_delta("partial") + "\n");
  for (const std::string play : {"hang", "stubborn"}) {
    m_.play("claude", "play", play);
    const fs::path pid_file =
        m_.rec() / ("claude." + std::to_string(m_.starts("claude") + 1) + ".pid");
    auto running =
        std::async(std::launch::async, [&] { return run(EngineKind::ClaudeSubscription); });
    for (int i = 0; i < 2000 && !fs::exists(pid_file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(pid_file)) << play;
    ai_engines::end_live_runs(std::chrono::milliseconds(300));
    const bool ended = running.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << play;
    if (!ended) stop_ = true;
    auto got = running.get();
    ai_engines::accept_live_runs_again();
    stop_ = false;
    ASSERT_FALSE(got.ok()) << play;
    ASSERT_TRUE(ai::ai_error_of(got.error())) << got.error().full();
    EXPECT_EQ(ai::ai_error_of(got.error())->kind, ai::AiErrorKind::Stopped) << play;
    if (fs::exists(pid_file)) {
      EXPECT_TRUE(gone(std::stoi(engines_test::read_file(pid_file)))) << play;
    }
    EXPECT_TRUE(no_folders_left()) << play;
  }

  const int starts = m_.starts("claude");
  ai_engines::end_live_runs(std::chrono::milliseconds(300));
  auto late = run(EngineKind::ClaudeSubscription);
  ai_engines::accept_live_runs_again();
  ASSERT_FALSE(late.ok());
  ASSERT_TRUE(ai::ai_error_of(late.error())) << late.error().full();
  EXPECT_EQ(ai::ai_error_of(late.error())->kind, ai::AiErrorKind::Stopped);
  EXPECT_EQ(m_.starts("claude"), starts);
  EXPECT_TRUE(no_folders_left());
}

}  // namespace
