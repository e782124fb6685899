/*
 * Passes the arguments left by part_arguments to the update manifest command line, run inside
 * run_guarded, and returns its int result.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "update/update.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int argc, char** argv,
                                                                          int64_t) {
  const auto rest = tamsivane::part_arguments(argc, argv);
  return tamsivane::run_guarded([&] { return update::run_update_manifest_cli(rest); });
}
