/*
 * Builds a SetupReport in stages and turns it into checklist rows and printable text. find_ylvan
 * gathers the local facts, connection_ready decides whether they are enough to go on, and
 * policy_texts and probe_engine then supply the models and probe fields. ai_setup_checklist only
 * reads the finished report, so it can be called again whenever a field changes. ai_setup_cli runs
 * the whole chain in that order and turns the rows into an exit code. The stages share no state
 * but the report: the model check and the probe each fetch the model list for themselves.
 */
#include "selftest/ai_setup.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ai/gateway.hpp"
#include "ai/models.hpp"
#include "ai/request.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/status.hpp"
#include "paths/paths.hpp"
#include "settings/sign_in.hpp"
#include "store/store.hpp"
#include "util/json_get.hpp"
#include "util/rfc3339.hpp"
#include "util/unicode.hpp"
#include "util/version.hpp"

namespace selftest {

namespace fs = std::filesystem;
using ai_engines::EngineKind;
using util::json::json_member;
using util::json::json_str;

namespace {

// Subscription kinds run through an installed tool, so the report lists installs for them; API
// kinds need a key instead, and Gateway belongs to neither group.
bool is_subscription(EngineKind kind) {
  return kind == EngineKind::ClaudeSubscription || kind == EngineKind::CodexSubscription;
}
bool is_api(EngineKind kind) {
  return kind == EngineKind::ClaudeApi || kind == EngineKind::CodexApi;
}

// Only meaningful for subscription kinds: every kind but CodexSubscription gives "Claude".
std::string_view plan_name(EngineKind kind) {
  return kind == EngineKind::CodexSubscription ? "ChatGPT" : "Claude";
}

// Exactly, else ignoring letter case.
bool same_path(const fs::path& a, const fs::path& b) {
  return a == b || util::ascii_lower(a.string()) == util::ascii_lower(b.string());
}
// Two missing homes match, meaning both installs use the default one; a missing home never matches
// a given one.
bool same_home(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (!a || !b) return !a && !b;
  return same_path(*a, *b);
}

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because folders usually carry the execute permission too.
bool executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
// The error_code overload makes a missing or unreadable path a plain false instead of an
// exception.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Returns the first match in search order: Ylvan's own bin folder, then PATH from left to right,
// then two fixed folders. Within a folder "ylvan" is tried before "ylvan.exe".
std::optional<fs::path> find_ylvan_program() {
  std::vector<fs::path> folders;
  if (auto dir = ai::ylvan_dir()) folders.push_back(*dir / "bin");
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view one = rest.substr(0, colon);
      // Empty PATH entries are skipped: "/usr/bin::/bin" adds only /usr/bin and /bin.
      if (!one.empty()) folders.emplace_back(one);
      // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
      // loop would never end.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  for (const auto& folder : folders)
    for (const char* name : {"ylvan", "ylvan.exe"})
      if (executable_file(folder / name)) return folder / name;
  return std::nullopt;
}

// An empty XDG_DATA_HOME counts as unset and HOME is used instead. With neither set, share stays
// empty and is not searched, as share / "Ylvan" would then be a path relative to the working
// directory.
bool find_ylvan_app() {
  fs::path share;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    share = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    share = fs::path(home) / ".local" / "share";
  }
  return (!share.empty() && is_folder(share / "Ylvan")) || is_folder("/opt/Ylvan");
}

// A missing or unreadable time counts as not past, so a sign-in file without expiry times is never
// reported as expired.
bool past(const util::json::Value& login, std::string_view name, int64_t now) {
  auto text = json_str(login, name);
  if (!text) return false;
  auto when = util::parse_rfc3339(*text);
  return when && *when < now;
}

// Leaves the report's sign-in fields untouched when there is no folder, no readable file or only a
// blank access key; ylvan_signed_in without a value therefore means nobody is signed in.
void read_ylvan_sign_in(SetupReport& report) {
  auto folder = ai::ylvan_dir();
  if (!folder) return;
  auto login = ai::read_json_file(*folder / "secrets" / "ylvan-login.json");
  if (!login) return;
  auto key = json_str(*login, "accessKey");
  if (!key || util::trim_white_space(*key).empty()) return;
  std::vector<std::string> parts;
  if (const auto* user = json_member(*login, "user")) {
    auto name = json_str(*user, "name");
    if (!name) name = json_str(*user, "email");
    if (name && !name->empty()) parts.push_back(*name);
  }
  if (const auto* org = json_member(*login, "org")) {
    if (auto name = json_str(*org, "name"); name && !name->empty()) parts.push_back(*name);
  }
  // Set even when no name was found: an empty string still means signed in, and the checklist then
  // shows just "Signed in." User "Kim" and organization "North" give "Kim · North".
  report.ylvan_signed_in = fmt::format("{}", fmt::join(parts, " · "));
  const int64_t now = std::time(nullptr);
  // Both times must have passed. An access key that ended an hour ago with a refresh time of
  // tomorrow is still a live sign-in.
  report.sign_in_expired =
      past(*login, "keyExpiresAt", now) && past(*login, "refreshExpiresAt", now);
}

std::string_view key_source_text(ai_engines::ApiKeySource source) {
  switch (source) {
    case ai_engines::ApiKeySource::KeyFile:
      return "saved here";
    case ai_engines::ApiKeySource::Ylvan:
      return "saved in Ylvan";
    case ai_engines::ApiKeySource::Environment:
      // Leaves the switch for the shared return below, which also covers a value outside the enum.
      break;
  }
  return "from the environment";
}

std::string error_text(const util::Error& e) { return e.message(); }

ModelCheck refused(std::string text) { return {ModelCheck::Kind::Refused, 0, std::move(text)}; }

// The models the check and the probe use, or why there are none.
struct Models {
  // Set only for the Gateway kind, once its configuration has loaded; it can be present together
  // with a failure when fetching the models fails.
  std::optional<ai::GatewayConfig> gateway;
  std::vector<ai::ModelEntry> list;
  std::optional<std::string> failure;
};

// Either failure is set or list has at least one entry, because an empty list is turned into a
// failure. Callers test failure first and may then use the list and, for the Gateway kind,
// dereference gateway.
Models resolve_models(EngineKind kind, const fs::path& data_dir,
                      const std::optional<std::string>& gateway_url) {
  Models m;
  util::Result<std::vector<ai::ModelEntry>> listed = std::vector<ai::ModelEntry>{};
  if (kind == EngineKind::Gateway) {
    auto config = ai::load_gateway(data_dir, gateway_url);
    if (!config.ok()) {
      m.failure = error_text(config.error());
      return m;
    }
    m.gateway = std::move(*config);
    listed = ai::fetch_models(*m.gateway);
  } else {
    listed = ai_engines::list_models(kind, data_dir);
  }
  if (!listed.ok()) {
    m.failure = error_text(listed.error());
  } else if (listed->empty()) {
    m.failure =
        "The connection works, but no models are available to you. Ask your administrator to "
        "allow one.";
  } else {
    m.list = std::move(*listed);
  }
  return m;
}

// Returns only the word form, not the number; the caller prints the count itself.
std::string count_text(size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{}", n == 1 ? one : many);
}

}  // namespace

