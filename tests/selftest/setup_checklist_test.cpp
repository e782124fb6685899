// The set-up checklist, its failure details and actions, and the report text.
#include <gtest/gtest.h>

#include "selftest/ai_setup.hpp"

namespace {

using ai_engines::EngineKind;
using selftest::SetupAction;
using selftest::SetupReport;
using selftest::SetupStep;
using selftest::StepStatus;
using A = SetupAction;
using S = StepStatus;

// Status and title of each row, the way a test reads them.
std::vector<std::string> rows(const SetupReport& r) {
  std::vector<std::string> out;
  // Actions are left out of the text, so tests that care about them read the checklist directly.
  for (const auto& s : selftest::ai_setup_checklist(r))
    out.push_back(std::string(selftest::status_word(s.status)) + " " + s.title + ": " + s.detail);
  return out;
}

// The count is what the gateway row turns into "1 model is" or "3 models are".
selftest::ModelCheck allowed(size_t n) { return {selftest::ModelCheck::Kind::Allowed, n, {}}; }
// The text becomes the detail of the failed row and also decides which actions it offers.
selftest::ModelCheck refused(std::string text) {
  return {selftest::ModelCheck::Kind::Refused, 0, std::move(text)};
}
// An empty text is still an answer; the row then says just "It answered."
selftest::ProbeState answered(std::string text) {
  return {selftest::ProbeState::Kind::Answered, std::move(text)};
}

TEST(checklist, policy_refusal_is_one_failed_row) {
  SetupReport r;
  r.kind = EngineKind::CodexApi;
  r.key_source = "saved here";
  // The refusal outranks everything else in the report. A key has been found here, yet the key,
  // connection and test rows all disappear.
  r.policy_refusal = "Your organization requires the Ylvan gateway.";
  const auto steps = selftest::ai_setup_checklist(r);
  ASSERT_EQ(steps.size(), 1u);
  // The checklist adds the advice to use the gateway after the refusal text. The row has no
  // actions.
  EXPECT_EQ(steps[0], (SetupStep{"Allowed by your organization",
                                 "Your organization requires the Ylvan gateway. Use the Ylvan "
                                 "gateway instead.",
                                 {},
                                 S::Failed}));
}

TEST(checklist, gateway_rows) {
  struct Case {
    const char* name;
    SetupReport report;
    std::vector<std::string> want;
  };
  // A report left at its defaults stands for the gateway connection, since none of these sets
  // kind. Each later report starts from an earlier one and moves the set-up a step on.
  SetupReport nothing;
  SetupReport program = nothing;
  program.ylvan_program = "/x/ylvan";
  SetupReport expired = program;
  // The account name is still known, but sign_in_expired outranks it, so the row goes back to TO
  // DO with a title that says "again".
  expired.ylvan_signed_in = "Ann · Org";
  expired.sign_in_expired = true;
  SetupReport signed_in = expired;
  signed_in.sign_in_expired = false;
  // An empty name isn't the same as no value: someone is signed in, and the row leaves out the
  // name instead of asking for a sign-in.
  signed_in.ylvan_signed_in = "";
  signed_in.models = allowed(1);
  signed_in.probe = answered("");
  SetupReport manual;
  // A gateway entered by hand replaces both the program row and the sign-in row, so this checklist
  // has three rows and not four.
  manual.manual_gateway = true;
  manual.models = allowed(3);
  SetupReport checking = signed_in;
  checking.ylvan_signed_in = "Ann";
  // Sets the model check back to not done, while the answered probe copied from signed_in stays.
  // The last row must still be waiting, because a test result doesn't count before the gateway has
  // answered.
  checking.models = {};
  const std::string wait_test =
      "waiting A test request comes back: A single word is sent to "
      "make sure it really works.";
  const Case cases[] = {
      {"nothing",
       nothing,
       {"TO DO Get Ylvan on this computer: The gateway uses your Ylvan sign-in. Install Ylvan, or "
        "enter a gateway address and key your administrator gave you.",
        "waiting Sign in to your organization: After Ylvan is installed.",
        "waiting The gateway answers: After the steps above.", wait_test}},
      {"program, nobody signed in",
       program,
       {"OK Ylvan is on this computer: The gateway uses your Ylvan sign-in, so there is no key to "
        "copy.",
        "TO DO Sign in to your organization: Ylvan is installed but nobody is signed in. Sign in "
        "with your work account in the browser, then come back here.",
        "waiting The gateway answers: After the steps above.", wait_test}},
      {"expired",
       expired,
       {"OK Ylvan is on this computer: The gateway uses your Ylvan sign-in, so there is no key to "
        "copy.",
        "TO DO Sign in to your organization again: Your Ylvan sign-in has run out. Signing in "
        "again takes a few seconds in the browser.",
        "waiting The gateway answers: After the steps above.", wait_test}},
      {"signed in, empty name, empty probe text",
       signed_in,
       {"OK Ylvan is on this computer: The gateway uses your Ylvan sign-in, so there is no key to "
        "copy.",
        "OK Signed in to your organization: Signed in.",
        "OK The gateway answers: 1 model is available to you.",
        "OK A test request comes back: It answered."}},
      {"models not checked yet",
       checking,
       {"OK Ylvan is on this computer: The gateway uses your Ylvan sign-in, so there is no key to "
        "copy.",
        "OK Signed in to your organization: Signed in: Ann.",
        "checking The gateway answers: Checking…",
        "waiting A test request comes back: A single word is sent to make sure it really "
        "works."}},
      {"manual gateway, probe not run",
       manual,
       {"OK Gateway address and key: Using the gateway address and key entered here.",
        "OK The gateway answers: 3 models are available to you.",
        "checking A test request comes back: Sending one word and waiting for the answer…"}},
  };
  // Whole lists are compared, so a missing, extra or misplaced row fails as well as a wrong text.
  for (const auto& c : cases) EXPECT_EQ(rows(c.report), c.want) << c.name;
}

TEST(checklist, gateway_sign_in_actions_follow_what_is_found) {
  SetupReport app;
  // With just the app found, signing in means opening it; with the program found, it goes through
  // the browser. With neither, the sign-in row has to wait, so the actions are on the first row
  // instead.
  app.ylvan_app = true;
  EXPECT_EQ(selftest::ai_setup_checklist(app)[1].actions,
            (std::vector{A::OpenYlvan, A::GatewayEntry}));
  SetupReport program;
  program.ylvan_program = "/x/ylvan";
  EXPECT_EQ(selftest::ai_setup_checklist(program)[1].actions,
            (std::vector{A::SignInBrowser, A::GatewayEntry}));
  EXPECT_EQ(selftest::ai_setup_checklist(SetupReport{})[0].actions,
            (std::vector{A::GetYlvan, A::GatewayEntry}));
}

TEST(checklist, subscription_rows) {
  using ai_engines::Install;
  // Pairs an install with its account. Leaving the account out means that nobody is signed in
  // there.
  auto found = [](Install i, std::optional<std::string> account = {}) {
    return selftest::FoundInstall{std::move(i), std::move(account)};
  };
  SetupReport none;
  none.kind = EngineKind::ClaudeSubscription;
  SetupReport two;
  two.kind = EngineKind::CodexSubscription;
  // The same program counts as two installs because the second has its own settings folder and
  // name.
  two.installs = {found({"/usr/bin/codex", {}, ""}),
                  found({"/usr/bin/codex", "/w/.codex", "work"})};
  two.selected = 0;
  // An install is already selected, but choice_needed outranks that: the first row asks for a
  // choice and the sign-in row waits for it.
  two.choice_needed = true;
  SetupReport unsigned_two = two;
  unsigned_two.choice_needed = false;
  // Counts from 0, so this is the install named "work".
  unsigned_two.selected = 1;
  SetupReport signed_one;
  signed_one.kind = EngineKind::CodexSubscription;
  signed_one.installs = {found({"/usr/bin/codex", {}, ""}, "ChatGPT account")};
  signed_one.selected = 0;
  // The account is known but the model check was refused. The sign-in row must stay done and the
  // failure must show in the connection row.
  signed_one.models = refused("Codex isn't signed in.");

  EXPECT_EQ(rows(none),
            (std::vector<std::string>{
                "TO DO Install Claude Code: A Claude subscription is used through Claude Code, a "
                "free program from Anthropic. It isn't on this computer yet.",
                "waiting Sign in with your Claude subscription: After Claude Code is installed.",
                "waiting The connection works: After the steps above.",
                "waiting A test request comes back: A single word is sent to make sure it really "
                "works."}));
  EXPECT_EQ(selftest::ai_setup_checklist(none)[0].actions,
            (std::vector{A::InstallTool, A::InstallInstructions}));
  const auto choose = rows(two);
  ASSERT_EQ(choose.size(), 4u);
  EXPECT_EQ(choose[0],
            "TO DO Choose which Codex to use: 2 were found on this computer, set up for different "
            "accounts. Pick the one the assistant should use; you can change it here later.");
  EXPECT_EQ(choose[1], "waiting Sign in with your ChatGPT subscription: After you choose.");

  const auto steps = selftest::ai_setup_checklist(unsigned_two);
  // The detail names the install in use and still gives the number found, so the user knows that
  // switching is possible.
  EXPECT_EQ(steps[0].detail,
            "Using work (/w/.codex). 2 were found on this computer; pick another below to switch.");
  EXPECT_EQ(steps[1], (SetupStep{"Sign in with your ChatGPT subscription",
                                 "work (/w/.codex) isn't signed in with a subscription. Sign in "
                                 "opens a Terminal window and your browser; choose your ChatGPT "
                                 "account, not an API key.",
                                 {A::ToolSignIn},
                                 S::ToDo}));

  const auto one = selftest::ai_setup_checklist(signed_one);
  EXPECT_EQ(one[0].detail, "Codex runs your ChatGPT subscription on this computer.");
  EXPECT_EQ(one[1].title, "Signed in with your ChatGPT subscription");
  EXPECT_EQ(one[1].detail, "Signed in: ChatGPT account.");
  // The refusal is shown unchanged. Its wording, "isn't signed in", is what puts the sign-in
  // action before trying again.
  EXPECT_EQ(one[2], (SetupStep{"The connection works",
                               "Codex isn't signed in.",
                               {A::ToolSignIn, A::TryAgain},
                               S::Failed}));
  // A failed row holds back the one after it, so the test request is waiting and not failed.
  EXPECT_EQ(one[3].status, S::Waiting);
}

TEST(checklist, api_rows) {
  // No key_source means that no key was found, and the first row then asks for one, naming the
  // account that fits the kind.
  SetupReport without;
  without.kind = EngineKind::CodexApi;
  SetupReport with = without;
  with.kind = EngineKind::ClaudeApi;
  // Goes into the sentence as it is, after "Using the key", so it must read on from there.
  with.key_source = "from the environment";
  with.models = allowed(2);
  with.probe = {selftest::ProbeState::Kind::Failed, "The API key was refused."};
  EXPECT_EQ(rows(without)[0],
            "TO DO Enter an API key: Paste a key from your OpenAI account. It "
            "stays on this computer.");
  const auto steps = selftest::ai_setup_checklist(with);
  EXPECT_EQ(steps[0],
            (SetupStep{"API key", "Using the key from the environment.", {A::EnterKey}, S::Done}));
  // API connections have no sign-in row, so the test request is the third row. The failed probe
  // gets its actions from its text, as a refused model check does.
  EXPECT_EQ(steps[2], (SetupStep{"A test request comes back",
                                 "The API key was refused.",
                                 {A::EnterKey, A::TryAgain},
                                 S::Failed}));
}

TEST(checklist, failure_details_and_actions) {
  // Starts with a space because it is appended straight to the message.
  const std::string portal =
      " Only your administrator can raise it in the Ylvan portal. Until then a Claude or ChatGPT "
      "subscription works, if your organization allows one.";
  EXPECT_EQ(selftest::says_spending_limit("Your team hit its Spending Limit."),
            "Your team hit its Spending Limit." + portal);
  // Messages about anything else come back unchanged.
  EXPECT_EQ(selftest::says_spending_limit("Refused."), "Refused.");

  struct Case {
    // program says whether the gateway's program was found, manual whether a gateway was entered
    // by hand. Both matter when a gateway error is about signing in.
    EngineKind kind;
    bool program;
    bool manual;
    const char* error;
    std::vector<SetupAction> want;
  };
  const auto G = EngineKind::Gateway, Sub = EngineKind::ClaudeSubscription,
             Api = EngineKind::CodexApi;
  // The error text decides first, without regard to case, and then the kind. A sign-in problem on
  // the gateway leads to the entry form if it was entered by hand, to the browser if the program
  // is there, and otherwise to the app. A refused key leads to the gateway form or to the key
  // field. A text that fits none of these offers just another try.
  const Case cases[] = {
      {G, false, false, "SPENDING LIMIT reached", {A::UseSubscription, A::TryAgain}},
      {Sub, false, false, "out of credit", {A::TryAgain}},
      {Sub, false, false, "Your sign-in expired", {A::ToolSignIn, A::TryAgain}},
      {G, false, true, "Not connected", {A::GatewayEntry, A::TryAgain}},
      {G, true, false, "Please sign in again", {A::SignInBrowser, A::TryAgain}},
      {G, false, false, "You are not signed in", {A::OpenYlvan, A::TryAgain}},
      {Api, false, false, "Expired key", {A::EnterKey, A::TryAgain}},
      {G, false, false, "The key was refused", {A::GatewayEntry, A::TryAgain}},
      {Sub, false, false, "The key was refused", {A::EnterKey, A::TryAgain}},
      {G, false, false, "The gateway is down", {A::TryAgain}},
  };
  for (const auto& c : cases) {
    // Stays without a value when the case has no program, which is how error_hint is told that
    // none was found.
    std::optional<std::filesystem::path> program;
    if (c.program) program = "/x/ylvan";
    EXPECT_EQ(selftest::error_hint(c.kind, program, c.manual, c.error), c.want) << c.error;
  }

  // Runs the same two steps through the checklist: the refusal must get both the added sentence
  // and the subscription action. With a gateway entered by hand, the gateway row has index 1.
  SetupReport capped;
  capped.manual_gateway = true;
  capped.models = refused("Spending limit reached.");
  const auto steps = selftest::ai_setup_checklist(capped);
  EXPECT_EQ(steps[1].detail, "Spending limit reached." + portal);
  EXPECT_EQ(steps[1].actions, (std::vector{A::UseSubscription, A::TryAgain}));
}

TEST(checklist, install_labels) {
  // The label shortens the home folder to "~", so the path is built from the real HOME and the
  // test doesn't depend on who runs it.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/nonexistent";
  // Without a folder or a name the label is "Default" and the program's path. With both it is the
  // name and then the folder, and with a folder alone just the folder.
  EXPECT_EQ(selftest::install_label({"/usr/bin/codex", {}, ""}), "Default (/usr/bin/codex)");
  EXPECT_EQ(selftest::install_label({"/usr/bin/codex", home + "/.codex-work", "work"}),
            "work (~/.codex-work)");
  EXPECT_EQ(selftest::install_label({"/usr/bin/codex", "/srv/codex", ""}), "/srv/codex");
}

TEST(checklist, report_lines) {
  SetupReport gateway;
  gateway.ylvan_app = true;
  // The report numbers the rows it is handed, so the caller passes the checklist made from the
  // same report.
  const auto g = selftest::ai_install_report(gateway, selftest::ai_setup_checklist(gateway));
  EXPECT_EQ(
      g,
      "Tamsivane 0.3.6 on linux (x86_64)\n"
      "Assistant connection: Ylvan gateway\n"
      "1. [OK] Ylvan is on this computer: The gateway uses your Ylvan sign-in, so there is no "
      "key to copy.\n"
      "2. [TO DO] Sign in to your organization: Ylvan is installed but nobody is signed in. "
      "Sign in with your work account in the browser, then come back here.\n"
      "3. [waiting] The gateway answers: After the steps above.\n"
      "4. [waiting] A test request comes back: A single word is sent to make sure it really "
      "works.\n"
      "Ylvan program: not found; Ylvan app: found; own gateway entered: no\n");

  SetupReport sub;
  sub.kind = EngineKind::CodexSubscription;
  // The same program name in two places: the first install has an account, the second has none and
  // is printed as "not signed in".
  sub.installs = {{{"/usr/bin/codex", {}, ""}, "ChatGPT account"},
                  {{"/opt/codex", "/srv/c", "w"}, std::nullopt}};
  sub.selected = 0;
  // With no rows passed, nothing is numbered and the install lines follow the heading directly.
  // The selected install is marked "in use", the other "found", and the closing line about the
  // gateway's program and app is absent for a subscription.
  const auto s = selftest::ai_install_report(sub, {});
  EXPECT_EQ(s,
            "Tamsivane 0.3.6 on linux (x86_64)\n"
            "Assistant connection: ChatGPT subscription\n"
            "\tInstall (in use): Default (/usr/bin/codex) · /usr/bin/codex · ChatGPT account\n"
            "\tInstall (found): w (/srv/c) · /opt/codex · not signed in\n");
}

}  // namespace
