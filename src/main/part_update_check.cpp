/*
 * Passes the words after the command word to the update check once test trust has started; a
 * refused setting returns 2 before the check runs.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"
#include "update/update.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int argc, char** argv,
                                                                          int64_t) {
  const auto rest = tamsivane::part_arguments(argc, argv);
  if (int refused = tamsivane::start_test_trust()) return refused;
  return tamsivane::run_guarded([&] { return update::run_update_check_cli(rest); });
}
