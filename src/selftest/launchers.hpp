// The small process-level steps of signing in: the text of an agent tool's
// sign-in command, and a terminal window that runs it. None waits for the
// user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_engines/engines.hpp"
#include "ai_engines/installs.hpp"
#include "util/result.hpp"

namespace selftest {

// The link of a "Sign-in link: https://…" line with the pending code, which a
// "To sign in, open … enter the code …" line replaces; nothing for others.
struct DeviceCode {
  std::string link;
  std::string code;
  bool operator==(const DeviceCode&) const = default;
};
std::optional<DeviceCode> device_code_text(std::string_view line, std::string& pending_code);

// POSIX shell quoting: the text in single quotes, each ' written '\''.
std::string shell_quote(std::string_view text);
// "login" for Codex, "auth login" for Claude Code.
std::vector<std::string> agent_login_arguments(ai_engines::EngineKind kind);
// The sign-in command as shown and copied: CODEX_HOME='…' '/path/codex' login.
std::string agent_login_command(ai_engines::EngineKind kind, const ai_engines::Install& install);
// Runs the sign-in in a new terminal window that stays open. The home folder
// and the executable reach the shell as positional parameters, never as
// shell text. Fails "No terminal program was found." without one on PATH.
util::Status open_terminal(ai_engines::EngineKind kind, const ai_engines::Install& install);
// Runs a fixed command (its words as arguments, no shell text) in a new
// terminal window that stays open.
util::Status open_terminal_command(const std::vector<std::string>& command);

}  // namespace selftest
