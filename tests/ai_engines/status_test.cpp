// API keys, sign-in status, engine status and the installs of agent tools.
#include <gtest/gtest.h>

#include "ai/gateway.hpp"
#include "ai_engines/installs.hpp"
#include "ai_engines/machine.hpp"
#include "ai_engines/status.hpp"

namespace {

namespace fs = std::filesystem;
using ai_engines::ApiKeySource;
using ai_engines::EngineKind;
using ai_engines::EngineStatus;
using ai_engines::Install;
using engines_test::Machine;
using engines_test::ScopedEnv;
using engines_test::write_file;

// Writes `json` as it stands, so a test can also hand over wrong types or a relative path. The
// folder is the one Machine puts in TAMSIVANE_YLVAN_DIR, so a Machine has to be alive first.
void ylvan_settings(const Machine& m, const std::string& json) {
  write_file(m.ylvan() / "user-settings.json", json);
}

// Adds key sources from weakest to strongest (Ylvan settings, key file, environment) and leaves
// the earlier ones in place, so each step shows that the newer source wins.
TEST(engines_keys, find_api_key_order) {
  Machine m;
  using K = EngineKind;
  // Holds on a developer's computer too, because Machine has cleared the vendor variables.
  EXPECT_FALSE(ai_engines::find_api_key(K::CodexApi, m.data()));
  ylvan_settings(m, R"({"engines":{"codex":{"apiKey":" y-KEYMARK "},"claude":{"apiKey":7}}})");
  auto key = ai_engines::find_api_key(K::CodexApi, m.data());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "y-KEYMARK");
  EXPECT_EQ(key->source, ApiKeySource::Ylvan);
  EXPECT_FALSE(ai_engines::find_api_key(K::ClaudeApi, m.data())) << "a number is no key";

  // Saved under the vendor's name, not an engine kind: the lookup as CodexSubscription below finds
  // the same key that CodexApi uses.
  ASSERT_TRUE(ai::save_api_key(m.data(), "openai", "f-KEYMARK").ok());
  EXPECT_EQ(ai_engines::find_api_key(K::CodexSubscription, m.data())->source,
            ApiKeySource::KeyFile);
  {
    // Whitespace alone counts as unset, so the lookup falls through to the key file. The inner
    // block ends this override before the real value is set.
    ScopedEnv blank("OPENAI_API_KEY", "  \t");
    EXPECT_EQ(ai_engines::find_api_key(K::CodexApi, m.data())->key, "f-KEYMARK");
  }
  ScopedEnv env("OPENAI_API_KEY", " e-KEYMARK\n");
  key = ai_engines::find_api_key(K::CodexApi, m.data());
  EXPECT_EQ(key->key, "e-KEYMARK");
  EXPECT_EQ(key->source, ApiKeySource::Environment);
  // The first member of EngineStatus is `problem`; false means the engine can be used, and the
  // text then says where the key came from.
  EXPECT_EQ(ai_engines::engine_status(K::CodexApi, m.data()),
            (EngineStatus{false, "Using OPENAI_API_KEY from the environment"}));
  EXPECT_FALSE(ai_engines::find_api_key(K::ClaudeApi, m.data())) << "the other vendor's";
}

// Follows one engine from no key to a Ylvan key to a key file, then lets the organization's policy
// overrule them.
TEST(engines_keys, api_engine_status) {
  Machine m;
  EXPECT_EQ(ai_engines::engine_status(EngineKind::ClaudeApi, m.data()),
            (EngineStatus{true, "Enter an API key below."}));
  ylvan_settings(m, R"({"engines":{"claude":{"apiKey":"y-KEYMARK"}}})");
  EXPECT_EQ(ai_engines::engine_status(EngineKind::ClaudeApi, m.data()),
            (EngineStatus{false, "Using the key saved in Ylvan"}));
  ASSERT_TRUE(ai::save_api_key(m.data(), "anthropic", "f-KEYMARK").ok());
  EXPECT_EQ(ai_engines::engine_status(EngineKind::ClaudeApi, m.data()),
            (EngineStatus{false, "Using the key saved here"}));
  // The gateway needs no vendor key here: no problem and no text.
  EXPECT_EQ(ai_engines::engine_status(EngineKind::Gateway, m.data()), (EngineStatus{false, ""}));
  // Both keys are still saved, so the status below shows that policy is looked at before keys. The
  // change is seen at once because Machine's policy clock jumps on each reading, which keeps an
  // earlier answer from being reused.
  write_file(m.ylvan() / "cache" / "managed.json",
             R"({"config":{"features":{"directApiAccounts":false}}})");
  EXPECT_EQ(ai_engines::engine_status(EngineKind::ClaudeApi, m.data()),
            (EngineStatus{true, "Your organization doesn't allow direct API keys."}));
}