// Gathers facts even when the policy refuses the kind; the refusal is only recorded here, and
// ai_setup_checklist and ai_setup_cli act on it. Only the fields that belong to the kind's group
// are filled, the others keep their defaults.
SetupReport find_ylvan(EngineKind kind, const fs::path& data_dir,
                       const std::optional<std::string>& gateway_url) {
  SetupReport r;
  r.kind = kind;
  r.policy_refusal = ai_engines::check_policy(kind);
  if (is_subscription(kind)) {
    for (auto& install : ai_engines::discover_installs(kind)) {
      // Asked before the install is moved into the report on the next line.
      auto account = ai_engines::cli_login_status(kind, install);
      r.installs.push_back({std::move(install), std::move(account)});
    }
    // The remembered choice counts only if the same program with the same home is still among the
    // installs found; otherwise selected stays empty and the fallback below decides.
    if (auto remembered = ai_engines::load_install(kind)) {
      for (size_t i = 0; i < r.installs.size(); ++i) {
        const auto& found = r.installs[i].install;
        if (same_path(found.bin, remembered->bin) && same_home(found.home, remembered->home)) {
          r.selected = i;
          break;
        }
      }
    }
    // Falls back to the first install, but asks the user to choose as soon as any install has a
    // home of its own. Two installs where one has a home give selected 0 and choice_needed true,
    // so an index in selected doesn't by itself mean the install is in use; readers test both
    // fields.
    if (!r.selected) {
      if (!r.installs.empty()) r.selected = 0;
      for (const auto& found : r.installs)
        if (found.install.home) r.choice_needed = true;
    }
  } else if (kind == EngineKind::Gateway) {
    r.ylvan_program = find_ylvan_program();
    r.ylvan_app = find_ylvan_app();
    // Needs both halves: a usable address without a saved key, or a key without an address,
    // doesn't count as an entered gateway.
    r.manual_gateway = !ai::gateway_api_base(gateway_url.value_or("")).empty() &&
                       ai::load_saved_key(data_dir, "key").has_value();
    read_ylvan_sign_in(r);
  } else if (auto key = ai_engines::find_api_key(kind, data_dir)) {
    r.key_source = std::string(key_source_text(key->source));
  }
  return r;
}

