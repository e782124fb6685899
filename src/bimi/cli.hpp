// `tamsivane bimi-check <domain> [headers file]`: every step of a domain's
// brand-logo verdict, and whether a message's headers pass DMARC for it.
#pragma once

#include <string>
#include <vector>

namespace bimi {

// 2 without a domain; 0 otherwise, whatever the lookups found.
int run_bimi_check_cli(const std::vector<std::string>& args);

}  // namespace bimi