TEST(engines_status, claude_sign_in_status) {
  Machine m;
  // The members are executable, home folder and name. A home of nullopt stands for the tool's
  // default folder.
  const Install claude{m.install("claude"), std::nullopt, ""};
  struct Case {
    std::string status;
    std::optional<std::string> want;
  };
  // A sign-in counts only if `loggedIn` is the JSON value true (the string "yes" fails) and the
  // method isn't an API key. The parts are joined with a middle dot and the plan is capitalized:
  // "max" becomes "Max". In the second row the organization is left out and only "Pro" remains;
  // with nothing to show, the text is "Signed in". Text that isn't JSON, or is an array, reads as
  // not signed in.
  const Case cases[] = {
      {R"({"loggedIn":true,"authMethod":"claude.ai","email":"a@b.example","orgName":"Acme","subscriptionType":"max"})",
       "a@b.example \u00B7 Acme \u00B7 Max"},
      {R"({"loggedIn":true,"authMethod":"oauth_token","orgName":"a@b.example","subscriptionType":"pro"})",
       "Pro"},
      {R"({"loggedIn":true,"authMethod":"oauth_token"})", "Signed in"},
      {R"({"loggedIn":true,"authMethod":"api_key","email":"a@b.example"})", std::nullopt},
      {R"({"loggedIn":false,"authMethod":"claude.ai"})", std::nullopt},
      {R"({"loggedIn":"yes","authMethod":"claude.ai"})", std::nullopt},
      {R"(not json at all)", std::nullopt},
      {R"([1,2,3])", std::nullopt},
  };
  for (const auto& c : cases) {
    m.play("claude", "status", c.status);
    EXPECT_EQ(ai_engines::cli_login_status(EngineKind::ClaudeSubscription, claude), c.want)
        << c.status;
  }
  // The loop has run the tool once per case, so this is the start for the last one. The arguments
  // are the same whatever the tool answers.
  const auto start = m.last("claude");
  EXPECT_EQ(start.argv,
            (std::vector<std::string>{"--setting-sources=", "auth", "status", "--json"}));
}

// The answer is free text, not JSON: "chatgpt" in any case of letters, on either output stream,
// means a subscription. Bytes that aren't valid UTF-8 must read as not signed in.
TEST(engines_status, codex_sign_in_status) {
  Machine m;
  const Install codex{m.install("codex"), std::nullopt, ""};
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"chatgpt", "ChatGPT account"},
      {"Signed in with CHATGPT plan", "ChatGPT account"},  // on standard error
      {"Logged in using an API key", std::nullopt},
      {"\xff\xfe garbage", std::nullopt},
  };
  for (const auto& [login, want] : cases) {
    m.play("codex", "login", login);
    // Asked as CodexApi although the answer is about a subscription: the check goes by the
    // vendor's tool, not by which of its two engines is meant.
    EXPECT_EQ(ai_engines::cli_login_status(EngineKind::CodexApi, codex), want) << login;
  }
  EXPECT_EQ(m.last("codex").argv, (std::vector<std::string>{"login", "status"}));
  // An executable that doesn't exist gives the same empty answer as a tool that isn't signed in.
  EXPECT_FALSE(ai_engines::cli_login_status(EngineKind::CodexApi, {m.bin() / "gone", {}, ""}));
}