ModelCheck policy_texts(EngineKind kind, const fs::path& data_dir,
                        const std::optional<std::string>& gateway_url) {
  auto m = resolve_models(kind, data_dir, gateway_url);
  if (m.failure) return refused(std::move(*m.failure));
  // The count is at least 1 here, as resolve_models reports an empty list as a failure.
  return {ModelCheck::Kind::Allowed, m.list.size(), {}};
}

// Fetches the models again rather than taking them from policy_texts, so it can run alone, and a
// listing failure here becomes a failed probe. The reply isn't compared with "OK": a request that
// returns without an error counts as answered.
ProbeState probe_engine(EngineKind kind, const fs::path& data_dir,
                        const std::optional<std::string>& gateway_url,
                        const std::optional<std::string>& saved_model) {
  using Kind = ProbeState::Kind;
  auto m = resolve_models(kind, data_dir, gateway_url);
  if (m.failure) return {Kind::Failed, std::move(*m.failure)};
  const auto model = kind == EngineKind::Gateway ? ai::pick_model(m.list, saved_model, &*m.gateway)
                                                 : ai_engines::pick_model(m.list, saved_model);
  // With no model picked, the id is empty and is passed on like that.
  const std::string id = model.value_or("");
  // Nobody can stop this request: an agent tool gets a background run's limit.
  std::atomic<bool> never{false};
  constexpr std::string_view kSystem = "Reply with exactly: OK";
  auto sent = kind == EngineKind::Gateway
                  ? ai::stream_chat(*m.gateway, id, kSystem, "ping", never, {})
                  : ai_engines::run_engine(kind, data_dir, id, kSystem, "ping", never, {},
                                           ai_engines::agent_timings().background_limit);
  if (!sent.ok()) return {Kind::Failed, error_text(sent.error())};
  // Shows the listed name for the id, and the id itself when the name is empty or the id isn't in
  // the list.
  for (const auto& entry : m.list)
    if (entry.id == id) return {Kind::Answered, entry.name.empty() ? id : entry.name};
  return {Kind::Answered, id};
}

// Looks only at local facts and makes no request. It doesn't consider policy_refusal, so a caller
// must test that separately, as ai_setup_cli does.
bool connection_ready(const SetupReport& r) {
  if (r.kind == EngineKind::Gateway)
    return r.manual_gateway || (r.ylvan_signed_in && !r.sign_in_expired);
  if (is_subscription(r.kind))
    return r.selected && !r.choice_needed && r.installs[*r.selected].account.has_value();
  return r.key_source.has_value();
}

// Three forms: "Default (program)" without a home, "name (home)" with both, and the bare home when
// the install has no name.
std::string install_label(const ai_engines::Install& install) {
  if (!install.home) return fmt::format("Default ({})", ai_engines::display_path(install.bin));
  const std::string home = ai_engines::display_path(*install.home);
  if (install.name.empty()) return home;
  return fmt::format("{} ({})", install.name, home);
}

std::string says_spending_limit(std::string_view error) {
  std::string text(error);
  // The search ignores letter case, while the returned text keeps the error's own spelling and
  // only gains the advice at its end.
  if (util::to_lower(error).find("spending limit") != std::string::npos)
    text +=
        " Only your administrator can raise it in the Ylvan portal. Until then a Claude or "
        "ChatGPT subscription works, if your organization allows one.";
  return text;
}

