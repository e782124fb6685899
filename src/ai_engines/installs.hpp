// The agent tools on this computer: where their executables and
// configuration folders are, the one the user picked ("ai-installs.json"),
// and the command line that starts one with that folder and a clean
// environment. Discovery reads many files and runs on workers; the rest is
// quick.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_engines/engines.hpp"
#include "util/process.hpp"
#include "util/result.hpp"

namespace ai_engines {

// One way to run a tool.
struct Install {
  std::filesystem::path bin;
  std::optional<std::filesystem::path> home;  // none: the tool's default folder
  std::string name;                           // the alias that selects it, or empty
  bool operator==(const Install&) const = default;
};

inline constexpr const char* kInstallsFileName = "ai-installs.json";

// "codex" or "claude": the command, and the install's key in the files.
std::string_view command_name(EngineKind kind);
// CODEX_HOME or CLAUDE_CONFIG_DIR.
std::string_view home_variable(EngineKind kind);
// "Codex" or "Claude Code".
std::string_view tool_name(EngineKind kind);

// The saved install of the family; none when missing, unreadable or its
// executable is gone.
std::optional<Install> load_install(EngineKind kind);
// Sets (none: removes) the family's record, keeping the other one. The file
// is replaced whole under a lock beside it, so a reader never sees it half
// written and two writers don't lose each other's change.
util::Status save_install(EngineKind kind, const std::optional<Install>& install);

// The executables of the family's tool, best first, each once.
std::vector<std::filesystem::path> find_cli_binary(EngineKind kind);
// The installs to offer: each executable, then each configuration folder
// found in shell profiles, the environment and the home folder (with the
// best executable), then the saved one. Empty without an executable.
std::vector<Install> discover_installs(EngineKind kind);

// The command for the install, without its arguments: the executable, its
// configuration folder (or none) in the home variable, a PATH that starts
// with the tool's own folder, and no vendor keys or addresses.
util::ChildSpec child_env(EngineKind kind, const Install& install);

// The path with the home folder written "~".
std::string display_path(const std::filesystem::path& path);
// The first character in upper case ("ß" becomes "SS").
std::string capitalize_first(std::string_view text);
// In path order, component by component.
void sort_paths(std::vector<std::filesystem::path>& paths);

}  // namespace ai_engines
