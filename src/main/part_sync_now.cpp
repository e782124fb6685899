/*
 * Starts test trust, then runs the settings sync, whose return value becomes the exit status;
 * command-line words are ignored.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"
#include "sync/now.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int, char**, int64_t) {
  if (int refused = tamsivane::start_test_trust()) return refused;
  return tamsivane::run_guarded([] { return settings_sync::run_sync_now_cli(); });
}
