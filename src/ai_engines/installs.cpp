#include "ai_engines/installs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include <unicode/ustring.h>

#include "paths/paths.hpp"
#include "regex/regex.hpp"
#include "secrets/file.hpp"
#include "util/files.hpp"
#include "util/json_get.hpp"
#include "util/json_tree.hpp"
#include "util/unicode.hpp"

namespace ai_engines {

namespace fs = std::filesystem;
namespace json = util::json;

namespace {

// Profiles at or above this size are not read.
constexpr uintmax_t kProfileLimit = 524'288;

constexpr const char* kProfiles[] = {
    ".zshrc",
    ".zshenv",
    ".zprofile",
    ".bashrc",
    ".bash_profile",
    ".bash_aliases",
    ".profile",
    ".aliases",
    ".config/fish/config.fish",
    ".config/powershell/Microsoft.PowerShell_profile.ps1",
};
constexpr const char* kProfileFolders[] = {
    ".oh-my-zsh/custom", ".config/fish/conf.d", ".config/fish/functions", ".zshrc.d", ".bashrc.d",
};
constexpr const char* kExtraBinFolders[] = {
    ".local/bin", ".claude/local", ".npm-global/bin",     ".bun/bin",
    ".volta/bin", ".cargo/bin",    "AppData/Roaming/npm",
};
constexpr const char* kKeyVariables[] = {
    "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL",
    "OPENAI_API_KEY",    "CODEX_API_KEY",        "OPENAI_BASE_URL",
};

bool openai(EngineKind kind) { return family(kind) == Family::OpenAI; }

bool is_executable_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::optional<fs::path> home_folder() {
  std::string home = paths::home_dir();
  if (home.empty()) return std::nullopt;
  return fs::path(home);
}

// Components without the empty ones a doubled or trailing "/" makes.
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& c : p)
    if (!c.empty()) out.push_back(c.string());
  // "/" is a component of an absolute path; keep it once.
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

bool same_home(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (!a || !b) return !a && !b;
  return same_path(*a, *b);
}

fs::path installs_file() {
  auto dir = paths::data_dir();
  return dir.ok() ? *dir / kInstallsFileName : fs::path(kInstallsFileName);
}

json::Value install_json(const Install& i) {
  auto o = json::make_object();
  json::set_member(o, "bin", json::make_string(i.bin.string()));
  json::set_member(o, "home", i.home ? json::make_string(i.home->string()) : json::Value());
  json::set_member(o, "name", json::make_string(i.name));
  return o;
}

std::optional<Install> read_install(const json::Value& v) {
  auto bin = json::json_str(v, "bin");
  if (!bin || bin->empty()) return std::nullopt;
  Install i;
  i.bin = *bin;
  if (const json::Value* home = json::json_member(v, "home")) {
    if (home->kind == json::Kind::String)
      i.home = fs::path(home->text);
    else if (!home->is_null())
      return std::nullopt;
  }
  if (const json::Value* name = json::json_member(v, "name")) {
    if (name->kind != json::Kind::String) return std::nullopt;
    i.name = name->text;
  }
  return i;
}

// "engines" / command / member of the Ylvan tool's settings, when a text.
std::optional<std::string> ylvan_engine_setting(EngineKind kind, std::string_view member) {
  auto folder = ai::ylvan_dir();
  if (!folder) return std::nullopt;
  auto settings = read_json_file(*folder / "user-settings.json");
  if (!settings) return std::nullopt;
  const json::Value* engines = json::json_member(*settings, "engines");
  const json::Value* tool = engines ? json::json_member(*engines, command_name(kind)) : nullptr;
  return tool ? json::json_str(*tool, member) : std::nullopt;
}

std::vector<std::string> split_path_variable(const char* value) {
  std::vector<std::string> out;
  if (!value) return out;
  std::string_view v = value;
  size_t start = 0;
  for (;;) {
    size_t colon = v.find(':', start);
    std::string_view part =
        v.substr(start, colon == std::string_view::npos ? colon : colon - start);
    // An empty entry would mean the current folder: never a place to run a
    // tool from.
    if (!part.empty()) out.emplace_back(part);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return out;
}

struct FoundHome {
  std::string name;
  fs::path folder;
};

void add_found_home(std::vector<FoundHome>& found, const fs::path& default_home, std::string name,
                    const fs::path& folder) {
  if (same_path(folder, default_home)) return;
  for (auto& f : found) {
    if (same_path(f.folder, folder)) {
      if (f.name.empty()) f.name = std::move(name);
      return;
    }
  }
  found.push_back({std::move(name), folder});
}

// The configuration-folder assignment of each family, and the alias or
// function a line defines; built once, shared read-only.
const regex::Regex& assignment_pattern(EngineKind kind) {
  static const regex::Regex codex(R"((?:\$env:)?CODEX_HOME\s*=\s*("[^"]+"|'[^']+'|[^\s'";|&)]+))",
                                  regex::Classes::Ascii);
  static const regex::Regex claude(
      R"((?:\$env:)?CLAUDE_CONFIG_DIR\s*=\s*("[^"]+"|'[^']+'|[^\s'";|&)]+))",
      regex::Classes::Ascii);
  return openai(kind) ? codex : claude;
}

const regex::Regex& definition_pattern() {
  static const regex::Regex pattern(
      R"(^\s*(?:alias\s+(?:-g\s+)?([\w.-]+)\s*=|(?:function\s+)?([\w.-]+)\s*\(\)|function\s+([\w.-]+)))",
      regex::Classes::Ascii);
  return pattern;
}

void replace_all(std::string& s, std::string_view from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The folder an assignment names, when it is absolute once the home folder
// is put in.
std::optional<fs::path> assigned_folder(std::string_view raw, const fs::path& home) {
  std::string value(util::trim_white_space(raw));
  while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.erase(0, 1);
  while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.pop_back();
  const std::string h = home.string();
  for (std::string_view from : {"${HOME}", "$HOME", "$env:USERPROFILE", "%USERPROFILE%"})
    replace_all(value, from, h);
  // PowerShell writes "\" between folders; here it can only mean "/".
  std::replace(value.begin(), value.end(), '\\', '/');
  if (value.rfind("~/", 0) == 0)
    value = (home / value.substr(2)).string();
  else if (value == "~")
    value = h;
  // Only an absolute folder can be meant for every shell the user opens.
  if (value.empty() || value.front() != '/') return std::nullopt;
  return fs::path(value);
}

std::vector<FoundHome> homes_in_profile(EngineKind kind, const fs::path& file,
                                        const fs::path& home) {
  std::vector<FoundHome> found;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return found;
  const auto size = fs::file_size(file, ec);
  if (ec || size >= kProfileLimit) return found;
  auto text = util::read_regular_file(file);
  if (!text.ok() || !util::is_valid_utf8(*text)) return found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t' || line[lead] == '\r'))
      ++lead;
    line.remove_prefix(lead);
    if (line.empty() || line.front() == '#') continue;
    regex::Regex::Match m;
    if (!assignment_pattern(kind).find(line, 0, m)) continue;
    const auto [vs, ve] = m.groups.at(0);
    auto folder = assigned_folder(line.substr(vs, ve - vs), home);
    if (!folder) continue;
    std::string name;
    regex::Regex::Match d;
    if (definition_pattern().find(line, 0, d)) {
      for (const auto& [gs, ge] : d.groups) {
        if (gs != std::string_view::npos) {
          name = std::string(line.substr(gs, ge - gs));
          break;
        }
      }
    }
    bool seen = false;
    for (auto& f : found) {
      if (same_path(f.folder, *folder)) {
        if (f.name.empty()) f.name = name;
        seen = true;
        break;
      }
    }
    if (!seen) found.push_back({std::move(name), std::move(*folder)});
  }
  return found;
}

std::vector<fs::path> profiles(const fs::path& home) {
  std::vector<fs::path> out;
  for (const char* p : kProfiles) out.push_back(home / p);
  for (const char* folder : kProfileFolders) {
    std::error_code ec;
    for (fs::directory_iterator it(home / folder, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path());
  }
  return out;
}

bool has_marker(EngineKind kind, const fs::path& folder) {
  static constexpr const char* kCodex[] = {"auth.json", "config.toml", "sessions"};
  static constexpr const char* kClaude[] = {".claude.json", ".credentials.json", "projects"};
  std::error_code ec;
  for (const char* m : openai(kind) ? kCodex : kClaude)
    if (fs::exists(folder / m, ec)) return true;
  return false;
}

}  // namespace

std::string_view command_name(EngineKind kind) { return openai(kind) ? "codex" : "claude"; }
std::string_view home_variable(EngineKind kind) {
  return openai(kind) ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR";
}
std::string_view tool_name(EngineKind kind) { return openai(kind) ? "Codex" : "Claude Code"; }

std::optional<Install> load_install(EngineKind kind) {
  auto file = read_json_file(installs_file());
  if (!file) return std::nullopt;
  const json::Value* record = json::json_member(*file, command_name(kind));
  if (!record) return std::nullopt;
  auto install = read_install(*record);
  if (!install || !is_file(install->bin)) return std::nullopt;
  return install;
}

util::Status save_install(EngineKind kind, const std::optional<Install>& install) {
  const fs::path file = installs_file();
  secrets::RegistryLock lock(file.string() + ".lock");
  auto whole = read_json_file(file);
  json::Value object = whole && whole->kind == json::Kind::Object ? *whole : json::make_object();
  const std::string key(command_name(kind));
  auto& members = object.members;
  members.erase(
      std::remove_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; }),
      members.end());
  if (install) json::set_member(object, key, install_json(*install));
  return util::write_file_atomic(file, json::write_sorted_pretty(object))
      .context("Couldn't save the choice of " + std::string(tool_name(kind)));
}

