// `tamsivane sync-now`: one settings-sync pass from the command line, with
// its own store and Microsoft 365 client, and one line per family.
#pragma once

#include <string>

#include "store/store.hpp"

namespace settings_sync {

// Answers the exit status (0 or 1); the lines go to standard output, a
// failure to standard error.
int run_sync_now_cli();

// "  Tags           revision 4  (updated on this computer)"
std::string family_line(const store::Store& store, std::string_view family, bool replaced);

}  // namespace settings_sync
