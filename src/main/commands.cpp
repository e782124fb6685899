#include "main/commands.hpp"

#include <cstdio>
#include <functional>
#include <map>

#include "mcp/server.hpp"
#include "selftest/selftest.hpp"
#include "service/service.hpp"
#include "util/result.hpp"

namespace tamsivane {

namespace {

// Prints an error as its message and causes joined by ": ".
int fail(const util::Error& e, const char* prefix = "") {
  std::fprintf(stderr, "%s%s\n", prefix, e.full().c_str());
  return 1;
}

int run_help(const std::vector<std::string>&) {
  std::fputs(usage_text().c_str(), stdout);
  return 0;
}

using Handler = std::function<int(const std::vector<std::string>& rest)>;

const std::map<std::string, Handler>& command_table() {
  static const std::map<std::string, Handler> table = {
      {"-h", run_help},
      {"help", run_help},
      {"--help", run_help},
      {"service", [](const std::vector<std::string>& rest) { return service::run_command(rest); }},
      {"--selftest",
       [](const std::vector<std::string>&) {
         auto r = selftest::run();
         return r.ok() ? 0 : fail(r.error(), "FAIL: ");
       }},
      {"mcp", [](const std::vector<std::string>&) { return mcp::serve(); }},
  };
  return table;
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

int dispatch(const std::vector<std::string>& args, std::chrono::steady_clock::time_point) {
  if (!args.empty()) {
    const auto& table = command_table();
    if (auto it = table.find(args[0]); it != table.end()) {
      std::vector<std::string> rest(args.begin() + 1, args.end());
      try {
        return it->second(rest);
      } catch (const std::exception& e) {
        return fail(util::Error(e.what()));
      }
    }
  }
  // The window is not part of this build: without a command there is
  // nothing to run.
  std::fputs(usage_text().c_str(), stderr);
  return 2;
}

}  // namespace tamsivane