// Picks the buttons for a failed row by searching the lowercased error for words. The first
// matching group wins, so the order matters: for an entered gateway or an API kind "key expired"
// is handled by the expiry group, not by the later "key" test. TryAgain is always the last action.
std::vector<SetupAction> error_hint(EngineKind kind, const std::optional<fs::path>& ylvan_program,
                                    bool manual_gateway, std::string_view error) {
  using A = SetupAction;
  const std::string text = util::to_lower(error);
  auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
  const bool gateway = kind == EngineKind::Gateway;
  // Tested first, so an error that names a spending limit and also mentions a key or a sign-in
  // isn't answered with a new key or sign-in. Only the gateway has a subscription to switch to.
  if (has("spending limit") || has("out of credit"))
    return gateway ? std::vector{A::UseSubscription, A::TryAgain} : std::vector{A::TryAgain};
  if (has("expired") || has("sign in") || has("signed in") || has("not connected")) {
    if (is_subscription(kind)) return {A::ToolSignIn, A::TryAgain};
    if (is_api(kind)) return {A::EnterKey, A::TryAgain};
    if (manual_gateway) return {A::GatewayEntry, A::TryAgain};
    // Only the gateway with a Ylvan sign-in is left here. The browser sign-in is offered when the
    // ylvan program was found, else opening the app.
    return {ylvan_program ? A::SignInBrowser : A::OpenYlvan, A::TryAgain};
  }
  if (has("key")) return {gateway ? A::GatewayEntry : A::EnterKey, A::TryAgain};
  return {A::TryAgain};
}

// These words appear in brackets in the text report; Checking and values outside the enum both end
// at the last return.
std::string_view status_word(StepStatus status) {
  switch (status) {
    case StepStatus::Done:
      return "OK";
    case StepStatus::ToDo:
      return "TO DO";
    case StepStatus::Failed:
      return "FAILED";
    case StepStatus::Waiting:
      return "waiting";
    case StepStatus::Checking:
      break;
  }
  return "checking";
}

