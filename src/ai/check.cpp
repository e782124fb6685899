#include "ai/check.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "ai/gateway.hpp"
#include "ai/models.hpp"
#include "ai/request.hpp"
#include "paths/paths.hpp"
#include "settings/sign_in.hpp"
#include "store/store.hpp"
#include "util/unicode.hpp"

namespace ai {

void print_check_line(std::string_view label, std::string_view value) {
  std::string line = fmt::format("{:<9}{}\n", label, value);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

util::Status run_ai_check(const std::vector<std::string>& args, const EngineCheck& engine_check) {
  std::optional<std::string> model;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--engine") {
      if (i + 1 >= args.size()) break;
      std::optional<std::string> engine_model;
      if (i + 2 < args.size()) engine_model = args[i + 2];
      if (engine_check) {
        if (auto handed = engine_check(args[i + 1], engine_model)) return std::move(*handed);
      }
      ++i;
      continue;
    }
    model = args[i];
    break;
  }

  TV_ASSIGN(const auto data_dir, paths::data_dir());
  std::optional<std::string> gateway_url, saved_model;
  const auto cache = data_dir / settings::cache_file_name(settings::load_config(data_dir));
  // A missing cache is no settings; opening it would make one.
  std::error_code ec;
  if (std::filesystem::exists(cache, ec)) {
    if (auto store = store::open(cache.string()); store.ok()) {
      gateway_url = store::get_setting(*store, "ai_gateway_url");
      saved_model = store::get_setting(*store, "ai_model");
    }
  }

  TV_ASSIGN(const GatewayConfig config, load_gateway(data_dir, gateway_url));
  print_check_line("gateway", fmt::format("{} ({})", config.base_url,
                                          config.source == KeySource::Manual ? "entered in Settings"
                                                                             : "Ylvan sign-in"));
  if (!config.org.empty()) print_check_line("org", config.org);
  TV_ASSIGN(const auto models, fetch_models(config));
  for (const auto& m : models) print_check_line("model", fmt::format("{:<24} {}", m.id, m.name));

  if (!model) model = pick_model(models, saved_model, &config);
  if (!model) return {};

  const auto started = std::chrono::steady_clock::now();
  std::atomic<bool> never{false};
  TV_ASSIGN(const std::string reply,
            stream_chat(config, *model, "Reply with exactly: OK", "ping", never, {}));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  print_check_line("reply", fmt::format("{} from {} in {:.1f}s", util::trim_white_space(reply),
                                        *model, took.count()));
  return {};
}

}  // namespace ai