// Both checks poll on the injected clock and give up at the limit: a hung
// tool reads as not signed in and is killed.
TEST(engines_status, hung_status_checks_are_bounded) {
  Machine m;
  // Has to be in place before the first check, or the test would wait out the real limit. 15 s at
  // 60 ms a poll is 250 polls, each sleeping 2 ms for real, so one hung check takes roughly half a
  // second.
  const auto clock = engines_test::fake_clock();
  for (EngineKind kind : {EngineKind::CodexSubscription, EngineKind::ClaudeSubscription}) {
    const std::string name = kind == EngineKind::CodexSubscription ? "codex" : "claude";
    const Install install{m.install(name), std::nullopt, ""};
    m.play(name, kind == EngineKind::CodexSubscription ? "login" : "status", "hang");
    // The clock runs on through the whole test, so each check is measured from its own starting
    // point.
    const auto before = engines_test::elapsed(clock);
    EXPECT_EQ(ai_engines::cli_login_status(kind, install), std::nullopt) << name;
    // Exact equality works because only the polls move this clock: 250 times 60 ms is 15,000 ms.
    EXPECT_EQ(engines_test::elapsed(clock) - before, std::chrono::seconds(15))
        << name << ": polled every 60 ms for 15 s";
    EXPECT_EQ(ai_engines::engine_status(kind, m.data()).problem, true);
  }
  // A tool that never stops writing is cut off at the limit just the same.
  m.play("codex", "login", "spam");
  const auto before = engines_test::elapsed(clock);
  EXPECT_EQ(ai_engines::cli_login_status(EngineKind::CodexApi, {m.bin() / "codex", {}, ""}),
            std::nullopt);
  EXPECT_EQ(engines_test::elapsed(clock) - before, std::chrono::seconds(15));
}

// Takes one engine through its states in order: not installed, found on the PATH, not signed in, a
// saved install with a folder, the same with a name, and last a policy that forbids it.
TEST(engines_status, subscription_engine_status) {
  Machine m;
  using K = EngineKind;
  EXPECT_EQ(
      ai_engines::engine_status(K::CodexSubscription, m.data()),
      (EngineStatus{true, "Codex isn't installed on this computer. Guided setup can install it."}));
  EXPECT_EQ(ai_engines::engine_status(K::ClaudeSubscription, m.data()).text,
            "Claude Code isn't installed on this computer. Guided setup can install it.");
  // Nothing is saved yet, so the status uses the executable found on the PATH. With no login text
  // played, the fake tool answers as a ChatGPT account.
  const auto codex = m.install("codex");
  EXPECT_EQ(ai_engines::engine_status(K::CodexSubscription, m.data()),
            (EngineStatus{false, "Codex \u00B7 ChatGPT account"}));
  // Signed in, but with an API key: for the subscription engine that is a problem.
  m.play("codex", "login", "api key");
  EXPECT_EQ(ai_engines::engine_status(K::CodexSubscription, m.data()),
            (EngineStatus{true,
                          "Codex isn't signed in with a subscription. Guided setup can sign it "
                          "in."}));
  // Saved as CodexApi and used below for CodexSubscription, since a vendor's two engines share one
  // install. Without a name, the message shows the home folder in its "~/" form and also offers to
  // pick another install.
  ASSERT_TRUE(
      ai_engines::save_install(K::CodexApi, Install{codex, m.home() / ".codex-work", ""}).ok());
  EXPECT_EQ(ai_engines::engine_status(K::CodexSubscription, m.data()).text,
            "Codex (~/.codex-work) isn't signed in with a subscription. Guided setup can sign it "
            "in, or pick another.");
  m.play("codex", "login", "chatgpt");
  EXPECT_EQ(ai_engines::engine_status(K::CodexSubscription, m.data()).text,
            "Codex \u00B7 ~/.codex-work \u00B7 ChatGPT account");
  // Once the install has a name, the name takes the folder's place in the text.
  ASSERT_TRUE(
      ai_engines::save_install(K::CodexApi, Install{codex, m.home() / ".codex-work", "cw"}).ok());
  EXPECT_EQ(ai_engines::engine_status(K::CodexSubscription, m.data()).text,
            "Codex \u00B7 cw \u00B7 ChatGPT account");
  // The check must run with the install's own home. Machine cleared CODEX_HOME, so without this
  // the tool would report on the default folder's account instead.
  EXPECT_EQ(m.last("codex").env.at("CODEX_HOME"), (m.home() / ".codex-work").string());
  // The tool would still report a ChatGPT account, so this shows that the policy overrules a
  // working sign-in.
  write_file(m.ylvan() / "cache" / "managed.json",
             R"({"config":{"features":{"subscriptionAccounts":false}}})");
  EXPECT_EQ(ai_engines::engine_status(K::CodexSubscription, m.data()),
            (EngineStatus{true, "Your organization doesn't allow subscription accounts."}));
}

