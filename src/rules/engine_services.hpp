// The sync engine's hooks for local rules and tags, filled with this
// module's runner, the server-rule export and the stored tag list.
//
//   fill_engine_services   sets run_rules, load_rules, export_rule,
//                          store_rule_server_ids, load_tags and save_tags
#pragma once

#include "engine/engine.hpp"
#include "rules/runner.hpp"

namespace rules {

// signature gives the forward signature of a mailbox (the composer's
// signature for replies and forwards); empty: forwards go without one.
void fill_engine_services(engine::Services& services, SignatureProvider signature = {});

}  // namespace rules
