/*
 * Runs the AI setup command inside run_guarded once test trust has started; a refused setting
 * returns 2 before ai_setup_cli is called.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"
#include "selftest/ai_setup.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(
    const std::vector<std::string>& rest, int64_t) {
  if (int refused = tamsivane::start_test_trust()) return refused;
  return tamsivane::run_guarded([&rest] { return selftest::ai_setup_cli(rest); });
}