std::vector<fs::path> find_cli_binary(EngineKind kind) {
  std::vector<fs::path> candidates;
  if (auto chosen = ylvan_engine_setting(kind, "binPath")) {
    fs::path p(*chosen);
    if (p.is_absolute() && is_file(p)) candidates.push_back(p);
  }
  std::vector<fs::path> folders;
  for (auto& entry : split_path_variable(std::getenv("PATH"))) folders.emplace_back(entry);
  if (auto home = home_folder()) {
    for (const char* f : kExtraBinFolders) folders.push_back(*home / f);
    std::vector<fs::path> versions;
    std::error_code ec;
    for (fs::directory_iterator it(*home / ".nvm/versions/node", ec), end; !ec && it != end;
         it.increment(ec))
      versions.push_back(it->path());
    sort_paths(versions);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) folders.push_back(*it / "bin");
  }
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  const std::string command(command_name(kind));
  for (const auto& folder : folders)
    for (const std::string& name : {command, command + ".exe", command + ".cmd"})
      if (is_executable_file(folder / name)) candidates.push_back(folder / name);

  std::vector<fs::path> out;
  std::set<std::string> seen;
  for (auto& c : candidates) {
    std::error_code ec;
    fs::path canonical = fs::canonical(c, ec);
    if (seen.insert((ec ? c : canonical).string()).second) out.push_back(std::move(c));
  }
  return out;
}

