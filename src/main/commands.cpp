#include "main/commands.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string_view>

#include "main/part.hpp"

namespace tamsivane {

namespace {

// A command word and the part that runs it; the help words need no part.
struct Command {
  const char* word;
  const char* part;
};

constexpr Command kCommands[] = {
    {"-h", nullptr},
    {"help", nullptr},
    {"--help", nullptr},
    {"mcp", "mcp"},
    {"service", "service"},
    {"--selftest", "selftest"},
    {"update-check", "update-check"},
    {"update-manifest", "update-manifest"},
    {"update-keygen", "update-keygen"},
    {"bimi-check", "bimi"},
    {"vnr-check", "vnr-check"},
    {"ai-check", "ai-check"},
    {"ai-setup", "ai-setup"},
    {"team-check", "team-check"},
    {"sync-now", "sync-now"},
};

// Parts sit next to the executable, found through /proc/self/exe so a
// symbolic link to the program or another working directory changes nothing.
std::string part_path(const char* part) {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/') + 1);
  return dir + "tamsivane-" + part + ".so";
}

int run_part(const char* part, const std::vector<std::string>& rest,
             std::chrono::steady_clock::time_point started) {
  const std::string path = part_path(part);
  // Lazy binding: a part resolves only the library functions it calls.
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  auto* entry =
      handle ? reinterpret_cast<TamsivanePartMain*>(::dlsym(handle, TAMSIVANE_PART_MAIN_NAME))
             : nullptr;
  if (entry == nullptr) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "Couldn't load the program's %s part: %s\n", part,
                 why ? why : "it has no entry point");
    return 1;
  }
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch());
  // The part stays loaded: its threads and exit handlers outlive this call.
  return entry(rest, since_epoch.count());
}

}  // namespace

const std::string& usage_text() {
  static const std::string text = std::string("Tamsivane ") + kVersion +
                                  "\n"
                                  "\n"
                                  "  tamsivane                 open the app\n"
                                  "  tamsivane service ...     background sync + notifications "
                                  "(run|install|uninstall|status)\n"
                                  "  tamsivane mcp             MCP server for AI agents (stdio)\n"
                                  "  tamsivane --selftest      headless store/engine test\n";
  return text;
}

int dispatch(const std::vector<std::string>& args, std::chrono::steady_clock::time_point started) {
  if (!args.empty()) {
    for (const Command& c : kCommands) {
      if (args[0] != c.word) continue;
      if (c.part == nullptr) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
      }
      return run_part(c.part, std::vector<std::string>(args.begin() + 1, args.end()), started);
    }
  }
  // No command word, or one the table doesn't know: open the window.
  return run_part("window", args, started);
}

}  // namespace tamsivane