// Rows come in a fixed order: what the connection needs, then whether it works, then the test
// request. A row whose precondition isn't met is shown as Waiting rather than left out, so the
// user sees the steps still ahead.
std::vector<SetupStep> ai_setup_checklist(const SetupReport& r) {
  using A = SetupAction;
  using S = StepStatus;
  // A refusal replaces the whole list with one failed row, whatever else the report holds.
  if (r.policy_refusal)
    return {{"Allowed by your organization",
             fmt::format("{} Use the Ylvan gateway instead.", *r.policy_refusal),
             {},
             S::Failed}};

  std::vector<SetupStep> steps;
  std::string connection_title = "The connection works";
  const bool live = connection_ready(r);
  if (r.kind == EngineKind::Gateway) {
    connection_title = "The gateway answers";
    if (r.manual_gateway) {
      steps.push_back({"Gateway address and key",
                       "Using the gateway address and key entered here.",
                       {A::GatewayEntry},
                       S::Done});
    } else {
      // A sign-in counts as presence too, so a signed-in user isn't told to install Ylvan just
      // because neither program nor app was found.
      const bool present = r.ylvan_program || r.ylvan_app || r.ylvan_signed_in;
      if (present)
        steps.push_back({"Ylvan is on this computer",
                         "The gateway uses your Ylvan sign-in, so there is no key to copy.",
                         {},
                         S::Done});
      else
        steps.push_back({"Get Ylvan on this computer",
                         "The gateway uses your Ylvan sign-in. Install Ylvan, or enter a gateway "
                         "address and key your administrator gave you.",
                         {A::GetYlvan, A::GatewayEntry},
                         S::ToDo});
      const std::vector<A> sign_in_actions{r.ylvan_program ? A::SignInBrowser : A::OpenYlvan,
                                           A::GatewayEntry};
      // The tests run from missing to complete: installed but not signed in, not installed yet,
      // signed in but expired, signed in. Reaching the expiry test means ylvan_signed_in has a
      // value, which the last branch dereferences.
      if (!r.ylvan_signed_in && present)
        steps.push_back({"Sign in to your organization",
                         "Ylvan is installed but nobody is signed in. Sign in with your work "
                         "account in the browser, then come back here.",
                         sign_in_actions, S::ToDo});
      else if (!r.ylvan_signed_in)
        steps.push_back(
            {"Sign in to your organization", "After Ylvan is installed.", {}, S::Waiting});
      else if (r.sign_in_expired)
        steps.push_back({"Sign in to your organization again",
                         "Your Ylvan sign-in has run out. Signing in again takes a few seconds "
                         "in the browser.",
                         sign_in_actions, S::ToDo});
      else
        steps.push_back({"Signed in to your organization",
                         r.ylvan_signed_in->empty()
                             ? std::string("Signed in.")
                             : fmt::format("Signed in: {}.", *r.ylvan_signed_in),
                         {},
                         S::Done});
    }
  } else if (is_subscription(r.kind)) {
    const std::string_view tool = ai_engines::tool_name(r.kind);
    const std::string_view plan = plan_name(r.kind);
    const size_t count = r.installs.size();
    // Both conditions are needed, since find_ylvan sets selected to 0 even while a choice is still
    // open.
    const bool in_use = r.selected && !r.choice_needed;
    if (count == 0)
      steps.push_back({fmt::format("Install {}", tool),
                       fmt::format("A {} subscription is used through {}, a free program from {}. "
                                   "It isn't on this computer yet.",
                                   plan, tool, ai_engines::vendor_name(r.kind)),
                       {A::InstallTool, A::InstallInstructions},
                       S::ToDo});
    else if (in_use)
      steps.push_back(
          {fmt::format("{} is installed", tool),
           count == 1 ? fmt::format("{} runs your {} subscription on this computer.", tool, plan)
                      : fmt::format("Using {}. {} were found on this computer; pick another "
                                    "below to switch.",
                                    install_label(r.installs[*r.selected].install), count),
           {},
           S::Done});
    else
      steps.push_back({fmt::format("Choose which {} to use", tool),
                       fmt::format("{} were found on this computer, set up for different "
                                   "accounts. Pick the one the assistant should use; you can "
                                   "change it here later.",
                                   count),
                       {},
                       S::ToDo});
    const std::string sign_in_title = fmt::format("Sign in with your {} subscription", plan);
    if (count == 0)
      steps.push_back({sign_in_title, fmt::format("After {} is installed.", tool), {}, S::Waiting});
    else if (!in_use)
      steps.push_back({sign_in_title, "After you choose.", {}, S::Waiting});
    else if (const auto& used = r.installs[*r.selected]; !used.account)
      steps.push_back(
          {sign_in_title,
           fmt::format("{} isn't signed in with a subscription. Sign in opens a "
                       "Terminal window and your browser; choose your {} account, "
                       "not an API key.",
                       count <= 1 ? std::string(tool) : install_label(used.install), plan),
           {A::ToolSignIn},
           S::ToDo});
    else
      steps.push_back({fmt::format("Signed in with your {} subscription", plan),
                       fmt::format("Signed in: {}.", *used.account),
                       {},
                       S::Done});
  } else if (r.key_source) {
    steps.push_back(
        {"API key", fmt::format("Using the key {}.", *r.key_source), {A::EnterKey}, S::Done});
  } else {
    steps.push_back({"Enter an API key",
                     fmt::format("Paste a key from your {} account. It stays on this computer.",
                                 ai_engines::vendor_name(r.kind)),
                     {A::EnterKey},
                     S::ToDo});
  }

  // The detail gets the spending-limit advice, but the actions are chosen from the raw error, so
  // the added words can't influence the match.
  auto failed = [&r](std::string title, std::string_view error) {
    return SetupStep{std::move(title), says_spending_limit(error),
                     error_hint(r.kind, r.ylvan_program, r.manual_gateway, error), S::Failed};
  };
  // While the connection isn't ready, any earlier result in models is ignored and the row waits.
  if (!live) {
    steps.push_back({connection_title, "After the steps above.", {}, S::Waiting});
  } else {
    switch (r.models.kind) {
      // Both states read as checking, so a report drawn before the check has started already shows
      // progress.
      case ModelCheck::Kind::NotChecked:
      case ModelCheck::Kind::Checking:
        steps.push_back({connection_title, "Checking…", {}, S::Checking});
        break;
      case ModelCheck::Kind::Allowed:
        // The word pair carries the verb as well: 1 gives "1 model is available to you." and 3
        // gives "3 models are available to you."
        steps.push_back({connection_title,
                         fmt::format("{} model{} available to you.", r.models.count,
                                     count_text(r.models.count, " is", "s are")),
                         {},
                         S::Done});
        break;
      case ModelCheck::Kind::Refused:
        steps.push_back(failed(connection_title, r.models.text));
        break;
    }
  }

  const std::string test_title = "A test request comes back";
  // The probe result is shown only once models are allowed; a result left from an earlier run
  // doesn't appear beside a refused or unfinished model check.
  if (!live || r.models.kind != ModelCheck::Kind::Allowed) {
    steps.push_back(
        {test_title, "A single word is sent to make sure it really works.", {}, S::Waiting});
  } else {
    switch (r.probe.kind) {
      case ProbeState::Kind::NotRun:
      case ProbeState::Kind::Running:
        steps.push_back(
            {test_title, "Sending one word and waiting for the answer…", {}, S::Checking});
        break;
      case ProbeState::Kind::Answered:
        steps.push_back({test_title,
                         r.probe.text.empty() ? std::string("It answered.")
                                              : fmt::format("{} answered.", r.probe.text),
                         {},
                         S::Done});
        break;
      case ProbeState::Kind::Failed:
        steps.push_back(failed(test_title, r.probe.text));
        break;
    }
  }
  return steps;
}

