// The set-up window in headless frames: each checklist action against fake
// programs first on PATH (a recording xdg-open and x-terminal-emulator, a
// fake ylvan), the results applied in their order, and the window's labels.
#include "ui/ai_ui/setup_window.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "ai/gateway.hpp"
#include "ai/support.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/actions.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/scratch.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ai_setup_ui {
namespace {

namespace fs = std::filesystem;
using ai_engines::EngineKind;
using assist_test::Scratch;
using selftest::SetupAction;
using selftest::StepStatus;

// Reads a file once it is there (a detached process writes it).
std::string wait_for_file(const fs::path& p) {
  // Both waits run on the real clock, since the writer is a separate process. After 20 seconds the
  // loop gives up, and a file that never came reads as an empty string, so the caller's
  // expectation fails instead of the test hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(p) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A shell redirection creates the file before the command's bytes are in it, so existing isn't
  // the same as complete. The pause gives a script that writes straight to its target, as the fake
  // xdg-open does, time to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An open set-up over a scratch cache, with checks that answer `found` at
// once and fake programs first on PATH.
struct OpenSetup {
  // Declared first because the paths below are built from its directory, and members are
  // initialized in the order they are declared.
  Scratch s;
  fs::path bin = s.dir.path() / "bin";
  fs::path opened = s.dir.path() / "opened.txt";
  fs::path terminal = s.dir.path() / "terminal.txt";
  ai_test::ScopedEnv path{"PATH", std::nullopt};
  ai_test::ScopedEnv data{"TAMSIVANE_DATA_DIR", std::nullopt};
  selftest::SetupReport found;
  std::shared_ptr<selftest::SetupReport> shared = std::make_shared<selftest::SetupReport>();

  explicit OpenSetup(EngineKind kind = EngineKind::Gateway) {
    fs::create_directories(bin);
    // Appends one line per call, so a page opened twice would show as two lines and not match an
    // expectation of a single address.
    script("xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.string() + "'");
    // Puts each argument in its own brackets, which makes the word boundaries visible to the
    // tests. The text goes to a .tmp file that is then renamed, so wait_for_file can't see a
    // half-written recording.
    script("x-terminal-emulator", "printf '[%s]' \"$@\" > '" + terminal.string() + ".tmp' && mv '" +
                                      terminal.string() + ".tmp' '" + terminal.string() + "'");
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("TAMSIVANE_DATA_DIR", s.app.data_dir.c_str(), 1);
    // The lambda holds its own share of the report rather than a pointer to this struct. Each
    // check returns a copy with the asked kind filled in, so one report serves whichever engine a
    // test uses.
    auto report = shared;
    set_diagnostics({[report](EngineKind k, const fs::path&, const std::optional<std::string>&) {
                       auto r = *report;
                       r.kind = k;
                       return r;
                     },
                     nullptr, nullptr});
    // Made after the fake checks are in place, and from the host's clock, the same one the
    // deadline expectations read.
    s.app.assist.setup = new_setup(kind, s.host.now());
  }
  // The diagnostics are set without naming an app, so they outlast this struct. Clearing them
  // keeps the fake checks from reaching a later test.
  ~OpenSetup() { set_diagnostics({}); }

  void script(const char* name, const std::string& body) {
    ai_test::write_file(bin / name, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the PATH search would not run the script.
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  // Valid only while a set-up is open. Call it afresh rather than keeping the reference, because
  // closing drops the state and UseSubscription puts a fresh one in its place.
  mod::SetupState& state() { return *s.app.assist.setup; }
  std::optional<std::string> setting(const char* key) {
    return store::get_setting(*s.app.store, key);
  }
};

TEST(SetupActions, LabelsFollowTheEngineAndTheEnteredGateway) {
  EXPECT_EQ(action_label(SetupAction::GatewayEntry, EngineKind::Gateway, false),
            "I have a gateway address and key");
  EXPECT_EQ(action_label(SetupAction::GatewayEntry, EngineKind::Gateway, true),
            "Change the address or key");
  EXPECT_EQ(action_label(SetupAction::InstallTool, EngineKind::CodexSubscription, false),
            "Install Codex in Terminal");
  EXPECT_EQ(action_label(SetupAction::InstallTool, EngineKind::ClaudeSubscription, false),
            "Install Claude Code in Terminal");
}

TEST(SetupActions, PagesOpenInTheBrowserAndWaitingStarts) {
  struct Case {
    SetupAction action;
    EngineKind kind;
    std::string page;
  };
  // No checked install command for Ylvan is known, so installing opens its page.
  const Case cases[] = {
      {SetupAction::GetYlvan, EngineKind::Gateway, kYlvanPage},
      {SetupAction::InstallYlvan, EngineKind::Gateway, kYlvanPage},
      {SetupAction::InstallInstructions, EngineKind::CodexSubscription, kCodexDocs},
      {SetupAction::InstallInstructions, EngineKind::ClaudeSubscription, kClaudeCodeDocs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // A new set-up for each case, so a deadline or a recorded page left by one case can't satisfy
    // the next.
    OpenSetup t(c.kind);
    install_guidance(t.s.app, c.action);
    EXPECT_EQ(wait_for_file(t.opened), c.page + "\n");
    ASSERT_TRUE(t.state().deadline);
    // Exact times can be compared because the host's clock doesn't run on by itself: waiting ends
    // after 900 seconds, and the first check is due after 4.
    EXPECT_EQ(*t.state().deadline, t.s.host.now() + std::chrono::seconds(900));
    EXPECT_EQ(t.state().next_check, t.s.host.now() + std::chrono::seconds(4));
    EXPECT_FALSE(t.state().terminal_command);
    // Looked at only after the browser's recording has arrived, so the action has had time to
    // start its program.
    EXPECT_FALSE(fs::exists(t.terminal));
  }
}

TEST(SetupActions, InstallToolRunsThePackageManagerInATerminal) {
  for (auto [kind, package] : {std::pair{EngineKind::CodexSubscription, "@openai/codex"},
                               std::pair{EngineKind::ClaudeSubscription,
                                         "@anthropic-ai/claude-code"}}) {
    SCOPED_TRACE(package);
    OpenSetup t(kind);
    install_guidance(t.s.app, SetupAction::InstallTool);
    EXPECT_EQ(t.state().terminal_command, std::string("npm install -g ") + package);
    // The terminal gets a small sh script that runs its arguments and then becomes the user's
    // shell, so the window stays open after npm ends. The second [sh] is the script's $0, which
    // makes npm the first word of "$@"; without it npm would be swallowed as the name.
    EXPECT_EQ(wait_for_file(t.terminal),
              std::string("[-e][sh][-c][\"$@\"; exec \"${SHELL:-/bin/sh}\"][sh][npm][install][-g][") +
                  package + "]");
    EXPECT_TRUE(t.state().deadline);
    EXPECT_FALSE(t.state().problem);
  }
  // No terminal program: the reason on the problem line, the command still shown.
  OpenSetup t(EngineKind::CodexApi);
  // Removing the fake isn't enough, as /usr/bin may hold a real terminal program. PATH is
  // therefore cut down to the fake directory as well.
  fs::remove(t.bin / "x-terminal-emulator");
  ::setenv("PATH", t.bin.c_str(), 1);
  install_guidance(t.s.app, SetupAction::InstallTool);
  EXPECT_EQ(t.state().problem, "No terminal program was found.");
  EXPECT_EQ(t.state().terminal_command, "npm install -g @openai/codex");
  // Waiting starts although no terminal opened, so a command run by hand is still noticed.
  EXPECT_TRUE(t.state().deadline);
}

TEST(SetupActions, ProblemLinesWithoutWaiting) {
  OpenSetup t(EngineKind::ClaudeSubscription);
  // The report lists no installs here, so there is no program to sign in with: the action leaves a
  // sentence and starts no wait.
  install_guidance(t.s.app, SetupAction::ToolSignIn);
  EXPECT_EQ(t.state().problem, "Install it first.");
  EXPECT_FALSE(t.state().deadline);

  OpenSetup g;
  g.state().report.ylvan_app = true;  // the app alone, no program to run
  install_guidance(g.s.app, SetupAction::SignInBrowser);
  EXPECT_EQ(g.state().problem, "Ylvan isn't installed on this computer yet.");
  EXPECT_FALSE(g.state().sign_in);
  EXPECT_FALSE(g.state().deadline);

  // Unlike the two refusals above, this one sets a problem line and a deadline together, so a
  // problem doesn't imply that nothing is awaited.
  install_guidance(g.s.app, SetupAction::OpenYlvan);
  EXPECT_EQ(g.state().problem, "Open Ylvan yourself and sign in there, then come back.");
  EXPECT_TRUE(g.state().deadline);
}

TEST(SetupActions, ToolSignInRunsTheSelectedInstallsCommand) {
  OpenSetup t(EngineKind::CodexSubscription);
  // This path is never created. The fake terminal only prints its arguments, so the program needs
  // no file behind it.
  const fs::path codex = t.s.dir.path() / "tools" / "codex";
  t.state().report.installs = {{{codex, std::nullopt, ""}, std::nullopt}};
  t.state().report.selected = 0;
  install_guidance(t.s.app, SetupAction::ToolSignIn);
  // The command on show is quoted for pasting into a shell, while the terminal below receives the
  // bare path and "login" as separate arguments.
  EXPECT_EQ(t.state().terminal_command, "'" + codex.string() + "' login");
  EXPECT_NE(wait_for_file(t.terminal).find("[" + codex.string() + "][login]"), std::string::npos);
  EXPECT_TRUE(t.state().deadline);
}

TEST(SetupActions, FormsFlipAndGatewayEntryKeepsATypedAddress) {
  OpenSetup t;
  t.s.set("ai_gateway_url", "https://saved.example/v1");
  install_guidance(t.s.app, SetupAction::GatewayEntry);
  EXPECT_TRUE(t.state().gateway_form_open);
  EXPECT_EQ(t.state().gateway_address, "https://saved.example/v1");
  install_guidance(t.s.app, SetupAction::GatewayEntry);
  EXPECT_FALSE(t.state().gateway_form_open);
  // Typed while the form is closed. Reopening fills in the saved address only when the field is
  // empty, so this text must survive.
  t.state().gateway_address = "https://typed.example";
  install_guidance(t.s.app, SetupAction::GatewayEntry);
  EXPECT_EQ(t.state().gateway_address, "https://typed.example");

  install_guidance(t.s.app, SetupAction::EnterKey);
  EXPECT_TRUE(t.state().key_form_open);
  install_guidance(t.s.app, SetupAction::EnterKey);
  EXPECT_FALSE(t.state().key_form_open);

  // Trying again raises the generation by exactly one and marks a check as running.
  const auto generation = t.state().generation;
  install_guidance(t.s.app, SetupAction::TryAgain);
  EXPECT_EQ(t.state().generation, generation + 1);
  EXPECT_TRUE(t.state().checking);
}

TEST(SetupActions, UseSubscriptionTakesTheFirstAllowedOrSaysWhy) {
  OpenSetup t;
  install_guidance(t.s.app, SetupAction::UseSubscription);
  EXPECT_EQ(t.state().kind, EngineKind::ClaudeSubscription);
  EXPECT_EQ(t.state().generation, 1u);  // a fresh state, checking

  OpenSetup refused;
  // The organization's policy is read from ylvan/cache under the scratch directory, so the file
  // must be there before the action runs.
  const auto cache = refused.s.dir.path() / "ylvan" / "cache";
  fs::create_directories(cache);
  std::ofstream(cache / "managed.json") << R"({"config":{"features":{"subscriptionEngines":false}}})";
  // Cleared first, so the sentence expected below can only come from this action. The kind staying
  // Gateway shows that the state wasn't replaced.
  refused.state().problem.reset();
  install_guidance(refused.s.app, SetupAction::UseSubscription);
  EXPECT_EQ(refused.state().kind, EngineKind::Gateway);
  EXPECT_EQ(refused.state().problem,
            "Your organization allows only the Ylvan gateway, so this needs your administrator.");
}

TEST(SetupSignIn, TheDeviceCodeOpensThePageAndSignedInEndsTheJob) {
  OpenSetup t;
  // The first line carries the code and a bare address, the second the link that is to be opened,
  // ending in /device. The 0.3 second sleep leaves the page up long enough for a loop polling
  // every 5 milliseconds to see it.
  t.script("ylvan",
           "echo 'To sign in, open https://login.example enter the code WXYZ-1234'\n"
           "echo 'Sign-in link: https://login.example/device'\n"
           "sleep 0.3\necho 'Signed in as dana'");
  t.state().report.ylvan_program = t.bin / "ylvan";
  // A message from an earlier attempt has to go as soon as a new sign-in starts.
  t.state().sign_in_message = "old failure";
  install_guidance(t.s.app, SetupAction::SignInBrowser);
  ASSERT_TRUE(t.state().sign_in);
  EXPECT_FALSE(t.state().sign_in_message);
  EXPECT_TRUE(t.state().deadline);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool saw_page = false;
  // Taken after the job has started, so a later rise comes from polling and not from the start
  // itself.
  const auto generation = t.state().generation;
  // Nothing moves unless poll_setup is called: it picks up the program's output, and it resets
  // sign_in once the job is over, which ends the loop.
  while (t.state().sign_in && std::chrono::steady_clock::now() < until) {
    poll_setup(t.s.app);
    if (t.state().sign_in_page) {
      saw_page = true;
      EXPECT_EQ(t.state().sign_in_page->code, "WXYZ-1234");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(saw_page);
  EXPECT_FALSE(t.state().sign_in);
  EXPECT_FALSE(t.state().sign_in_page);
  EXPECT_FALSE(t.state().sign_in_message);
  EXPECT_GT(t.state().generation, generation);  // a check after the sign-in
  EXPECT_EQ(wait_for_file(t.opened), "https://login.example/device\n");
}

// Signal 0 delivers nothing and only asks whether the process exists. It also succeeds for a
// process that has ended but not been waited for, so a failing kill in the test below shows that
// the child was reaped too.
bool alive(const fs::path& pid_file) {
  const std::string pid = wait_for_file(pid_file);
  return !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
}

TEST(SetupSignIn, ASecondSignInAndClosingEndTheRunningProcess) {
  OpenSetup t;
  const fs::path pid = t.s.dir.path() / "pid";
  // The shell records its own process id, and exec keeps that id for sleep. Ending the recorded
  // process therefore leaves no child behind.
  t.script("ylvan", "echo $$ > '" + pid.string() + ".tmp' && mv '" + pid.string() + ".tmp' '" +
                        pid.string() + "'\nexec sleep 30");
  t.state().report.ylvan_program = t.bin / "ylvan";
  install_guidance(t.s.app, SetupAction::SignInBrowser);
  ASSERT_TRUE(alive(pid));
  const std::string first = wait_for_file(pid);
  // Without this, the next alive call would read the first process's id again instead of waiting
  // for the second's.
  fs::remove(pid);
  install_guidance(t.s.app, SetupAction::SignInBrowser);
  EXPECT_NE(::kill(std::stoi(first), 0), 0);  // ended and waited for
  ASSERT_TRUE(alive(pid));
  const std::string second = wait_for_file(pid);
  SetupResults r;
  // Closing goes through the results, as from the window, and must end the running sign-in before
  // the state is dropped.
  r.close = true;
  apply_setup_results(t.s.app, r, false);
  EXPECT_FALSE(t.s.app.assist.setup);
  EXPECT_NE(::kill(std::stoi(second), 0), 0);
}

TEST(SetupSignIn, AProgramThatCantStartGivesTheSentence) {
  OpenSetup t;
  // The failure to start is known at once, without a poll: no job is kept, the message is set, and
  // waiting begins all the same.
  t.state().report.ylvan_program = t.bin / "missing-ylvan";
  install_guidance(t.s.app, SetupAction::SignInBrowser);
  EXPECT_FALSE(t.state().sign_in);
  ASSERT_TRUE(t.state().sign_in_message);
  EXPECT_TRUE(t.state().sign_in_message->starts_with("Ylvan couldn't be started: "));
  EXPECT_TRUE(t.state().deadline);
}

}  // namespace
}  // namespace ui::ai_setup_ui
