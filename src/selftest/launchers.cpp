/*
 * Builds the sign-in command of an agent tool, as text to show and as an argument list to run in a
 * terminal window, and picks the link and code out of a tool's output. Both forms of the command
 * take their words from agent_login_arguments, so they stay in step. The text form needs
 * shell_quote; the argument form passes values as positional parameters of a fixed script and must
 * not be quoted as well.
 */
#include "selftest/launchers.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "util/process.hpp"
#include "util/unicode.hpp"

namespace selftest {

namespace fs = std::filesystem;
using ai_engines::EngineKind;

namespace {

bool is_codex(EngineKind kind) {
  return kind == EngineKind::CodexSubscription || kind == EngineKind::CodexApi;
}

// Sets the home variable named by $1 to $2 when $2 is not empty, runs $3
// with the rest, then leaves a shell open. Values are only ever expanded
// inside double quotes, so no path is read as shell text.
constexpr const char* kSignInScript =
    "name=$1; home=$2; program=$3; shift 3; "
    "if [ -n \"$home\" ]; then export \"$name=$home\"; fi; "
    "\"$program\" \"$@\"; exec \"${SHELL:-/bin/sh}\"";

std::optional<std::string> on_path(std::string_view name) {
  if (auto found = util::find_on_path(name)) return found->string();
  return std::nullopt;
}

}  // namespace

std::optional<DeviceCode> device_code_text(std::string_view line, std::string& pending_code) {
  const std::string_view t = util::trim_white_space(line);
  // The shorter prefix, kLink, has 14 characters, so a trimmed line of 13 or fewer can match
  // neither prefix.
  if (t.size() <= 13) return std::nullopt;
  constexpr std::string_view kOpen = "To sign in, open ";
  constexpr std::string_view kEnter = " enter the code ";
  constexpr std::string_view kLink = "Sign-in link: ";
  if (t.size() >= 17 && t.substr(0, kOpen.size()) == kOpen) {
    const std::string_view rest = t.substr(kOpen.size());
    // The code line comes before the link line and gives no result itself. The code waits in the
    // caller's pending_code, which must therefore be the same string from line to line; without
    // the " enter the code " part it keeps its old value.
    if (const size_t at = rest.find(kEnter); at != std::string_view::npos)
      pending_code = std::string(util::trim_white_space(rest.substr(at + kEnter.size())));
    return std::nullopt;
  }
  if (t.substr(0, kLink.size()) == kLink) {
    const std::string_view link = util::trim_white_space(t.substr(kLink.size()));
    if (link.substr(0, 8) == "https://") return DeviceCode{std::string(link), pending_code};
  }
  return std::nullopt;
}

std::string shell_quote(std::string_view text) {
  // A single quote can't be escaped inside single quotes, so the text is closed, an escaped quote
  // added and the text reopened: it's becomes 'it'\''s'. Empty text becomes '', which the shell
  // still counts as one word.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::vector<std::string> agent_login_arguments(EngineKind kind) {
  if (is_codex(kind)) return {"login"};
  return {"auth", "login"};
}

std::string agent_login_command(EngineKind kind, const ai_engines::Install& install) {
  std::string prefix;
  if (install.home)
    prefix =
        fmt::format("{}={} ", ai_engines::home_variable(kind), shell_quote(install.home->string()));
  return fmt::format("{}{} {}", prefix, shell_quote(install.bin.string()),
                     fmt::join(agent_login_arguments(kind), " "));
}

namespace {

// The first terminal program found, and the argument before its command.
std::optional<std::pair<std::string, const char*>> find_terminal() {
  for (const char* terminal :
       {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
    auto found = on_path(terminal);
    if (!found) continue;
    // gnome-terminal takes the command after "--"; the others after "-e".
    return std::pair{*found, std::string_view(terminal) == "gnome-terminal" ? "--" : "-e"};
  }
  return std::nullopt;
}

// Runs the arguments as one command, then leaves a shell open.
constexpr const char* kCommandScript = "\"$@\"; exec \"${SHELL:-/bin/sh}\"";

}  // namespace

util::Status open_terminal(EngineKind kind, const ai_engines::Install& install) {
  auto terminal = find_terminal();
  if (!terminal) return util::Error("No terminal program was found.");
  // The second "sh" fills $0, so the home variable's name lands in $1, the home folder in $2 and
  // the executable in $3. The script shifts these three away and the login words remain as "$@". A
  // missing home is passed as an empty string to keep the executable in third place.
  std::vector<std::string> argv{terminal->first,
                                terminal->second,
                                "sh",
                                "-c",
                                kSignInScript,
                                "sh",
                                std::string(ai_engines::home_variable(kind)),
                                install.home ? install.home->string() : std::string(),
                                install.bin.string()};
  for (auto& a : agent_login_arguments(kind)) argv.push_back(std::move(a));
  return util::spawn_detached(argv);
}

util::Status open_terminal_command(const std::vector<std::string>& command) {
  if (command.empty()) return util::Error("There is no command to run.");
  auto terminal = find_terminal();
  if (!terminal) return util::Error("No terminal program was found.");
  // Here too the last "sh" is $0; without it the program's name would be taken for $0 and dropped
  // from "$@".
  std::vector<std::string> argv{terminal->first, terminal->second, "sh", "-c", kCommandScript,
                                "sh"};
  argv.insert(argv.end(), command.begin(), command.end());
  return util::spawn_detached(argv);
}

}  // namespace selftest
