/*
 * Runs the team check after test trust has started: a refused setting gives 2, an escaping
 * std::exception 1.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"
#include "team/check.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int, char**, int64_t) {
  if (int refused = tamsivane::start_test_trust()) return refused;
  return tamsivane::run_guarded([] { return team::run_team_check_cli(); });
}
