/*
 * Runs the AI check on the words after the command word, once test trust has started.
 * ai::run_ai_check gets a callback that checks engines other than the gateway; an error it returns
 * is printed and gives status 1.
 */
#include "ai/check.hpp"
#include "ai_engines/engines.hpp"
#include "ai_engines/live_runs.hpp"
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int argc, char** argv,
                                                                          int64_t) {
  const auto rest = tamsivane::part_arguments(argc, argv);
  if (int refused = tamsivane::start_test_trust()) return refused;
  // A check ended by a signal leaves no tool running and no folder behind.
  ai_engines::EndRunsOnSignals end_runs;
  return tamsivane::run_guarded([&rest] {
    auto other_engine = [](std::string_view id,
                           const std::optional<std::string>& model) -> std::optional<util::Status> {
      const auto kind = ai_engines::parse_engine(id);
      // The Gateway kind gets nullopt, no status at all, which differs from a failed one; other
      // kinds answer with run_engine_check's result.
      if (kind == ai_engines::EngineKind::Gateway) return std::nullopt;
      return ai_engines::run_engine_check(kind, model);
    };
    auto done = ai::run_ai_check(rest, other_engine);
    return done.ok() ? 0 : tamsivane::print_failure(done.error());
  });
}