std::vector<Install> discover_installs(EngineKind kind) {
  const auto bins = find_cli_binary(kind);
  std::vector<Install> out;
  if (bins.empty()) return out;
  std::vector<FoundHome> found;
  if (auto home = home_folder()) {
    const fs::path default_home = *home / (openai(kind) ? ".codex" : ".claude");
    for (const auto& profile : profiles(*home))
      for (auto& f : homes_in_profile(kind, profile, *home))
        add_found_home(found, default_home, std::move(f.name), f.folder);
    if (const char* set = std::getenv(std::string(home_variable(kind)).c_str())) {
      fs::path p(set);
      if (p.is_absolute()) add_found_home(found, default_home, "", p);
    }
    const std::string prefix = openai(kind) ? ".codex" : ".claude";
    std::vector<fs::path> dotted;
    std::error_code ec;
    for (fs::directory_iterator it(*home, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() > prefix.size() && name.rfind(prefix, 0) == 0) dotted.push_back(it->path());
    }
    sort_paths(dotted);
    for (const auto& d : dotted)
      if (is_folder(d) && has_marker(kind, d)) add_found_home(found, default_home, "", d);
  }
  for (const auto& b : bins) out.push_back({b, std::nullopt, ""});
  for (auto& f : found) out.push_back({bins.front(), f.folder, std::move(f.name)});
  if (auto saved = load_install(kind)) {
    const bool listed = std::any_of(out.begin(), out.end(), [&](const Install& i) {
      return same_path(i.bin, saved->bin) && same_home(i.home, saved->home);
    });
    if (!listed) out.push_back(std::move(*saved));
  }
  return out;
}

util::ChildSpec child_env(EngineKind kind, const Install& install) {
  util::ChildSpec spec;
  spec.argv.push_back(install.bin.string());
  const std::string home_var(home_variable(kind));
  std::string path_value;
  for (const auto& entry : util::current_environment()) {
    const std::string name = entry.substr(0, entry.find('='));
    if (name == home_var || name == "PATH") continue;
    if (std::find(std::begin(kKeyVariables), std::end(kKeyVariables), name) !=
        std::end(kKeyVariables))
      continue;
    spec.env.push_back(entry);
  }
  if (install.home) spec.env.push_back(home_var + "=" + install.home->string());
  std::vector<std::string> path;
  if (install.bin.has_parent_path()) path.push_back(install.bin.parent_path().string());
  for (auto& entry : split_path_variable(std::getenv("PATH"))) path.push_back(std::move(entry));
  for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"})
    path.emplace_back(fixed);
  std::string joined;
  for (const auto& p : path) joined += (joined.empty() ? "" : ":") + p;
  spec.env.push_back("PATH=" + joined);
  return spec;
}

std::string display_path(const fs::path& path) {
  auto home = home_folder();
  if (!home) return path.string();
  const auto h = components(*home), p = components(path);
  if (p.size() < h.size() || !std::equal(h.begin(), h.end(), p.begin())) return path.string();
  std::string out = "~/";
  for (size_t i = h.size(); i < p.size(); ++i) out += (i > h.size() ? "/" : "") + p[i];
  return out;
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  size_t pos = 0;
  const char32_t first = util::next_code_point(text, pos);
  UChar in[2];
  int32_t in_len = 0;
  U16_APPEND_UNSAFE(in, in_len, first);
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(upper, 8, in, in_len, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(upper, i, n, c);
    util::append_utf8(out, static_cast<char32_t>(c));
  }
  out.append(text.substr(pos));
  return out;
}

void sort_paths(std::vector<fs::path>& paths) {
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return components(a) < components(b); });
}

}  // namespace ai_engines
