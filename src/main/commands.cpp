#include "main/commands.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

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
// False when the path doesn't fit.
bool part_path(const char* part, char* out, size_t size) {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  const char* slash = ::strrchr(exe, '/');
  const int dir = slash ? static_cast<int>(slash - exe + 1) : 0;
  const int written = ::snprintf(out, size, "%.*stamsivane-%s.so", dir, exe, part);
  return written > 0 && static_cast<size_t>(written) < size;
}

int run_part(const char* part, int argc, char** argv, int64_t started_ns) {
  char path[PATH_MAX + 32];
  if (!part_path(part, path, sizeof path)) {
    ::fprintf(stderr, "Couldn't load the program's %s part: its path is too long\n", part);
    return 1;
  }
  // Lazy binding: a part resolves only the library functions it calls.
  void* handle = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  auto* entry =
      handle ? reinterpret_cast<TamsivanePartMain*>(::dlsym(handle, TAMSIVANE_PART_MAIN_NAME))
             : nullptr;
  if (entry == nullptr) {
    const char* why = ::dlerror();
    ::fprintf(stderr, "Couldn't load the program's %s part: %s\n", part,
              why ? why : "it has no entry point");
    return 1;
  }
  // The part stays loaded: its threads and exit handlers outlive this call.
  return entry(argc, argv, started_ns);
}

}  // namespace

int dispatch(int argc, char** argv, int64_t started_ns) {
  if (argc > 1) {
    for (const Command& c : kCommands) {
      if (::strcmp(argv[1], c.word) != 0) continue;
      if (c.part == nullptr) {
        ::printf("Tamsivane %s\n%s", kVersion, kUsageLines);
        return 0;
      }
      return run_part(c.part, argc - 2, argv + 2, started_ns);
    }
  }
  // No command word, or one the table doesn't know: open the window.
  return argc > 0 ? run_part("window", argc - 1, argv + 1, started_ns)
                  : run_part("window", 0, argv, started_ns);
}

}  // namespace tamsivane
