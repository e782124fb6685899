/*
 * Carries out the clicks of the AI set-up checklist, working on the state in app.assist.setup, and
 * does nothing while that is absent. An action either changes a form, opens a page or starts a
 * process; those that send the user elsewhere end in start_waiting. Browser sign-in takes two
 * stages: install_guidance starts a job and stores it in the set-up, then take_sign_in_events has
 * to be called repeatedly to drain its events and to drop the job when it finishes.
 */
#include "ui/ai_setup_ui/actions.hpp"

#include <fmt/format.h>

#include <functional>

#include "selftest/launchers.hpp"
#include "selftest/ylvan_login.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/mod/app.hpp"
#include "util/open_address.hpp"

namespace ui::ai_setup_ui {

namespace {

using ai_engines::EngineKind;
using selftest::SetupAction;

bool is_openai(EngineKind kind) { return ai_engines::family(kind) == ai_engines::Family::OpenAI; }

// Returns a reference to one static function object, so set_terminal_starter can replace it by
// assignment. Passing that setter an empty function brings the default back, which keeps the
// stored one callable.
std::function<util::Status(const std::vector<std::string>&)>& terminal_starter() {
  static std::function<util::Status(const std::vector<std::string>&)> starter =
      selftest::open_terminal_command;
  return starter;
}

void open_page(const char* address) { (void)util::open_address(address); }

}  // namespace

void set_terminal_starter(std::function<util::Status(const std::vector<std::string>&)> starter) {
  terminal_starter() = starter ? std::move(starter) : selftest::open_terminal_command;
}

std::vector<std::string> tool_install_command(EngineKind kind) {
  return {"npm", "install", "-g", is_openai(kind) ? "@openai/codex" : "@anthropic-ai/claude-code"};
}

// Joined without quoting, so this text is for reading; the starter receives the separate words.
std::string shown_command(const std::vector<std::string>& words) {
  return fmt::format("{}", fmt::join(words, " "));
}

std::string action_label(SetupAction action, EngineKind kind, bool manual_gateway) {
  switch (action) {
    case SetupAction::GetYlvan:
      return "Get Ylvan";
    case SetupAction::InstallYlvan:
      return "Install in Terminal";
    case SetupAction::SignInBrowser:
      return "Sign in with your browser";
    case SetupAction::OpenYlvan:
      return "Open Ylvan to sign in";
    case SetupAction::GatewayEntry:
      return manual_gateway ? "Change the address or key" : "I have a gateway address and key";
    case SetupAction::InstallTool:
      return fmt::format("Install {} in Terminal", ai_engines::tool_name(kind));
    case SetupAction::InstallInstructions:
      return "Install instructions";
    case SetupAction::ToolSignIn:
      return "Sign in";
    case SetupAction::EnterKey:
      return "Enter a key";
    case SetupAction::TryAgain:
      return "Try again";
    case SetupAction::UseSubscription:
      return "Use a subscription instead";
  }
  return {};
}

// The caller has already tried to start the terminal, and `started` is just the outcome. The
// command is kept on failure too, so the user can still see what was meant to run.
void run_in_terminal(mod::App& app, std::string shown, const util::Status& started) {
  if (!app.assist.setup) return;
  auto& s = *app.assist.setup;
  if (!started.ok()) s.problem = started.error().message();
  s.terminal_command = std::move(shown);
  start_waiting(app);
}

void install_guidance(mod::App& app, SetupAction action) {
  if (!app.assist.setup) return;
  auto& s = *app.assist.setup;
  switch (action) {
    case SetupAction::InstallYlvan:
      if (std::string_view(kYlvanInstallCommand).empty()) {
        open_page(kYlvanPage);
        start_waiting(app);
        return;
      }
      // A signed or package-manager command, run as its words.
      {
        std::vector<std::string> words;
        std::string_view rest = kYlvanInstallCommand;
        // Splits at single spaces and skips the empty pieces, so "a  b" gives "a" and "b"; quotes
        // have no special meaning. The break for the last word must come before remove_prefix,
        // since npos + 1 wraps to 0 and the loop would never end.
        while (!rest.empty()) {
          const size_t space = rest.find(' ');
          if (space != 0) words.emplace_back(rest.substr(0, space));
          if (space == std::string_view::npos) break;
          rest.remove_prefix(space + 1);
        }
        run_in_terminal(app, kYlvanInstallCommand, terminal_starter()(words));
      }
      return;
    case SetupAction::GetYlvan:
      open_page(kYlvanPage);
      start_waiting(app);
      return;
    case SetupAction::SignInBrowser: {
      if (!s.report.ylvan_program) {
        s.problem = "Ylvan isn't installed on this computer yet.";
        return;
      }
      // Clears what the previous attempt left, so its message or code page isn't shown beside the
      // new one.
      s.sign_in_message.reset();
      s.sign_in_page.reset();
      // The old sign-in's process is ended and waited for before the new one starts.
      s.sign_in.reset();
      auto job = selftest::ylvan_login(*s.report.ylvan_program, app.repaint);
      if (job.ok())
        s.sign_in.emplace(std::move(job).value());
      else
        s.sign_in_message = "Ylvan couldn't be started: " + job.error().message();
      // Waiting starts even when the job couldn't, with the reason kept in sign_in_message.
      start_waiting(app);
      return;
    }
    case SetupAction::OpenYlvan:
      s.problem = "Open Ylvan yourself and sign in there, then come back.";
      start_waiting(app);
      return;
    case SetupAction::GatewayEntry:
      // The stored address is filled in just when the form is about to open with an empty field,
      // so text the user has typed is not overwritten.
      if (!s.gateway_form_open && s.gateway_address.empty() && app.store)
        s.gateway_address = store::get_setting(*app.store, "ai_gateway_url").value_or("");
      s.gateway_form_open = !s.gateway_form_open;
      return;
    case SetupAction::InstallTool: {
      const auto words = tool_install_command(s.kind);
      run_in_terminal(app, shown_command(words), terminal_starter()(words));
      return;
    }
    case SetupAction::InstallInstructions:
      open_page(is_openai(s.kind) ? kCodexDocs : kClaudeCodeDocs);
      start_waiting(app);
      return;
    case SetupAction::ToolSignIn: {
      const auto& r = s.report;
      // `selected` is an index into `installs`, so both its presence and its range are checked
      // before use.
      if (!r.selected || *r.selected >= r.installs.size()) {
        s.problem = "Install it first.";
        return;
      }
      const ai_engines::Install install = r.installs[*r.selected].install;
      run_in_terminal(app, selftest::agent_login_command(s.kind, install),
                      selftest::open_terminal(s.kind, install));
      return;
    }
    case SetupAction::EnterKey:
      s.key_form_open = !s.key_form_open;
      return;
    case SetupAction::TryAgain:
      start_check(app);
      return;
    case SetupAction::UseSubscription:
      // A false result from check_policy means the kind may be used. The Claude subscription is
      // tried first, and the problem line is reached when both are refused.
      for (EngineKind kind : {EngineKind::ClaudeSubscription, EngineKind::CodexSubscription}) {
        if (!ai_engines::check_policy(kind)) {
          open_setup(app, kind);
          return;
        }
      }
      s.problem = "Your organization allows only the Ylvan gateway, so this needs your administrator.";
      return;
  }
}

bool take_sign_in_events(mod::App& app) {
  if (!app.assist.setup || !app.assist.setup->sign_in) return false;
  auto& s = *app.assist.setup;
  bool finished = false;
  // Takes all events waiting now without blocking, so a code and the finish that follows it can be
  // handled in the same call.
  for (auto got = s.sign_in->events.try_recv(); got.has_value();
       got = s.sign_in->events.try_recv()) {
    if (auto* code = std::get_if<selftest::DeviceCode>(&*got.value)) {
      (void)util::open_address(code->link);
      // Copied, because the event it points into is replaced by the next try_recv.
      s.sign_in_page = *code;
    } else if (auto* done = std::get_if<selftest::SignInFinished>(&*got.value)) {
      s.sign_in_message = done->error;
      finished = true;
    }
  }
  if (!finished) return false;
  // The job is dropped after the loop, not inside it, because the loop still reads from the job's
  // own channel.
  s.sign_in.reset();
  s.sign_in_page.reset();
  return true;
}

}  // namespace ui::ai_setup_ui