TEST(engines_installs, save_and_load) {
  Machine m;
  // Real files are needed here, because loading an install fails when its executable is missing.
  const auto codex = m.install("codex"), claude = m.install("claude");
  EXPECT_FALSE(ai_engines::load_install(EngineKind::CodexSubscription));
  const Install a{codex, m.home() / ".codex-a", "ca"};
  const Install b{claude, std::nullopt, ""};
  // Each install is saved under one engine kind and loaded under the vendor's other kind, which
  // proves that the file holds one entry per vendor.
  ASSERT_TRUE(ai_engines::save_install(EngineKind::CodexSubscription, a).ok());
  ASSERT_TRUE(ai_engines::save_install(EngineKind::ClaudeApi, b).ok());
  EXPECT_EQ(ai_engines::load_install(EngineKind::CodexApi), a);
  EXPECT_EQ(ai_engines::load_install(EngineKind::ClaudeSubscription), b);
  const auto file = m.data() / "ai-installs.json";
  // Pins the whole text: "claude" comes before "codex" although it was saved second, an absent
  // home is written as null, and the file ends with a newline.
  EXPECT_EQ(
      engines_test::read_file(file),
      "{\n  \"claude\": {\n    \"bin\": \"" + claude.string() +
          "\",\n    \"home\": null,\n    \"name\": \"\"\n  },\n  \"codex\": {\n    \"bin\": \"" +
          codex.string() + "\",\n    \"home\": \"" + (m.home() / ".codex-a").string() +
          "\",\n    \"name\": \"ca\"\n  }\n}\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Saving nullopt removes this vendor's entry and must leave the other vendor's alone.
  ASSERT_TRUE(ai_engines::save_install(EngineKind::ClaudeApi, std::nullopt).ok());
  EXPECT_FALSE(ai_engines::load_install(EngineKind::ClaudeApi));
  EXPECT_EQ(ai_engines::load_install(EngineKind::CodexApi), a) << "the other one stays";
  fs::remove(codex);
  EXPECT_FALSE(ai_engines::load_install(EngineKind::CodexApi)) << "its executable is gone";

  // Files that aren't what we write are read as nothing and replaced whole.
  for (const std::string& text : std::vector<std::string>{
           "[1,2]", "not json", R"({"codex":{"bin":7}})", std::string(600 * 1024, '{')}) {
    // The last text is 600 * 1024 = 614,400 opening braces, a large file that never becomes valid
    // JSON.
    write_file(file, text);
    EXPECT_FALSE(ai_engines::load_install(EngineKind::CodexApi));
    ASSERT_TRUE(ai_engines::save_install(EngineKind::ClaudeApi, b).ok());
    EXPECT_EQ(ai_engines::load_install(EngineKind::ClaudeApi), b);
  }
}

// Checks the order of candidates, that one file reached by several ways is listed once, and that
// unusable entries are left out.
TEST(engines_installs, find_cli_binary) {
  Machine m;
  EXPECT_TRUE(ai_engines::find_cli_binary(EngineKind::CodexApi).empty());
  // `install` makes copies, so these are separate files and none of them may be merged with
  // another.
  const auto on_path = m.install("codex");
  const auto local = m.install("codex", m.home() / ".local/bin");
  const auto cmd = m.install("codex.cmd", m.home() / ".local/bin");
  const auto old_node = m.install("codex", m.home() / ".nvm/versions/node/v18.0.0/bin");
  const auto new_node = m.install("codex", m.home() / ".nvm/versions/node/v20.1.0/bin");
  const auto chosen = m.install("codex", m.root() / "chosen");
  // Lies in a folder of the home but lacks the execute permission, so it is missing from the
  // expected list.
  engines_test::write_file(m.home() / ".cargo/bin/codex", "not executable");
  // The same file through a linked folder, and the PATH folder twice.
  fs::create_directory_symlink(m.bin(), m.root() / "bin-link");
  // Reaches the same codex three times: directly, through the link and directly again. It must
  // appear once, under the first spelling. The "::" adds an empty entry, which must yield nothing.
  ScopedEnv path("PATH", m.bin().string() + "::" + (m.root() / "bin-link").string() + ":" +
                             m.bin().string() + ":/usr/bin");
  ylvan_settings(m, R"({"engines":{"codex":{"binPath":")" + chosen.string() + R"("}}})");
  // The path set in Ylvan comes first, then the PATH, then ~/.local/bin, then the Node versions
  // with v20.1.0 ahead of v18.0.0, although v18.0.0 was installed first.
  EXPECT_EQ(ai_engines::find_cli_binary(EngineKind::CodexSubscription),
            (std::vector<fs::path>{chosen, on_path, local, cmd, new_node, old_node}));
  ylvan_settings(m, R"({"engines":{"codex":{"binPath":"chosen/codex"}}})");
  EXPECT_EQ(ai_engines::find_cli_binary(EngineKind::CodexSubscription).front(), on_path)
      << "a relative binPath is no candidate";
  EXPECT_TRUE(ai_engines::find_cli_binary(EngineKind::ClaudeApi).empty());
}

TEST(engines_installs, discovery_from_profiles_environment_and_folders) {
  Machine m;
  using K = EngineKind;
  // Of these lines only `cw` and `cp` give Codex installs, named after the alias and the function.
  // The commented line and the relative folder are skipped, `cw2` leads to the folder `cw` already
  // has, and ~/.codex is the default, which is listed without a home. The last line belongs to
  // Claude Code and is checked at the end.
  write_file(m.home() / ".zshrc",
             "  # alias old='CODEX_HOME=~/.codex-old codex'\n"
             "alias cw='CODEX_HOME=~/.codex-work codex'\n"
             "alias -g cw2=\"CODEX_HOME=$HOME/.codex-work codex\"\n"
             "export CODEX_HOME=relative/folder\n"
             "cp() { CODEX_HOME=\"${HOME}/.codex-fn\" codex \"$@\"; }\n"
             "export CODEX_HOME=~/.codex\n"
             "export CLAUDE_CONFIG_DIR=~/.claude-alt\n");
  // The backslash path comes out as .codex-ps in the home folder, with no name because no function
  // surrounds it. The function `cw` repeats a known folder and adds nothing.
  write_file(m.home() / ".config/powershell/Microsoft.PowerShell_profile.ps1",
             "$env:CODEX_HOME = \"$env:USERPROFILE\\.codex-ps\"\n"
             "function cw { $env:CODEX_HOME = '~/.codex-work'; codex @args }\n");
  write_file(m.home() / ".bashrc.d/codex.sh", "CODEX_HOME=%USERPROFILE%/.codex-rc codex\n");
  // The filler is 512 * 1024 = 524,288 bytes, so the setting lies beyond the first 512 KiB and
  // /big must not turn up.
  write_file(m.home() / ".profile", std::string(524'288, '#') + "\nCODEX_HOME=/big codex\n");
  // A folder without auth.json isn't taken for an install; .codex-marked is found by that file
  // alone.
  fs::create_directories(m.home() / ".codex-empty");
  write_file(m.home() / ".codex-marked/auth.json", "{}");
  write_file(m.home() / ".codex/auth.json", "{}");

  EXPECT_TRUE(ai_engines::discover_installs(K::CodexSubscription).empty()) << "no executable";
  const auto codex = m.install("codex");
  ScopedEnv env_home("CODEX_HOME", (m.home() / ".codex-env").string());
  const auto found = ai_engines::discover_installs(K::CodexSubscription);
  // The default comes first, then the finds from profiles, then the one from CODEX_HOME, then the
  // marked folder.
  const std::vector<Install> want = {
      {codex, std::nullopt, ""},
      {codex, m.home() / ".codex-work", "cw"},
      {codex, m.home() / ".codex-fn", "cp"},
      {codex, m.home() / ".codex-ps", ""},
      {codex, m.home() / ".codex-rc", ""},
      {codex, m.home() / ".codex-env", ""},
      {codex, m.home() / ".codex-marked", ""},
  };
  EXPECT_EQ(found.size(), want.size());
  // The size check above doesn't stop the test, so the loop is bounded by the shorter list to keep
  // the indexing in range.
  for (size_t i = 0; i < std::min(found.size(), want.size()); ++i) {
    EXPECT_EQ(found[i].bin, want[i].bin) << i;
    EXPECT_EQ(found[i].home, want[i].home) << i;
    EXPECT_EQ(found[i].name, want[i].name) << i;
  }
  // The saved install comes last unless it is listed.
  const Install saved{codex, m.home() / ".codex-saved", "s"};
  ASSERT_TRUE(ai_engines::save_install(K::CodexApi, saved).ok());
  EXPECT_EQ(ai_engines::discover_installs(K::CodexApi).back(), saved);
  // The trailing slash mustn't make this a new folder: it equals the listed .codex-work, so the
  // count is back to seven. It also replaces .codex-saved as the saved install.
  ASSERT_TRUE(
      ai_engines::save_install(K::CodexApi, Install{codex, m.home() / ".codex-work/", "x"}).ok());
  EXPECT_EQ(ai_engines::discover_installs(K::CodexApi).size(), want.size());

  // Claude Code: the profile line, and CLAUDE_CONFIG_DIR at the default adds nothing.
  const auto claude = m.install("claude");
  ScopedEnv claude_home("CLAUDE_CONFIG_DIR", (m.home() / ".claude").string());
  EXPECT_EQ(
      ai_engines::discover_installs(K::ClaudeSubscription),
      (std::vector<Install>{{claude, std::nullopt, ""}, {claude, m.home() / ".claude-alt", ""}}));
}

TEST(engines_installs, child_env) {
  Machine m;
  // Set after Machine has cleared them, so there is something to remove. KEEP_ME shows that
  // unrelated variables pass through.
  ScopedEnv keys[] = {{"OPENAI_API_KEY", "o-KEYMARK"},       {"ANTHROPIC_API_KEY", "a-KEYMARK"},
                      {"ANTHROPIC_AUTH_TOKEN", "t-KEYMARK"}, {"ANTHROPIC_BASE_URL", "http://x"},
                      {"CODEX_API_KEY", "c-KEYMARK"},        {"OPENAI_BASE_URL", "http://y"},
                      {"CODEX_HOME", "/elsewhere"},          {"KEEP_ME", "1"}};
  // This executable was never installed: the call only puts together the arguments and the
  // environment, and starts nothing.
  const auto spec = ai_engines::child_env(EngineKind::CodexSubscription,
                                          {m.bin() / "tools" / "codex", m.home() / ".codex-a", ""});
  EXPECT_EQ(spec.argv, (std::vector<std::string>{(m.bin() / "tools" / "codex").string()}));
  std::map<std::string, std::string> env;
  // Splits at the first "=", so a value may contain more of them.
  for (const auto& e : spec.env) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
  for (const char* gone : {"OPENAI_API_KEY", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                           "ANTHROPIC_BASE_URL", "CODEX_API_KEY", "OPENAI_BASE_URL"})
    EXPECT_EQ(env.count(gone), 0u) << gone;
  // The install's home replaces the inherited /elsewhere.
  EXPECT_EQ(env["CODEX_HOME"], (m.home() / ".codex-a").string());
  EXPECT_EQ(env["KEEP_ME"], "1");
  // The tool's own folder goes first, then the inherited PATH, then a fixed list of usual folders.
  // Repeats such as /usr/bin are kept.
  EXPECT_EQ(env["PATH"], (m.bin() / "tools").string() + ":" + m.bin().string() +
                             ":/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
  EXPECT_FALSE(spec.stdin_pipe);
  EXPECT_FALSE(spec.stderr_pipe);
  const auto claude = ai_engines::child_env(EngineKind::ClaudeApi, {m.bin() / "claude", {}, ""});
  for (const auto& e : claude.env) {
    EXPECT_NE(e.rfind("CLAUDE_CONFIG_DIR=", 0), 0u) << "no home: the variable is removed";
    // The key values set above all contain this mark, so one search finds a leaked key under any
    // variable name, the other vendor's included.
    EXPECT_EQ(e.find("KEYMARK"), std::string::npos) << e;
  }
}

TEST(engines_installs, display_path_and_capitalize_first) {
  Machine m;
  EXPECT_EQ(ai_engines::display_path(m.home()), "~/");
  EXPECT_EQ(ai_engines::display_path(m.home() / ".codex-work"), "~/.codex-work");
  // This path begins with the same characters as the home folder but lies beside it, so only whole
  // path parts may be matched.
  EXPECT_EQ(ai_engines::display_path(m.home().string() + "x/y"), m.home().string() + "x/y");
  EXPECT_EQ(ai_engines::display_path("/opt/tools"), "/opt/tools");
  {
    ScopedEnv no_home("HOME", "");
    ScopedEnv on("TAMSIVANE_DATA_DIR", m.data().string());
    // The password entry's home stands in; a path elsewhere stays.
    EXPECT_EQ(ai_engines::display_path("/opt/tools"), "/opt/tools");
  }
  const std::pair<std::string, std::string> cases[] = {
      {"max", "Max"}, {"", ""},     {"\u00DFig", "SSig"}, {"\u00E9t\u00E9", "\u00C9t\u00E9"},
      {"Pro", "Pro"}, {"1x", "1x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ai_engines::capitalize_first(in), want) << in;
}

}  // namespace