// Writes one numbered line per row, such as "1. [OK] title: detail", then the raw findings behind
// them. The rows are passed in, so the report shows exactly the checklist the caller made.
std::string ai_install_report(const SetupReport& r, const std::vector<SetupStep>& steps) {
  std::string out = fmt::format("Tamsivane {} on linux (x86_64)\n", tamsivane::kVersion);
  out += fmt::format("Assistant connection: {}\n", ai_engines::label(r.kind));
  for (size_t i = 0; i < steps.size(); ++i)
    out += fmt::format("{}. [{}] {}: {}\n", i + 1, status_word(steps[i].status), steps[i].title,
                       steps[i].detail);
  if (r.kind == EngineKind::Gateway)
    out += fmt::format("Ylvan program: {}; Ylvan app: {}; own gateway entered: {}\n",
                       r.ylvan_program ? "found" : "not found", r.ylvan_app ? "found" : "not found",
                       r.manual_gateway ? "yes" : "no");
  for (size_t i = 0; i < r.installs.size(); ++i) {
    const auto& found = r.installs[i];
    out += fmt::format("\tInstall ({}): {} · {} · {}\n",
                       r.selected == i && !r.choice_needed ? "in use" : "found",
                       install_label(found.install), found.install.bin.string(),
                       found.account.value_or("not signed in"));
  }
  return out;
}

// Works without a data folder or a cache: settings then read as none, the engine falls back to the
// gateway and the checks get an empty path.
int ai_setup_cli(const std::vector<std::string>& args) {
  std::optional<fs::path> data_dir;
  if (auto dir = paths::data_dir(); dir.ok()) data_dir = *dir;
  std::optional<store::Store> store;
  if (data_dir) {
    const std::string file = settings::cache_file_name(settings::load_config(*data_dir));
    // A missing cache is no settings; opening it would make one.
    std::error_code ec;
    if (fs::exists(*data_dir / file, ec))
      if (auto opened = store::open((*data_dir / file).string()); opened.ok())
        store.emplace(std::move(*opened));
  }
  auto setting = [&store](std::string_view key) -> std::optional<std::string> {
    return store ? store::get_setting(*store, key) : std::nullopt;
  };

  // An engine named on the command line is kept even if the policy refuses it, so the report can
  // show the refusal. A saved engine that is refused gives way to the gateway.
  EngineKind kind = EngineKind::Gateway;
  if (!args.empty()) {
    kind = ai_engines::parse_engine(args[0]);
  } else {
    kind = ai_engines::parse_engine(setting("ai_engine").value_or("gateway"));
    if (ai_engines::check_policy(kind)) kind = EngineKind::Gateway;
  }
  const auto gateway_url = setting("ai_gateway_url");
  const fs::path dir = data_dir.value_or(fs::path());

  SetupReport report = find_ylvan(kind, dir, gateway_url);
  // The checks make requests, so they run only when the policy allows the kind and the local facts
  // suffice, and the probe only after models were allowed. Skipped stages keep their defaults and
  // show as Waiting rows.
  if (!report.policy_refusal && connection_ready(report)) {
    report.models = policy_texts(kind, dir, gateway_url);
    if (report.models.kind == ModelCheck::Kind::Allowed)
      report.probe =
          probe_engine(kind, dir, gateway_url, setting(ai_engines::model_setting_key(kind)));
  }
  const auto steps = ai_setup_checklist(report);
  std::fputs(ai_install_report(report, steps).c_str(), stdout);
  std::fflush(stdout);
  // Any row that isn't Done gives 1, including one that is merely Waiting.
  for (const auto& step : steps)
    if (step.status != StepStatus::Done) return 1;
  return 0;
}

}  // namespace selftest
